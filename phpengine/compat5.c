/* PHP-5 functions for old scripts; see compat5.h. */
// The interpreter's headers need php.h first; keep this order.
// clang-format off
#include "php.h"
#include "zend_deob.h"
#include "zend_smart_str.h"
#include "ext/pcre/php_pcre.h"
#include "phpengine/compat5.h"
// clang-format on

#define QZ_LAMBDA_TEMP_NAME "__lambda_func"

static zend_ulong qz_lambda_count;

/* create_function(args, body): compiles "function __lambda_func(args){body}",
 * renames the function to "\0lambda_N" and returns that name, as PHP 5 did.
 * The body is shown as an eval line first. */
PHP_FUNCTION(create_function) {
  zend_string *args, *body, *name;
  smart_str code = {0};
  char *description;
  zend_result status;
  zend_function *func;
  HashTable *table = EG(function_table);
  dtor_func_t dtor;

  ZEND_PARSE_PARAMETERS_START(2, 2)
  Z_PARAM_STR(args)
  Z_PARAM_STR(body)
  ZEND_PARSE_PARAMETERS_END();

  zend_deob_printf("eval(%s);\n", ZSTR_VAL(body));

  smart_str_appends(&code, "function " QZ_LAMBDA_TEMP_NAME "(");
  smart_str_append(&code, args);
  smart_str_appends(&code, "){");
  smart_str_append(&code, body);
  smart_str_appends(&code, "}");
  smart_str_0(&code);

  description = zend_make_compiled_string_description("runtime-created function");
  status = zend_eval_stringl(ZSTR_VAL(code.s), ZSTR_LEN(code.s), NULL, description);
  efree(description);
  smart_str_free(&code);
  if (status == FAILURE || EG(exception)) {
    RETURN_FALSE;
  }
  func = zend_hash_str_find_ptr(table, QZ_LAMBDA_TEMP_NAME, sizeof(QZ_LAMBDA_TEMP_NAME) - 1);
  if (!func) {
    RETURN_FALSE;
  }
  name = zend_strpprintf(0, "%clambda_" ZEND_ULONG_FMT, '\0', ++qz_lambda_count);
  zend_hash_update_ptr(table, name, func);
  /* Move, not copy: the entry under the temporary name must go without its
   * function being destroyed. */
  dtor = table->pDestructor;
  table->pDestructor = NULL;
  zend_hash_str_del(table, QZ_LAMBDA_TEMP_NAME, sizeof(QZ_LAMBDA_TEMP_NAME) - 1);
  table->pDestructor = dtor;
  RETURN_NEW_STR(name);
}

/* each(&array): the current key/value pair, then the pointer moves on. */
PHP_FUNCTION(each) {
  zval *array, *entry, tmp;
  zend_ulong num_key;
  zend_string *key;
  HashTable *target;

  ZEND_PARSE_PARAMETERS_START(1, 1)
  Z_PARAM_ARRAY_OR_OBJECT_EX(array, 0, 1)
  ZEND_PARSE_PARAMETERS_END();

  if (Z_TYPE_P(array) == IS_ARRAY) {
    SEPARATE_ARRAY(array);
    target = Z_ARRVAL_P(array);
  } else {
    target = Z_OBJ_HT_P(array)->get_properties(Z_OBJ_P(array));
  }
  while (1) {
    entry = zend_hash_get_current_data(target);
    if (!entry) {
      RETURN_FALSE;
    }
    if (Z_TYPE_P(entry) == IS_INDIRECT) {
      entry = Z_INDIRECT_P(entry);
      if (Z_TYPE_P(entry) == IS_UNDEF) {
        zend_hash_move_forward(target);
        continue;
      }
    }
    break;
  }
  array_init_size(return_value, 4);
  zend_hash_real_init_mixed(Z_ARRVAL_P(return_value));

  ZVAL_DEREF(entry);
  Z_TRY_ADDREF_P(entry);
  zend_hash_index_add_new(Z_ARRVAL_P(return_value), 1, entry);
  Z_TRY_ADDREF_P(entry);
  zend_hash_add_new(Z_ARRVAL_P(return_value), ZSTR_KNOWN(ZEND_STR_VALUE), entry);

  if (zend_hash_get_current_key(target, &key, &num_key) == HASH_KEY_IS_STRING) {
    ZVAL_STR_COPY(&tmp, key);
    Z_TRY_ADDREF(tmp);
  } else {
    ZVAL_LONG(&tmp, num_key);
  }
  zend_hash_index_add_new(Z_ARRVAL_P(return_value), 0, &tmp);
  zend_hash_add_new(Z_ARRVAL_P(return_value), ZSTR_KNOWN(ZEND_STR_KEY), &tmp);
  zend_hash_move_forward(target);
}

PHP_FUNCTION(get_magic_quotes_gpc) {
  ZEND_PARSE_PARAMETERS_NONE();
  RETURN_FALSE;
}

PHP_FUNCTION(get_magic_quotes_runtime) {
  ZEND_PARSE_PARAMETERS_NONE();
  RETURN_FALSE;
}

/* The POSIX regular-expression functions (ereg, eregi, ereg_replace,
 * eregi_replace, split, spliti) on top of PCRE. The extended POSIX syntax
 * that scripts use is PCRE syntax too; "s" and "D" give POSIX's meaning of
 * "." (any byte, newline included) and "$" (end of the text only). */
static pcre_cache_entry *qz_posix_regex(zend_string *pattern, int icase) {
  smart_str re = {0};
  pcre_cache_entry *pce;
  size_t i;
  smart_str_appendc(&re, '\x01'); /* a delimiter no pattern uses unescaped */
  for (i = 0; i < ZSTR_LEN(pattern); i++) {
    if (ZSTR_VAL(pattern)[i] == '\x01') {
      smart_str_appends(&re, "\\x01");
    } else {
      smart_str_appendc(&re, ZSTR_VAL(pattern)[i]);
    }
  }
  smart_str_appendc(&re, '\x01');
  smart_str_appends(&re, icase ? "sDi" : "sD");
  smart_str_0(&re);
  pce = pcre_get_compiled_regex_cache(re.s);
  smart_str_free(&re);
  return pce;
}

/* ereg(pattern, string [, &regs]): the length of the match (at least 1), or false. */
static void qz_ereg(INTERNAL_FUNCTION_PARAMETERS, int icase) {
  zend_string *pattern, *subject;
  zval *regs = NULL, groups, matched;
  pcre_cache_entry *pce;
  zend_long len = 1;

  ZEND_PARSE_PARAMETERS_START(2, 3)
  Z_PARAM_STR(pattern)
  Z_PARAM_STR(subject)
  Z_PARAM_OPTIONAL
  Z_PARAM_ZVAL(regs)
  ZEND_PARSE_PARAMETERS_END();

  if (ZSTR_LEN(pattern) == 0 || !(pce = qz_posix_regex(pattern, icase))) {
    RETURN_FALSE;
  }
  ZVAL_UNDEF(&groups);
  php_pcre_pce_incref(pce);
  php_pcre_match_impl(pce, subject, &matched, &groups, 0, 0, 0, 0);
  php_pcre_pce_decref(pce);
  if (Z_TYPE(matched) != IS_LONG || Z_LVAL(matched) == 0) {
    zval_ptr_dtor(&groups);
    RETURN_FALSE;
  }
  if (Z_TYPE(groups) == IS_ARRAY) {
    zval *whole = zend_hash_index_find(Z_ARRVAL(groups), 0);
    if (whole && Z_TYPE_P(whole) == IS_STRING && Z_STRLEN_P(whole) > 0) len = (zend_long)Z_STRLEN_P(whole);
  }
  if (regs) {
    ZEND_TRY_ASSIGN_REF_COPY(regs, &groups);
  }
  zval_ptr_dtor(&groups);
  RETURN_LONG(len);
}

PHP_FUNCTION(ereg) { qz_ereg(INTERNAL_FUNCTION_PARAM_PASSTHRU, 0); }
PHP_FUNCTION(eregi) { qz_ereg(INTERNAL_FUNCTION_PARAM_PASSTHRU, 1); }

/* ereg_replace(pattern, replacement, string): "\\0".."\\9" refer to the
 * groups; "$" is taken literally (PCRE would read "$1" as a group). */
static void qz_ereg_replace(INTERNAL_FUNCTION_PARAMETERS, int icase) {
  zend_string *pattern, *replacement, *subject, *result;
  smart_str repl = {0};
  pcre_cache_entry *pce;
  size_t i, count = 0;

  ZEND_PARSE_PARAMETERS_START(3, 3)
  Z_PARAM_STR(pattern)
  Z_PARAM_STR(replacement)
  Z_PARAM_STR(subject)
  ZEND_PARSE_PARAMETERS_END();

  if (ZSTR_LEN(pattern) == 0 || !(pce = qz_posix_regex(pattern, icase))) {
    RETURN_FALSE;
  }
  for (i = 0; i < ZSTR_LEN(replacement); i++) {
    if (ZSTR_VAL(replacement)[i] == '$') smart_str_appendc(&repl, '\\');
    smart_str_appendc(&repl, ZSTR_VAL(replacement)[i]);
  }
  if (!repl.s) smart_str_appendl(&repl, "", 0);
  smart_str_0(&repl);
  php_pcre_pce_incref(pce);
  result = php_pcre_replace_impl(pce, subject, ZSTR_VAL(subject), ZSTR_LEN(subject), repl.s, (size_t)-1, &count);
  php_pcre_pce_decref(pce);
  smart_str_free(&repl);
  if (!result) {
    RETURN_FALSE;
  }
  RETURN_STR(result);
}

PHP_FUNCTION(ereg_replace) { qz_ereg_replace(INTERNAL_FUNCTION_PARAM_PASSTHRU, 0); }
PHP_FUNCTION(eregi_replace) { qz_ereg_replace(INTERNAL_FUNCTION_PARAM_PASSTHRU, 1); }

/* split(pattern, string [, limit]): the pieces between matches. */
static void qz_split(INTERNAL_FUNCTION_PARAMETERS, int icase) {
  zend_string *pattern, *subject;
  zend_long limit = -1;
  pcre_cache_entry *pce;

  ZEND_PARSE_PARAMETERS_START(2, 3)
  Z_PARAM_STR(pattern)
  Z_PARAM_STR(subject)
  Z_PARAM_OPTIONAL
  Z_PARAM_LONG(limit)
  ZEND_PARSE_PARAMETERS_END();

  if (ZSTR_LEN(pattern) == 0 || !(pce = qz_posix_regex(pattern, icase))) {
    RETURN_FALSE;
  }
  php_pcre_pce_incref(pce);
  php_pcre_split_impl(pce, subject, return_value, limit == 0 ? 1 : limit, 0);
  php_pcre_pce_decref(pce);
}

PHP_FUNCTION(split) { qz_split(INTERNAL_FUNCTION_PARAM_PASSTHRU, 0); }
PHP_FUNCTION(spliti) { qz_split(INTERNAL_FUNCTION_PARAM_PASSTHRU, 1); }

/* Stand-ins for the session extension (not built) and for
 * set_magic_quotes_runtime: scripts call them on the way to their payload. */
static ZEND_NAMED_FUNCTION(qz_compat_true) { RETURN_TRUE; }
static ZEND_NAMED_FUNCTION(qz_compat_false) { RETURN_FALSE; }
static ZEND_NAMED_FUNCTION(qz_compat_empty) { RETURN_EMPTY_STRING(); }
static ZEND_NAMED_FUNCTION(qz_compat_session_name) { RETURN_STRING("PHPSESSID"); }
static ZEND_NAMED_FUNCTION(qz_compat_session_cache_limiter) { RETURN_STRING("nocache"); }

/* session_start(): $_SESSION becomes an empty array, as for a new session
 * (the interpreter's extension reads what a script never stored in it as a
 * value kept from an earlier request). */
static ZEND_NAMED_FUNCTION(qz_compat_session_start) {
  zval *session = zend_hash_str_find(&EG(symbol_table), ZEND_STRL("_SESSION"));
  if (!session) {
    zval empty;
    array_init(&empty);
    zend_hash_str_update(&EG(symbol_table), ZEND_STRL("_SESSION"), &empty);
    RETURN_TRUE;
  }
  if (Z_TYPE_P(session) == IS_INDIRECT) session = Z_INDIRECT_P(session);
  ZVAL_DEREF(session);
  if (Z_TYPE_P(session) != IS_ARRAY) {
    zval_ptr_dtor(session);
    array_init(session);
  }
  RETURN_TRUE;
}

/* ---- character sets (mbstring and iconv are not built) ----
 * mb_convert_encoding(text, to, from) and iconv(from, to, text) decode what
 * scripts hide code in: UTF-7 (+AGUAdgBhAGw- is "eval"), UTF-16 and UCS-2
 * (either byte order) and Latin-1, into UTF-8. Any other pair gives the text
 * unchanged, which is right for the ASCII that code mostly is. */

static void qz_put_utf8(smart_str *out, uint32_t c) {
  if (c < 0x80) {
    smart_str_appendc(out, (char)c);
  } else if (c < 0x800) {
    smart_str_appendc(out, (char)(0xc0 | (c >> 6)));
    smart_str_appendc(out, (char)(0x80 | (c & 0x3f)));
  } else if (c < 0x10000) {
    smart_str_appendc(out, (char)(0xe0 | (c >> 12)));
    smart_str_appendc(out, (char)(0x80 | ((c >> 6) & 0x3f)));
    smart_str_appendc(out, (char)(0x80 | (c & 0x3f)));
  } else {
    smart_str_appendc(out, (char)(0xf0 | (c >> 18)));
    smart_str_appendc(out, (char)(0x80 | ((c >> 12) & 0x3f)));
    smart_str_appendc(out, (char)(0x80 | ((c >> 6) & 0x3f)));
    smart_str_appendc(out, (char)(0x80 | (c & 0x3f)));
  }
}

/* One UTF-16 unit; a high surrogate waits in *pending for its low half. */
static void qz_put_utf16_unit(smart_str *out, uint32_t u, uint32_t *pending) {
  if (u >= 0xd800 && u < 0xdc00) {
    *pending = u;
    return;
  }
  if (u >= 0xdc00 && u < 0xe000 && *pending) {
    qz_put_utf8(out, 0x10000 + ((*pending - 0xd800) << 10) + (u - 0xdc00));
  } else {
    qz_put_utf8(out, u);
  }
  *pending = 0;
}

static int qz_b64_value(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

static zend_string *qz_from_utf7(const zend_string *in) {
  smart_str out = {0};
  const unsigned char *p = (const unsigned char *)ZSTR_VAL(in), *end = p + ZSTR_LEN(in);
  uint32_t pending = 0;

  while (p < end) {
    if (*p != '+') {
      smart_str_appendc(&out, (char)*p++);
      continue;
    }
    p++;
    if (p < end && *p == '-') {
      smart_str_appendc(&out, '+');
      p++;
      continue;
    }
    {
      uint32_t bits = 0, nbits = 0;
      int v;
      while (p < end && (v = qz_b64_value(*p)) >= 0) {
        bits = (bits << 6) | (uint32_t)v;
        nbits += 6;
        if (nbits >= 16) {
          nbits -= 16;
          qz_put_utf16_unit(&out, (bits >> nbits) & 0xffff, &pending);
        }
        p++;
      }
      if (p < end && *p == '-') p++;
    }
  }
  smart_str_0(&out);
  return out.s ? out.s : ZSTR_EMPTY_ALLOC();
}

static zend_string *qz_from_utf16(const zend_string *in, bool little) {
  smart_str out = {0};
  const unsigned char *p = (const unsigned char *)ZSTR_VAL(in);
  size_t i = 0, n = ZSTR_LEN(in) & ~(size_t)1;
  uint32_t pending = 0;

  if (n >= 2 && ((p[0] == 0xff && p[1] == 0xfe) || (p[0] == 0xfe && p[1] == 0xff))) {
    little = p[0] == 0xff;
    i = 2;
  }
  for (; i < n; i += 2) {
    qz_put_utf16_unit(&out, little ? (uint32_t)(p[i] | (p[i + 1] << 8)) : (uint32_t)((p[i] << 8) | p[i + 1]), &pending);
  }
  smart_str_0(&out);
  return out.s ? out.s : ZSTR_EMPTY_ALLOC();
}

static zend_string *qz_from_latin1(const zend_string *in) {
  smart_str out = {0};
  size_t i;
  for (i = 0; i < ZSTR_LEN(in); i++) qz_put_utf8(&out, (unsigned char)ZSTR_VAL(in)[i]);
  smart_str_0(&out);
  return out.s ? out.s : ZSTR_EMPTY_ALLOC();
}

/* `text` in encoding `from` (iconv's //TRANSLIT and //IGNORE suffixes
 * aside), as UTF-8; NULL for an encoding handled as "unchanged". */
static zend_string *qz_decode_charset(const zend_string *text, const char *from) {
  char name[32];
  size_t i;
  for (i = 0; from[i] && from[i] != '/' && i + 1 < sizeof(name); i++) name[i] = (char)tolower((unsigned char)from[i]);
  name[i] = '\0';
  if (!strcmp(name, "utf-7") || !strcmp(name, "utf7")) return qz_from_utf7(text);
  if (!strcmp(name, "utf-16le") || !strcmp(name, "ucs-2le") || !strcmp(name, "utf16le")) return qz_from_utf16(text, true);
  if (!strcmp(name, "utf-16") || !strcmp(name, "utf-16be") || !strcmp(name, "ucs-2") || !strcmp(name, "ucs-2be") ||
      !strcmp(name, "utf16") || !strcmp(name, "utf16be")) {
    return qz_from_utf16(text, false);
  }
  if (!strcmp(name, "iso-8859-1") || !strcmp(name, "latin1") || !strcmp(name, "iso8859-1")) return qz_from_latin1(text);
  return NULL;
}

static void qz_convert(zval *return_value, zend_string *text, zend_string *from, zend_string *to) {
  zend_string *out = NULL;
  char target[16];
  size_t i;
  for (i = 0; to && i < ZSTR_LEN(to) && i + 1 < sizeof(target); i++) target[i] = (char)tolower((unsigned char)ZSTR_VAL(to)[i]);
  target[i] = '\0';
  if (from && (!to || !strncmp(target, "utf-8", 5) || !strncmp(target, "utf8", 4))) out = qz_decode_charset(text, ZSTR_VAL(from));
  RETURN_STR(out ? out : zend_string_copy(text));
}

/* mb_convert_encoding(string $string, string $to, string $from = null) */
PHP_FUNCTION(mb_convert_encoding) {
  zend_string *text, *to, *from = NULL;
  zval *text_zv;

  ZEND_PARSE_PARAMETERS_START(2, 3)
  Z_PARAM_ZVAL(text_zv)
  Z_PARAM_STR(to)
  Z_PARAM_OPTIONAL
  Z_PARAM_STR_OR_NULL(from)
  ZEND_PARSE_PARAMETERS_END();

  if (Z_TYPE_P(text_zv) != IS_STRING) {
    RETURN_COPY(text_zv); /* an array of texts: left as it is */
  }
  text = Z_STR_P(text_zv);
  qz_convert(return_value, text, from, to);
}

/* iconv(string $from, string $to, string $string) */
PHP_FUNCTION(iconv) {
  zend_string *text, *to, *from;

  ZEND_PARSE_PARAMETERS_START(3, 3)
  Z_PARAM_STR(from)
  Z_PARAM_STR(to)
  Z_PARAM_STR(text)
  ZEND_PARSE_PARAMETERS_END();

  qz_convert(return_value, text, from, to);
}

ZEND_BEGIN_ARG_INFO_EX(arginfo_qz_convert, 0, 0, 2)
ZEND_ARG_INFO(0, a)
ZEND_ARG_INFO(0, b)
ZEND_ARG_INFO(0, c)
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_INFO_EX(arginfo_qz_any, 0, 0, 0)
ZEND_ARG_VARIADIC_INFO(0, args)
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_INFO_EX(arginfo_qz_create_function, 0, 0, 2)
ZEND_ARG_INFO(0, args)
ZEND_ARG_INFO(0, code)
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_INFO_EX(arginfo_qz_each, 0, 0, 1)
ZEND_ARG_INFO(1, array)
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_INFO_EX(arginfo_qz_none, 0, 0, 0)
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_INFO_EX(arginfo_qz_ereg, 0, 0, 2)
ZEND_ARG_INFO(0, pattern)
ZEND_ARG_INFO(0, string)
ZEND_ARG_INFO(1, regs)
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_INFO_EX(arginfo_qz_ereg_replace, 0, 0, 3)
ZEND_ARG_INFO(0, pattern)
ZEND_ARG_INFO(0, replacement)
ZEND_ARG_INFO(0, string)
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_INFO_EX(arginfo_qz_split, 0, 0, 2)
ZEND_ARG_INFO(0, pattern)
ZEND_ARG_INFO(0, string)
ZEND_ARG_INFO(0, limit)
ZEND_END_ARG_INFO()

// clang-format off
const zend_function_entry qz_compat_functions[] = {
    PHP_FE(create_function, arginfo_qz_create_function)
    PHP_FE(each, arginfo_qz_each)
    PHP_FE(get_magic_quotes_gpc, arginfo_qz_none)
    PHP_FE(get_magic_quotes_runtime, arginfo_qz_none)
    PHP_FE(ereg, arginfo_qz_ereg)
    PHP_FE(eregi, arginfo_qz_ereg)
    PHP_FE(ereg_replace, arginfo_qz_ereg_replace)
    PHP_FE(eregi_replace, arginfo_qz_ereg_replace)
    PHP_FE(split, arginfo_qz_split)
    PHP_FE(spliti, arginfo_qz_split)
    PHP_FE(mb_convert_encoding, arginfo_qz_convert)
    PHP_FE(iconv, arginfo_qz_convert)
    ZEND_NAMED_FE(set_magic_quotes_runtime, qz_compat_true, arginfo_qz_any)
    ZEND_NAMED_FE(session_start, qz_compat_session_start, arginfo_qz_any)
    ZEND_NAMED_FE(session_destroy, qz_compat_true, arginfo_qz_any)
    ZEND_NAMED_FE(session_unset, qz_compat_true, arginfo_qz_any)
    ZEND_NAMED_FE(session_write_close, qz_compat_true, arginfo_qz_any)
    ZEND_NAMED_FE(session_regenerate_id, qz_compat_true, arginfo_qz_any)
    ZEND_NAMED_FE(session_set_cookie_params, qz_compat_true, arginfo_qz_any)
    ZEND_NAMED_FE(session_register, qz_compat_true, arginfo_qz_any)
    ZEND_NAMED_FE(session_is_registered, qz_compat_false, arginfo_qz_any)
    ZEND_NAMED_FE(session_id, qz_compat_empty, arginfo_qz_any)
    ZEND_NAMED_FE(session_save_path, qz_compat_empty, arginfo_qz_any)
    ZEND_NAMED_FE(session_name, qz_compat_session_name, arginfo_qz_any)
    ZEND_NAMED_FE(session_cache_limiter, qz_compat_session_cache_limiter, arginfo_qz_any)
    PHP_FE_END
};
// clang-format on
