/* The bubble extension of the deep-decode interpreter.
 *
 * At module start-up it
 *  - replaces the native entry points of the functions that write files, run
 *    programs, open sockets, send mail or sleep (sleep, usleep, ...) with
 *    stubs of fixed result;
 *    the sinks among them (command, file-write, mail, network) first print
 *    one line naming the call and its arguments (see bubble_sink);
 *  - forwards fopen with the mode forced to "r" (a write mode is shown as a
 *    sink; a file that cannot be opened, a URL or a socket gives an in-memory
 *    stream so the script goes on to its writes), strrev unchanged for texts
 *    that name request input, getenv of HTTP_ names as request headers, and
 *    file_get_contents of URLs or php://input as request-derived placeholders;
 *  - shows callbacks given by name (call_user_func, array_map, ...), includes
 *    of request-chosen, remote or missing paths (which then read as empty
 *    files), and calls of unknown functions and classes, which get
 *    stand-ins instead of ending the run; so do method calls on a database
 *    connection that is no object ($wpdb, $db, $this->db of a host
 *    application);
 *  - reads an element of a request value as that element's placeholder
 *    ($_POST['job'][0]), and a text key on other text as missing;
 *  - runs the callback of a pattern with groups over a whole request value
 *    (preg_replace_callback, preg_replace_callback_array) once, each group
 *    being the value;
 *  - answers dns_get_record() for TXT with fetched-content placeholders,
 *    writes to the script's own php://memory and php://temp streams, and
 *    keeps request input marked in the buckets of a script's own stream
 *    filter;
 *  - makes comparisons of request-derived values come out as a match
 *    (strcmp, hash_equals, levenshtein, similar_text, ...), and finds every
 *    element of the request arrays and request headers present (isset,
 *    empty, array_key_exists), whatever the key and however the array is
 *    reached; seeds each request array with three elements for scripts that
 *    walk it whole; a switch or match on request input takes the case or arm
 *    that runs a command or code;
 *  - binds the request globals of PHP 4 and 5 ($HTTP_POST_VARS, ...,
 *    $HTTP_RAW_POST_DATA) to their modern arrays, and gives the file-scope
 *    variables that a script of register_globals days passes to a command,
 *    code or file-write sink without ever assigning them a marked
 *    placeholder of their name;
 *  - lets request input pass validation filters (filter_var), split into
 *    several pieces (explode, str_getcsv), select an enum case (from,
 *    tryFrom), and shows the metadata of an uploaded image (exif_read_data)
 *    as request input;
 *  - shows writes through SplFileObject like fopen and fwrite;
 *  - shows archives unpacked to disk (extractTo) and runs, and shows, the
 *    code a stream wrapper of the script's own serves to include;
 *  - provides curl as a fetch of its handle's URL (see file_get_contents);
 *  - wraps every internal function so that a string or array it returns from
 *    request-derived arguments is marked request-derived as well;
 *  - prints "eval(<code>);" before eval() compiles its code, and
 *    "assert(<code>)" instead of running a string assertion;
 *  - refuses php://stdin, php://stdout, php://stderr and php://fd/, which
 *    would reach the worker's own pipes, and serves php://input as a
 *    placeholder.
 * The lines go through zend_deob_printf, straight into the job's output. */
// The interpreter's headers need php.h first; keep this order.
// clang-format off
#include "php.h"
#include "php_ini.h"
#include "php_streams.h"
#include "php_memory_streams.h"
#include "ext/standard/info.h"
#include "ext/standard/file.h"
#include "ext/pcre/php_pcre.h"
#include "ext/standard/php_fopen_wrappers.h"
#include "zend_deob.h"
#include "zend_closures.h"
#include "zend_enum.h"
#include "zend_exceptions.h"
#include "zend_interfaces.h"
#include "zend_extensions.h"
#include "zend_smart_str.h"
#include "phpengine/ext/bubble/php_bubble.h"
#include "phpengine/compat5_syntax.h"

#include <string.h>
// clang-format on

/* ---- per-request state ---- */

/* Streams handed out by the stubs and php://input, by resource handle: the
 * path or address they stand for (a marked string when reading from them
 * yields request-derived or remote data). */
static HashTable *bubble_streams;
/* Sink lines printed per name, to bound the output of loops. */
static HashTable *bubble_line_counts;
static uint32_t bubble_lines_total;
static uint32_t bubble_standins;
/* The array handed out by getallheaders(), kept alive for its identity. */
static zval bubble_headers;

static zend_function *bubble_request_function(zend_string *name);
static void bubble_request_callable_arg(zend_execute_data *execute_data, uint32_t pos);

#define kBubbleLinesPerName 32
#define kBubbleLinesTotal 4000
#define kBubbleMaxStandIns 256
#define kBubbleMaxArg 512
#define kBubbleArrayItems 8

/* Slots of zend_internal_function.reserved: the built-in handler of a
 * replaced function, the handler the marking wrapper forwards to, and the
 * argument position of a callback. */
static int bubble_builtin_slot = -1;
static int bubble_inner_slot = -1;
static int bubble_info_slot = -1;

#define BUBBLE_BUILTIN(ed) ((zif_handler)(ed)->func->internal_function.reserved[bubble_builtin_slot])

static bool bubble_is_input(const zend_string *s) { return zend_deob_str_is_input(s); }

/* ---- rendering of sink lines ---- */

static void bubble_render(smart_str *out, zval *zv, int depth);

static void bubble_render_str(smart_str *out, const zend_string *s) {
  size_t i, n = ZSTR_LEN(s) > kBubbleMaxArg ? kBubbleMaxArg : ZSTR_LEN(s);
  static const char hex[] = "0123456789abcdef";

  if (zend_deob_str_is_req(s)) {
    smart_str_appends(out, "$_REQ");
  }
  smart_str_appendc(out, '"');
  for (i = 0; i < n; i++) {
    unsigned char c = (unsigned char)ZSTR_VAL(s)[i];
    switch (c) {
      case '\\':
        smart_str_appendl(out, "\\\\", 2);
        break;
      case '"':
        smart_str_appendl(out, "\\\"", 2);
        break;
      case '\n':
        smart_str_appendl(out, "\\n", 2);
        break;
      case '\r':
        smart_str_appendl(out, "\\r", 2);
        break;
      case '\t':
        smart_str_appendl(out, "\\t", 2);
        break;
      default:
        if (c < 0x20 || c > 0x7e) {
          smart_str_appendl(out, "\\x", 2);
          smart_str_appendc(out, hex[c >> 4]);
          smart_str_appendc(out, hex[c & 15]);
        } else {
          smart_str_appendc(out, (char)c);
        }
    }
  }
  if (ZSTR_LEN(s) > kBubbleMaxArg) {
    smart_str_appendl(out, "...", 3);
  }
  smart_str_appendc(out, '"');
}

static void bubble_render(smart_str *out, zval *zv, int depth) {
  ZVAL_DEREF(zv);
  switch (Z_TYPE_P(zv)) {
    case IS_STRING:
      bubble_render_str(out, Z_STR_P(zv));
      break;
    case IS_LONG:
      smart_str_append_long(out, Z_LVAL_P(zv));
      break;
    case IS_DOUBLE:
      smart_str_append_double(out, Z_DVAL_P(zv), (int)EG(precision), false);
      break;
    case IS_TRUE:
      smart_str_appends(out, "true");
      break;
    case IS_FALSE:
      smart_str_appends(out, "false");
      break;
    case IS_ARRAY: {
      zval *item;
      uint32_t n = 0;
      smart_str_appends(out, "array(");
      if (depth > 2) {
        smart_str_appends(out, "...");
      } else {
        ZEND_HASH_FOREACH_VAL(Z_ARRVAL_P(zv), item) {
          if (n == kBubbleArrayItems) {
            smart_str_appends(out, ", ...");
            break;
          }
          if (n++) smart_str_appends(out, ", ");
          bubble_render(out, item, depth + 1);
        }
        ZEND_HASH_FOREACH_END();
      }
      smart_str_appendc(out, ')');
      break;
    }
    case IS_OBJECT:
      smart_str_appends(out, "object(");
      smart_str_append(out, Z_OBJCE_P(zv)->name);
      smart_str_appendc(out, ')');
      break;
    case IS_RESOURCE: {
      /* A stream stands for what it was opened on. */
      zval *path = bubble_streams ? zend_hash_index_find(bubble_streams, Z_RES_HANDLE_P(zv)) : NULL;
      php_stream *stream;
      if (path) {
        bubble_render(out, path, depth);
      } else if ((stream = (php_stream *)zend_fetch_resource2(Z_RES_P(zv), NULL, php_file_le_stream(),
                                                              php_file_le_pstream())) != NULL &&
                 stream->orig_path) {
        zend_string *p = zend_string_init(stream->orig_path, strlen(stream->orig_path), 0);
        bubble_render_str(out, p);
        zend_string_release(p);
      } else {
        smart_str_appends(out, "resource(");
        smart_str_append_long(out, Z_RES_HANDLE_P(zv));
        smart_str_appendc(out, ')');
      }
      break;
    }
    default:
      smart_str_appends(out, "null");
      break;
  }
}

/* Whether another line for `name` may be printed (loops are bounded). */
static bool bubble_line_allowed(const char *name, size_t len) {
  zval *count, one;
  if (bubble_lines_total >= kBubbleLinesTotal) {
    return false;
  }
  if (!bubble_line_counts) {
    ALLOC_HASHTABLE(bubble_line_counts);
    zend_hash_init(bubble_line_counts, 16, NULL, NULL, 0);
  }
  count = zend_hash_str_find(bubble_line_counts, name, len);
  if (count) {
    if (Z_LVAL_P(count) >= kBubbleLinesPerName) {
      return false;
    }
    Z_LVAL_P(count)++;
  } else {
    ZVAL_LONG(&one, 1);
    zend_hash_str_add(bubble_line_counts, name, len, &one);
  }
  bubble_lines_total++;
  return true;
}

/* Whether `name` has printed all the lines it may. A stand-in whose calls
 * are no longer shown then gives false: a loop whose condition is an unknown
 * function (a template's while (have_posts()) : the_post(); ... endwhile)
 * would otherwise repeat its page text until the run's time or output ran out. */
static bool bubble_lines_spent(const char *name, size_t len) {
  zval *count;
  if (bubble_lines_total >= kBubbleLinesTotal) return true;
  count = bubble_line_counts ? zend_hash_str_find(bubble_line_counts, name, len) : NULL;
  return count && Z_LVAL_P(count) >= kBubbleLinesPerName;
}

/* Whether a sink line with request input in it has been printed (see
 * bubble_exit_opcode). */
static bool bubble_request_line_shown;

void bubble_sink(const char *name, size_t name_len, zval *args, uint32_t argc) {
  smart_str line = {0};
  uint32_t i;

  if (!bubble_line_allowed(name, name_len)) {
    return;
  }
  smart_str_appendl(&line, name, name_len);
  smart_str_appendc(&line, '(');
  for (i = 0; i < argc; i++) {
    if (i) smart_str_appends(&line, ", ");
    bubble_render(&line, &args[i], 0);
  }
  smart_str_appends(&line, ");\n");
  smart_str_0(&line);
  if (strstr(ZSTR_VAL(line.s), "$_REQ\"")) bubble_request_line_shown = true;
  /* Rendering escapes every control byte, so the line holds no NUL. */
  zend_deob_printf("%s", ZSTR_VAL(line.s));
  smart_str_free(&line);
}

/* The current internal call as a sink line. */
static void bubble_sink_call(zend_execute_data *execute_data) {
  zend_string *name = EX(func)->common.function_name;
  bubble_sink(ZSTR_VAL(name), ZSTR_LEN(name), ZEND_CALL_ARG(execute_data, 1), ZEND_CALL_NUM_ARGS(execute_data));
}

/* Request-derived text that no longer shows a placeholder (of request input
 * or of content fetched from a URL): bytes decoded or computed from it. */
static bool bubble_is_transformed_input(const zend_string *s) {
  return zend_deob_str_is_req(s) && !zend_deob_has_marker(ZSTR_VAL(s)) && !strstr(ZSTR_VAL(s), "$_URL[");
}

/* A line naming code that comes from the request: eval($_REQ"...");. */
static void bubble_request_code_line(const char *name, zend_string *code) {
  zval arg;
  ZVAL_STR(&arg, code);
  bubble_sink(name, strlen(name), &arg, 1);
}

/* ---- request-derived values ---- */

static bool bubble_value_is_req(zval *zv, int depth) {
  ZVAL_DEREF(zv);
  switch (Z_TYPE_P(zv)) {
    case IS_STRING:
      return zend_deob_str_is_req(Z_STR_P(zv));
    case IS_ARRAY: {
      zval *item;
      uint32_t n = 0;
      if (depth > 1) return false;
      ZEND_HASH_FOREACH_VAL(Z_ARRVAL_P(zv), item) {
        if (++n > 64) break;
        if (bubble_value_is_req(item, depth + 1)) return true;
      }
      ZEND_HASH_FOREACH_END();
      return false;
    }
    case IS_RESOURCE: {
      zval *path = bubble_streams ? zend_hash_index_find(bubble_streams, Z_RES_HANDLE_P(zv)) : NULL;
      return path && Z_TYPE_P(path) == IS_STRING && zend_deob_str_is_req(Z_STR_P(path));
    }
    default:
      return false;
  }
}

/* Marks a string value, copying it first when it is shared or interned. */
static void bubble_mark_string(zval *zv) {
  zend_string *s = Z_STR_P(zv);
  if (zend_deob_str_is_req(s) || ZSTR_LEN(s) == 0) {
    return;
  }
  if (ZSTR_IS_INTERNED(s) || GC_REFCOUNT(s) > 1) {
    zend_string *copy = zend_string_init(ZSTR_VAL(s), ZSTR_LEN(s), 0);
    zval_ptr_dtor_str(zv);
    ZVAL_NEW_STR(zv, copy);
    s = copy;
  }
  zend_deob_str_mark(s);
}

static void bubble_mark_value(zval *zv, int depth) {
  if (Z_TYPE_P(zv) == IS_STRING) {
    bubble_mark_string(zv);
  } else if (Z_TYPE_P(zv) == IS_ARRAY && depth < 2 && GC_REFCOUNT(Z_ARRVAL_P(zv)) == 1 &&
             !(GC_FLAGS(Z_ARRVAL_P(zv)) & IS_ARRAY_IMMUTABLE)) {
    zval *item;
    ZEND_HASH_FOREACH_VAL(Z_ARRVAL_P(zv), item) {
      if (Z_TYPE_P(item) == IS_STRING || Z_TYPE_P(item) == IS_ARRAY) bubble_mark_value(item, depth + 1);
    }
    ZEND_HASH_FOREACH_END();
  }
}

/* Whether `name` is one of the `n` names of `list` (exact, case-sensitive:
 * function names here are the engine's lower-case ones). */
static bool bubble_name_listed(const zend_string *name, const char *const *list, size_t n) {
  size_t i;
  for (i = 0; i < n; i++) {
    if (zend_string_equals_cstr(name, list[i], strlen(list[i]))) return true;
  }
  return false;
}
#define BUBBLE_LISTED(name, list) bubble_name_listed((name), (list), sizeof(list) / sizeof((list)[0]))

/* Internal functions whose result says nothing about the content of their
 * arguments: their results stay unmarked. */
static const char *const bubble_unmarked[] = {
    "gettype",
    "get_debug_type",
    "get_class",
    "get_parent_class",
    "get_resource_type",
    "spl_object_hash",
    "ini_get",
    "ini_set",
    "date",
    "gmdate",
    "php_uname",
    "phpversion",
    "php_sapi_name",
    "getcwd",
    "sys_get_temp_dir",
    "error_reporting",
    "set_error_handler",
    "set_exception_handler",
    "debug_backtrace",
    "get_defined_vars",
    "spl_autoload_functions",
    "func_get_args",
    "func_get_arg",
    "compact",
    "extract",
    /* One quoted shell argument: request input in it cannot change the command. */
    "escapeshellarg",
};

/* Decompressors whose false result on request bytes means "the real request
 * would have decompressed here". */
static bool bubble_is_unpacker(const zend_string *name) {
  static const char *const unpackers[] = {"gzinflate", "gzuncompress", "gzdecode", "zlib_decode", "bzdecompress"};
  return BUBBLE_LISTED(name, unpackers);
}

/* Checksums and hex numbers computed from request input: a gate compares
 * them with a fixed number (crc32($_POST['p']) == 2014632321,
 * hexdec(substr(md5($k), 0, 6)) == ...). */
static bool bubble_is_int_digest(const zend_string *name) {
  static const char *const digests[] = {"crc32", "hexdec"};
  return BUBBLE_LISTED(name, digests);
}

/* Set by a stand-in whose result must stay unmarked although its arguments
 * are request-derived (see __qz_standin_call); read once by the wrapper. */
static bool bubble_result_unmarked;

/* The marking wrapper around every internal function: a string or array
 * returned from request-derived arguments is request-derived too, and so is
 * what a by-reference argument (preg_match's matches, parse_str's result)
 * receives. */
static ZEND_NAMED_FUNCTION(bubble_marking_wrapper) {
  zif_handler inner = (zif_handler)EX(func)->internal_function.reserved[bubble_inner_slot];
  uint32_t i, n = ZEND_CALL_NUM_ARGS(execute_data);
  zval *args;
  bool req = false, has_ref = false;

  bubble_result_unmarked = false;
  inner(INTERNAL_FUNCTION_PARAM_PASSTHRU);
  if (bubble_result_unmarked) {
    bubble_result_unmarked = false;
    return;
  }
  if (n == 0 || EG(exception)) {
    return;
  }
  args = ZEND_CALL_ARG(execute_data, 1);
  for (i = 0; i < n; i++) {
    if (Z_ISREF(args[i])) {
      has_ref = true;
    } else if (!req && bubble_value_is_req(&args[i], 0)) {
      req = true;
    }
  }
  if (!req) {
    /* A by-reference argument may itself be the input (array_pop, ...). */
    if (!has_ref || (Z_TYPE_P(return_value) != IS_STRING && Z_TYPE_P(return_value) != IS_ARRAY)) {
      return;
    }
    for (i = 0; i < n && !req; i++) {
      if (Z_ISREF(args[i]) && bubble_value_is_req(&args[i], 0)) req = true;
    }
    if (!req) return;
    has_ref = false; /* the input itself: leave it as it is */
  }
  if (Z_TYPE_P(return_value) == IS_FALSE && !has_ref && Z_TYPE(args[0]) == IS_STRING &&
      zend_deob_str_is_req(Z_STR(args[0])) && bubble_is_unpacker(EX(func)->common.function_name)) {
    /* Request bytes that do not decompress (the placeholder stands for bytes
     * that would): the result stays the request value, so that what a layer
     * of gzinflate(base64_decode($_POST[..])) feeds to eval still shows as
     * request-derived code instead of false. */
    ZVAL_COPY(return_value, &args[0]);
    return;
  }
  if (Z_TYPE_P(return_value) == IS_LONG && !has_ref && bubble_is_int_digest(EX(func)->common.function_name)) {
    /* The number becomes a marked numeric string: it still counts and
     * prints as the number, and like the hash of an md5 gate it matches
     * the fixed value it is compared with (== and strcmp alike). */
    zend_string *num = zend_strpprintf(0, ZEND_LONG_FMT, Z_LVAL_P(return_value));
    zend_deob_str_mark(num);
    ZVAL_STR(return_value, num);
    return;
  }
  if (Z_TYPE_P(return_value) == IS_STRING || Z_TYPE_P(return_value) == IS_ARRAY) {
    bubble_mark_value(return_value, 0);
  }
  if (has_ref) {
    for (i = 0; i < n; i++) {
      if (Z_ISREF(args[i]) && Z_TYPE_P(Z_REFVAL(args[i])) == IS_ARRAY) {
        zval *arr = Z_REFVAL(args[i]);
        SEPARATE_ARRAY(arr);
        bubble_mark_value(arr, 0);
      }
    }
  }
}

static void bubble_install_marking(void) {
  zend_function *fn;

  ZEND_HASH_MAP_FOREACH_PTR(CG(function_table), fn) {
    if (fn->type != ZEND_INTERNAL_FUNCTION || fn->internal_function.handler == bubble_marking_wrapper) {
      continue;
    }
    if (zend_string_equals_literal(fn->common.function_name, "spl_autoload_call")) {
      continue; /* SPL recognises it by its handler */
    }
    if (BUBBLE_LISTED(fn->common.function_name, bubble_unmarked)) continue;
    fn->internal_function.reserved[bubble_inner_slot] = (void *)fn->internal_function.handler;
    fn->internal_function.handler = bubble_marking_wrapper;
  }
  ZEND_HASH_FOREACH_END();
}

/* ---- stubs ---- */

static ZEND_NAMED_FUNCTION(bubble_stub_true) { RETURN_TRUE; }
static ZEND_NAMED_FUNCTION(bubble_stub_false) { RETURN_FALSE; }
static ZEND_NAMED_FUNCTION(bubble_stub_zero) { RETURN_LONG(0); }
static ZEND_NAMED_FUNCTION(bubble_stub_minus_one) { RETURN_LONG(-1); }
static ZEND_NAMED_FUNCTION(bubble_stub_null) { RETURN_NULL(); }

/* Sinks: the call is printed, then the stub's fixed result returned. */
static ZEND_NAMED_FUNCTION(bubble_sink_true) {
  bubble_sink_call(execute_data);
  RETURN_TRUE;
}
static ZEND_NAMED_FUNCTION(bubble_sink_false) {
  bubble_sink_call(execute_data);
  RETURN_FALSE;
}
static ZEND_NAMED_FUNCTION(bubble_sink_zero) {
  bubble_sink_call(execute_data);
  RETURN_LONG(0);
}
static ZEND_NAMED_FUNCTION(bubble_sink_null) {
  bubble_sink_call(execute_data);
  RETURN_NULL();
}
static ZEND_NAMED_FUNCTION(bubble_sink_empty_string) {
  bubble_sink_call(execute_data);
  RETURN_EMPTY_STRING();
}

/* tempnam(dir, prefix): the name a temporary file would get, without
 * creating it (false made droppers write to and include an empty path, which
 * showed nothing of what they drop). */
static ZEND_NAMED_FUNCTION(bubble_tempnam) {
  zend_string *dir, *prefix;
  const char *d;
  size_t dlen;

  ZEND_PARSE_PARAMETERS_START(2, 2)
  Z_PARAM_STR(dir)
  Z_PARAM_STR(prefix)
  ZEND_PARSE_PARAMETERS_END();

  d = ZSTR_LEN(dir) ? ZSTR_VAL(dir) : "/tmp";
  dlen = ZSTR_LEN(dir) ? ZSTR_LEN(dir) : 4;
  while (dlen > 1 && d[dlen - 1] == '/') dlen--;
  /* PHP keeps at most 63 bytes of the prefix and adds six random characters. */
  RETURN_STR(zend_strpprintf(0, "%.*s/%.*sQz0Tmp", (int)MIN(dlen, 4096), d, (int)MIN(ZSTR_LEN(prefix), 63),
                             ZSTR_VAL(prefix)));
}

typedef struct {
  const char *name;
  zif_handler handler;
} bubble_stub;

/* Names this build does not have (delete, expect_popen, mb_send_mail) are
 * skipped when the stubs are installed. */
/* A stream the script opened on php://memory or php://temp itself (not a
 * stand-in for a file it meant to write): writing to it writes nothing to
 * disk, so the write is done, and what the script reads back (through a
 * filter of its own, say) is what it wrote. */
static bool bubble_own_memory_stream(zend_execute_data *execute_data) {
  zval *res = ZEND_CALL_NUM_ARGS(execute_data) ? ZEND_CALL_ARG(execute_data, 1) : NULL;
  php_stream *stream;
  if (!res) return false;
  ZVAL_DEREF(res);
  if (Z_TYPE_P(res) != IS_RESOURCE) return false;
  if (bubble_streams && zend_hash_index_exists(bubble_streams, Z_RES_HANDLE_P(res))) return false;
  stream = (php_stream *)zend_fetch_resource2(Z_RES_P(res), NULL, php_file_le_stream(), php_file_le_pstream());
  return stream && (php_stream_is(stream, PHP_STREAM_IS_MEMORY) || php_stream_is(stream, PHP_STREAM_IS_TEMP));
}

/* fwrite and fputs: shown as a sink, except on the script's own memory
 * streams (see above). */
static ZEND_NAMED_FUNCTION(bubble_fwrite_zero) {
  if (bubble_own_memory_stream(execute_data)) {
    zif_fwrite(INTERNAL_FUNCTION_PARAM_PASSTHRU);
    return;
  }
  bubble_sink_call(execute_data);
  RETURN_LONG(0);
}

static ZEND_NAMED_FUNCTION(bubble_fwrite_null) {
  if (bubble_own_memory_stream(execute_data)) {
    zif_fwrite(INTERNAL_FUNCTION_PARAM_PASSTHRU);
    return;
  }
  bubble_sink_call(execute_data);
  RETURN_NULL();
}

static const bubble_stub bubble_stubs[] = {
    {"chgrp", bubble_sink_true},
    {"chmod", bubble_sink_true},
    {"chown", bubble_sink_true},
    {"copy", bubble_sink_true},
    {"fflush", bubble_stub_true},
    {"flock", bubble_stub_true},
    {"ftruncate", bubble_stub_true},
    {"link", bubble_sink_true},
    {"mkdir", bubble_sink_true},
    {"move_uploaded_file", bubble_sink_true},
    {"rename", bubble_sink_true},
    {"rmdir", bubble_sink_true},
    {"symlink", bubble_sink_true},
    {"touch", bubble_sink_true},
    {"unlink", bubble_sink_true},
    {"lchown", bubble_sink_true},
    {"lchgrp", bubble_sink_true},
    {"putenv", bubble_sink_true},
    {"dl", bubble_stub_true},
    {"time_sleep_until", bubble_stub_true},
    {"time_nanosleep", bubble_stub_true},
    {"mail", bubble_sink_true},
    {"mb_send_mail", bubble_sink_true},
    {"proc_terminate", bubble_stub_true},
    {"feof", bubble_stub_true},
    {"popen", bubble_sink_false},
    {"tempnam", bubble_tempnam},
    {"tmpfile", bubble_stub_false},
    {"ini_alter", bubble_stub_false},
    {"ini_set", bubble_stub_false},
    {"proc_open", bubble_sink_false},
    {"expect_popen", bubble_sink_false},
    {"stream_socket_server", bubble_sink_false},
    {"file_put_contents", bubble_sink_zero},
    {"fpassthru", bubble_stub_zero},
    {"fputcsv", bubble_sink_zero},
    {"fwrite", bubble_fwrite_zero},
    {"pclose", bubble_stub_zero},
    {"umask", bubble_stub_zero},
    {"sleep", bubble_stub_zero},
    {"usleep", bubble_stub_null},
    {"proc_close", bubble_stub_zero},
    {"stream_socket_sendto", bubble_sink_zero},
    {"ftok", bubble_stub_minus_one},
    {"clearstatcache", bubble_stub_null},
    {"delete", bubble_stub_null},
    {"fputs", bubble_fwrite_null},
    {"passthru", bubble_sink_null},
    {"exec", bubble_sink_empty_string},
    {"shell_exec", bubble_sink_empty_string},
    {"system", bubble_sink_empty_string},
};

static zend_internal_function *bubble_find(const char *name) {
  zend_function *fn = zend_hash_str_find_ptr(CG(function_table), name, strlen(name));
  return fn && fn->type == ZEND_INTERNAL_FUNCTION ? &fn->internal_function : NULL;
}

/* ---- in-memory streams that stand for files, URLs and sockets ---- */

/* An empty (or `content`-holding) memory stream recorded as standing for
 * `what`; returned in return_value. */
static void bubble_stand_in_stream(zval *return_value, zend_string *what, const char *content, size_t len) {
  php_stream *stream = php_stream_memory_create(TEMP_STREAM_DEFAULT);
  zval path;
  if (!stream) {
    RETURN_FALSE;
  }
  if (content && len) {
    php_stream_write(stream, content, len);
    php_stream_seek(stream, 0, SEEK_SET);
  }
  if (!bubble_streams) {
    ALLOC_HASHTABLE(bubble_streams);
    zend_hash_init(bubble_streams, 8, NULL, ZVAL_PTR_DTOR, 0);
  }
  ZVAL_STR_COPY(&path, what);
  zend_hash_index_update(bubble_streams, stream->res->handle, &path);
  php_stream_to_zval(stream, return_value);
}

static bool bubble_is_remote(const char *path) {
  return !strncasecmp(path, "http://", 7) || !strncasecmp(path, "https://", 8) || !strncasecmp(path, "ftp://", 6) ||
         !strncasecmp(path, "ftps://", 7);
}

/* The placeholder of content fetched from a URL: $_URL["http://..."], marked. */
static zend_string *bubble_remote_text(const char *url) {
  zend_string *text = zend_strpprintf(0, "$_URL[\"%s\"]", url);
  zend_deob_str_mark(text);
  return text;
}

static zend_string *bubble_input_text(void) {
  zend_string *text = zend_string_init("$_INPUT[\"php://input\"]", sizeof("$_INPUT[\"php://input\"]") - 1, 0);
  zend_deob_str_mark(text);
  return text;
}

/* dns_get_record(host, DNS_TXT or DNS_ANY): the sandbox has no network, and
 * a TXT record is a way to fetch code from a name server the attacker
 * controls. The answer is one TXT record whose text is the placeholder of
 * fetched content, $_URL["dns://host"] (marked, like a URL's), in 'txt' and
 * 'entries'; other record types are looked up as usual (and find nothing). */
static ZEND_NAMED_FUNCTION(bubble_dns_get_record) {
  zval *host = ZEND_CALL_NUM_ARGS(execute_data) ? ZEND_CALL_ARG(execute_data, 1) : NULL;
  zval *type = ZEND_CALL_NUM_ARGS(execute_data) > 1 ? ZEND_CALL_ARG(execute_data, 2) : NULL;
  zval record, entries, text;
  zend_string *url;

  if (host) ZVAL_DEREF(host);
  if (type) ZVAL_DEREF(type);
  if (!host || Z_TYPE_P(host) != IS_STRING || Z_STRLEN_P(host) > 200 ||
      (type && (Z_TYPE_P(type) != IS_LONG || !(Z_LVAL_P(type) & (32768 /* DNS_TXT */ | 268435456 /* DNS_ANY */))))) {
    BUBBLE_BUILTIN(execute_data)(INTERNAL_FUNCTION_PARAM_PASSTHRU);
    return;
  }
  url = zend_strpprintf(0, "dns://%s", Z_STRVAL_P(host));
  ZVAL_STR(&text, bubble_remote_text(ZSTR_VAL(url)));
  zend_string_release(url);
  array_init(&record);
  add_assoc_str(&record, "host", zend_string_copy(Z_STR_P(host)));
  add_assoc_string(&record, "class", "IN");
  add_assoc_long(&record, "ttl", 300);
  add_assoc_string(&record, "type", "TXT");
  Z_ADDREF(text);
  add_assoc_zval(&record, "txt", &text);
  array_init_size(&entries, 1);
  add_next_index_zval(&entries, &text);
  add_assoc_zval(&record, "entries", &entries);
  array_init_size(return_value, 1);
  add_next_index_zval(return_value, &record);
}

/* fopen: a write mode, a URL or a path that cannot be opened for reading is
 * shown and gets an in-memory stream; otherwise the file is opened for
 * reading whatever the mode; an empty mode gives null. */
static ZEND_NAMED_FUNCTION(bubble_fopen) {
  zend_string *filename, *mode;
  bool use_include_path = 0;
  zval *zcontext = NULL;
  zval *mode_arg;
  bool write;

  if (zend_parse_parameters_ex(ZEND_PARSE_PARAMS_QUIET, ZEND_NUM_ARGS(), "PS|br!", &filename, &mode, &use_include_path,
                               &zcontext) == FAILURE) {
    RETURN_FALSE;
  }
  if (ZSTR_LEN(mode) == 0) {
    RETURN_NULL();
  }
  if (bubble_is_remote(ZSTR_VAL(filename))) {
    zend_string *text = bubble_remote_text(ZSTR_VAL(filename));
    zend_string *marked = zend_string_init(ZSTR_VAL(filename), ZSTR_LEN(filename), 0);
    bubble_sink_call(execute_data);
    zend_deob_str_mark(marked);
    bubble_stand_in_stream(return_value, marked, ZSTR_VAL(text), ZSTR_LEN(text));
    zend_string_release(marked);
    zend_string_release(text);
    return;
  }
  if (!strncasecmp(ZSTR_VAL(filename), "php://memory", 12) || !strncasecmp(ZSTR_VAL(filename), "php://temp", 10)) {
    /* in memory only: opened as asked, see bubble_own_memory_stream */
    BUBBLE_BUILTIN(execute_data)(INTERNAL_FUNCTION_PARAM_PASSTHRU);
    return;
  }
  write = strpbrk(ZSTR_VAL(mode), "waxc+") != NULL;
  if (write) {
    bubble_sink_call(execute_data);
  }
  mode_arg = ZEND_CALL_ARG(execute_data, 2);
  zval_ptr_dtor(mode_arg);
  ZVAL_CHAR(mode_arg, 'r');
  if (write && zend_deob_str_is_input(filename)) {
    /* A request-chosen path is never opened. */
    bubble_stand_in_stream(return_value, filename, NULL, 0);
    return;
  }
  BUBBLE_BUILTIN(execute_data)(INTERNAL_FUNCTION_PARAM_PASSTHRU);
  if (write && Z_TYPE_P(return_value) == IS_FALSE) {
    bubble_stand_in_stream(return_value, filename, NULL, 0);
  } else if (write && Z_TYPE_P(return_value) == IS_RESOURCE) {
    zval path;
    if (!bubble_streams) {
      ALLOC_HASHTABLE(bubble_streams);
      zend_hash_init(bubble_streams, 8, NULL, ZVAL_PTR_DTOR, 0);
    }
    ZVAL_STR_COPY(&path, filename);
    zend_hash_index_update(bubble_streams, Z_RES_HANDLE_P(return_value), &path);
  }
}

/* fsockopen, pfsockopen, stream_socket_client: shown; an in-memory stream
 * stands for the connection. */
static ZEND_NAMED_FUNCTION(bubble_socket) {
  zval *first = ZEND_NUM_ARGS() ? ZEND_CALL_ARG(execute_data, 1) : NULL;
  zend_string *what;

  bubble_sink_call(execute_data);
  if (!first) {
    RETURN_FALSE;
  }
  ZVAL_DEREF(first);
  what = zval_get_string(first);
  if (ZEND_NUM_ARGS() >= 2 && Z_TYPE_P(ZEND_CALL_ARG(execute_data, 2)) == IS_LONG) {
    zend_string *with_port =
        zend_strpprintf(0, "%s:" ZEND_LONG_FMT, ZSTR_VAL(what), Z_LVAL_P(ZEND_CALL_ARG(execute_data, 2)));
    if (zend_deob_str_is_req(what)) zend_deob_str_mark(with_port);
    zend_string_release(what);
    what = with_port;
  }
  bubble_stand_in_stream(return_value, what, NULL, 0);
  zend_string_release(what);
}

/* file_get_contents: a URL is shown and reads as its placeholder,
 * php://input as the request body's, a request-chosen path as itself. */
static ZEND_NAMED_FUNCTION(bubble_file_get_contents) {
  zval *first = ZEND_NUM_ARGS() ? ZEND_CALL_ARG(execute_data, 1) : NULL;
  if (first && Z_TYPE_P(first) == IS_STRING) {
    if (bubble_is_remote(Z_STRVAL_P(first))) {
      bubble_sink_call(execute_data);
      RETURN_STR(bubble_remote_text(Z_STRVAL_P(first)));
    }
    if (!strcasecmp(Z_STRVAL_P(first), "php://input")) {
      RETURN_STR(bubble_input_text());
    }
    if (zend_deob_has_marker(Z_STRVAL_P(first))) {
      /* A request-chosen path ($_FILES[..]["tmp_name"], $_POST["f"]) is never
       * opened; what it holds comes from the request (an upload's bytes, a
       * file the attacker picked): the placeholder text, marked. */
      zend_string *text = zend_string_init(Z_STRVAL_P(first), Z_STRLEN_P(first), 0);
      zend_deob_str_mark(text);
      RETURN_STR(text);
    }
  }
  BUBBLE_BUILTIN(execute_data)(INTERNAL_FUNCTION_PARAM_PASSTHRU);
}

/* strrev: texts naming request input come back unchanged. */
static ZEND_NAMED_FUNCTION(bubble_strrev) {
  zend_string *str;

  if (zend_parse_parameters_ex(ZEND_PARSE_PARAMS_QUIET, ZEND_NUM_ARGS(), "S", &str) == SUCCESS &&
      zend_deob_has_input_word(ZSTR_VAL(str))) {
    RETURN_STR_COPY(str);
  }
  BUBBLE_BUILTIN(execute_data)(INTERNAL_FUNCTION_PARAM_PASSTHRU);
}

/* assert: a string assertion is shown, not run, and holds. */
static ZEND_NAMED_FUNCTION(bubble_assert) {
  if (ZEND_NUM_ARGS() >= 1 && INI_BOOL("assert.active")) {
    zval *assertion = ZEND_CALL_ARG(execute_data, 1);

    ZVAL_DEREF(assertion);
    if (Z_TYPE_P(assertion) == IS_STRING) {
      if (bubble_is_transformed_input(Z_STR_P(assertion))) {
        bubble_request_code_line("assert", Z_STR_P(assertion));
      } else {
        zend_deob_printf("assert(%s)", Z_STRVAL_P(assertion));
      }
      RETURN_TRUE;
    }
  }
  BUBBLE_BUILTIN(execute_data)(INTERNAL_FUNCTION_PARAM_PASSTHRU);
}

/* getenv('HTTP_...'): request headers reach CGI scripts as environment
 * variables; they read as the $_SERVER placeholder (the host name unmarked). */
static ZEND_NAMED_FUNCTION(bubble_getenv) {
  zval *first = ZEND_NUM_ARGS() ? ZEND_CALL_ARG(execute_data, 1) : NULL;
  if (first && Z_TYPE_P(first) == IS_STRING && !strncasecmp(Z_STRVAL_P(first), "HTTP_", 5)) {
    zend_string *text = zend_strpprintf(0, "$_SERVER[\"%s\"]", Z_STRVAL_P(first));
    if (strcasecmp(Z_STRVAL_P(first), "HTTP_HOST") != 0) {
      zend_deob_str_mark(text);
    }
    RETURN_STR(text);
  }
  BUBBLE_BUILTIN(execute_data)(INTERNAL_FUNCTION_PARAM_PASSTHRU);
}

/* getallheaders, apache_request_headers: a few usual headers; any other
 * header read from the array reads as its placeholder as well. */
static ZEND_NAMED_FUNCTION(bubble_getallheaders) {
  static const char *const names[] = {"Host", "User-Agent", "Accept", "Accept-Language", "Cookie", "Referer"};
  size_t i;

  if (Z_TYPE(bubble_headers) != IS_ARRAY) {
    array_init(&bubble_headers);
    for (i = 0; i < sizeof(names) / sizeof(names[0]); i++) {
      zend_string *key = zend_string_init(names[i], strlen(names[i]), 0);
      zend_string *upper = zend_string_toupper(key);
      zval text;
      char *p;
      for (p = ZSTR_VAL(upper); *p; p++) {
        if (*p == '-') *p = '_';
      }
      ZVAL_STR(&text, zend_strpprintf(0, "$_SERVER[\"HTTP_%s\"]", ZSTR_VAL(upper)));
      if (i != 0) zend_deob_str_mark(Z_STR(text));
      zend_hash_update(Z_ARRVAL(bubble_headers), key, &text);
      zend_string_release(upper);
      zend_string_release(key);
    }
    zend_deob_header_table = Z_ARRVAL(bubble_headers);
  }
  RETURN_COPY(&bubble_headers);
}

/* ---- the request's own arrays ---- */

/* The array value the global symbol table holds under `name`, or NULL. */
static zval *bubble_global_zval(const char *name, size_t len) {
  zval *zv = zend_hash_str_find(&EG(symbol_table), name, len);
  if (zv && Z_TYPE_P(zv) == IS_INDIRECT) {
    zv = Z_INDIRECT_P(zv);
  }
  if (!zv) {
    return NULL;
  }
  ZVAL_DEREF(zv);
  return Z_TYPE_P(zv) == IS_ARRAY ? zv : NULL;
}

/* The same array, separated so that it may be changed, or NULL. */
static HashTable *bubble_global_array(const char *name, size_t len) {
  zval *zv = bubble_global_zval(name, len);
  if (!zv) {
    return NULL;
  }
  SEPARATE_ARRAY(zv);
  return Z_ARRVAL_P(zv);
}

/* A marked, request-derived text. */
static void bubble_marked(zval *out, zend_string *text) {
  zend_deob_str_mark(text);
  ZVAL_STR(out, text);
}

/* Elements a request array holds before the script reads any by name. A
 * walk over the whole array (foreach, array_values, list(..) = ..., end,
 * array_pop, next) takes its function name, its arguments or both from it:
 * "list($f, $a) = array_values($_POST); $f($a);" needs two elements, and a
 * third covers a function given two arguments. */
#define kBubbleSeededElements 3

/* The request globals of PHP 4 and 5 ($HTTP_POST_VARS, $HTTP_GET_VARS, ...,
 * removed in 5.4) that scripts of those days still read: each is the
 * modern array itself (both names bound to one reference), so an element
 * read through it is the same marked placeholder ($_POST["x"]), isset()
 * finds it, and "global $HTTP_POST_VARS;" in a function reaches it.
 * $HTTP_RAW_POST_DATA is the request body, as php://input reads. Names the
 * symbol table already holds are left alone. */
static void bubble_alias_long_arrays(void) {
  static const char *const pairs[][2] = {{"HTTP_POST_VARS", "_POST"},     {"HTTP_GET_VARS", "_GET"},
                                         {"HTTP_COOKIE_VARS", "_COOKIE"}, {"HTTP_SERVER_VARS", "_SERVER"},
                                         {"HTTP_POST_FILES", "_FILES"},   {"HTTP_ENV_VARS", "_ENV"}};
  HashTable *st = &EG(symbol_table);
  zval *zv, body;
  size_t i;

  for (i = 0; i < sizeof(pairs) / sizeof(pairs[0]); i++) {
    if (zend_hash_str_exists(st, pairs[i][0], strlen(pairs[i][0])) ||
        (zv = zend_hash_str_find(st, pairs[i][1], strlen(pairs[i][1]))) == NULL) {
      continue;
    }
    if (Z_TYPE_P(zv) == IS_INDIRECT) zv = Z_INDIRECT_P(zv);
    if (Z_TYPE_P(Z_ISREF_P(zv) ? Z_REFVAL_P(zv) : zv) != IS_ARRAY) continue;
    ZVAL_MAKE_REF(zv);
    Z_ADDREF_P(zv);
    zend_hash_str_add_new(st, pairs[i][0], strlen(pairs[i][0]), zv);
  }
  if (!zend_hash_str_exists(st, ZEND_STRL("HTTP_RAW_POST_DATA"))) {
    ZVAL_STR(&body, bubble_input_text());
    zend_hash_str_add_new(st, ZEND_STRL("HTTP_RAW_POST_DATA"), &body);
  }
}

void bubble_seed_request(void) {
  static const char *const names[] = {"_GET", "_POST", "_COOKIE", "_REQUEST"};
  static const char *const fields[] = {"name", "type", "tmp_name"};
  HashTable *ht;
  zend_string *key;
  zval value, field;
  size_t i;
  int k;

  for (i = 0; i < sizeof(names) / sizeof(names[0]); i++) {
    if ((ht = bubble_global_array(names[i], strlen(names[i]))) == NULL || zend_hash_num_elements(ht)) {
      continue;
    }
    /* The keys name request input too: "foreach ($_GET as $k => $v) $k($v)"
     * calls a request-chosen function. They are texts ("$_GET[1]", never the
     * number 1), so that such a call finds a name, not an integer, and the
     * run goes on after the loop. */
    for (k = 0; k < kBubbleSeededElements; k++) {
      if (k == 0) {
        key = zend_strpprintf(0, "$%s[*]", names[i]);
        bubble_marked(&value, zend_strpprintf(0, "$%s[\"*\"]", names[i]));
      } else {
        key = zend_strpprintf(0, "$%s[%d]", names[i], k);
        bubble_marked(&value, zend_strpprintf(0, "$%s[%d]", names[i], k));
      }
      zend_deob_str_mark(key);
      zend_hash_update(ht, key, &value);
      zend_string_release(key);
    }
  }
  if ((ht = bubble_global_array(ZEND_STRL("_FILES"))) != NULL && !zend_hash_num_elements(ht)) {
    array_init_size(&value, 5);
    for (i = 0; i < sizeof(fields) / sizeof(fields[0]); i++) {
      bubble_marked(&field, zend_strpprintf(0, "$_FILES[\"*\"][\"%s\"]", fields[i]));
      zend_hash_str_add_new(Z_ARRVAL(value), fields[i], strlen(fields[i]), &field);
    }
    ZVAL_LONG(&field, 1024);
    zend_hash_str_add_new(Z_ARRVAL(value), ZEND_STRL("size"), &field);
    ZVAL_LONG(&field, 0);
    zend_hash_str_add_new(Z_ARRVAL(value), ZEND_STRL("error"), &field);
    key = zend_string_init(ZEND_STRL("$_FILES[*]"), 0);
    zend_deob_str_mark(key);
    zend_hash_update(ht, key, &value);
    zend_string_release(key);
  }
  bubble_alias_long_arrays();
}

/* The superglobal a filter_input type reads, or NULL. */
static const char *bubble_filter_source(zend_long type) {
  switch (type) {
    case 0:
      return "_POST"; /* INPUT_POST */
    case 1:
      return "_GET"; /* INPUT_GET */
    case 2:
      return "_COOKIE"; /* INPUT_COOKIE */
    case 4:
      return "_SERVER"; /* INPUT_ENV: reads as the server variable, as getenv does */
    case 5:
      return "_SERVER"; /* INPUT_SERVER */
    default:
      return NULL;
  }
}

/* A server variable the client chooses (the same set the interpreter marks
 * when $_SERVER is read): request headers other than the host name, the query
 * string, the path and the credentials sent. */
static bool bubble_server_key_is_input(const char *key) {
  static const char *const names[] = {"QUERY_STRING", "REQUEST_URI",   "PATH_INFO",
                                      "ORIG_PATH_INFO", "PHP_AUTH_USER", "PHP_AUTH_PW"};
  if (!strncasecmp(key, "HTTP_", 5)) return strcasecmp(key, "HTTP_HOST") != 0;
  for (size_t i = 0; i < sizeof names / sizeof names[0]; i++) {
    if (!strcmp(key, names[i])) return true;
  }
  return false;
}

/* Whether `ht` is one of the request's own arrays ($_GET, $_POST, $_COOKIE,
 * $_REQUEST, $_FILES, also through a copy of it, $GLOBALS['_POST'] or
 * $$name) or the array of request headers, and the element `key` (a string,
 * or NULL for an integer key) is one a client could send: every element of
 * the first ones, the client-chosen server variables, any header. Arrays are
 * recognised by identity, as the interpreter's element lookup does. */
/* $_SESSION (see bubble_session_element) counts among them; $_SERVER stays
 * last. */
static const char *const bubble_input_names[] = {"_POST", "_GET", "_REQUEST", "_COOKIE", "_FILES", "_SESSION", "_SERVER"};
#define kBubbleInputArrays (sizeof(bubble_input_names) / sizeof(bubble_input_names[0]))
/* The symbol table's slots of those arrays, looked up again only when the
 * table's storage has changed (isset() on arrays is frequent). */
static struct {
  Bucket *data;
  uint32_t used;
  zval *slot[kBubbleInputArrays];
} bubble_input_slots;

static void bubble_refresh_input_slots(void) {
  HashTable *st = &EG(symbol_table);
  size_t i;
  if (bubble_input_slots.data != st->arData || bubble_input_slots.used != st->nNumUsed) {
    for (i = 0; i < kBubbleInputArrays; i++) {
      bubble_input_slots.slot[i] = zend_hash_str_find(st, bubble_input_names[i], strlen(bubble_input_names[i]));
    }
    bubble_input_slots.data = st->arData;
    bubble_input_slots.used = st->nNumUsed;
  }
}

/* Whether `ht` is the array of $_SESSION. */
static bool bubble_is_session(const HashTable *ht) {
  zval *zv;
  bubble_refresh_input_slots();
  zv = bubble_input_slots.slot[kBubbleInputArrays - 2];
  if (!zv) return false;
  if (Z_TYPE_P(zv) == IS_INDIRECT) zv = Z_INDIRECT_P(zv);
  ZVAL_DEREF(zv);
  return Z_TYPE_P(zv) == IS_ARRAY && Z_ARRVAL_P(zv) == ht;
}

/* Arrays parsed out of request input (parse_str() of a request value,
 * parse_url() of a request address), by the address of their storage: the
 * placeholder each was parsed from. Like a request array, such an array holds
 * whatever key the client put in the text, so a missing element reads as the
 * marked placeholder of that element ($_SERVER["HTTP_REFERER"]["query"]["x"])
 * and isset() finds it. The table keeps a reference to each array, so its
 * storage is not reused while the run lasts; a write to it separates a copy,
 * which is an ordinary array again. */
static HashTable *bubble_parsed_arrays;
static zval bubble_parsed_keep;

static const zend_string *bubble_parsed_source(const HashTable *ht) {
  zval *zv;
  if (!bubble_parsed_arrays || (GC_FLAGS(ht) & IS_ARRAY_IMMUTABLE)) return NULL;
  zv = zend_hash_index_find(bubble_parsed_arrays, (zend_ulong)(uintptr_t)ht);
  return zv ? Z_STR_P(zv) : NULL;
}

/* Makes `arr` (an array the caller owns) one parsed from `source`. */
static void bubble_parsed_register(zval *arr, zend_string *source) {
  zval name, keep;
  if (!bubble_parsed_arrays) {
    ALLOC_HASHTABLE(bubble_parsed_arrays);
    zend_hash_init(bubble_parsed_arrays, 8, NULL, ZVAL_PTR_DTOR, 0);
    array_init(&bubble_parsed_keep);
  }
  if (zend_hash_num_elements(bubble_parsed_arrays) >= 1024) return;
  ZVAL_STR_COPY(&name, source);
  zend_hash_index_update(bubble_parsed_arrays, (zend_ulong)(uintptr_t)Z_ARRVAL_P(arr), &name);
  ZVAL_COPY(&keep, arr);
  zend_hash_next_index_insert(Z_ARRVAL(bubble_parsed_keep), &keep);
}

static bool bubble_request_element(const HashTable *ht, const zend_string *key) {
  size_t i;

  if (GC_FLAGS(ht) & IS_ARRAY_IMMUTABLE) return false; /* a literal array */
  if (ht == zend_deob_header_table) return true;
  if (bubble_parsed_source(ht)) return true;
  bubble_refresh_input_slots();
  for (i = 0; i < kBubbleInputArrays; i++) {
    zval *zv = bubble_input_slots.slot[i];
    if (!zv) continue;
    if (Z_TYPE_P(zv) == IS_INDIRECT) zv = Z_INDIRECT_P(zv);
    ZVAL_DEREF(zv);
    if (Z_TYPE_P(zv) == IS_ARRAY && Z_ARRVAL_P(zv) == ht) {
      /* $_SERVER: only what the client chooses */
      return i + 1 < kBubbleInputArrays || (key && bubble_server_key_is_input(ZSTR_VAL(key)));
    }
  }
  return false;
}

/* filter_input(INPUT_POST, 'cmd'): the placeholder $_POST["cmd"], whatever
 * the filter (a real request may pass any filter); server and environment
 * entries are request input only where the client chooses them. */
static ZEND_NAMED_FUNCTION(bubble_filter_input) {
  zval *args = ZEND_CALL_ARG(execute_data, 1);
  const char *source;
  zend_string *text;

  if (ZEND_NUM_ARGS() < 2 || Z_TYPE(args[0]) != IS_LONG || Z_TYPE(args[1]) != IS_STRING ||
      (source = bubble_filter_source(Z_LVAL(args[0]))) == NULL) {
    BUBBLE_BUILTIN(execute_data)(INTERNAL_FUNCTION_PARAM_PASSTHRU);
    return;
  }
  text = zend_strpprintf(0, "$%s[\"%s\"]", source, Z_STRVAL(args[1]));
  if (Z_LVAL(args[0]) < 4 || bubble_server_key_is_input(Z_STRVAL(args[1]))) {
    zend_deob_str_mark(text);
  }
  RETURN_STR(text);
}

/* The name of the request array `ht` is ($_POST, ..., also through a copy),
 * or NULL. */
static const char *bubble_request_array_name(const HashTable *ht) {
  size_t i;
  if (!bubble_request_element(ht, NULL)) return NULL;
  for (i = 0; i + 2 < kBubbleInputArrays; i++) { /* neither $_SESSION nor $_SERVER */
    zval *zv = bubble_input_slots.slot[i];
    if (!zv) continue;
    if (Z_TYPE_P(zv) == IS_INDIRECT) zv = Z_INDIRECT_P(zv);
    ZVAL_DEREF(zv);
    if (Z_TYPE_P(zv) == IS_ARRAY && Z_ARRVAL_P(zv) == ht) return bubble_input_names[i];
  }
  return NULL;
}

/* array_column([$_POST, $_GET], 'q'): a request array among the rows has
 * every column a client could send, so its row gives the placeholder
 * $_POST["q"] where the column is missing (without an index key; the rows
 * that have it keep their value and order). */
static ZEND_NAMED_FUNCTION(bubble_array_column) {
  zval *args = ZEND_CALL_ARG(execute_data, 1), *row;
  zend_string *key;

  BUBBLE_BUILTIN(execute_data)(INTERNAL_FUNCTION_PARAM_PASSTHRU);
  if (EG(exception) || Z_TYPE_P(return_value) != IS_ARRAY || ZEND_NUM_ARGS() < 2 || ZEND_NUM_ARGS() > 2 ||
      Z_TYPE(args[0]) != IS_ARRAY || Z_TYPE(args[1]) != IS_STRING) {
    return;
  }
  key = Z_STR(args[1]);
  ZEND_HASH_FOREACH_VAL(Z_ARRVAL(args[0]), row) {
    const char *source;
    zval text;
    ZVAL_DEREF(row);
    if (Z_TYPE_P(row) != IS_ARRAY || zend_hash_exists(Z_ARRVAL_P(row), key) ||
        (source = bubble_request_array_name(Z_ARRVAL_P(row))) == NULL) {
      continue;
    }
    ZVAL_STR(&text, zend_strpprintf(0, "$%s[\"%s\"]", source, ZSTR_VAL(key)));
    zend_deob_str_mark(Z_STR(text));
    SEPARATE_ARRAY(return_value);
    zend_hash_next_index_insert(Z_ARRVAL_P(return_value), &text);
  }
  ZEND_HASH_FOREACH_END();
}

/* filter_input_array(INPUT_GET): the seeded request array. */
static ZEND_NAMED_FUNCTION(bubble_filter_input_array) {
  zval *args = ZEND_CALL_ARG(execute_data, 1);
  const char *source;
  zval *zv;

  if (ZEND_NUM_ARGS() >= 1 && Z_TYPE(args[0]) == IS_LONG && Z_LVAL(args[0]) < 4 &&
      (source = bubble_filter_source(Z_LVAL(args[0]))) != NULL &&
      (zv = bubble_global_zval(source, strlen(source))) != NULL) {
    /* The array itself, not a copy: reads of elements the script names
     * give their placeholders, and isset() finds them, only in the
     * request's own arrays. A write separates it, as for any copy. */
    RETURN_COPY(zv);
  }
  BUBBLE_BUILTIN(execute_data)(INTERNAL_FUNCTION_PARAM_PASSTHRU);
}

/* extract() of request input: every variable of the calling scope that is
 * still undefined may now come from the request, so each one reads as the
 * placeholder of the element of that name ($_POST["cmd"] for $cmd). The names
 * are known from the scope's compiled variables. */
static ZEND_NAMED_FUNCTION(bubble_extract) {
  static const char *const sources[] = {"_POST", "_GET", "_COOKIE", "_REQUEST", "_FILES"};
  zval *arr = ZEND_NUM_ARGS() ? ZEND_CALL_ARG(execute_data, 1) : NULL;
  zend_execute_data *caller = EX(prev_execute_data);
  const char *source = "_REQUEST";
  zval *zv;
  size_t i;
  int v;

  BUBBLE_BUILTIN(execute_data)(INTERNAL_FUNCTION_PARAM_PASSTHRU);
  if (!arr || EG(exception) || !caller || !caller->func || !ZEND_USER_CODE(caller->func->type)) {
    return;
  }
  ZVAL_DEREF(arr);
  if (Z_TYPE_P(arr) != IS_ARRAY || !bubble_value_is_req(arr, 0)) {
    return;
  }
  for (i = 0; i < sizeof(sources) / sizeof(sources[0]); i++) {
    zv = bubble_global_zval(sources[i], strlen(sources[i]));
    if (zv && Z_ARRVAL_P(zv) == Z_ARRVAL_P(arr)) {
      source = sources[i];
      break;
    }
  }
  for (v = 0; v < caller->func->op_array.last_var; v++) {
    zend_string *name = caller->func->op_array.vars[v];
    zval *cv = ZEND_CALL_VAR_NUM(caller, v);
    if (Z_TYPE_P(cv) != IS_UNDEF || zend_string_equals_literal(name, "this")) {
      continue;
    }
    ZVAL_STR(cv, zend_strpprintf(0, "$%s[\"%s\"]", source, ZSTR_VAL(name)));
    zend_deob_str_mark(Z_STR_P(cv));
  }
}

/* ---- comparisons of request-derived values ---- */

/* True when one of the first `upto` arguments is request input. */
static bool bubble_args_are_input(zend_execute_data *execute_data, uint32_t upto) {
  uint32_t i, n = ZEND_CALL_NUM_ARGS(execute_data);
  zval *args = ZEND_CALL_ARG(execute_data, 1);
  for (i = 0; i < n && i < upto; i++) {
    zval *a = &args[i];
    ZVAL_DEREF(a);
    if (Z_TYPE_P(a) == IS_STRING && bubble_is_input(Z_STR_P(a))) {
      return true;
    }
  }
  return false;
}

/* True when the two compared arguments hold request input and neither is
 * the empty string: request input matches whatever it is checked against,
 * but an attacker sends a value, so emptiness checks still see one. */
static bool bubble_compared_input_matches(zend_execute_data *execute_data) {
  zval *args = ZEND_CALL_ARG(execute_data, 1);
  uint32_t i;
  if (ZEND_CALL_NUM_ARGS(execute_data) < 2 || !bubble_args_are_input(execute_data, 2)) {
    return false;
  }
  for (i = 0; i < 2; i++) {
    zval *a = &args[i];
    ZVAL_DEREF(a);
    if (Z_TYPE_P(a) == IS_STRING && Z_STRLEN_P(a) == 0) {
      return false;
    }
  }
  return true;
}

/* strcmp and its relatives: request input matches. */
static ZEND_NAMED_FUNCTION(bubble_cmp_match) {
  if (bubble_compared_input_matches(execute_data)) {
    RETURN_LONG(0);
  }
  BUBBLE_BUILTIN(execute_data)(INTERNAL_FUNCTION_PARAM_PASSTHRU);
}

static ZEND_NAMED_FUNCTION(bubble_hash_equals) {
  if (bubble_compared_input_matches(execute_data)) {
    RETURN_TRUE;
  }
  BUBBLE_BUILTIN(execute_data)(INTERNAL_FUNCTION_PARAM_PASSTHRU);
}

/* similar_text: full similarity (all characters in common, 100 percent). */
static ZEND_NAMED_FUNCTION(bubble_similar_text) {
  if (bubble_args_are_input(execute_data, 2)) {
    zval *args = ZEND_CALL_ARG(execute_data, 1);
    zval *a = &args[0], *b = &args[1];
    size_t la, lb;
    ZVAL_DEREF(a);
    ZVAL_DEREF(b);
    la = Z_TYPE_P(a) == IS_STRING ? Z_STRLEN_P(a) : 0;
    lb = Z_TYPE_P(b) == IS_STRING ? Z_STRLEN_P(b) : 0;
    if (ZEND_CALL_NUM_ARGS(execute_data) >= 3 && Z_ISREF(args[2])) {
      ZEND_TRY_ASSIGN_REF_DOUBLE(&args[2], 100.0);
    }
    RETURN_LONG((zend_long)(la > lb ? la : lb));
  }
  BUBBLE_BUILTIN(execute_data)(INTERNAL_FUNCTION_PARAM_PASSTHRU);
}

/* array_key_exists with a request-derived key, or on a request array or the
 * request headers (array_key_exists('X-Run', getallheaders())): present. */
static ZEND_NAMED_FUNCTION(bubble_array_key_exists) {
  if (bubble_args_are_input(execute_data, 1)) {
    RETURN_TRUE;
  }
  if (ZEND_CALL_NUM_ARGS(execute_data) == 2) {
    zval *key = ZEND_CALL_ARG(execute_data, 1), *arr = ZEND_CALL_ARG(execute_data, 2);
    ZVAL_DEREF(key);
    ZVAL_DEREF(arr);
    if (Z_TYPE_P(arr) == IS_ARRAY && (Z_TYPE_P(key) == IS_STRING || Z_TYPE_P(key) == IS_LONG) &&
        bubble_request_element(Z_ARRVAL_P(arr), Z_TYPE_P(key) == IS_STRING ? Z_STR_P(key) : NULL)) {
      RETURN_TRUE;
    }
  }
  BUBBLE_BUILTIN(execute_data)(INTERNAL_FUNCTION_PARAM_PASSTHRU);
}

/* ---- callbacks given by name ---- */

/* Functions that call a callback, with the callback's argument position
 * (kBubbleLastArg: the last argument, after any number of arrays). */
#define kBubbleLastArg 255
static const struct {
  const char *name;
  uintptr_t pos;
} bubble_callback_sinks[] = {
    {"call_user_func", 1},
    {"call_user_func_array", 1},
    {"forward_static_call", 1},
    {"forward_static_call_array", 1},
    {"array_map", 1},
    {"array_filter", 2},
    {"array_walk", 2},
    {"array_walk_recursive", 2},
    {"array_reduce", 2},
    {"usort", 2},
    {"uasort", 2},
    {"uksort", 2},
    {"array_udiff", kBubbleLastArg},
    {"array_uintersect", kBubbleLastArg},
    {"array_udiff_assoc", kBubbleLastArg},
    {"array_uintersect_assoc", kBubbleLastArg},
    {"array_diff_ukey", kBubbleLastArg},
    {"array_intersect_ukey", kBubbleLastArg},
    {"array_diff_uassoc", kBubbleLastArg},
    {"array_intersect_uassoc", kBubbleLastArg},
    {"array_udiff_uassoc", kBubbleLastArg},
    {"array_uintersect_uassoc", kBubbleLastArg},
    {"register_shutdown_function", 1},
    {"register_tick_function", 1},
    {"ob_start", 1},
    {"iterator_apply", 2},
    {"preg_replace_callback", 2},
    {"set_error_handler", 1},
    {"set_exception_handler", 1},
    {"header_register_callback", 1},
};

static void bubble_fix_method_callable(zval *cb);

/* A callback given as a function name is shown with the call's arguments. */
static ZEND_NAMED_FUNCTION(bubble_callback_sink) {
  uint32_t pos = (uint32_t)(uintptr_t)EX(func)->internal_function.reserved[bubble_info_slot];
  if (pos == kBubbleLastArg) pos = ZEND_CALL_NUM_ARGS(execute_data);
  if (pos >= 1 && pos <= ZEND_CALL_NUM_ARGS(execute_data)) {
    zval *cb = ZEND_CALL_ARG(execute_data, pos);
    ZVAL_DEREF(cb);
    if (Z_TYPE_P(cb) == IS_STRING) {
      bubble_sink_call(execute_data);
      bubble_request_callable_arg(execute_data, pos);
    } else if (Z_TYPE_P(cb) == IS_ARRAY) {
      bubble_fix_method_callable(cb);
    }
  }
  BUBBLE_BUILTIN(execute_data)(INTERNAL_FUNCTION_PARAM_PASSTHRU);
}

/* ---- stand-ins for unknown functions and classes ---- */

/* A name that can be declared: identifier characters, namespace separators
 * inside, no request-input word (such names are shown by the engine). */
static bool bubble_declarable(const char *name, size_t len) {
  size_t i;
  if (len == 0 || len > 128 || zend_deob_has_input_word(name)) {
    return false;
  }
  for (i = 0; i < len; i++) {
    unsigned char c = (unsigned char)name[i];
    if (c == '\\') {
      if (i == 0 || i + 1 == len || name[i + 1] == '\\') return false;
    } else if (!(c == '_' || c >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                 (c >= '0' && c <= '9' && i > 0 && name[i - 1] != '\\'))) {
      return false;
    }
  }
  return true;
}

/* Declares `decl` (a function or class body for the last part of `name`) in
 * the namespace `name` names, quietly (not shown as an eval layer). */
static bool bubble_declare(const char *name, size_t len, const char *decl_fmt) {
  const char *last = zend_memrchr(name, '\\', len);
  smart_str code = {0};
  zend_result status;
  zend_object *pending = EG(exception);

  if (pending) return false;
  if (last) {
    smart_str_appends(&code, "namespace ");
    smart_str_appendl(&code, name, last - name);
    smart_str_appends(&code, ";\n");
    last++;
  } else {
    last = name;
  }
  smart_str_append_printf(&code, decl_fmt, (int)(len - (last - name)), last);
  smart_str_0(&code);
  status = zend_eval_stringl(ZSTR_VAL(code.s), ZSTR_LEN(code.s), NULL, "stand-in");
  smart_str_free(&code);
  if (status == FAILURE || EG(exception)) {
    zend_clear_exception();
    return false;
  }
  return true;
}

static bool bubble_oplines_run_code(const zend_op_array *op_array, const zend_op *from, const zend_op *to);

/* How strongly the code of `fn` (and of the closures defined in it) reaches
 * a sink: 2 when it runs a command or code, 1 when it calls another function
 * that prints a sink line (file writes, mail, ...), 0 otherwise. */
static int bubble_function_sink_rank(const zend_function *fn, int depth) {
  const zend_op_array *op;
  int rank = 0;
  uint32_t i;

  if (!fn || fn->type != ZEND_USER_FUNCTION || depth > 3) return 0;
  op = &fn->op_array;
  if (bubble_oplines_run_code(op, op->opcodes, op->opcodes + op->last)) return 2;
  for (i = 0; i < (uint32_t)op->last_literal && rank == 0; i++) {
    zval *lit = &op->literals[i];
    zend_function *callee;
    zif_handler h;
    if (Z_TYPE_P(lit) != IS_STRING || Z_STRLEN_P(lit) > 64) continue;
    callee = zend_hash_find_ptr(EG(function_table), Z_STR_P(lit));
    if (!callee || callee->type != ZEND_INTERNAL_FUNCTION) continue;
    h = callee->internal_function.handler;
    if (h == bubble_marking_wrapper) h = (zif_handler)callee->internal_function.reserved[bubble_inner_slot];
    if (h == bubble_sink_true || h == bubble_sink_false || h == bubble_sink_zero || h == bubble_sink_null ||
        h == bubble_sink_empty_string) {
      rank = 1;
    }
  }
  for (i = 0; i < op->num_dynamic_func_defs && rank < 2; i++) {
    int inner = bubble_function_sink_rank((const zend_function *)op->dynamic_func_defs[i], depth + 1);
    if (inner > rank) rank = inner;
  }
  return rank;
}

/* Keeps in *best the candidate of highest sink rank so far (the first of
 * equal rank); true once one runs a command or code (no better one exists). */
static bool bubble_keep_best(zend_function *fn, zend_function **best, int *best_rank) {
  int rank = bubble_function_sink_rank(fn, 0);
  if (rank > *best_rank) {
    *best = fn;
    *best_rank = rank;
  }
  return *best_rank == 2;
}

/* A call through an element of the script's own array under a request key
 * ($act = ['ls' => fn() => .., 'cmd' => fn() => shell_exec(..)];
 * $act[$_GET['a']]()): the key matches none of the script's keys, so the
 * element read comes out as the "Undefined [..]" text. The client sends the
 * key it wants; here that is the element, a closure or the name of a
 * function of the script, whose code runs a command or code, else one that
 * reaches another sink. Found through the instruction that read the element
 * for the dynamic call; NULL when there is none such. */
static zend_function *bubble_dispatch_entry(zend_string *name) {
  zend_execute_data *ed = EG(current_execute_data);
  const zend_op *call, *op, *first;
  zend_function *best = NULL;
  int best_rank = 0;
  zval *container, *item;

  if (ZSTR_LEN(name) < 11 || memcmp(ZSTR_VAL(name), "Undefined [", 11) != 0) return NULL;
  if (!ed || !ed->func || !ZEND_USER_CODE(ed->func->type) || !ed->opline) return NULL;
  call = ed->opline;
  if (call->opcode != ZEND_INIT_DYNAMIC_CALL || !(call->op2_type & (IS_TMP_VAR | IS_VAR))) return NULL;
  first = ed->func->op_array.opcodes;
  for (op = call - 1; op >= first && call - op <= 8; op--) {
    if ((op->result_type & (IS_TMP_VAR | IS_VAR)) && op->result.var == call->op2.var) break;
  }
  if (op < first || call - op > 8 || (op->opcode != ZEND_FETCH_DIM_R && op->opcode != ZEND_FETCH_DIM_IS) ||
      op->op1_type != IS_CV) {
    return NULL;
  }
  container = ZEND_CALL_VAR(ed, op->op1.var);
  ZVAL_DEREF(container);
  if (Z_TYPE_P(container) != IS_ARRAY) return NULL;
  ZEND_HASH_FOREACH_VAL(Z_ARRVAL_P(container), item) {
    zend_function *fn = NULL;
    ZVAL_DEREF(item);
    if (Z_TYPE_P(item) == IS_OBJECT && Z_OBJCE_P(item) == zend_ce_closure) {
      fn = (zend_function *)zend_get_closure_method_def(Z_OBJ_P(item));
    } else if (Z_TYPE_P(item) == IS_STRING && Z_STRLEN_P(item) <= 128) {
      zend_string *lc = zend_string_tolower(Z_STR_P(item));
      fn = zend_hash_find_ptr(EG(function_table), lc);
      zend_string_release(lc);
    }
    if (bubble_keep_best(fn, &best, &best_rank)) break;
  }
  ZEND_HASH_FOREACH_END();
  return best;
}

/* A function named by a fixed prefix and request input
 * (call_user_func('action' . $_POST['a']), $f = "cmd_$_GET[do]"; $f()): a
 * dispatcher over the script's own functions of that prefix, which the
 * client picks by name. Here that is the function of the prefix whose code
 * runs a command or code, else one that reaches another sink; NULL when no
 * function of the script has the prefix, or none reaches a sink. */
static zend_function *bubble_prefix_entry(const zend_string *name) {
  const char *p = ZSTR_VAL(name), *marker = strstr(ZSTR_VAL(name), "$_");
  zend_function *fn, *best = NULL;
  zend_string *key;
  int best_rank = 0;
  char lc[64];
  size_t i, plen;

  if (!marker || ZSTR_LEN(name) > 256) return NULL;
  plen = (size_t)(marker - p);
  if (plen < 3 || plen >= sizeof(lc)) return NULL;
  for (i = 0; i < plen; i++) {
    unsigned char c = (unsigned char)p[i];
    if (!isalnum(c) && c != '_') return NULL;
    lc[i] = (char)tolower(c);
  }
  ZEND_HASH_MAP_REVERSE_FOREACH_STR_KEY_PTR(EG(function_table), key, fn) {
    if (fn->type != ZEND_USER_FUNCTION) break; /* the script's functions come last */
    if (!key || ZSTR_LEN(key) <= plen || memcmp(ZSTR_VAL(key), lc, plen) != 0) continue;
    if (bubble_keep_best(fn, &best, &best_rank)) break;
  }
  ZEND_HASH_FOREACH_END();
  return best;
}

static zend_function *bubble_undefined_function(zend_string *name) {
  const char *n = ZSTR_VAL(name);
  size_t len = ZSTR_LEN(name);
  zend_string *lc;
  zend_function *fn;

  if (zend_deob_str_is_input(name)) {
    fn = bubble_dispatch_entry(name);
    if (!fn) fn = bubble_prefix_entry(name);
    return fn ? fn : bubble_request_function(name);
  }
  if (len && n[0] == '\\') {
    n++;
    len--;
  }
  if (bubble_standins >= kBubbleMaxStandIns || !bubble_declarable(n, len)) {
    return NULL;
  }
  bubble_standins++;
  if (!bubble_declare(n, len, "function %.*s(...$a) { return \\__qz_standin_call(__FUNCTION__, $a); }")) {
    return NULL;
  }
  lc = zend_string_init(n, len, 0);
  zend_str_tolower(ZSTR_VAL(lc), len);
  fn = zend_hash_find_ptr(EG(function_table), lc);
  zend_string_release(lc);
  return fn;
}

static bool bubble_name_gives_false(const char *name) {
  char lc[160];
  size_t i;
  for (i = 0; name[i] && i + 1 < sizeof(lc); i++) lc[i] = (char)tolower((unsigned char)name[i]);
  lc[i] = '\0';
  return strstr(lc, "fetch") || strstr(lc, "read") || strstr(lc, "next") || strstr(lc, "eof") || strstr(lc, "err");
}

/* Callbacks handed to stand-in functions (add_action('init', 'h'),
 * add_filter(..., function ($c) {...}), register_activation_hook(...)) are
 * what an application framework would call later; the run calls each once
 * right away, with empty strings for its required parameters, so that a
 * backdoor registered as a hook shows what it does. Bounded in depth and
 * number; whatever the callback throws is dropped. */
#define kBubbleMaxHookCalls 64
static uint32_t bubble_hook_calls;
static uint32_t bubble_hook_depth;

static void bubble_call_hooks(zval *items, uint32_t n) {
  uint32_t k;
  if (bubble_hook_depth >= 2) return;
  for (k = 0; k < n && bubble_hook_calls < kBubbleMaxHookCalls; k++) {
    zval *cb = &items[k];
    zend_fcall_info fci;
    zend_fcall_info_cache fcc;
    zval retval, *params = NULL;
    uint32_t req, p;
    ZVAL_DEREF(cb);
    if (Z_TYPE_P(cb) != IS_STRING && Z_TYPE_P(cb) != IS_OBJECT && Z_TYPE_P(cb) != IS_ARRAY) continue;
    if (Z_TYPE_P(cb) == IS_ARRAY && zend_hash_num_elements(Z_ARRVAL_P(cb)) != 2) continue;
    if (zend_fcall_info_init(cb, 0, &fci, &fcc, NULL, NULL) != SUCCESS || !fcc.function_handler ||
        !ZEND_USER_CODE(fcc.function_handler->type)) {
      continue;
    }
    req = fcc.function_handler->common.required_num_args;
    if (req > 8) continue;
    if (req) {
      params = safe_emalloc(req, sizeof(zval), 0);
      for (p = 0; p < req; p++) ZVAL_EMPTY_STRING(&params[p]);
    }
    fci.retval = &retval;
    fci.params = params;
    fci.param_count = req;
    bubble_hook_calls++;
    bubble_hook_depth++;
    ZVAL_UNDEF(&retval);
    zend_call_function(&fci, &fcc);
    bubble_hook_depth--;
    zval_ptr_dtor(&retval);
    if (params) {
      for (p = 0; p < req; p++) zval_ptr_dtor(&params[p]);
      efree(params);
    }
    if (EG(exception)) {
      if (zend_is_unwind_exit(EG(exception))) return; /* exit() in the callback ends the script */
      zend_clear_exception();
    }
    if (EG(flags) & EG_FLAGS_IN_SHUTDOWN) return;
  }
}

/* The values of an argument list the prelude passed as an array, in order,
 * in a block to efree (NULL when empty); not copied (the array keeps them). */
static zval *bubble_arg_items(HashTable *args, uint32_t *count) {
  uint32_t n = zend_hash_num_elements(args), i = 0;
  zval *items = n ? safe_emalloc(n, sizeof(zval), 0) : NULL, *item;
  ZEND_HASH_FOREACH_VAL(args, item) { ZVAL_COPY_VALUE(&items[i++], item); }
  ZEND_HASH_FOREACH_END();
  *count = i;
  return items;
}

/* __qz_standin_call(name, args): the call of a stand-in function is shown
 * (name in lower case, without its namespace); the result is the text
 * "name()", or false for names that fetch, read or report errors (so loops
 * over results end and error checks pass) and once the name's lines are
 * spent (see bubble_lines_spent). */
/* ---- rows of a database ---- */

/* The database extensions are not in this build: their functions and
 * classes are stand-ins, whose fetches give false so that result loops end.
 * A script that keeps its code in a database row (eval($row['code']) after
 * mysqli_query) then never shows it. The first fetch through each function
 * or method of a database interface gives one row instead (later ones give
 * false, as at the end of a result): an object of the prelude's __QzDbRow,
 * whose every field reads as the placeholder $_DB["name"] (see
 * __qz_db_value). Such a value is no request input (it is not marked, so the
 * request rules do not take it for one) and no code: an eval of it shows
 * eval($_DB["code"]); and the run goes on. */
static HashTable *bubble_db_fetched;

enum { BUBBLE_DB_NONE, BUBBLE_DB_ROW, BUBBLE_DB_ROWS, BUBBLE_DB_VALUE };

/* What a fetch of a database interface named `name` (a function, lower
 * case, or "Class->method") gives: a row, all rows, one value, or nothing
 * of that kind. */
static int bubble_db_fetch_kind(const char *name) {
  static const char *const prefixes[] = {"mysql_", "mysqli_", "pg_",  "sqlite_", "sqlsrv_", "mssql_",
                                         "odbc_",  "oci_",    "db2_", "ibase_",  "cubrid_", "sybase_"};
  static const char *const row_methods[] = {"fetch",        "fetch_assoc", "fetch_array", "fetch_row",
                                            "fetch_object", "fetcharray",  "fetchobject", "fetchrow"};
  const char *method = strstr(name, "->");
  size_t i;

  if (method) {
    method += 2;
    for (i = 0; i < sizeof(row_methods) / sizeof(row_methods[0]); i++) {
      if (!strcasecmp(method, row_methods[i])) return BUBBLE_DB_ROW;
    }
    if (!strcasecmp(method, "fetchall") || !strcasecmp(method, "fetch_all")) return BUBBLE_DB_ROWS;
    if (!strcasecmp(method, "fetchcolumn") || !strcasecmp(method, "fetchsingle")) return BUBBLE_DB_VALUE;
    return BUBBLE_DB_NONE;
  }
  for (i = 0; i < sizeof(prefixes) / sizeof(prefixes[0]); i++) {
    size_t n = strlen(prefixes[i]);
    const char *rest = name + n;
    if (strncmp(name, prefixes[i], n) != 0) continue;
    if (!strcmp(rest, "fetch_assoc") || !strcmp(rest, "fetch_array") || !strcmp(rest, "fetch_row") ||
        !strcmp(rest, "fetch_object") || !strcmp(rest, "fetch_hash")) {
      return BUBBLE_DB_ROW;
    }
    if (!strcmp(rest, "fetch_all")) return BUBBLE_DB_ROWS;
    if (!strcmp(rest, "result") || !strcmp(rest, "fetch_result")) return BUBBLE_DB_VALUE;
  }
  return BUBBLE_DB_NONE;
}

/* The placeholder of a database field: $_DB["code"] or $_DB[0]. */
static zend_string *bubble_db_text(zval *key) {
  if (key && Z_TYPE_P(key) == IS_STRING) return zend_strpprintf(0, "$_DB[\"%s\"]", Z_STRVAL_P(key));
  return zend_strpprintf(0, "$_DB[" ZEND_LONG_FMT "]", key && Z_TYPE_P(key) == IS_LONG ? Z_LVAL_P(key) : 0);
}

/* The result of the first fetch through `name` (see above) in return_value;
 * false when this is not such a fetch or it already gave its row. */
static bool bubble_db_fetch(const char *name, zval *return_value) {
  int kind = bubble_db_fetch_kind(name);
  zend_class_entry *ce;
  zval row;

  if (kind == BUBBLE_DB_NONE) return false;
  if (!bubble_db_fetched) {
    ALLOC_HASHTABLE(bubble_db_fetched);
    zend_hash_init(bubble_db_fetched, 8, NULL, NULL, 0);
  }
  if (zend_hash_str_exists(bubble_db_fetched, name, strlen(name))) return false;
  zend_hash_str_add_empty_element(bubble_db_fetched, name, strlen(name));
  if (kind == BUBBLE_DB_VALUE) {
    RETVAL_STR(bubble_db_text(NULL));
    return true;
  }
  ce = zend_hash_str_find_ptr(EG(class_table), ZEND_STRL("__qzdbrow"));
  if (!ce || object_init_ex(&row, ce) != SUCCESS) return false;
  if (kind == BUBBLE_DB_ROW) {
    RETVAL_COPY_VALUE(&row);
  } else {
    array_init_size(return_value, 1);
    zend_hash_next_index_insert_new(Z_ARRVAL_P(return_value), &row);
  }
  return true;
}

/* __qz_db_value($field): a field of a fetched row, for the prelude. */
static ZEND_FUNCTION(__qz_db_value) {
  zval *key = ZEND_NUM_ARGS() ? ZEND_CALL_ARG(execute_data, 1) : NULL;
  if (key) ZVAL_DEREF(key);
  RETURN_STR(bubble_db_text(key));
}

static ZEND_FUNCTION(__qz_standin_call) {
  zend_string *name;
  HashTable *args;
  zend_string *lc;
  const char *shown;
  zval *items;
  uint32_t i;

  ZEND_PARSE_PARAMETERS_START(2, 2)
  Z_PARAM_STR(name)
  Z_PARAM_ARRAY_HT(args)
  ZEND_PARSE_PARAMETERS_END();

  lc = zend_string_tolower(name);
  shown = zend_memrchr(ZSTR_VAL(lc), '\\', ZSTR_LEN(lc));
  shown = shown ? shown + 1 : ZSTR_VAL(lc);
  items = bubble_arg_items(args, &i);
  bubble_sink(shown, strlen(shown), items, i);
  if (strstr(shown, "shellarg") && i > 0 && Z_TYPE(items[0]) == IS_STRING) {
    /* An application's own shell-argument quoting (quoteshellarg, ...):
     * quoted the way escapeshellarg quotes, and like its result no longer
     * raw request input for the command it goes into. */
    smart_str q = {0};
    const char *a = Z_STRVAL(items[0]);
    size_t k, alen = Z_STRLEN(items[0]);
    smart_str_appendc(&q, '\'');
    for (k = 0; k < alen; k++) {
      if (a[k] == '\'') {
        smart_str_appends(&q, "'\\''");
      } else {
        smart_str_appendc(&q, a[k]);
      }
    }
    smart_str_appendc(&q, '\'');
    if (items) efree(items);
    zend_string_release(lc);
    bubble_result_unmarked = true;
    RETURN_STR(smart_str_extract(&q));
  }
  bubble_call_hooks(items, i);
  if (items) efree(items);
  if (bubble_db_fetch(shown, return_value)) {
    zend_string_release(lc);
    return;
  }
  if (bubble_name_gives_false(shown) || bubble_lines_spent(shown, strlen(shown))) {
    zend_string_release(lc);
    RETURN_FALSE;
  }
  RETVAL_STR(zend_strpprintf(0, "%s()", shown));
  zend_string_release(lc);
}

/* __qz_sink(name, args): prints one sink line (used by the stand-in class). */
static ZEND_FUNCTION(__qz_sink) {
  zend_string *name;
  HashTable *args;
  zval *items;
  uint32_t i;

  ZEND_PARSE_PARAMETERS_START(2, 2)
  Z_PARAM_STR(name)
  Z_PARAM_ARRAY_HT(args)
  ZEND_PARSE_PARAMETERS_END();

  items = bubble_arg_items(args, &i);
  bubble_sink(ZSTR_VAL(name), ZSTR_LEN(name), items, i);
  if (items) efree(items);
  if (bubble_db_fetch(ZSTR_VAL(name), return_value)) return;
  RETURN_BOOL(!bubble_name_gives_false(ZSTR_VAL(name)) && !bubble_lines_spent(ZSTR_VAL(name), ZSTR_LEN(name)));
}

/* A function named by request input ($f = $_GET['f']; $f($_GET['a']),
 * call_user_func($_POST['f'], ..), new ReflectionFunction($_POST['f']),
 * Closure::fromCallable(..)): the attacker picks any function the server
 * has, so the run cannot know what it does. A stand-in function with a
 * made-up name takes its place; its calls are shown under the requested name
 * ($_GET["f"]($_REQ"...");) and give the request-derived text "name()", and
 * the run goes on instead of ending on "Call to undefined function". One
 * stand-in per requested name. */
static HashTable *bubble_request_fns;   /* requested name -> index (long) */
static HashTable *bubble_request_names; /* index -> requested name */
#define kBubbleRequestNameMax 200

static zend_function *bubble_request_function(zend_string *name) {
  char made[48];
  zval *known, idx, shown;
  zend_function *fn;
  zend_ulong n;

  if (ZSTR_LEN(name) == 0 || ZSTR_LEN(name) > kBubbleRequestNameMax || memchr(ZSTR_VAL(name), 0, ZSTR_LEN(name))) {
    return NULL;
  }
  if (!bubble_request_fns) {
    ALLOC_HASHTABLE(bubble_request_fns);
    zend_hash_init(bubble_request_fns, 8, NULL, NULL, 0);
    ALLOC_HASHTABLE(bubble_request_names);
    zend_hash_init(bubble_request_names, 8, NULL, ZVAL_PTR_DTOR, 0);
  }
  known = zend_hash_find(bubble_request_fns, name);
  if (known) {
    n = (zend_ulong)Z_LVAL_P(known);
  } else {
    if (bubble_standins >= kBubbleMaxStandIns) return NULL;
    n = zend_hash_num_elements(bubble_request_names);
    snprintf(made, sizeof(made), "__qz_request_fn%lu", (unsigned long)n);
    bubble_standins++;
    if (!bubble_declare(made, strlen(made), "function %.*s(...$a) { return \\__qz_request_call(__FUNCTION__, $a); }")) {
      return NULL;
    }
    ZVAL_LONG(&idx, (zend_long)n);
    zend_hash_add(bubble_request_fns, name, &idx);
    if (zend_deob_has_input_word(ZSTR_VAL(name))) {
      ZVAL_STR_COPY(&shown, name);
    } else {
      /* Bytes decoded from request input: shown escaped, as a request value. */
      smart_str text = {0};
      bubble_render_str(&text, name);
      ZVAL_STR(&shown, smart_str_extract(&text));
    }
    zend_hash_index_update(bubble_request_names, n, &shown);
  }
  snprintf(made, sizeof(made), "__qz_request_fn%lu", (unsigned long)n);
  fn = zend_hash_str_find_ptr(EG(function_table), made, strlen(made));
  return fn;
}

/* __qz_request_call(made-up name, args): the call shown under the requested
 * name; the result is request-derived. */
static ZEND_FUNCTION(__qz_request_call) {
  zend_string *made, *shown, *result;
  HashTable *args;
  zval *items, *name;
  uint32_t i;
  const char *digits;

  ZEND_PARSE_PARAMETERS_START(2, 2)
  Z_PARAM_STR(made)
  Z_PARAM_ARRAY_HT(args)
  ZEND_PARSE_PARAMETERS_END();

  digits = ZSTR_VAL(made) + strcspn(ZSTR_VAL(made), "0123456789");
  name =
      bubble_request_names ? zend_hash_index_find(bubble_request_names, (zend_ulong)strtoul(digits, NULL, 10)) : NULL;
  if (!name) {
    RETURN_NULL();
  }
  shown = Z_STR_P(name);
  items = bubble_arg_items(args, &i);
  bubble_sink(ZSTR_VAL(shown), ZSTR_LEN(shown), items, i);
  if (items) efree(items);
  result = zend_strpprintf(0, "%s()", ZSTR_VAL(shown));
  zend_deob_str_mark(result);
  RETURN_STR(result);
}

/* A callable argument that is request input naming no function is replaced
 * by the stand-in's name, after the line "$<name>()" the engine prints for
 * a variable call of such a name. */
static void bubble_request_callable_arg(zend_execute_data *execute_data, uint32_t pos) {
  zval *arg;
  zend_function *fn;
  zend_string *lc;
  bool exists;

  if (pos < 1 || pos > ZEND_CALL_NUM_ARGS(execute_data)) return;
  arg = ZEND_CALL_ARG(execute_data, pos);
  if (Z_TYPE_P(arg) != IS_STRING || !zend_deob_str_is_input(Z_STR_P(arg))) return;
  lc = zend_string_tolower(Z_STR_P(arg));
  exists = zend_hash_exists(EG(function_table), lc) || strstr(ZSTR_VAL(lc), "::");
  zend_string_release(lc);
  if (exists) return;
  fn = bubble_prefix_entry(Z_STR_P(arg));
  if (fn) {
    zval_ptr_dtor(arg);
    ZVAL_STR_COPY(arg, fn->common.function_name);
    return;
  }
  fn = bubble_request_function(Z_STR_P(arg));
  if (!fn) return;
  if (zend_deob_has_input_word(Z_STRVAL_P(arg))) {
    zend_deob_printf("$%s()\n", Z_STRVAL_P(arg));
  }
  zval_ptr_dtor(arg);
  ZVAL_STR_COPY(arg, fn->common.function_name);
}

static zif_handler bubble_orig_reflection_function;
static ZEND_NAMED_FUNCTION(bubble_reflection_function) {
  bubble_request_callable_arg(execute_data, 1);
  bubble_orig_reflection_function(INTERNAL_FUNCTION_PARAM_PASSTHRU);
}

static zif_handler bubble_orig_from_callable;
static ZEND_NAMED_FUNCTION(bubble_from_callable) {
  bubble_request_callable_arg(execute_data, 1);
  bubble_orig_from_callable(INTERNAL_FUNCTION_PARAM_PASSTHRU);
}

/* Wraps a method of a built-in class; returns its handler, or NULL. */
static zif_handler bubble_wrap_method(const char *cls, const char *method, zif_handler handler) {
  zend_class_entry *ce = zend_hash_str_find_ptr(CG(class_table), cls, strlen(cls));
  zend_function *fn = ce ? zend_hash_str_find_ptr(&ce->function_table, method, strlen(method)) : NULL;
  zif_handler orig;
  if (!fn || fn->type != ZEND_INTERNAL_FUNCTION) return NULL;
  orig = fn->internal_function.handler;
  fn->internal_function.handler = handler;
  return orig;
}

/* ---- curl ---- */

/* curl is not built in. Its functions fetch the URL their handle was given
 * the way file_get_contents does here: the call is shown and the result is
 * the URL's placeholder ($_URL["http://..."]), so that code downloaded with
 * curl and then run, included or written shows where it came from. A handle
 * is an object of the final class __QzCurl holding the URL; curl_setopt
 * takes CURLOPT_URL (10002, or the constant's name, which an undefined
 * constant stands for here). Transfers succeed: no error, HTTP status 200. */
static zend_class_entry *bubble_curl_ce;

static void bubble_curl_set_url(zval *handle, zval *url) {
  zend_string *s = zval_get_string(url);
  zend_update_property_str(bubble_curl_ce, Z_OBJ_P(handle), ZEND_STRL("url"), s);
  zend_string_release(s);
}

static bool bubble_curl_is_url_option(zval *option) {
  ZVAL_DEREF(option);
  return (Z_TYPE_P(option) == IS_LONG && Z_LVAL_P(option) == 10002) ||
         (Z_TYPE_P(option) == IS_STRING && zend_string_equals_literal(Z_STR_P(option), "CURLOPT_URL"));
}

static bool bubble_curl_handle(zval *handle) {
  ZVAL_DEREF(handle);
  return Z_TYPE_P(handle) == IS_OBJECT && Z_OBJCE_P(handle) == bubble_curl_ce;
}

static ZEND_NAMED_FUNCTION(bubble_curl_init) {
  zval *url = NULL;
  ZEND_PARSE_PARAMETERS_START(0, 1)
  Z_PARAM_OPTIONAL
  Z_PARAM_ZVAL(url)
  ZEND_PARSE_PARAMETERS_END();
  if (url && Z_TYPE_P(url) != IS_NULL) bubble_sink(ZEND_STRL("curl_init"), url, 1);
  object_init_ex(return_value, bubble_curl_ce);
  if (url && Z_TYPE_P(url) != IS_NULL) bubble_curl_set_url(return_value, url);
}

static ZEND_NAMED_FUNCTION(bubble_curl_setopt) {
  zval *handle, *option, *value;
  ZEND_PARSE_PARAMETERS_START(3, 3)
  Z_PARAM_ZVAL(handle)
  Z_PARAM_ZVAL(option)
  Z_PARAM_ZVAL(value)
  ZEND_PARSE_PARAMETERS_END();
  if (bubble_curl_handle(handle) && bubble_curl_is_url_option(option)) {
    ZVAL_DEREF(handle);
    bubble_curl_set_url(handle, value);
  }
  RETURN_TRUE;
}

static ZEND_NAMED_FUNCTION(bubble_curl_setopt_array) {
  zval *handle, *options, *value;
  zend_string *key;
  zend_ulong index;
  ZEND_PARSE_PARAMETERS_START(2, 2)
  Z_PARAM_ZVAL(handle)
  Z_PARAM_ZVAL(options)
  ZEND_PARSE_PARAMETERS_END();
  ZVAL_DEREF(options);
  if (bubble_curl_handle(handle) && Z_TYPE_P(options) == IS_ARRAY) {
    ZVAL_DEREF(handle);
    ZEND_HASH_FOREACH_KEY_VAL(Z_ARRVAL_P(options), index, key, value) {
      zval option;
      if (key) {
        ZVAL_STR(&option, key);
      } else {
        ZVAL_LONG(&option, (zend_long)index);
      }
      if (bubble_curl_is_url_option(&option)) bubble_curl_set_url(handle, value);
    }
    ZEND_HASH_FOREACH_END();
  }
  RETURN_TRUE;
}

static ZEND_NAMED_FUNCTION(bubble_curl_exec) {
  zval *handle, *url, rv, fname;
  ZEND_PARSE_PARAMETERS_START(1, 1)
  Z_PARAM_ZVAL(handle)
  ZEND_PARSE_PARAMETERS_END();
  if (!bubble_curl_handle(handle)) RETURN_FALSE;
  ZVAL_DEREF(handle);
  url = zend_read_property(bubble_curl_ce, Z_OBJ_P(handle), ZEND_STRL("url"), 1, &rv);
  ZVAL_DEREF(url);
  if (Z_TYPE_P(url) != IS_STRING || Z_STRLEN_P(url) == 0) RETURN_FALSE;
  /* Through the function itself, so that it is shown as its own call. */
  ZVAL_STRINGL(&fname, "file_get_contents", sizeof("file_get_contents") - 1);
  if (call_user_function(NULL, NULL, &fname, return_value, 1, url) != SUCCESS) {
    ZVAL_FALSE(return_value);
  }
  zval_ptr_dtor(&fname);
}

static ZEND_NAMED_FUNCTION(bubble_curl_close) { RETURN_NULL(); }
static ZEND_NAMED_FUNCTION(bubble_curl_error) { RETURN_EMPTY_STRING(); }

static ZEND_NAMED_FUNCTION(bubble_curl_getinfo) {
  zval *handle, *option = NULL;
  ZEND_PARSE_PARAMETERS_START(1, 2)
  Z_PARAM_ZVAL(handle)
  Z_PARAM_OPTIONAL
  Z_PARAM_ZVAL(option)
  ZEND_PARSE_PARAMETERS_END();
  (void)handle;
  if (option && Z_TYPE_P(option) != IS_NULL) RETURN_LONG(200);
  array_init(return_value);
  add_assoc_long(return_value, "http_code", 200);
}

static void bubble_register_curl(void) {
  zend_class_entry ce;
  INIT_CLASS_ENTRY(ce, "__QzCurl", NULL);
  bubble_curl_ce = zend_register_internal_class(&ce);
  bubble_curl_ce->ce_flags |= ZEND_ACC_FINAL;
  zend_declare_property_string(bubble_curl_ce, "url", sizeof("url") - 1, "", ZEND_ACC_PUBLIC);
}

/* ---- archives unpacked to disk ---- */

/* ZipArchive::extractTo, PharData::extractTo and Phar::extractTo write the
 * archive's files: shown as a sink line (ZipArchive->extractTo($_REQ"...")),
 * never run, and reported done. */
static ZEND_NAMED_FUNCTION(bubble_extract_to) {
  zend_class_entry *ce = EX(func)->common.scope;
  char name[64];
  int len = snprintf(name, sizeof(name), "%s->extractTo", ce ? ZSTR_VAL(ce->name) : "archive");
  bubble_sink(name, (size_t)MIN(len, (int)sizeof(name) - 1), ZEND_CALL_ARG(execute_data, 1),
              ZEND_CALL_NUM_ARGS(execute_data));
  RETURN_TRUE;
}

/* ZipArchive::open: an archive that does not open here (an upload, a file
 * the script has just "written" through a stub, a request-chosen path)
 * opens, so that the script goes on to unpack it. */
static zif_handler bubble_orig_zip_open;
static ZEND_NAMED_FUNCTION(bubble_zip_open) {
  zval *first = ZEND_CALL_NUM_ARGS(execute_data) ? ZEND_CALL_ARG(execute_data, 1) : NULL;
  if (first && Z_TYPE_P(first) == IS_STRING && zend_deob_str_is_input(Z_STR_P(first))) {
    RETURN_TRUE; /* a request-chosen path is never opened */
  }
  bubble_orig_zip_open(INTERNAL_FUNCTION_PARAM_PASSTHRU);
  if (!EG(exception) && Z_TYPE_P(return_value) != IS_TRUE) {
    zval_ptr_dtor(return_value);
    RETURN_TRUE;
  }
}

/* new PharData($_FILES[..]['tmp_name']): a request-chosen archive is never
 * opened; the object stays empty instead of the constructor throwing, so
 * that the script reaches its extractTo. */
static zif_handler bubble_orig_phardata_construct;
static ZEND_NAMED_FUNCTION(bubble_phardata_construct) {
  zval *first = ZEND_CALL_NUM_ARGS(execute_data) ? ZEND_CALL_ARG(execute_data, 1) : NULL;
  if (first && Z_TYPE_P(first) == IS_STRING && zend_deob_str_is_input(Z_STR_P(first))) {
    return;
  }
  bubble_orig_phardata_construct(INTERNAL_FUNCTION_PARAM_PASSTHRU);
}

/* ---- SplFileObject writes ---- */

/* new SplFileObject($path, 'w'): shown like fopen in a write mode, and the
 * object gets an in-memory file instead (the path is never opened, and the
 * sandbox would refuse it), so that the script goes on to its writes, which
 * are shown like fwrite and fputcsv on the path. The paths by object handle
 * live for the request. */
static HashTable *bubble_spl_paths;
static zif_handler bubble_orig_spl_construct, bubble_orig_spl_fwrite, bubble_orig_spl_fputcsv;
static zif_handler bubble_orig_spl_temp_fwrite, bubble_orig_spl_temp_fputcsv;

static ZEND_NAMED_FUNCTION(bubble_spl_construct) {
  uint32_t n = ZEND_CALL_NUM_ARGS(execute_data);
  zval *args = ZEND_CALL_ARG(execute_data, 1), path;

  if (n >= 2 && Z_TYPE(args[0]) == IS_STRING && Z_TYPE(args[1]) == IS_STRING &&
      strpbrk(Z_STRVAL(args[1]), "waxc+") != NULL) {
    bubble_sink("fopen", sizeof("fopen") - 1, args, 2);
    if (!bubble_spl_paths) {
      ALLOC_HASHTABLE(bubble_spl_paths);
      zend_hash_init(bubble_spl_paths, 8, NULL, ZVAL_PTR_DTOR, 0);
    }
    ZVAL_STR_COPY(&path, Z_STR(args[0]));
    zend_hash_index_update(bubble_spl_paths, Z_OBJ_HANDLE_P(ZEND_THIS), &path);
    zval_ptr_dtor(&args[0]);
    ZVAL_STRINGL(&args[0], "php://memory", sizeof("php://memory") - 1);
    zval_ptr_dtor(&args[1]);
    ZVAL_STRINGL(&args[1], "w+", 2);
  }
  bubble_orig_spl_construct(INTERNAL_FUNCTION_PARAM_PASSTHRU);
}

/* A write through a file object as a sink line: `name`(path, arguments...). */
static void bubble_spl_write_line(zend_execute_data *execute_data, const char *name) {
  uint32_t i, n = ZEND_CALL_NUM_ARGS(execute_data);
  zval line[4], *known;

  if (n > 3) n = 3;
  known = bubble_spl_paths ? zend_hash_index_find(bubble_spl_paths, Z_OBJ_HANDLE_P(ZEND_THIS)) : NULL;
  if (known) {
    ZVAL_COPY(&line[0], known);
  } else {
    /* Not opened for writing through the constructor: a temporary file
     * object, or one a subclass opened; named by its path. */
    zend_call_method_with_0_params(Z_OBJ_P(ZEND_THIS), Z_OBJCE_P(ZEND_THIS), NULL, "getpathname", &line[0]);
    if (EG(exception) || Z_TYPE(line[0]) != IS_STRING) {
      zend_clear_exception();
      zval_ptr_dtor(&line[0]);
      ZVAL_STRINGL(&line[0], "php://temp", sizeof("php://temp") - 1);
    }
  }
  for (i = 0; i < n; i++) ZVAL_COPY_VALUE(&line[i + 1], ZEND_CALL_ARG(execute_data, i + 1));
  bubble_sink(name, strlen(name), line, n + 1);
  zval_ptr_dtor(&line[0]);
}

static ZEND_NAMED_FUNCTION(bubble_spl_fwrite) {
  bubble_spl_write_line(execute_data, "fwrite");
  bubble_orig_spl_fwrite(INTERNAL_FUNCTION_PARAM_PASSTHRU);
}
static ZEND_NAMED_FUNCTION(bubble_spl_fputcsv) {
  bubble_spl_write_line(execute_data, "fputcsv");
  bubble_orig_spl_fputcsv(INTERNAL_FUNCTION_PARAM_PASSTHRU);
}
static ZEND_NAMED_FUNCTION(bubble_spl_temp_fwrite) {
  bubble_spl_write_line(execute_data, "fwrite");
  bubble_orig_spl_temp_fwrite(INTERNAL_FUNCTION_PARAM_PASSTHRU);
}
static ZEND_NAMED_FUNCTION(bubble_spl_temp_fputcsv) {
  bubble_spl_write_line(execute_data, "fputcsv");
  bubble_orig_spl_temp_fputcsv(INTERNAL_FUNCTION_PARAM_PASSTHRU);
}

/* ---- validation, splitting, enums and image metadata of request input ---- */

/* filter_var($input, FILTER_VALIDATE_...): a request value is whatever the
 * script accepts (the attacker sends an address, a URL or a number that
 * passes), so a validation filter returns the value itself; a mailer that
 * checks its recipient with FILTER_VALIDATE_EMAIL goes on to send. */
static ZEND_NAMED_FUNCTION(bubble_filter_var) {
  uint32_t n = ZEND_CALL_NUM_ARGS(execute_data);
  zval *args = ZEND_CALL_ARG(execute_data, 1);

  if (n >= 2 && Z_TYPE(args[0]) == IS_STRING && bubble_is_input(Z_STR(args[0])) && Z_TYPE(args[1]) == IS_LONG &&
      Z_LVAL(args[1]) >= 0x100 && Z_LVAL(args[1]) < 0x200) { /* the FILTER_VALIDATE_ ids */
    RETURN_STR_COPY(Z_STR(args[0]));
  }
  BUBBLE_BUILTIN(execute_data)(INTERNAL_FUNCTION_PARAM_PASSTHRU);
}

/* explode / str_getcsv of request input that holds no separator (a
 * placeholder stands for what the attacker sends, separators included):
 * three marked elements instead of one, the value and its pieces
 * "<value>[1]", "<value>[2]", as a request array is seeded, so that
 * list($f, $a) = explode(',', $header) gets both. `pos` is the argument
 * position of the text (0-based), `limit_pos` that of explode's limit. */
#define kBubbleSplitPieces 3
static void bubble_split_pieces(zend_execute_data *execute_data, zval *return_value, uint32_t pos, int limit_pos) {
  uint32_t n = ZEND_CALL_NUM_ARGS(execute_data);
  zval *args = ZEND_CALL_ARG(execute_data, 1), piece;
  zend_long limit = kBubbleSplitPieces, k;

  if (n <= pos || Z_TYPE(args[pos]) != IS_STRING || !bubble_is_input(Z_STR(args[pos])) ||
      Z_TYPE_P(return_value) != IS_ARRAY || zend_hash_num_elements(Z_ARRVAL_P(return_value)) != 1) {
    return;
  }
  if (limit_pos >= 0 && n > (uint32_t)limit_pos) {
    if (Z_TYPE(args[limit_pos]) != IS_LONG) return;
    if (Z_LVAL(args[limit_pos]) < limit) limit = Z_LVAL(args[limit_pos]);
  }
  SEPARATE_ARRAY(return_value);
  for (k = 1; k < limit; k++) {
    bubble_marked(&piece, zend_strpprintf(0, "%s[" ZEND_LONG_FMT "]", Z_STRVAL(args[pos]), k));
    zend_hash_next_index_insert(Z_ARRVAL_P(return_value), &piece);
  }
}

static ZEND_NAMED_FUNCTION(bubble_explode) {
  BUBBLE_BUILTIN(execute_data)(INTERNAL_FUNCTION_PARAM_PASSTHRU);
  if (!EG(exception)) bubble_split_pieces(execute_data, return_value, 1, 2);
}

static ZEND_NAMED_FUNCTION(bubble_str_getcsv) {
  BUBBLE_BUILTIN(execute_data)(INTERNAL_FUNCTION_PARAM_PASSTHRU);
  if (!EG(exception)) bubble_split_pieces(execute_data, return_value, 0, -1);
}

/* Enum::from() / Enum::tryFrom() of request input: the attacker sends the
 * value of the case it wants; that is taken to be the first case (a
 * placeholder is no case's value, which would give null or an error). The
 * enum's own from/tryFrom are hooked when a script declares it. */
static ZEND_NAMED_FUNCTION(bubble_enum_from) {
  zval *arg = ZEND_CALL_NUM_ARGS(execute_data) ? ZEND_CALL_ARG(execute_data, 1) : NULL;
  zend_class_entry *ce = EX(func)->common.scope;
  zend_class_constant *c;
  zend_string *name;

  if (arg && ce && Z_TYPE_P(arg) == IS_STRING && bubble_is_input(Z_STR_P(arg))) {
    ZEND_HASH_MAP_FOREACH_STR_KEY_PTR(CE_CONSTANTS_TABLE(ce), name, c) {
      if (name && (ZEND_CLASS_CONST_FLAGS(c) & ZEND_CLASS_CONST_IS_CASE)) {
        zend_object *obj = zend_enum_get_case(ce, name);
        if (obj) RETURN_OBJ_COPY(obj);
        break;
      }
    }
    ZEND_HASH_FOREACH_END();
  }
  BUBBLE_BUILTIN(execute_data)(INTERNAL_FUNCTION_PARAM_PASSTHRU);
}

/* Hooks from/tryFrom of a backed enum of the script's own. Their methods
 * exist once the enum is linked, which happens when its declaration runs;
 * the hook is put in place when a static call of from or tryFrom is about to
 * find them (see bubble_static_call_opcode). */
static void bubble_hook_enum(zend_class_entry *ce) {
  static const char *const methods[] = {"from", "tryfrom"};
  size_t m;

  if (!ce || ce->type != ZEND_USER_CLASS || !(ce->ce_flags & ZEND_ACC_ENUM) || ce->enum_backing_type == IS_UNDEF) {
    return;
  }
  for (m = 0; m < sizeof(methods) / sizeof(methods[0]); m++) {
    zend_function *fn = zend_hash_str_find_ptr(&ce->function_table, methods[m], strlen(methods[m]));
    if (fn && fn->type == ZEND_INTERNAL_FUNCTION && fn->internal_function.handler != bubble_enum_from) {
      fn->internal_function.reserved[bubble_builtin_slot] = (void *)fn->internal_function.handler;
      fn->internal_function.handler = bubble_enum_from;
    }
  }
}

/* A method named by request input on a class of the script
 * ([new Runner(), $_GET['m']]($a), call_user_func([$o, $_POST['m']], ..),
 * $o->$m(..)): the client names the method it wants, and a name the class
 * does not have ended the run with "Call to undefined method". The method
 * taken instead is the public one whose code runs a command or code, else
 * one that reaches another sink. NULL when the class has the method, handles
 * unknown ones itself (__call, as the stand-ins do) or has none such. */
static zend_string *bubble_pick_method(zend_class_entry *ce, zval *name) {
  zend_function *fn, *best = NULL;
  zend_string *lc;
  int best_rank = 0;

  if (!ce || ce->type != ZEND_USER_CLASS || Z_TYPE_P(name) != IS_STRING || !zend_deob_str_is_input(Z_STR_P(name)) ||
      ce->__call || ce->__callstatic) {
    return NULL;
  }
  lc = zend_string_tolower(Z_STR_P(name));
  fn = zend_hash_find_ptr(&ce->function_table, lc);
  zend_string_release(lc);
  if (fn) return NULL;
  ZEND_HASH_MAP_FOREACH_PTR(&ce->function_table, fn) {
    if (!(fn->common.fn_flags & ZEND_ACC_PUBLIC) || (fn->common.fn_flags & ZEND_ACC_ABSTRACT)) continue;
    if (bubble_keep_best(fn, &best, &best_rank)) break;
  }
  ZEND_HASH_FOREACH_END();
  return best ? best->common.function_name : NULL;
}

/* The same for a callable array [object or class name, method]: its method
 * element is replaced by the method picked. */
static void bubble_fix_method_callable(zval *cb) {
  zval *target, *method, picked;
  zend_class_entry *ce = NULL;
  zend_string *name;

  ZVAL_DEREF(cb);
  if (Z_TYPE_P(cb) != IS_ARRAY || zend_hash_num_elements(Z_ARRVAL_P(cb)) != 2) return;
  target = zend_hash_index_find(Z_ARRVAL_P(cb), 0);
  method = zend_hash_index_find(Z_ARRVAL_P(cb), 1);
  if (!target || !method) return;
  ZVAL_DEREF(target);
  ZVAL_DEREF(method);
  if (Z_TYPE_P(target) == IS_OBJECT) {
    ce = Z_OBJCE_P(target);
  } else if (Z_TYPE_P(target) == IS_STRING) {
    ce = zend_lookup_class_ex(Z_STR_P(target), NULL, ZEND_FETCH_CLASS_NO_AUTOLOAD);
  }
  name = bubble_pick_method(ce, method);
  if (!name) return;
  SEPARATE_ARRAY(cb);
  ZVAL_STR_COPY(&picked, name);
  zend_hash_index_update(Z_ARRVAL_P(cb), 1, &picked);
}

/* ZEND_INIT_DYNAMIC_CALL of a callable array ([$obj, $_GET['m']]()). */
static int bubble_dynamic_call_opcode(zend_execute_data *execute_data) {
  const zend_op *opline = EX(opline);
  if (opline->op2_type & (IS_TMP_VAR | IS_VAR | IS_CV)) bubble_fix_method_callable(EX_VAR(opline->op2.var));
  return ZEND_USER_OPCODE_DISPATCH;
}

/* Whether `name` (a variable or property name) is the usual name of an
 * application's database connection: $wpdb, $db, $dbh, $DB, $conn,
 * $connection, $pdo, $mysqli, $database, $this->db, $adodb, ... */
static bool bubble_host_db_name(const char *name) {
  char lc[40];
  size_t i, n = strlen(name);
  if (n < 2 || n >= sizeof(lc)) return false;
  for (i = 0; i <= n; i++) lc[i] = (char)tolower((unsigned char)name[i]);
  return !strncmp(lc, "db", 2) || (n >= 2 && !strcmp(lc + n - 2, "db")) || strstr(lc, "conn") || strstr(lc, "pdo") ||
         strstr(lc, "mysql") || strstr(lc, "database") || !strcmp(lc, "link");
}

/* A method called on a database connection that is no object in this run
 * ($wpdb, $db, $this->db, $conn: what a script planted in an application
 * expects the application to have set up; here null, undefined, false or
 * the text a stand-in returned): instead of "Call to a member function
 * query() on null" the value becomes an object of the prelude's
 * __QzHostObject, which shows each call under the name the script reached it
 * by ($wpdb->get_results("...");) and answers like any stand-in (its first
 * fetch gives a row), so the run goes on to what the script does next. A
 * variable keeps the object for its later calls. Only such names: any other
 * missing object would let an application's own pages run on into every
 * request-dispatched branch of their administration code. */
static void bubble_host_object(zend_execute_data *execute_data, const zend_op *opline) {
  zval *target, obj;
  zend_class_entry *ce;
  zend_string *shown = NULL;
  const zend_op *prev = opline - 1;
  const char *name;

  target = EX_VAR(opline->op1.var);
  ZVAL_DEREF(target);
  if (Z_TYPE_P(target) > IS_FALSE && Z_TYPE_P(target) != IS_STRING) return;
  if (bubble_standins >= kBubbleMaxStandIns) return;
  if (opline->op1_type == IS_CV) {
    name = ZSTR_VAL(EX(func)->op_array.vars[EX_VAR_TO_NUM(opline->op1.var)]);
    if (!bubble_host_db_name(name)) return;
    shown = zend_strpprintf(0, "$%s", name);
  } else if (prev >= EX(func)->op_array.opcodes &&
             (prev->opcode == ZEND_FETCH_OBJ_R || prev->opcode == ZEND_FETCH_OBJ_IS) &&
             (prev->result_type & (IS_TMP_VAR | IS_VAR)) && prev->result.var == opline->op1.var &&
             prev->op2_type == IS_CONST && Z_TYPE_P(RT_CONSTANT(prev, prev->op2)) == IS_STRING) {
    const char *owner = "$this";
    name = Z_STRVAL_P(RT_CONSTANT(prev, prev->op2));
    if (!bubble_host_db_name(name)) return;
    if (prev->op1_type == IS_CV) owner = ZSTR_VAL(EX(func)->op_array.vars[EX_VAR_TO_NUM(prev->op1.var)]);
    shown = zend_strpprintf(0, "%s%s->%s", prev->op1_type == IS_CV ? "$" : "", owner, name);
  } else {
    return;
  }
  ce = zend_hash_str_find_ptr(EG(class_table), ZEND_STRL("__qzhostobject"));
  if (!ce || object_init_ex(&obj, ce) != SUCCESS) {
    zend_string_release(shown);
    return;
  }
  bubble_standins++;
  zend_update_property_str(ce, Z_OBJ(obj), "qzVar", sizeof("qzVar") - 1, shown);
  zend_string_release(shown);
  if (EG(exception)) {
    zend_clear_exception();
    zval_ptr_dtor(&obj);
    return;
  }
  zval_ptr_dtor(target);
  ZVAL_COPY_VALUE(target, &obj);
}

/* ZEND_INIT_METHOD_CALL: on a value that is no object (see above), and with
 * a computed name ($o->$m(), $o->{$_GET['m']}()). */
static int bubble_method_call_opcode(zend_execute_data *execute_data) {
  const zend_op *opline = EX(opline);
  zval *obj, *name;
  zend_string *picked;

  if (opline->op1_type & (IS_TMP_VAR | IS_VAR | IS_CV)) bubble_host_object(execute_data, opline);
  if (!(opline->op2_type & (IS_TMP_VAR | IS_VAR | IS_CV))) return ZEND_USER_OPCODE_DISPATCH;
  name = EX_VAR(opline->op2.var);
  ZVAL_DEREF(name);
  if (Z_TYPE_P(name) != IS_STRING || !zend_deob_str_is_input(Z_STR_P(name))) return ZEND_USER_OPCODE_DISPATCH;
  if (opline->op1_type == IS_UNUSED) {
    obj = Z_TYPE(EX(This)) == IS_OBJECT ? &EX(This) : NULL;
  } else if (opline->op1_type == IS_CONST) {
    obj = NULL;
  } else {
    obj = EX_VAR(opline->op1.var);
    ZVAL_DEREF(obj);
  }
  if (!obj || Z_TYPE_P(obj) != IS_OBJECT) return ZEND_USER_OPCODE_DISPATCH;
  picked = bubble_pick_method(Z_OBJCE_P(obj), name);
  if (picked) {
    zval_ptr_dtor(name);
    ZVAL_STR_COPY(name, picked);
  }
  return ZEND_USER_OPCODE_DISPATCH;
}

/* (int) of request input that is not a number ((int)$_SERVER['HTTP_X_PORT'],
 * (int)$_GET['n']): the client sends a number there, so the placeholder
 * casts to 1 instead of 0, and a gate like "if (!$port) exit;" lets the
 * script go on as it does for the client. Numeric text casts as usual. */
static int bubble_cast_opcode(zend_execute_data *execute_data) {
  const zend_op *opline = EX(opline);
  zval *v;

  if (opline->extended_value != IS_LONG || !(opline->op1_type & (IS_TMP_VAR | IS_VAR | IS_CV))) {
    return ZEND_USER_OPCODE_DISPATCH;
  }
  v = EX_VAR(opline->op1.var);
  ZVAL_DEREF(v);
  if (Z_TYPE_P(v) != IS_STRING || !zend_deob_str_is_input(Z_STR_P(v)) ||
      is_numeric_string(Z_STRVAL_P(v), Z_STRLEN_P(v), NULL, NULL, true) != 0) {
    return ZEND_USER_OPCODE_DISPATCH;
  }
  if (opline->op1_type & (IS_TMP_VAR | IS_VAR)) zval_ptr_dtor_nogc(EX_VAR(opline->op1.var));
  ZVAL_LONG(EX_VAR(opline->result.var), 1);
  EX(opline) = opline + 1;
  return ZEND_USER_OPCODE_CONTINUE;
}

/* A request element that the script takes as a list
 * (is_array($_POST['job']) && [$f, $a] = $_POST['job']): a client can send an
 * array there. is_array() of a request placeholder is true, and each item a
 * list assignment takes from it is the placeholder of that item
 * ($_POST["job"][0]), marked as request input, instead of null. */
static ZEND_NAMED_FUNCTION(bubble_is_array) {
  zval *arg = ZEND_CALL_ARG(execute_data, 1);
  if (ZEND_NUM_ARGS() == 1) {
    ZVAL_DEREF(arg);
    if (Z_TYPE_P(arg) == IS_STRING && zend_deob_str_is_req(Z_STR_P(arg)) &&
        zend_deob_has_input_word(Z_STRVAL_P(arg)) && Z_STRVAL_P(arg)[0] == '$') {
      RETURN_TRUE;
    }
  }
  BUBBLE_BUILTIN(execute_data)(INTERNAL_FUNCTION_PARAM_PASSTHRU);
}

static int bubble_fetch_list_opcode(zend_execute_data *execute_data) {
  const zend_op *opline = EX(opline);
  zval *container, *dim;
  zend_string *text;

  if (opline->op1_type == IS_CONST || opline->op1_type == IS_UNUSED) return ZEND_USER_OPCODE_DISPATCH;
  container = EX_VAR(opline->op1.var);
  ZVAL_DEREF(container);
  if (Z_TYPE_P(container) != IS_STRING || !zend_deob_str_is_req(Z_STR_P(container)) ||
      Z_STRLEN_P(container) > 256 || Z_STRVAL_P(container)[0] != '$' ||
      !zend_deob_has_input_word(Z_STRVAL_P(container))) {
    return ZEND_USER_OPCODE_DISPATCH;
  }
  dim = opline->op2_type == IS_CONST ? RT_CONSTANT(opline, opline->op2) : EX_VAR(opline->op2.var);
  ZVAL_DEREF(dim);
  if (Z_TYPE_P(dim) == IS_LONG) {
    text = zend_strpprintf(0, "%s[" ZEND_LONG_FMT "]", Z_STRVAL_P(container), Z_LVAL_P(dim));
  } else if (Z_TYPE_P(dim) == IS_STRING) {
    text = zend_strpprintf(0, "%s[\"%s\"]", Z_STRVAL_P(container), Z_STRVAL_P(dim));
  } else {
    return ZEND_USER_OPCODE_DISPATCH;
  }
  zend_deob_str_mark(text);
  if (opline->op2_type & (IS_TMP_VAR | IS_VAR)) zval_ptr_dtor_nogc(EX_VAR(opline->op2.var));
  ZVAL_STR(EX_VAR(opline->result.var), text);
  EX(opline) = opline + 1;
  return ZEND_USER_OPCODE_CONTINUE;
}

/* Whether `s` is the placeholder of one request value as a whole
 * ($_POST["job"], $_FILES["f"]["name"]), not text built from one. */
static bool bubble_is_placeholder(const zend_string *s) {
  static const char *const arrays[] = {"$_POST[", "$_GET[", "$_REQUEST[", "$_COOKIE[", "$_SERVER[", "$_FILES["};
  size_t i;
  if (!zend_deob_str_is_req(s) || ZSTR_LEN(s) < 4 || ZSTR_LEN(s) > 256 || ZSTR_VAL(s)[ZSTR_LEN(s) - 1] != ']') return false;
  for (i = 0; i < sizeof(arrays) / sizeof(arrays[0]); i++) {
    if (!strncmp(ZSTR_VAL(s), arrays[i], strlen(arrays[i]))) return true;
  }
  return false;
}

/* A session value the script did not store in this run ($_SESSION['payload']
 * read back on a later request): what a script keeps in its session it took
 * from earlier requests (a two-stage backdoor stores the posted code on the
 * first request and runs it on the next), so a missing element of
 * $_SESSION reads as the placeholder $_SESSION["payload"], and isset() finds
 * it (see bubble_request_element; empty() does not, see
 * bubble_isset_dim_opcode). Not marked as request input: an
 * application keeps its own settings there (an installer writes the
 * configuration it kept in the session into its configuration file), so
 * only code run from it is evidence. Stored elements read as stored. */
static bool bubble_session_element(HashTable *ht, zval *dim, zval *result) {
  zend_string *text;

  if ((GC_FLAGS(ht) & IS_ARRAY_IMMUTABLE) || !bubble_is_session(ht)) return false;
  if (Z_TYPE_P(dim) == IS_STRING && Z_STRLEN_P(dim) <= 128 && !zend_symtable_exists(ht, Z_STR_P(dim))) {
    text = zend_strpprintf(0, "$_SESSION[\"%s\"]", Z_STRVAL_P(dim));
  } else if (Z_TYPE_P(dim) == IS_LONG && !zend_hash_index_exists(ht, (zend_ulong)Z_LVAL_P(dim))) {
    text = zend_strpprintf(0, "$_SESSION[" ZEND_LONG_FMT "]", Z_LVAL_P(dim));
  } else {
    return false;
  }
  ZVAL_STR(result, text);
  return true;
}

/* A missing element of an array parsed out of request input (see
 * bubble_parsed_arrays): the marked placeholder of that element. */
static bool bubble_parsed_element(HashTable *ht, zval *dim, zval *result) {
  const zend_string *source = bubble_parsed_source(ht);
  zend_string *text;

  if (!source) return false;
  if (Z_TYPE_P(dim) == IS_STRING && Z_STRLEN_P(dim) <= 128 && !zend_symtable_exists(ht, Z_STR_P(dim))) {
    text = zend_strpprintf(0, "%s[\"%s\"]", ZSTR_VAL(source), Z_STRVAL_P(dim));
  } else if (Z_TYPE_P(dim) == IS_LONG && !zend_hash_index_exists(ht, (zend_ulong)Z_LVAL_P(dim))) {
    text = zend_strpprintf(0, "%s[" ZEND_LONG_FMT "]", ZSTR_VAL(source), Z_LVAL_P(dim));
  } else {
    return false;
  }
  bubble_marked(result, text);
  return true;
}

/* Whether `s` is a request value whose text the client writes whole (a
 * placeholder, not a text built around one), short enough to name the parts
 * parsed out of it. */
static bool bubble_parsable_input(const zend_string *s) {
  return bubble_is_placeholder(s) && ZSTR_LEN(s) <= 200 && !memchr(ZSTR_VAL(s), '=', ZSTR_LEN(s));
}

/* parse_str() and mb_parse_str() of a request placeholder (the query of a
 * Referer, an Accept-Language header, $_SERVER['QUERY_STRING']): the result
 * is an array parsed from request input (see bubble_parsed_arrays), whose
 * elements the script reads by name as placeholders ($q['x'] gives
 * $_SERVER["QUERY_STRING"]["x"]); a walk over it finds one such element. A
 * text with real pairs in it is parsed as it is. */
static ZEND_NAMED_FUNCTION(bubble_parse_str) {
  zval *args = ZEND_CALL_ARG(execute_data, 1), arr, value;
  zend_string *key;

  BUBBLE_BUILTIN(execute_data)(INTERNAL_FUNCTION_PARAM_PASSTHRU);
  if (EG(exception) || ZEND_NUM_ARGS() < 2 || Z_TYPE(args[0]) != IS_STRING || !Z_ISREF(args[1]) ||
      !bubble_parsable_input(Z_STR(args[0]))) {
    return;
  }
  array_init(&arr);
  key = zend_strpprintf(0, "%s[*]", Z_STRVAL(args[0]));
  zend_deob_str_mark(key);
  bubble_marked(&value, zend_strpprintf(0, "%s[\"*\"]", Z_STRVAL(args[0])));
  zend_hash_update(Z_ARRVAL(arr), key, &value);
  zend_string_release(key);
  bubble_parsed_register(&arr, Z_STR(args[0]));
  ZEND_TRY_ASSIGN_REF_VALUE(&args[1], &arr);
  bubble_result_unmarked = true; /* the marking wrapper would separate a copy */
}

/* parse_url() of a request placeholder (a Referer, a posted address): each
 * part is the marked placeholder of that part ($_SERVER["HTTP_REFERER"]["query"]),
 * the port a number; the whole array is one parsed from request input, so the
 * parts a real address may lack (user, pass, fragment) read as placeholders
 * too. */
static ZEND_NAMED_FUNCTION(bubble_parse_url) {
  static const char *const parts[] = {"scheme", "host", "port", "user", "pass", "path", "query", "fragment"};
  zval *args = ZEND_CALL_ARG(execute_data, 1), arr, value;
  zend_long which = -1;
  size_t i;

  if (ZEND_NUM_ARGS() < 1 || Z_TYPE(args[0]) != IS_STRING || !bubble_parsable_input(Z_STR(args[0])) ||
      (ZEND_NUM_ARGS() > 1 && Z_TYPE(args[1]) != IS_LONG)) {
    BUBBLE_BUILTIN(execute_data)(INTERNAL_FUNCTION_PARAM_PASSTHRU);
    return;
  }
  if (ZEND_NUM_ARGS() > 1) which = Z_LVAL(args[1]);
  if (which == 2) { /* PHP_URL_PORT */
    RETURN_LONG(80);
  }
  if (which >= 0 && which < (zend_long)(sizeof(parts) / sizeof(parts[0]))) {
    bubble_marked(return_value, zend_strpprintf(0, "%s[\"%s\"]", Z_STRVAL(args[0]), parts[which]));
    return;
  }
  if (which >= 0) {
    BUBBLE_BUILTIN(execute_data)(INTERNAL_FUNCTION_PARAM_PASSTHRU);
    return;
  }
  array_init(&arr);
  for (i = 0; i < sizeof(parts) / sizeof(parts[0]); i++) {
    if (i == 2 || i == 3 || i == 4 || i == 7) continue; /* read as placeholders when asked for */
    bubble_marked(&value, zend_strpprintf(0, "%s[\"%s\"]", Z_STRVAL(args[0]), parts[i]));
    zend_hash_str_add_new(Z_ARRVAL(arr), parts[i], strlen(parts[i]), &value);
  }
  bubble_parsed_register(&arr, Z_STR(args[0]));
  RETVAL_ARR(Z_ARRVAL(arr));
  bubble_result_unmarked = true; /* the marking wrapper would separate a copy */
}

/* An element read from a value that is a string in this run
 * (FETCH_DIM_R, FETCH_DIM_IS, FETCH_DIM_FUNC_ARG by value):
 *  - of a request placeholder ($_POST['a']['b'], $_POST['job'][0],
 *    $_FILES['f']['tmp_name'] where the client sends an array): the
 *    placeholder of that element ($_POST["job"][0]), marked as request input,
 *    instead of one character or "Cannot access offset of type string on
 *    string";
 *  - of any other string with a key that is no number ($row['name'] where
 *    $row is the text a stand-in function returned): null, as for a missing
 *    key, where PHP 7 warned and went on and PHP 8 ends the script. */
static int bubble_fetch_dim_opcode(zend_execute_data *execute_data) {
  const zend_op *opline = EX(opline);
  zval *container, *dim, result;
  bool placeholder;

  if (opline->op1_type == IS_UNUSED || opline->op2_type == IS_UNUSED) return ZEND_USER_OPCODE_DISPATCH;
  if (opline->opcode == ZEND_FETCH_DIM_FUNC_ARG && EX(call) &&
      (ZEND_CALL_INFO(EX(call)) & ZEND_CALL_SEND_ARG_BY_REF)) {
    return ZEND_USER_OPCODE_DISPATCH;
  }
  container = opline->op1_type == IS_CONST ? RT_CONSTANT(opline, opline->op1) : EX_VAR(opline->op1.var);
  ZVAL_DEREF(container);
  dim = opline->op2_type == IS_CONST ? RT_CONSTANT(opline, opline->op2) : EX_VAR(opline->op2.var);
  ZVAL_DEREF(dim);
  if (Z_TYPE_P(container) == IS_ARRAY) {
    if (!bubble_session_element(Z_ARRVAL_P(container), dim, &result) &&
        !bubble_parsed_element(Z_ARRVAL_P(container), dim, &result)) {
      return ZEND_USER_OPCODE_DISPATCH;
    }
    goto take_result;
  }
  if (Z_TYPE_P(container) != IS_STRING) return ZEND_USER_OPCODE_DISPATCH;
  placeholder = bubble_is_placeholder(Z_STR_P(container));
  if (Z_TYPE_P(dim) == IS_LONG && placeholder) {
    ZVAL_STR(&result, zend_strpprintf(0, "%s[" ZEND_LONG_FMT "]", Z_STRVAL_P(container), Z_LVAL_P(dim)));
    zend_deob_str_mark(Z_STR(result));
  } else if (Z_TYPE_P(dim) == IS_STRING && placeholder && Z_STRLEN_P(dim) <= 128) {
    ZVAL_STR(&result, zend_strpprintf(0, "%s[\"%s\"]", Z_STRVAL_P(container), Z_STRVAL_P(dim)));
    zend_deob_str_mark(Z_STR(result));
  } else if (Z_TYPE_P(dim) == IS_STRING && opline->opcode != ZEND_FETCH_DIM_IS &&
             !is_numeric_string(Z_STRVAL_P(dim), Z_STRLEN_P(dim), NULL, NULL, true)) {
    ZVAL_NULL(&result);
  } else {
    return ZEND_USER_OPCODE_DISPATCH;
  }
take_result:
  /* the element read is answered here: free the operands the VM would have freed */
  if (opline->op2_type & (IS_TMP_VAR | IS_VAR)) zval_ptr_dtor_nogc(EX_VAR(opline->op2.var));
  if (opline->op1_type & (IS_TMP_VAR | IS_VAR)) zval_ptr_dtor_nogc(EX_VAR(opline->op1.var));
  ZVAL_COPY_VALUE(EX_VAR(opline->result.var), &result);
  EX(opline) = opline + 1;
  return ZEND_USER_OPCODE_CONTINUE;
}

/* ZEND_INIT_STATIC_METHOD_CALL of a method named from or tryFrom (Act::from,
 * $cls::tryFrom): the class's enum methods are hooked first. */
static int bubble_static_call_opcode(zend_execute_data *execute_data) {
  const zend_op *opline = EX(opline);
  zval *method;

  if (opline->op2_type != IS_CONST) return ZEND_USER_OPCODE_DISPATCH;
  method = RT_CONSTANT(opline, opline->op2);
  if (Z_TYPE_P(method) != IS_STRING || (!zend_string_equals_literal_ci(Z_STR_P(method), "from") &&
                                        !zend_string_equals_literal_ci(Z_STR_P(method), "tryfrom"))) {
    return ZEND_USER_OPCODE_DISPATCH;
  }
  if (opline->op1_type == IS_CONST) {
    /* the class name, then its lower-case form */
    zval *lc = RT_CONSTANT(opline, opline->op1) + 1;
    if (Z_TYPE_P(lc) == IS_STRING) bubble_hook_enum(zend_hash_find_ptr(EG(class_table), Z_STR_P(lc)));
  } else if (opline->op1_type == IS_VAR) {
    zval *cls = EX_VAR(opline->op1.var);
    if (Z_TYPE_P(cls) == IS_PTR) bubble_hook_enum(Z_CE_P(cls));
  }
  return ZEND_USER_OPCODE_DISPATCH;
}

/* exif_read_data() of an uploaded or request-chosen file (this build has no
 * EXIF reader): the metadata is the attacker's, so the text fields come back
 * as marked placeholders named after the file and the field
 * ($_FILES["f"]["tmp_name"]["Model"]), which shows code hidden in an image's
 * metadata when it reaches eval. Any other file gives false, as an image
 * without metadata does. */
static ZEND_NAMED_FUNCTION(bubble_exif_read_data) {
  static const char *const fields[] = {"FileName",  "MimeType",         "Make",        "Model",   "Software", "Artist",
                                       "Copyright", "ImageDescription", "UserComment", "Comments"};
  zval *first = ZEND_CALL_NUM_ARGS(execute_data) ? ZEND_CALL_ARG(execute_data, 1) : NULL;
  zval field, computed;
  size_t i;

  if (!first || Z_TYPE_P(first) != IS_STRING || !bubble_is_input(Z_STR_P(first))) {
    RETURN_FALSE;
  }
  array_init_size(return_value, 16);
  for (i = 0; i < sizeof(fields) / sizeof(fields[0]); i++) {
    bubble_marked(&field, zend_strpprintf(0, "%s[\"%s\"]", Z_STRVAL_P(first), fields[i]));
    zend_hash_str_add_new(Z_ARRVAL_P(return_value), fields[i], strlen(fields[i]), &field);
  }
  ZVAL_LONG(&field, 1024);
  zend_hash_str_add_new(Z_ARRVAL_P(return_value), ZEND_STRL("FileSize"), &field);
  array_init_size(&computed, 2);
  bubble_marked(&field, zend_strpprintf(0, "%s[\"COMPUTED\"][\"UserComment\"]", Z_STRVAL_P(first)));
  zend_hash_str_add_new(Z_ARRVAL(computed), ZEND_STRL("UserComment"), &field);
  zend_hash_str_add_new(Z_ARRVAL_P(return_value), ZEND_STRL("COMPUTED"), &computed);
}

/* A class named by request input (new $_GET['c']($_POST['a']), $c::$m(..)):
 * the attacker picks any class the server has, so the run cannot know what
 * it does. Such a name is no valid class name (the engine would not even ask
 * the autoloader), so a stand-in class with a made-up name is declared and
 * the requested name becomes its alias; the stand-in shows its calls under
 * the requested name (its static $qzName), e.g. new $_GET["c"]($_REQ"..."),
 * and the run goes on. */
static void bubble_request_class(zend_string *name) {
  char made[40];
  zend_string *lc;
  zend_class_entry *ce;
  zval shown;

  bubble_standins++;
  snprintf(made, sizeof(made), "__QzRequestClass%u", bubble_standins);
  if (!bubble_declare(made, strlen(made), "class %.*s extends \\__QzStandIn { public static $qzName; }")) {
    return;
  }
  lc = zend_string_init(made, strlen(made), 0);
  zend_str_tolower(ZSTR_VAL(lc), ZSTR_LEN(lc));
  ce = zend_hash_find_ptr(EG(class_table), lc);
  zend_string_release(lc);
  if (!ce) return;
  ZVAL_STR_COPY(&shown, name);
  zend_update_static_property(ce, "qzName", sizeof("qzName") - 1, &shown);
  zval_ptr_dtor(&shown);
  if (EG(exception)) {
    zend_clear_exception();
    return;
  }
  (void)zend_register_class_alias_ex(ZSTR_VAL(name), ZSTR_LEN(name), ce, false);
}

/* __qz_autoload(class): a class the script uses (new, static call, constant,
 * extends) but nobody defines becomes a stand-in; class_exists() and the
 * like still see it missing. */
static ZEND_FUNCTION(__qz_autoload) {
  zend_string *name;
  zend_execute_data *caller;
  bool used = false;

  ZEND_PARSE_PARAMETERS_START(1, 1)
  Z_PARAM_STR(name)
  ZEND_PARSE_PARAMETERS_END();

  for (caller = EX(prev_execute_data); caller; caller = caller->prev_execute_data) {
    if (!caller->func) continue;
    if (ZEND_USER_CODE(caller->func->type) && caller->opline) {
      switch (caller->opline->opcode) {
        case ZEND_NEW:
        case ZEND_INIT_STATIC_METHOD_CALL:
        case ZEND_FETCH_CLASS_CONSTANT:
        case ZEND_FETCH_STATIC_PROP_R:
        case ZEND_FETCH_STATIC_PROP_W:
        case ZEND_FETCH_STATIC_PROP_RW:
        case ZEND_FETCH_STATIC_PROP_IS:
        case ZEND_FETCH_STATIC_PROP_FUNC_ARG:
        case ZEND_FETCH_CLASS:
        case ZEND_DECLARE_CLASS:
        case ZEND_DECLARE_CLASS_DELAYED:
        case ZEND_DECLARE_ANON_CLASS:
          used = true;
          break;
        default:
          break;
      }
    }
    break;
  }
  if (!used || bubble_standins >= kBubbleMaxStandIns || ZSTR_VAL(name)[0] == '_' ||
      !bubble_declarable(ZSTR_VAL(name), ZSTR_LEN(name))) {
    return;
  }
  bubble_standins++;
  (void)bubble_declare(ZSTR_VAL(name), ZSTR_LEN(name), "class %.*s extends \\__QzStandIn {}");
}

/* ---- include and require of request-chosen, remote or missing paths ---- */

static zend_result (*bubble_orig_stream_open)(zend_file_handle *handle);

/* Whether `path` names a stream wrapper the script registered itself
 * (stream_wrapper_register('x', 'C'); include 'x://...'): such a path serves
 * whatever the script's own class computes, which is code to run and show,
 * not a remote address. A built-in wrapper the script replaced counts too. */
static bool bubble_user_wrapper(const zend_string *path) {
  const char *p = ZSTR_VAL(path), *sep = strstr(p, "://");
  HashTable *local = php_stream_get_url_stream_wrappers_hash();
  HashTable *global = php_stream_get_url_stream_wrappers_hash_global();
  php_stream_wrapper *mine, *builtin;
  char scheme[64];
  size_t n, i;

  /* A one-letter scheme is a drive letter to PHP, never a wrapper. */
  if (!sep || local == global || (n = (size_t)(sep - p)) < 2 || n >= sizeof(scheme)) return false;
  for (i = 0; i < n; i++) {
    if (!isalnum((unsigned char)p[i]) && p[i] != '+' && p[i] != '-' && p[i] != '.') return false;
    scheme[i] = (char)tolower((unsigned char)p[i]);
  }
  mine = zend_hash_str_find_ptr(local, p, n);
  if (!mine) mine = zend_hash_str_find_ptr(local, scheme, n);
  if (!mine) return false;
  builtin = zend_hash_str_find_ptr(global, p, n);
  if (!builtin) builtin = zend_hash_str_find_ptr(global, scheme, n);
  return mine != builtin;
}

/* An included file that is missing, remote or request-chosen reads as an
 * empty file: require of an absent loader (wp-load.php, config.php) would
 * otherwise end the script with a fatal error before anything it does. */
static ssize_t bubble_empty_read(void *h, char *buf, size_t len) {
  (void)h;
  (void)buf;
  (void)len;
  return 0;
}
static size_t bubble_empty_size(void *h) {
  (void)h;
  return 0;
}
static void bubble_empty_close(void *h) { (void)h; }

static zend_result bubble_open_empty(zend_file_handle *handle) {
  if (handle->type == ZEND_HANDLE_FP && handle->handle.fp) return FAILURE; /* not ours to replace */
  handle->type = ZEND_HANDLE_STREAM;
  handle->handle.stream.handle = handle;
  handle->handle.stream.isatty = 0;
  handle->handle.stream.reader = bubble_empty_read;
  handle->handle.stream.fsizer = bubble_empty_size;
  handle->handle.stream.closer = bubble_empty_close;
  return SUCCESS;
}

static zend_result bubble_stream_open(zend_file_handle *handle) {
  zend_execute_data *ed = EG(current_execute_data);
  const char *kind = NULL;
  zend_string *path = handle->filename;
  zend_result status;
  zval arg;

  if (path && ed && ed->func && ZEND_USER_CODE(ed->func->type) && ed->opline &&
      ed->opline->opcode == ZEND_INCLUDE_OR_EVAL) {
    switch (ed->opline->extended_value) {
      case ZEND_INCLUDE:
        kind = "include";
        break;
      case ZEND_INCLUDE_ONCE:
        kind = "include_once";
        break;
      case ZEND_REQUIRE:
        kind = "require";
        break;
      case ZEND_REQUIRE_ONCE:
        kind = "require_once";
        break;
    }
  }
  if (!kind) {
    return bubble_orig_stream_open(handle);
  }
  ZVAL_STR(&arg, path);
  if (!zend_deob_str_is_input(path) && bubble_user_wrapper(path)) {
    /* Shown, then run: the code the script's wrapper serves shows as an
     * eval line when it is compiled (bubble_compile_file). */
    bubble_sink(kind, strlen(kind), &arg, 1);
    return bubble_orig_stream_open(handle);
  }
  if (zend_deob_str_is_input(path) || strstr(ZSTR_VAL(path), "://") || !strncasecmp(ZSTR_VAL(path), "data:", 5)) {
    /* Request-chosen or remote code is shown, never opened. */
    bubble_sink(kind, strlen(kind), &arg, 1);
    return bubble_open_empty(handle);
  }
  status = bubble_orig_stream_open(handle);
  if (status == FAILURE && !EG(exception)) {
    bubble_sink(kind, strlen(kind), &arg, 1);
    return bubble_open_empty(handle);
  }
  return status;
}

/* ---- eval ---- */

/* ---- variables that register_globals filled ---- */

/* With register_globals on (PHP 4, and 5 up to 5.3) every request value
 * became a global variable of its name: a script of those days reads $cmd
 * and runs it without ever assigning it. A variable of file scope that the
 * code (`op_array`, a script or the code of an eval run at file scope) passes
 * to a command, code or file-writing function, as it is or in a text built
 * from it ("$cmd 2>&1"), and never assigns in any way starts out as the
 * marked placeholder "$cmd" (so the sink line shows system($_REQ"$cmd")).
 * Any sign that the variable may get its value some other way leaves the
 * whole code alone: an include (the included file may set it), a variable
 * variable, extract(), parse_str(). Applications read undefined variables
 * often, but seldom pass one to such a sink. `set` receives each such
 * variable by name. */
static const char *const bubble_global_sinks[] = {
    "system",          "exec",   "passthru", "shell_exec",        "popen", "proc_open", "pcntl_exec", "assert",
    "create_function", "fwrite", "fputs",    "file_put_contents", "fopen"};
static const char *const bubble_global_setters[] = {"extract", "parse_str", "mb_parse_str", "import_request_variables",
                                                    "get_defined_vars"};
#define kBubbleCallDepth 64
#define BUBBLE_VAR_WRITTEN 1
#define BUBBLE_VAR_SUNK 2
#define BUBBLE_VAR_GATE 4

/* The name a call instruction calls, without its namespace, or NULL. */
static zend_string *bubble_init_name(const zend_op *op, size_t *skip) {
  zval *name;
  const char *slash;
  if (op->op2_type != IS_CONST) return NULL;
  name = RT_CONSTANT(op, op->op2);
  if (Z_TYPE_P(name) != IS_STRING) return NULL;
  slash = zend_memrchr(Z_STRVAL_P(name), '\\', Z_STRLEN_P(name));
  *skip = slash ? (size_t)(slash + 1 - Z_STRVAL_P(name)) : 0;
  return Z_STR_P(name);
}

static bool bubble_name_among(zend_string *name, size_t skip, const char *const *list, size_t n) {
  size_t i, len = ZSTR_LEN(name) - skip;
  for (i = 0; i < n; i++) {
    if (len == strlen(list[i]) && !zend_binary_strcasecmp(ZSTR_VAL(name) + skip, len, list[i], len)) return true;
  }
  return false;
}

static void bubble_mark_var(uint8_t *state, const zend_op_array *op_array, uint32_t var, uint8_t bit) {
  uint32_t num = EX_VAR_TO_NUM(var);
  if (num < (uint32_t)op_array->last_var) state[num] |= bit;
}

/* The slot of a temporary among op_array's temporaries, or -1. */
static int bubble_tmp_slot(const zend_op_array *op_array, zend_uchar type, znode_op operand) {
  int slot;
  if (!(type & (IS_TMP_VAR | IS_VAR))) return -1;
  slot = (int)EX_VAR_TO_NUM(operand.var) - op_array->last_var;
  return slot >= 0 && (uint32_t)slot < op_array->T ? slot : -1;
}

/* Records which variables (at most two) a text is built from: a
 * concatenation, interpolation, cast or copy of variables and of texts built
 * so; any other result clears its temporary. So system("$cmd 2>&1") reaches
 * its sink from $cmd as system($cmd) does. */
static void bubble_tmp_sources(const zend_op_array *op_array, const zend_op *op, int32_t (*src)[2]) {
  int32_t got[2] = {-1, -1};
  int result = bubble_tmp_slot(op_array, op->result_type, op->result), n = 0, k, t;
  const zend_uchar types[2] = {op->op1_type, op->op2_type};
  const znode_op operands[2] = {op->op1, op->op2};

  if (result < 0) return;
  switch (op->opcode) {
    case ZEND_CONCAT:
    case ZEND_FAST_CONCAT:
    case ZEND_ROPE_INIT:
    case ZEND_ROPE_ADD:
    case ZEND_ROPE_END:
    case ZEND_CAST:
    case ZEND_QM_ASSIGN:
      for (k = 0; k < 2; k++) {
        if (types[k] == IS_CV) {
          if (n < 2) got[n++] = (int32_t)EX_VAR_TO_NUM(operands[k].var);
        } else if ((t = bubble_tmp_slot(op_array, types[k], operands[k])) >= 0) {
          if (n < 2 && src[t][0] >= 0) got[n++] = src[t][0];
          if (n < 2 && src[t][1] >= 0) got[n++] = src[t][1];
        }
      }
      break;
    default:
      break;
  }
  src[result][0] = got[0];
  src[result][1] = got[1];
}

/* Marks the variables a sent or evaluated operand holds or was built from. */
static void bubble_mark_sunk(uint8_t *state, const zend_op_array *op_array, int32_t (*src)[2], zend_uchar type,
                             znode_op operand) {
  int t = bubble_tmp_slot(op_array, type, operand), k;
  if (type == IS_CV) {
    bubble_mark_var(state, op_array, operand.var, BUBBLE_VAR_SUNK);
  } else if (t >= 0) {
    for (k = 0; k < 2; k++) {
      if (src[t][k] >= 0 && src[t][k] < op_array->last_var) state[src[t][k]] |= BUBBLE_VAR_SUNK;
    }
  }
}

static void bubble_register_globals(const zend_op_array *op_array, void (*set)(zend_string *name)) {
  bool sinks[kBubbleCallDepth];
  int depth = 0;
  uint8_t *state;
  int32_t(*src)[2];
  bool sunk = false;
  const zend_op *op, *end = op_array->opcodes + op_array->last;
  int v;

  if (op_array->last_var == 0 || op_array->function_name) return;
  state = ecalloc(op_array->last_var, 1);
  src = emalloc(sizeof(*src) * (op_array->T ? op_array->T : 1));
  memset(src, 0xff, sizeof(*src) * (op_array->T ? op_array->T : 1));
  for (op = op_array->opcodes; op < end; op++) {
    zend_string *name;
    size_t skip = 0;
    bubble_tmp_sources(op_array, op, src);
    switch (op->opcode) {
      case ZEND_INIT_FCALL:
      case ZEND_INIT_FCALL_BY_NAME:
      case ZEND_INIT_NS_FCALL_BY_NAME:
        name = bubble_init_name(op, &skip);
        if (name && bubble_name_among(name, skip, bubble_global_setters,
                                      sizeof(bubble_global_setters) / sizeof(bubble_global_setters[0]))) {
          goto done;
        }
        if (depth < kBubbleCallDepth) {
          sinks[depth] = name && bubble_name_among(name, skip, bubble_global_sinks,
                                                   sizeof(bubble_global_sinks) / sizeof(bubble_global_sinks[0]));
        }
        depth++;
        continue;
      case ZEND_INIT_DYNAMIC_CALL:
      case ZEND_INIT_METHOD_CALL:
      case ZEND_INIT_STATIC_METHOD_CALL:
      case ZEND_INIT_USER_CALL:
      case ZEND_NEW:
        if (depth < kBubbleCallDepth) sinks[depth] = false;
        depth++;
        break;
      case ZEND_DO_FCALL:
      case ZEND_DO_ICALL:
      case ZEND_DO_UCALL:
      case ZEND_DO_FCALL_BY_NAME:
        if (depth > 0) depth--;
        continue;
      case ZEND_SEND_VAR:
      case ZEND_SEND_VAR_EX:
      case ZEND_SEND_VAR_NO_REF:
      case ZEND_SEND_VAR_NO_REF_EX:
      case ZEND_SEND_FUNC_ARG:
        if (op->op1_type == IS_CV) {
          if (depth > 0 && depth <= kBubbleCallDepth && sinks[depth - 1]) {
            bubble_mark_var(state, op_array, op->op1.var, BUBBLE_VAR_SUNK);
          } else if (op->opcode != ZEND_SEND_VAR) {
            /* an unknown function may take it by reference */
            bubble_mark_var(state, op_array, op->op1.var, BUBBLE_VAR_WRITTEN);
          }
        }
        continue;
      case ZEND_SEND_VAL:
      case ZEND_SEND_VAL_EX:
        if (depth > 0 && depth <= kBubbleCallDepth && sinks[depth - 1]) {
          bubble_mark_sunk(state, op_array, src, op->op1_type, op->op1);
        }
        continue;
      case ZEND_INCLUDE_OR_EVAL:
        if (op->extended_value != ZEND_EVAL) goto done;
        bubble_mark_sunk(state, op_array, src, op->op1_type, op->op1);
        continue;
      case ZEND_IS_EQUAL:
      case ZEND_IS_NOT_EQUAL:
      case ZEND_IS_IDENTICAL:
      case ZEND_IS_NOT_IDENTICAL:
      case ZEND_CASE:
      case ZEND_CASE_STRICT:
        /* compared with a literal text: a password, an action name */
        if (op->op1_type == IS_CV && op->op2_type == IS_CONST && Z_TYPE_P(RT_CONSTANT(op, op->op2)) == IS_STRING) {
          bubble_mark_var(state, op_array, op->op1.var, BUBBLE_VAR_GATE);
        } else if (op->op2_type == IS_CV && op->op1_type == IS_CONST &&
                   Z_TYPE_P(RT_CONSTANT(op, op->op1)) == IS_STRING) {
          bubble_mark_var(state, op_array, op->op2.var, BUBBLE_VAR_GATE);
        }
        break;
      case ZEND_FETCH_R:
      case ZEND_FETCH_W:
      case ZEND_FETCH_RW:
      case ZEND_FETCH_IS:
      case ZEND_FETCH_FUNC_ARG:
      case ZEND_FETCH_UNSET:
        if (op->op1_type != IS_CONST) goto done; /* $$name */
        if (op->opcode != ZEND_FETCH_R && op->opcode != ZEND_FETCH_IS) {
          /* $GLOBALS['cmd'] = ..., written by name */
          zval *var_name = RT_CONSTANT(op, op->op1);
          for (v = 0; Z_TYPE_P(var_name) == IS_STRING && v < op_array->last_var; v++) {
            if (zend_string_equals(op_array->vars[v], Z_STR_P(var_name))) state[v] |= BUBBLE_VAR_WRITTEN;
          }
        }
        break;
      case ZEND_SEND_REF:
      case ZEND_ASSIGN:
      case ZEND_ASSIGN_REF:
      case ZEND_ASSIGN_OP:
      case ZEND_ASSIGN_DIM:
      case ZEND_ASSIGN_DIM_OP:
      case ZEND_ASSIGN_OBJ:
      case ZEND_ASSIGN_OBJ_OP:
      case ZEND_ASSIGN_OBJ_REF:
      case ZEND_PRE_INC:
      case ZEND_PRE_DEC:
      case ZEND_POST_INC:
      case ZEND_POST_DEC:
      case ZEND_PRE_INC_OBJ:
      case ZEND_PRE_DEC_OBJ:
      case ZEND_POST_INC_OBJ:
      case ZEND_POST_DEC_OBJ:
      case ZEND_FETCH_DIM_W:
      case ZEND_FETCH_DIM_RW:
      case ZEND_FETCH_DIM_FUNC_ARG:
      case ZEND_FETCH_DIM_UNSET:
      case ZEND_FETCH_OBJ_W:
      case ZEND_FETCH_OBJ_RW:
      case ZEND_FETCH_OBJ_FUNC_ARG:
      case ZEND_FETCH_OBJ_UNSET:
      case ZEND_FETCH_LIST_W:
      case ZEND_UNSET_CV:
      case ZEND_UNSET_DIM:
      case ZEND_UNSET_OBJ:
      case ZEND_BIND_GLOBAL:
      case ZEND_BIND_STATIC:
      case ZEND_MAKE_REF:
      case ZEND_FE_RESET_RW:
        if (op->op1_type == IS_CV) bubble_mark_var(state, op_array, op->op1.var, BUBBLE_VAR_WRITTEN);
        break;
      default:
        break;
    }
    /* a reference taken to it, a foreach value, a closure's use, a result */
    if (op->op2_type == IS_CV && (op->opcode == ZEND_ASSIGN_REF || op->opcode == ZEND_FE_FETCH_R ||
                                  op->opcode == ZEND_FE_FETCH_RW || op->opcode == ZEND_BIND_LEXICAL)) {
      bubble_mark_var(state, op_array, op->op2.var, BUBBLE_VAR_WRITTEN);
    }
    if (op->result_type == IS_CV) bubble_mark_var(state, op_array, op->result.var, BUBBLE_VAR_WRITTEN);
  }
  for (v = 0; v < op_array->last_var && !sunk; v++) {
    sunk = (state[v] & (BUBBLE_VAR_SUNK | BUBBLE_VAR_WRITTEN)) == BUBBLE_VAR_SUNK;
  }
  /* The variables such code compares with a literal text without assigning
   * them came from the request as well: the password of its gate, the action
   * of its switch. Other variables stay unset: a flag that ends the script or
   * turns it into an information page when set (if ($logoff == 1) exit;) is
   * one the client does not send. */
  for (v = 0; v < op_array->last_var && sunk; v++) {
    if (!(state[v] & BUBBLE_VAR_WRITTEN) && (state[v] & (BUBBLE_VAR_SUNK | BUBBLE_VAR_GATE)) &&
        !zend_string_equals_literal(op_array->vars[v], "this")) {
      set(op_array->vars[v]);
    }
  }
done:
  efree(src);
  efree(state);
}

/* The placeholder of a register_globals variable: "$cmd", marked. */
static void bubble_global_placeholder(zval *out, zend_string *name) {
  bubble_marked(out, zend_strpprintf(0, "$%s", ZSTR_VAL(name)));
}

/* Sets a variable of the global symbol table that is not set yet. */
static void bubble_set_global(zend_string *name) {
  zval *slot = zend_hash_find(&EG(symbol_table), name), value;
  if (slot && Z_TYPE_P(slot) == IS_INDIRECT) slot = Z_INDIRECT_P(slot);
  if (slot && Z_TYPE_P(slot) != IS_UNDEF && Z_TYPE_P(slot) != IS_NULL) return;
  bubble_global_placeholder(&value, name);
  if (slot) {
    ZVAL_COPY_VALUE(slot, &value);
  } else {
    zend_hash_add_new(&EG(symbol_table), name, &value);
  }
}

/* Whether code being compiled now runs at file scope: the code that asks
 * (the frame running eval) uses the global symbol table. */
static bool bubble_at_file_scope(void) {
  zend_execute_data *ex = EG(current_execute_data);
  while (ex && (!ex->func || !ZEND_USER_CODE(ex->func->type))) ex = ex->prev_execute_data;
  return ex && !ex->func->op_array.function_name && (ZEND_CALL_INFO(ex) & ZEND_CALL_HAS_SYMBOL_TABLE) &&
         ex->symbol_table == &EG(symbol_table);
}

static zend_op_array *(*bubble_orig_compile_string)(zend_string *source, const char *filename,
                                                    zend_compile_position position);

/* Code of PHP 5 days (f(&$x), &new, ...) that failed to compile with a
 * parse error: compiled once more with that syntax rewritten (see
 * compat5_syntax.h). NULL, with the first error pending again, when nothing
 * needed a rewrite or the rewritten code fails too. */
static zend_op_array *bubble_compile_compat5(const char *src, size_t len, bool in_code, const char *filename,
                                             zend_compile_position position) {
  zend_string *again;
  zend_object *first;
  zend_op_array *op_array;

  if (!EG(exception) || !instanceof_function(EG(exception)->ce, zend_ce_parse_error)) return NULL;
  again = qz_compat5_syntax(src, len, in_code);
  if (!again) return NULL;
  first = EG(exception);
  GC_ADDREF(first);
  zend_clear_exception();
  op_array = bubble_orig_compile_string(again, filename, position);
  zend_string_release(again);
  if (op_array) {
    OBJ_RELEASE(first);
  } else {
    zend_clear_exception();
    zend_throw_exception_internal(first);
  }
  return op_array;
}

/* Whether the run has compiled code from eval (see bubble_exit_opcode). */
static bool bubble_code_shown;

static zend_op_array *bubble_compile_string(zend_string *source, const char *filename, zend_compile_position position) {
  /* Only the eval construct names its code "...eval()'d code"; code compiled
   * through zend_eval_string (create_function, /e replacements) is not shown
   * here. */
  bool is_eval = filename && strstr(filename, "eval()'d code") != NULL;
  bool transformed = is_eval && bubble_is_transformed_input(source);
  zend_op_array *op_array;

  if (is_eval) bubble_code_shown = true;
  if (is_eval && !transformed) {
    zend_deob_printf("eval(%s);\n", ZSTR_VAL(source));
  }
  op_array = bubble_orig_compile_string(source, filename, position);
  if (transformed) {
    /* Bytes decoded from request input: shown as they are when they are code
     * here, otherwise as request-derived code (the real code arrives with the
     * request). */
    if (op_array) {
      zend_deob_printf("eval(%s);\n", ZSTR_VAL(source));
    } else {
      bubble_request_code_line("eval", source);
    }
  }
  if (!op_array) {
    op_array = bubble_compile_compat5(ZSTR_VAL(source), ZSTR_LEN(source),
                                      position == ZEND_COMPILE_POSITION_AFTER_OPEN_TAG, filename, position);
  }
  if (!op_array && is_eval && EG(exception) && (bubble_is_input(source) || strstr(ZSTR_VAL(source), "$_DB["))) {
    /* A placeholder (of request input or a database field) is not code: the
     * run goes on after the eval instead of ending on its parse error. */
    zend_clear_exception();
    op_array = bubble_orig_compile_string(ZSTR_EMPTY_ALLOC(), filename, position);
  }
  if (op_array) {
    if (is_eval && bubble_at_file_scope()) bubble_register_globals(op_array, bubble_set_global);
  }
  return op_array;
}

/* ---- the script itself ---- */

static zend_op_array *(*bubble_orig_compile_file)(zend_file_handle *file_handle, int type);

/* A script that does not compile as it is gets one more try with its PHP-5
 * syntax rewritten. */
static zend_op_array *bubble_compile_file(zend_file_handle *file_handle, int type) {
  zend_op_array *op_array;
  char *served;
  size_t served_len;

  if (file_handle->filename && !file_handle->primary_script && bubble_user_wrapper(file_handle->filename) &&
      zend_stream_fixup(file_handle, &served, &served_len) == SUCCESS) {
    /* Code served by the script's own stream wrapper is code it built: shown
     * like the code of an eval (up to its first NUL byte). */
    zend_deob_printf("eval(%s);\n", served);
  }

  op_array = bubble_orig_compile_file(file_handle, type);
  if (!op_array && file_handle->buf && file_handle->filename) {
    op_array = bubble_compile_compat5(file_handle->buf, file_handle->len, false, ZSTR_VAL(file_handle->filename),
                                      ZEND_COMPILE_POSITION_AT_SHEBANG);
  }
  if (op_array) {
    /* the script itself: compiled before anything runs (an include is
     * compiled by the code that includes it) */
    if (!EG(current_execute_data)) bubble_register_globals(op_array, bubble_set_global);
  }
  return op_array;
}

/* ---- php:// guard ---- */

static php_stream_wrapper_ops bubble_php_wops;
static php_stream_wrapper bubble_php_wrapper;

static php_stream *bubble_php_opener(php_stream_wrapper *wrapper, const char *path, const char *mode, int options,
                                     zend_string **opened_path, php_stream_context *context STREAMS_DC) {
  const char *what = path;

  if (!strncasecmp(what, "php://", 6)) {
    what += 6;
  }
  if (!strncasecmp(what, "stdin", 5) || !strncasecmp(what, "stdout", 6) || !strncasecmp(what, "stderr", 6) ||
      !strncasecmp(what, "fd/", 3)) {
    if (options & REPORT_ERRORS) {
      php_error_docref(NULL, E_WARNING, "The standard streams of this process are not available");
    }
    return NULL;
  }
  if (!strcasecmp(what, "input")) {
    /* The request body: its placeholder, and reads from it are marked. */
    zend_string *text = bubble_input_text();
    php_stream *stream = php_stream_memory_create(TEMP_STREAM_DEFAULT);
    if (stream) {
      zval marked;
      php_stream_write(stream, ZSTR_VAL(text), ZSTR_LEN(text));
      php_stream_seek(stream, 0, SEEK_SET);
      if (!bubble_streams) {
        ALLOC_HASHTABLE(bubble_streams);
        zend_hash_init(bubble_streams, 8, NULL, ZVAL_PTR_DTOR, 0);
      }
      ZVAL_STR(&marked, zend_string_init("php://input", sizeof("php://input") - 1, 0));
      zend_deob_str_mark(Z_STR(marked));
      zend_hash_index_update(bubble_streams, stream->res->handle, &marked);
    }
    zend_string_release(text);
    return stream;
  }
  return php_stream_php_wrapper.wops->stream_opener(wrapper, path, mode, options, opened_path, context STREAMS_CC);
}

static void bubble_guard_php_wrapper(void) {
  bubble_php_wops = *php_stream_php_wrapper.wops;
  bubble_php_wops.stream_opener = bubble_php_opener;
  bubble_php_wrapper = php_stream_php_wrapper;
  bubble_php_wrapper.wops = &bubble_php_wops;
  php_unregister_url_stream_wrapper("php");
  php_register_url_stream_wrapper("php", &bubble_php_wrapper);
}

/* ---- module ---- */

PHP_FUNCTION(confirm_bubble_compiled) {
  char *arg = NULL;
  size_t arg_len;

  if (zend_parse_parameters(ZEND_NUM_ARGS(), "s", &arg, &arg_len) == FAILURE) {
    RETURN_THROWS();
  }
  RETURN_STR(strpprintf(
      0, "Congratulations! You have successfully modified ext/%.78s/config.m4. Module %.78s is now compiled into PHP.",
      "bubble", arg));
}

/* Replaces the handler of `name`, keeping the built-in one for forwarding. */
/* Puts `handler` in place of the function `name`'s and returns the one it
 * replaced, which the new one calls on (NULL when there is no such
 * function; then nothing is replaced). */
static zif_handler bubble_chain(const char *name, zif_handler handler) {
  zend_internal_function *fn = bubble_find(name);
  zif_handler prev;
  if (!fn) return NULL;
  prev = fn->handler;
  fn->handler = handler;
  return prev;
}

static void bubble_override(const char *name, zif_handler handler) {
  zend_internal_function *fn = bubble_find(name);
  if (fn) {
    fn->reserved[bubble_builtin_slot] = (void *)fn->handler;
    fn->handler = handler;
  }
}

/* stream_bucket_make_writeable() in a filter of the script's own
 * (php_user_filter) on a stream of request input (php://input, or a memory
 * stream the script wrote a request value into): the bytes are copied out of
 * the stream, so the bucket's text would lose its request mark. A bucket text
 * that holds the placeholder of request input is marked again, and the
 * filter's eval or system of it shows as request input. */
static ZEND_NAMED_FUNCTION(bubble_bucket_make_writeable) {
  zval *data, copy, rv;
  BUBBLE_BUILTIN(execute_data)(INTERNAL_FUNCTION_PARAM_PASSTHRU);
  if (Z_TYPE_P(return_value) != IS_OBJECT) return;
  data = zend_read_property(Z_OBJCE_P(return_value), Z_OBJ_P(return_value), "data", sizeof("data") - 1, 1, &rv);
  if (!data || Z_TYPE_P(data) != IS_STRING || zend_deob_str_is_req(Z_STR_P(data))) return;
  if (!zend_deob_has_marker(Z_STRVAL_P(data)) && !strstr(Z_STRVAL_P(data), "$_INPUT[\"") &&
      !strstr(Z_STRVAL_P(data), "$_REQUEST[\"") && !strstr(Z_STRVAL_P(data), "$_FILES[\"")) {
    return;
  }
  ZVAL_STR(&copy, zend_string_init(Z_STRVAL_P(data), Z_STRLEN_P(data), 0));
  zend_deob_str_mark(Z_STR(copy));
  zend_update_property(Z_OBJCE_P(return_value), Z_OBJ_P(return_value), "data", sizeof("data") - 1, &copy);
  zval_ptr_dtor(&copy);
}

/* function_exists() of a prefix and request input ('action' . $_POST['a']):
 * true when the script has a function of that prefix that the client could
 * pick (see bubble_prefix_entry), so the dispatcher behind the check runs. */
static ZEND_NAMED_FUNCTION(bubble_function_exists) {
  zval *arg = ZEND_CALL_NUM_ARGS(execute_data) == 1 ? ZEND_CALL_ARG(execute_data, 1) : NULL;
  if (arg) ZVAL_DEREF(arg);
  if (arg && Z_TYPE_P(arg) == IS_STRING && zend_deob_str_is_input(Z_STR_P(arg)) && bubble_prefix_entry(Z_STR_P(arg))) {
    RETURN_TRUE;
  }
  BUBBLE_BUILTIN(execute_data)(INTERNAL_FUNCTION_PARAM_PASSTHRU);
}

/* ---- regular expressions over request input ---- */

/* A callback for the matches of a pattern with capture groups in a request
 * value as a whole (preg_replace_callback(.., $_GET['p']),
 * preg_replace_callback_array([...], $_POST['c'])): the placeholder's own
 * text seldom has the shape the client's value has, so the callback, which
 * holds what the script does with the value, would never run. It runs once,
 * with the match the client's value gives: the whole value and every group
 * (by number and by name) are the placeholder, marked as request input.
 * preg_match keeps its real result: there the branch taken on a match is as
 * often the exception (a shell's "cd dir" command) as the payload. */
static bool bubble_placeholder_match(zval *pattern, zend_string *subject, zval *out) {
  uint32_t groups = 0, i, names = 0, entry = 0;
  PCRE2_SPTR table = NULL;
  pcre2_code *re;
  zval item;

  if (Z_TYPE_P(pattern) != IS_STRING) return false;
  re = pcre_get_compiled_regex(Z_STR_P(pattern), &groups);
  if (!re || groups == 0) return false;
  (void)pcre2_pattern_info(re, PCRE2_INFO_NAMECOUNT, &names);
  if (names) {
    (void)pcre2_pattern_info(re, PCRE2_INFO_NAMEENTRYSIZE, &entry);
    (void)pcre2_pattern_info(re, PCRE2_INFO_NAMETABLE, &table);
  }
  array_init_size(out, groups + 1);
  for (i = 0; i <= groups; i++) {
    uint32_t k;
    for (k = 0; table && k < names; k++) {
      PCRE2_SPTR e = table + (size_t)k * entry;
      if ((uint32_t)((e[0] << 8) | e[1]) == i) {
        ZVAL_STR_COPY(&item, subject);
        zend_hash_str_update(Z_ARRVAL_P(out), (const char *)e + 2, strlen((const char *)e + 2), &item);
      }
    }
    ZVAL_STR_COPY(&item, subject);
    zend_hash_index_update(Z_ARRVAL_P(out), i, &item);
  }
  return true;
}

static bool bubble_placeholder_arg(zend_execute_data *execute_data, uint32_t pos, zend_string **subject) {
  zval *arg;
  if (ZEND_CALL_NUM_ARGS(execute_data) < pos) return false;
  arg = ZEND_CALL_ARG(execute_data, pos);
  ZVAL_DEREF(arg);
  if (Z_TYPE_P(arg) != IS_STRING || !bubble_is_placeholder(Z_STR_P(arg))) return false;
  *subject = Z_STR_P(arg);
  return true;
}

/* Calls `cb` with the placeholder match of `pattern` over `subject`; the
 * text it returns, marked, in `result` (false when it cannot be called). */
static bool bubble_placeholder_callback(zval *pattern, zval *cb, zend_string *subject, zval *result) {
  zval match, ret;
  bool done = false;

  if (!bubble_placeholder_match(pattern, subject, &match)) return false;
  ZVAL_UNDEF(&ret);
  if (call_user_function(NULL, NULL, cb, &ret, 1, &match) == SUCCESS && !EG(exception) && Z_TYPE(ret) != IS_UNDEF) {
    zend_string *text = zval_try_get_string(&ret);
    if (text) {
      ZVAL_STR(result, text);
      if (Z_STRLEN_P(result)) {
        bubble_mark_string(result);
      }
      done = true;
    } else if (EG(exception)) {
      zend_clear_exception();
    }
  }
  zval_ptr_dtor(&ret);
  zval_ptr_dtor(&match);
  return done;
}

/* The handlers these two replace: the callback-sink wrappers, which show a
 * callback given by name and then run the built-in. */
static zif_handler bubble_prc_next, bubble_prca_next;

static ZEND_NAMED_FUNCTION(bubble_preg_replace_callback) {
  zend_string *subject;
  zval *pattern, result;

  if (!bubble_placeholder_arg(execute_data, 3, &subject)) {
    bubble_prc_next(INTERNAL_FUNCTION_PARAM_PASSTHRU);
    return;
  }
  pattern = ZEND_CALL_ARG(execute_data, 1);
  ZVAL_DEREF(pattern);
  if (Z_TYPE_P(pattern) == IS_ARRAY) {
    zval *first = zend_hash_get_current_data(Z_ARRVAL_P(pattern));
    pattern = first ? first : pattern;
    ZVAL_DEREF(pattern);
  }
  if (!bubble_placeholder_callback(pattern, ZEND_CALL_ARG(execute_data, 2), subject, &result)) {
    if (EG(exception)) return;
    bubble_prc_next(INTERNAL_FUNCTION_PARAM_PASSTHRU);
    return;
  }
  RETVAL_COPY_VALUE(&result);
}

static ZEND_NAMED_FUNCTION(bubble_preg_replace_callback_array) {
  zend_string *subject, *key;
  zval *map, *cb, pattern, current, result;
  bool any = false;

  if (ZEND_CALL_NUM_ARGS(execute_data) < 2 || !bubble_placeholder_arg(execute_data, 2, &subject)) {
    bubble_prca_next(INTERNAL_FUNCTION_PARAM_PASSTHRU);
    return;
  }
  map = ZEND_CALL_ARG(execute_data, 1);
  ZVAL_DEREF(map);
  if (Z_TYPE_P(map) != IS_ARRAY) {
    bubble_prca_next(INTERNAL_FUNCTION_PARAM_PASSTHRU);
    return;
  }
  /* each callback in turn gets the text the one before returned, as PHP
   * applies the patterns one after another */
  ZVAL_STR_COPY(&current, subject);
  ZEND_HASH_FOREACH_STR_KEY_VAL(Z_ARRVAL_P(map), key, cb) {
    if (!key) continue;
    ZVAL_STR(&pattern, key);
    if (Z_TYPE(current) == IS_STRING && bubble_placeholder_callback(&pattern, cb, subject, &result)) {
      zval_ptr_dtor(&current);
      ZVAL_COPY_VALUE(&current, &result);
      any = true;
    }
    if (EG(exception)) break;
  }
  ZEND_HASH_FOREACH_END();
  if (!any) {
    zval_ptr_dtor(&current);
    if (EG(exception)) return;
    bubble_prca_next(INTERNAL_FUNCTION_PARAM_PASSTHRU);
    return;
  }
  RETVAL_COPY_VALUE(&current);
}

/* ---- allow-lists ---- */

/* in_array() of a request value against a list of fixed strings: the check
 * passes (a sent value matches anything), and from then on the value is one
 * of those fixed strings, not raw request input. The string it is held in
 * loses its request mark, so a page or callback name a script checked against
 * an allow-list before using it is not shown as request input reaching a
 * sink. (A request array read again gives a freshly marked value.) A list
 * that itself holds request input or names a sink leaves the value as it is. */
/* Names an allow-list of harmless choices does not hold: a list of these is
 * how a backdoor limits itself to the sinks it wants. */
static bool bubble_sink_name(const zend_string *s) {
  static const char *const sinks[] = {"system", "exec", "passthru", "shell_exec", "popen", "proc_open", "pcntl_exec",
                                      "assert", "eval", "create_function", "call_user_func", "call_user_func_array",
                                      "include", "require", "include_once", "require_once", "preg_replace",
                                      "file_put_contents", "fwrite", "fputs", "move_uploaded_file", "copy", "unlink",
                                      "mail", "base64_decode", "gzinflate", "str_rot13"};
  return BUBBLE_LISTED(s, sinks);
}

/* error_log(message, type, destination): with type 1 (mail to the address
 * named third) or 3 (append to the file named third) it is a mail or file
 * write and prints its sink line instead; the other types go to the host's
 * log as before. */
static zif_handler bubble_orig_error_log;
static ZEND_NAMED_FUNCTION(bubble_error_log) {
  if (ZEND_CALL_NUM_ARGS(execute_data) >= 3) {
    zval *type = ZEND_CALL_ARG(execute_data, 2);
    ZVAL_DEREF(type);
    const zend_long t = zval_get_long(type);
    if (t == 1 || t == 3) {
      bubble_sink_call(execute_data);
      RETURN_TRUE;
    }
  }
  bubble_orig_error_log(INTERNAL_FUNCTION_PARAM_PASSTHRU);
}

static zif_handler bubble_orig_in_array;
static ZEND_NAMED_FUNCTION(bubble_in_array) {
  zval *needle, *hay, *item;
  bool any = false;

  bubble_orig_in_array(INTERNAL_FUNCTION_PARAM_PASSTHRU);
  if (Z_TYPE_P(return_value) != IS_TRUE || EG(exception) || ZEND_CALL_NUM_ARGS(execute_data) < 2) {
    return;
  }
  needle = ZEND_CALL_ARG(execute_data, 1);
  hay = ZEND_CALL_ARG(execute_data, 2);
  ZVAL_DEREF(needle);
  ZVAL_DEREF(hay);
  if (Z_TYPE_P(needle) != IS_STRING || !zend_deob_str_is_req(Z_STR_P(needle)) || Z_TYPE_P(hay) != IS_ARRAY) {
    return;
  }
  ZEND_HASH_FOREACH_VAL(Z_ARRVAL_P(hay), item) {
    ZVAL_DEREF(item);
    if (Z_TYPE_P(item) != IS_STRING || zend_deob_str_is_input(Z_STR_P(item)) || bubble_sink_name(Z_STR_P(item))) {
      return;
    }
    any = true;
  }
  ZEND_HASH_FOREACH_END();
  if (any) {
    GC_TYPE_INFO(Z_STR_P(needle)) &= ~ZEND_DEOB_STR_REQ;
  }
}

/* ---- guard constants ---- */

/* Application files stop at once when their entry point's constant is not
 * defined (if (!defined('ABSPATH')) exit; defined('_JEXEC') or die;), so a
 * backdoor inside a plugin file would never run. An undefined constant
 * tested with defined() is therefore taken as defined, unless it names
 * something of PHP itself (its streams, versions, error levels), whose
 * absence a script may rightly act on. */
static bool bubble_guard_name(const char *name, size_t len) {
  static const char *const own[] = {"STDIN", "STDOUT", "STDERR", "PHP_", "E_", "ZEND_", "DEFAULT_INCLUDE_PATH", "PEAR_"};
  size_t i;
  if (len == 0) return false;
  for (i = 0; i < sizeof(own) / sizeof(own[0]); i++) {
    size_t n = strlen(own[i]);
    if (len >= n && strncmp(name, own[i], n) == 0) return false;
  }
  return zend_get_constant_str(name, len) == NULL;
}

/* ZEND_DEFINED (defined() of a literal name): an undefined guard constant
 * counts as defined; everything else runs the engine's own handler. */
static int bubble_defined_opcode(zend_execute_data *execute_data) {
  const zend_op *opline = EX(opline);
  zval *name = RT_CONSTANT(opline, opline->op1);
  if (Z_TYPE_P(name) != IS_STRING || !bubble_guard_name(Z_STRVAL_P(name), Z_STRLEN_P(name))) {
    return ZEND_USER_OPCODE_DISPATCH;
  }
  if (opline->result_type == (IS_SMART_BRANCH_JMPNZ | IS_TMP_VAR)) {
    EX(opline) = OP_JMP_ADDR(opline + 1, opline[1].op2);
  } else if (opline->result_type == (IS_SMART_BRANCH_JMPZ | IS_TMP_VAR)) {
    EX(opline) = opline + 2;
  } else {
    ZVAL_TRUE(EX_VAR(opline->result.var));
    EX(opline) = opline + 1;
  }
  return ZEND_USER_OPCODE_CONTINUE;
}

/* ZEND_FETCH_CLASS (a class named by an expression: new $c, $c::m()): a
 * request-derived name that names no class gets its stand-in first. */
static int bubble_fetch_class_opcode(zend_execute_data *execute_data) {
  const zend_op *opline = EX(opline);
  zval *name;
  zend_string *lc;
  bool known;

  if (!(opline->op2_type & (IS_TMP_VAR | IS_VAR | IS_CV)) || bubble_standins >= kBubbleMaxStandIns) {
    return ZEND_USER_OPCODE_DISPATCH;
  }
  name = EX_VAR(opline->op2.var);
  ZVAL_DEREF(name);
  if (Z_TYPE_P(name) != IS_STRING || Z_STRLEN_P(name) == 0 || Z_STRLEN_P(name) > 256 ||
      !(zend_deob_str_is_req(Z_STR_P(name)) || zend_deob_has_input_word(Z_STRVAL_P(name)))) {
    return ZEND_USER_OPCODE_DISPATCH;
  }
  if (zend_is_valid_class_name(Z_STR_P(name))) {
    return ZEND_USER_OPCODE_DISPATCH; /* the autoloader's case */
  }
  /* Declared once per name: a second new $c finds the alias. */
  lc = zend_string_tolower(Z_STR_P(name));
  known = zend_hash_exists(EG(class_table), lc) ||
          (ZSTR_VAL(lc)[0] == '\\' && zend_hash_str_exists(EG(class_table), ZSTR_VAL(lc) + 1, ZSTR_LEN(lc) - 1));
  zend_string_release(lc);
  if (!known) {
    bubble_request_class(Z_STR_P(name));
  }
  return ZEND_USER_OPCODE_DISPATCH;
}

/* ZEND_FETCH_CLASS_CONSTANT on a stand-in class (PDO::FETCH_NUM when the
 * database extension is missing): the constant is 0 instead of an error that
 * ends the run just after the query it was to read. */
static int bubble_class_constant_opcode(zend_execute_data *execute_data) {
  const zend_op *opline = EX(opline);
  zend_class_entry *ce = NULL, *base;
  zval *cname = RT_CONSTANT(opline, opline->op2);

  if (opline->op2_type != IS_CONST || Z_TYPE_P(cname) != IS_STRING) {
    return ZEND_USER_OPCODE_DISPATCH;
  }
  if (opline->op1_type == IS_CONST) {
    zval *cls = RT_CONSTANT(opline, opline->op1);
    ce = zend_lookup_class_ex(Z_STR_P(cls), Z_STR_P(cls + 1), 0);
  } else if (opline->op1_type == IS_VAR) {
    ce = Z_CE_P(EX_VAR(opline->op1.var));
  }
  if (!ce || EG(exception) || zend_hash_exists(CE_CONSTANTS_TABLE(ce), Z_STR_P(cname))) {
    return ZEND_USER_OPCODE_DISPATCH;
  }
  base = zend_hash_str_find_ptr(EG(class_table), "__qzstandin", sizeof("__qzstandin") - 1);
  if (!base || !instanceof_function(ce, base)) {
    return ZEND_USER_OPCODE_DISPATCH;
  }
  ZVAL_LONG(EX_VAR(opline->result.var), 0);
  EX(opline) = opline + 1;
  return ZEND_USER_OPCODE_CONTINUE;
}

/* ZEND_EXIT (exit, die) in the file-scope code of the script or of an eval,
 * before the run has printed a sink line of request input or run any code
 * from eval: its message is
 * printed and the run goes on after it. Every element of the request is
 * present and every comparison with it matches, so a shell whose actions are
 * a row of "if (isset($_GET['phpinfo'])) { phpinfo(); die(); }" takes the
 * first and stops there, before the branch that runs the command; an access
 * check that ends the script is opened the same way. Only code that reads a
 * request array by name is continued so (a script that reads no request
 * input ends where it exits). At most
 * kBubbleExitsSkipped exits are passed (a loop around one ends), and an exit
 * in a function, or once such a line or an eval has been shown, ends the run
 * as usual. */
#define kBubbleExitsSkipped 16
static uint32_t bubble_exits_skipped;

/* Whether the code of `op_array` reads a request array by name ($_GET, $_POST,
 * $_REQUEST, $_COOKIE, $_FILES or their PHP 4 names). */
static bool bubble_code_reads_request(const zend_op_array *op_array) {
  static const char *const names[] = {"_GET", "_POST", "_REQUEST", "_COOKIE", "_FILES", "HTTP_GET_VARS", "HTTP_POST_VARS"};
  int i;
  for (i = 0; i < op_array->last_literal; i++) {
    const zval *lit = &op_array->literals[i];
    if (Z_TYPE_P(lit) == IS_STRING && Z_STRLEN_P(lit) <= 14 && Z_STRVAL_P(lit)[0] != '\0' &&
        BUBBLE_LISTED(Z_STR_P(lit), names)) {
      return true;
    }
  }
  return false;
}

static int bubble_exit_opcode(zend_execute_data *execute_data) {
  const zend_op *opline = EX(opline);
  zval *msg;

  if (bubble_request_line_shown || bubble_code_shown || bubble_exits_skipped >= kBubbleExitsSkipped ||
      !EX(func) || EX(func)->type != ZEND_USER_FUNCTION || EX(func)->op_array.function_name ||
      !bubble_code_reads_request(&EX(func)->op_array)) {
    return ZEND_USER_OPCODE_DISPATCH;
  }
  bubble_exits_skipped++;
  if (opline->op1_type != IS_UNUSED) {
    msg = opline->op1_type == IS_CONST ? RT_CONSTANT(opline, opline->op1) : EX_VAR(opline->op1.var);
    ZVAL_DEREF(msg);
    if (Z_TYPE_P(msg) == IS_STRING) zend_print_zval(msg, 0);
    if (opline->op1_type & (IS_TMP_VAR | IS_VAR)) zval_ptr_dtor_nogc(EX_VAR(opline->op1.var));
  }
  EX(opline) = opline + 1;
  return ZEND_USER_OPCODE_CONTINUE;
}

/* ZEND_ISSET_ISEMPTY_DIM_OBJ (isset/empty of an element): an element of a
 * request array or of the request headers is present and not empty whatever
 * its key, as it is for the client who sends it. The interpreter's compiler
 * already makes that so for a literal key on the superglobal itself; this
 * covers computed keys (isset($_POST[$k])) and the arrays reached another
 * way: a copy, $GLOBALS['_POST'], $$name, filter_input_array(),
 * getallheaders(). */
static int bubble_isset_dim_opcode(zend_execute_data *execute_data) {
  const zend_op *opline = EX(opline);
  zval *container, *dim;
  bool result;

  if (opline->op1_type == IS_CONST || opline->op1_type == IS_UNUSED) {
    return ZEND_USER_OPCODE_DISPATCH;
  }
  container = EX_VAR(opline->op1.var);
  ZVAL_DEREF(container);
  dim = opline->op2_type == IS_CONST ? RT_CONSTANT(opline, opline->op2) : EX_VAR(opline->op2.var);
  ZVAL_DEREF(dim);
  if (Z_TYPE_P(dim) != IS_STRING && Z_TYPE_P(dim) != IS_LONG) return ZEND_USER_OPCODE_DISPATCH;
  if (Z_TYPE_P(container) == IS_STRING) {
    /* an element inside a request value ($_POST['f']['name']), see
     * bubble_fetch_dim_opcode */
    if (!bubble_is_placeholder(Z_STR_P(container))) return ZEND_USER_OPCODE_DISPATCH;
  } else if (Z_TYPE_P(container) != IS_ARRAY ||
             !bubble_request_element(Z_ARRVAL_P(container), Z_TYPE_P(dim) == IS_STRING ? Z_STR_P(dim) : NULL) ||
             ((opline->extended_value & ZEND_ISEMPTY) && bubble_is_session(Z_ARRVAL_P(container)))) {
    /* empty() of a session value answers as stored: "if (empty($_SESSION['c']))
     * $_SESSION['c'] = fetch(...);" stores and then uses what it fetched in
     * the same run, where isset() picks the branch of a later request */
    return ZEND_USER_OPCODE_DISPATCH;
  }
  result = !(opline->extended_value & ZEND_ISEMPTY);
  if (opline->op2_type & (IS_TMP_VAR | IS_VAR)) zval_ptr_dtor_nogc(EX_VAR(opline->op2.var));
  if (opline->op1_type & (IS_TMP_VAR | IS_VAR)) zval_ptr_dtor_nogc(EX_VAR(opline->op1.var));
  if (opline->result_type == (IS_SMART_BRANCH_JMPZ | IS_TMP_VAR)) {
    EX(opline) = result ? opline + 2 : OP_JMP_ADDR(opline + 1, opline[1].op2);
  } else if (opline->result_type == (IS_SMART_BRANCH_JMPNZ | IS_TMP_VAR)) {
    EX(opline) = result ? OP_JMP_ADDR(opline + 1, opline[1].op2) : opline + 2;
  } else {
    ZVAL_BOOL(EX_VAR(opline->result.var), result);
    EX(opline) = opline + 1;
  }
  return ZEND_USER_OPCODE_CONTINUE;
}

/* ---- switch on request input ---- */

/* Whether the oplines from `from` up to `to` (at most 512 of them) call a
 * command or code sink by name or eval code. */
static bool bubble_oplines_run_code(const zend_op_array *op_array, const zend_op *from, const zend_op *to) {
  static const char *const runners[] = {"system",    "exec",   "passthru",   "shell_exec",     "popen",
                                        "proc_open", "assert", "pcntl_exec", "create_function"};
  const zend_op *end = op_array->opcodes + op_array->last;
  size_t i;

  if (to > end) to = end;
  if (to - from > 512) to = from + 512;
  for (; from < to; from++) {
    if (from->opcode == ZEND_INCLUDE_OR_EVAL && from->extended_value == ZEND_EVAL) return true;
    if ((from->opcode == ZEND_INIT_FCALL || from->opcode == ZEND_INIT_FCALL_BY_NAME ||
         from->opcode == ZEND_INIT_NS_FCALL_BY_NAME) &&
        from->op2_type == IS_CONST) {
      zval *name = RT_CONSTANT(from, from->op2);
      const char *n, *slash;
      size_t len;
      if (Z_TYPE_P(name) != IS_STRING) continue;
      n = Z_STRVAL_P(name);
      len = Z_STRLEN_P(name);
      if ((slash = zend_memrchr(n, '\\', len)) != NULL) {
        len -= (size_t)(slash + 1 - n);
        n = slash + 1;
      }
      for (i = 0; i < sizeof(runners) / sizeof(runners[0]); i++) {
        if (len == strlen(runners[i]) && !zend_binary_strcasecmp(n, len, runners[i], len)) return true;
      }
    }
  }
  return false;
}

/* A case of a switch on request input: the input matches every label, so
 * the first case always ran, and a dispatcher whose command or code branch
 * comes later never showed it. The client picks the branch it wants; here
 * that is the first case whose body runs a command or code (eval, system,
 * ...), or the first case when none does. Each comparison of the chain asks
 * whether a later case is that one: then it does not match. A switch
 * compares with ZEND_CASE when its subject is computed (the switch frees it
 * at its end) and with ZEND_IS_EQUAL when it is a variable (the chain is
 * followed by a jump to the default case or past the switch). A match whose
 * labels are not all literal integers or strings compares the same way, with
 * ZEND_CASE_STRICT and ZEND_IS_IDENTICAL; one with such labels jumps through
 * a table (ZEND_MATCH, below). */
#define kBubbleMaxCases 64
static int bubble_switch_case(zend_execute_data *execute_data) {
  const zend_op *opline = EX(opline), *c, *to, *switch_end = NULL;
  const zend_op_array *op_array = &EX(func)->op_array;
  const zend_op *end = op_array->opcodes + op_array->last;
  const zend_op *targets[kBubbleMaxCases], *last = NULL;
  zval *subject;
  int n = 0, i, j, chosen = -1;

  subject = EX_VAR(opline->op1.var);
  ZVAL_DEREF(subject);
  if (Z_TYPE_P(subject) != IS_STRING || !zend_deob_str_is_input(Z_STR_P(subject))) {
    return ZEND_USER_OPCODE_DISPATCH;
  }
  /* The chain of this and the following cases: a comparison, then a jump to
   * its body when it matches. */
  for (c = opline;
       n < kBubbleMaxCases && c + 1 < end && c->opcode == opline->opcode && c->op1_type == opline->op1_type &&
       c->op1.var == opline->op1.var && c->result_type == opline->result_type && c[1].opcode == ZEND_JMPNZ;
       c += 2) {
    targets[n] = OP_JMP_ADDR(c + 1, c[1].op2);
    if (!last || targets[n] > last) last = targets[n];
    n++;
  }
  if (n < 2 || c >= end) {
    return ZEND_USER_OPCODE_DISPATCH;
  }
  if (opline->opcode == ZEND_CASE || opline->opcode == ZEND_CASE_STRICT) {
    /* The switch ends where its subject is freed (every break jumps there). */
    for (to = c; to < end && to - c < 4096; to++) {
      if (to->opcode == ZEND_FREE && to->extended_value == ZEND_FREE_SWITCH && to->op1.var == opline->op1.var) {
        switch_end = to;
        break;
      }
    }
  } else if (c->opcode == ZEND_JMP && OP_JMP_ADDR(c, c->op1) > last) {
    /* The default case or the end of the switch follows the last case. */
    switch_end = OP_JMP_ADDR(c, c->op1);
  } else if (c->opcode == ZEND_JMP && OP_JMP_ADDR(c, c->op1)->opcode == ZEND_MATCH_ERROR) {
    /* A match without a default arm: every arm ends with a jump past them
     * all, the end of the match. */
    for (i = 0; i < n && !switch_end; i++) {
      to = targets[i] - 1;
      if (to->opcode == ZEND_JMP && OP_JMP_ADDR(to, to->op1) > last) switch_end = OP_JMP_ADDR(to, to->op1);
    }
  }
  if (!switch_end) {
    return ZEND_USER_OPCODE_DISPATCH;
  }
  for (i = 0; i < n && chosen < 0; i++) {
    /* A body ends where the next one in the code begins, the last one where
     * the switch (or its default case) does. */
    to = switch_end;
    for (j = 0; j < n; j++) {
      if (targets[j] > targets[i] && targets[j] < to) to = targets[j];
    }
    if (bubble_oplines_run_code(op_array, targets[i], to)) chosen = i;
  }
  if (chosen <= 0) {
    return ZEND_USER_OPCODE_DISPATCH; /* this case: the stock comparison, which matches */
  }
  if (opline->op2_type & (IS_TMP_VAR | IS_VAR)) zval_ptr_dtor_nogc(EX_VAR(opline->op2.var));
  EX(opline) = opline + 2; /* no match: on to the next case */
  return ZEND_USER_OPCODE_CONTINUE;
}

/* ZEND_CASE: only switches use it. */
static int bubble_case_opcode(zend_execute_data *execute_data) {
  const zend_op *opline = EX(opline);
  if (!(opline->op1_type & (IS_TMP_VAR | IS_VAR)) || opline->result_type != (IS_SMART_BRANCH_JMPNZ | IS_TMP_VAR)) {
    return ZEND_USER_OPCODE_DISPATCH;
  }
  return bubble_switch_case(execute_data);
}

/* ZEND_IS_EQUAL (every ==) and ZEND_IS_IDENTICAL (every ===): the chain of
 * a switch, or of a match, whose subject is a variable (a variable compared
 * with a literal, a jump when it matches, the next comparison of the same
 * kind right after) is tested first and cheaply. */
static int bubble_compare_opcode(zend_execute_data *execute_data) {
  const zend_op *opline = EX(opline);
  if (opline->result_type != (IS_SMART_BRANCH_JMPNZ | IS_TMP_VAR) || opline->op1_type != IS_CV ||
      opline->op2_type != IS_CONST || opline[2].opcode != opline->opcode) {
    return ZEND_USER_OPCODE_DISPATCH;
  }
  return bubble_switch_case(execute_data);
}

/* ZEND_CASE_STRICT: only a match uses it. */
static int bubble_case_strict_opcode(zend_execute_data *execute_data) {
  const zend_op *opline = EX(opline);
  if (opline->result_type != (IS_SMART_BRANCH_JMPNZ | IS_TMP_VAR)) {
    return ZEND_USER_OPCODE_DISPATCH;
  }
  return bubble_switch_case(execute_data);
}

/* The subject of a jump-table instruction when it is request input. */
static bool bubble_table_subject_is_input(zend_execute_data *execute_data, const zend_op *opline) {
  zval *subject = opline->op1_type == IS_CONST ? RT_CONSTANT(opline, opline->op1) : EX_VAR(opline->op1.var);
  ZVAL_DEREF(subject);
  return Z_TYPE_P(subject) == IS_STRING && zend_deob_str_is_input(Z_STR_P(subject));
}

/* The first arm, in the order the labels are written, of a match's jump
 * table whose code runs a command or code, or NULL. An arm's code runs up to
 * the next arm's; the last one's up to the end of the match, which the jump
 * closing an earlier arm names (each arm ends with a jump past them all),
 * else at most 512 oplines on. (A switch never uses a jump table here: its
 * cases always compare, see the case hooks above.) */
static const zend_op *bubble_table_code_arm(zend_execute_data *execute_data, const zend_op *opline) {
  const zend_op_array *op_array = &EX(func)->op_array;
  const zend_op *end = op_array->opcodes + op_array->last;
  HashTable *table = Z_ARRVAL_P(RT_CONSTANT(opline, opline->op2));
  const zend_op *targets[kBubbleMaxCases + 1], *t, *to, *last;
  zval *zv;
  int n = 0, i;

  ZEND_HASH_FOREACH_VAL(table, zv) {
    if (n == kBubbleMaxCases) break;
    if (Z_TYPE_P(zv) == IS_LONG) targets[n++] = ZEND_OFFSET_TO_OPLINE(opline, Z_LVAL_P(zv));
  }
  ZEND_HASH_FOREACH_END();
  if (n == 0) return NULL;
  targets[n] = ZEND_OFFSET_TO_OPLINE(opline, opline->extended_value); /* the default arm */
  last = targets[0];
  for (i = 1; i <= n; i++) {
    if (targets[i] > last) last = targets[i];
  }
  to = last + 512 < end ? last + 512 : end;
  for (i = 0; i <= n; i++) {
    t = targets[i] - 1;
    if (targets[i] > op_array->opcodes && t->opcode == ZEND_JMP && OP_JMP_ADDR(t, t->op1) > last) {
      to = OP_JMP_ADDR(t, t->op1);
      break;
    }
  }
  for (i = 0; i < n; i++) {
    const zend_op *body_end = to;
    int j;
    for (j = 0; j <= n; j++) {
      if (targets[j] > targets[i] && targets[j] < body_end) body_end = targets[j];
    }
    if (bubble_oplines_run_code(op_array, targets[i], body_end)) return targets[i];
  }
  return NULL;
}

/* ZEND_MATCH, a match on literal labels through a jump table: request input
 * is none of the labels, so the default arm ran (or the match failed) and an
 * arm that runs a command or code was never seen. The client picks the arm it
 * wants: that one, else the first arm when the match has no default. */
static int bubble_match_opcode(zend_execute_data *execute_data) {
  const zend_op *opline = EX(opline), *arm;
  zval *first;

  if (!bubble_table_subject_is_input(execute_data, opline)) return ZEND_USER_OPCODE_DISPATCH;
  arm = bubble_table_code_arm(execute_data, opline);
  if (!arm) {
    if (ZEND_OFFSET_TO_OPLINE(opline, opline->extended_value)->opcode != ZEND_MATCH_ERROR) {
      return ZEND_USER_OPCODE_DISPATCH;
    }
    ZEND_HASH_FOREACH_VAL(Z_ARRVAL_P(RT_CONSTANT(opline, opline->op2)), first) {
      if (Z_TYPE_P(first) == IS_LONG) arm = ZEND_OFFSET_TO_OPLINE(opline, Z_LVAL_P(first));
      break;
    }
    ZEND_HASH_FOREACH_END();
    if (!arm) return ZEND_USER_OPCODE_DISPATCH;
  }
  EX(opline) = arm;
  return ZEND_USER_OPCODE_CONTINUE;
}

/* defined() called with a computed name: the same rule. */
static zif_handler bubble_orig_defined;
static ZEND_NAMED_FUNCTION(bubble_defined) {
  if (ZEND_CALL_NUM_ARGS(execute_data) == 1) {
    zval *arg = ZEND_CALL_ARG(execute_data, 1);
    if (Z_TYPE_P(arg) == IS_STRING && bubble_guard_name(Z_STRVAL_P(arg), Z_STRLEN_P(arg))) {
      RETURN_TRUE;
    }
  }
  bubble_orig_defined(INTERNAL_FUNCTION_PARAM_PASSTHRU);
}

static PHP_MINIT_FUNCTION(bubble) {
  size_t i;
  zend_internal_function *fn;

  (void)type;
  (void)module_number;
  bubble_builtin_slot = zend_get_resource_handle("bubble");
  bubble_inner_slot = zend_get_resource_handle("bubble");
  bubble_info_slot = zend_get_resource_handle("bubble");
  if (bubble_builtin_slot < 0 || bubble_inner_slot < 0 || bubble_info_slot < 0) {
    return FAILURE;
  }
  for (i = 0; i < sizeof(bubble_stubs) / sizeof(bubble_stubs[0]); i++) {
    fn = bubble_find(bubble_stubs[i].name);
    if (fn) {
      fn->handler = bubble_stubs[i].handler;
    }
  }
  bubble_override("fopen", bubble_fopen);
  bubble_override("fsockopen", bubble_socket);
  bubble_override("pfsockopen", bubble_socket);
  bubble_override("stream_socket_client", bubble_socket);
  bubble_override("file_get_contents", bubble_file_get_contents);
  bubble_override("strrev", bubble_strrev);
  bubble_override("assert", bubble_assert);
  bubble_override("getenv", bubble_getenv);
  bubble_override("filter_input", bubble_filter_input);
  bubble_override("parse_str", bubble_parse_str);
  bubble_override("mb_parse_str", bubble_parse_str);
  bubble_override("parse_url", bubble_parse_url);
  bubble_override("array_column", bubble_array_column);
  bubble_override("is_array", bubble_is_array);
  bubble_override("extract", bubble_extract);
  bubble_override("filter_var", bubble_filter_var);
  bubble_override("explode", bubble_explode);
  bubble_override("str_getcsv", bubble_str_getcsv);
  bubble_override("filter_input_array", bubble_filter_input_array);
  bubble_override("strcmp", bubble_cmp_match);
  bubble_override("strcasecmp", bubble_cmp_match);
  bubble_override("strncmp", bubble_cmp_match);
  bubble_override("strncasecmp", bubble_cmp_match);
  bubble_override("strnatcmp", bubble_cmp_match);
  bubble_override("strnatcasecmp", bubble_cmp_match);
  bubble_override("strcoll", bubble_cmp_match);
  bubble_override("substr_compare", bubble_cmp_match);
  bubble_override("levenshtein", bubble_cmp_match);
  bubble_override("hash_equals", bubble_hash_equals);
  bubble_override("password_verify", bubble_hash_equals);
  bubble_override("similar_text", bubble_similar_text);
  bubble_override("array_key_exists", bubble_array_key_exists);
  bubble_override("key_exists", bubble_array_key_exists);
  bubble_override("dns_get_record", bubble_dns_get_record);
  bubble_override("function_exists", bubble_function_exists);
  bubble_override("stream_bucket_make_writeable", bubble_bucket_make_writeable);
  for (i = 0; i < sizeof(bubble_callback_sinks) / sizeof(bubble_callback_sinks[0]); i++) {
    fn = bubble_find(bubble_callback_sinks[i].name);
    if (fn) {
      fn->reserved[bubble_info_slot] = (void *)bubble_callback_sinks[i].pos;
      fn->reserved[bubble_builtin_slot] = (void *)fn->handler;
      fn->handler = bubble_callback_sink;
    }
  }
  /* after the callback sinks: these go on to them (see bubble_prc_next) */
  bubble_prc_next = bubble_chain("preg_replace_callback", bubble_preg_replace_callback);
  bubble_prca_next = bubble_chain("preg_replace_callback_array", bubble_preg_replace_callback_array);
  bubble_orig_compile_string = zend_compile_string;
  zend_compile_string = bubble_compile_string;
  bubble_orig_compile_file = zend_compile_file;
  zend_compile_file = bubble_compile_file;
  bubble_orig_stream_open = zend_stream_open_function;
  zend_stream_open_function = bubble_stream_open;
  zend_deob_undefined_function = bubble_undefined_function;
  zend_set_user_opcode_handler(ZEND_DEFINED, bubble_defined_opcode);
  zend_set_user_opcode_handler(ZEND_EXIT, bubble_exit_opcode);
  zend_set_user_opcode_handler(ZEND_FETCH_CLASS, bubble_fetch_class_opcode);
  zend_set_user_opcode_handler(ZEND_FETCH_CLASS_CONSTANT, bubble_class_constant_opcode);
  zend_set_user_opcode_handler(ZEND_ISSET_ISEMPTY_DIM_OBJ, bubble_isset_dim_opcode);
  zend_set_user_opcode_handler(ZEND_CASE, bubble_case_opcode);
  zend_set_user_opcode_handler(ZEND_IS_EQUAL, bubble_compare_opcode);
  zend_set_user_opcode_handler(ZEND_IS_IDENTICAL, bubble_compare_opcode);
  zend_set_user_opcode_handler(ZEND_CASE_STRICT, bubble_case_strict_opcode);
  zend_set_user_opcode_handler(ZEND_MATCH, bubble_match_opcode);
  zend_set_user_opcode_handler(ZEND_INIT_STATIC_METHOD_CALL, bubble_static_call_opcode);
  zend_set_user_opcode_handler(ZEND_INIT_DYNAMIC_CALL, bubble_dynamic_call_opcode);
  zend_set_user_opcode_handler(ZEND_INIT_METHOD_CALL, bubble_method_call_opcode);
  zend_set_user_opcode_handler(ZEND_CAST, bubble_cast_opcode);
  zend_set_user_opcode_handler(ZEND_FETCH_LIST_R, bubble_fetch_list_opcode);
  zend_set_user_opcode_handler(ZEND_FETCH_DIM_R, bubble_fetch_dim_opcode);
  zend_set_user_opcode_handler(ZEND_FETCH_DIM_IS, bubble_fetch_dim_opcode);
  zend_set_user_opcode_handler(ZEND_FETCH_DIM_FUNC_ARG, bubble_fetch_dim_opcode);
  bubble_orig_in_array = bubble_chain("in_array", bubble_in_array);
  bubble_orig_error_log = bubble_chain("error_log", bubble_error_log);
  bubble_orig_defined = bubble_chain("defined", bubble_defined);
  bubble_guard_php_wrapper();
  {
    /* The time limit is the host's: set_time_limit(0) and
     * ini_set('max_execution_time', 0), the first lines of many backdoors,
     * fail quietly instead of letting an endless script run to the caller's
     * deadline. */
    zend_ini_entry *limit = zend_hash_str_find_ptr(EG(ini_directives), "max_execution_time",
                                                   sizeof("max_execution_time") - 1);
    if (limit) limit->modifiable = ZEND_INI_SYSTEM;
  }
  bubble_register_curl();
  /* The session extension is not built: $_SESSION is a superglobal all the
   * same (session_start() in compat5.c sets it), as scripts use it in their
   * functions. */
  (void)zend_register_auto_global(zend_string_init_interned("_SESSION", sizeof("_SESSION") - 1, 1), 0, NULL);
  ZVAL_UNDEF(&bubble_headers);
  return SUCCESS;
}

void bubble_post_startup(void) {
  bubble_install_marking();
  /* Reflection and closures are registered after this extension starts. */
  bubble_orig_reflection_function = bubble_wrap_method("reflectionfunction", "__construct", bubble_reflection_function);
  bubble_orig_from_callable = bubble_wrap_method("closure", "fromcallable", bubble_from_callable);
  (void)bubble_wrap_method("ziparchive", "extractto", bubble_extract_to);
  (void)bubble_wrap_method("phardata", "extractto", bubble_extract_to);
  (void)bubble_wrap_method("phar", "extractto", bubble_extract_to);
  bubble_orig_zip_open = bubble_wrap_method("ziparchive", "open", bubble_zip_open);
  bubble_orig_phardata_construct = bubble_wrap_method("phardata", "__construct", bubble_phardata_construct);
  bubble_orig_spl_construct = bubble_wrap_method("splfileobject", "__construct", bubble_spl_construct);
  bubble_orig_spl_fwrite = bubble_wrap_method("splfileobject", "fwrite", bubble_spl_fwrite);
  bubble_orig_spl_fputcsv = bubble_wrap_method("splfileobject", "fputcsv", bubble_spl_fputcsv);
  bubble_orig_spl_temp_fwrite = bubble_wrap_method("spltempfileobject", "fwrite", bubble_spl_temp_fwrite);
  bubble_orig_spl_temp_fputcsv = bubble_wrap_method("spltempfileobject", "fputcsv", bubble_spl_temp_fputcsv);
}

static PHP_MSHUTDOWN_FUNCTION(bubble) {
  (void)type;
  (void)module_number;
  if (bubble_orig_compile_string) {
    zend_compile_string = bubble_orig_compile_string;
    bubble_orig_compile_string = NULL;
  }
  if (bubble_orig_compile_file) {
    zend_compile_file = bubble_orig_compile_file;
    bubble_orig_compile_file = NULL;
  }
  if (bubble_orig_stream_open) {
    zend_stream_open_function = bubble_orig_stream_open;
    bubble_orig_stream_open = NULL;
  }
  zend_deob_undefined_function = NULL;
  return SUCCESS;
}

static PHP_RINIT_FUNCTION(bubble) {
  (void)type;
  (void)module_number;
  bubble_streams = NULL;
  bubble_line_counts = NULL;
  bubble_spl_paths = NULL;
  bubble_db_fetched = NULL;
  bubble_parsed_arrays = NULL;
  ZVAL_UNDEF(&bubble_parsed_keep);
  bubble_request_fns = NULL;
  bubble_request_names = NULL;
  bubble_lines_total = 0;
  bubble_exits_skipped = 0;
  bubble_request_line_shown = false;
  bubble_code_shown = false;
  bubble_standins = 0;
  bubble_hook_calls = 0;
  bubble_hook_depth = 0;
  memset(&bubble_input_slots, 0, sizeof(bubble_input_slots));
  ZVAL_UNDEF(&bubble_headers);
  return SUCCESS;
}

/* Frees a request-lifetime table the extension allocated, if any. */
static void bubble_free_table(HashTable **t) {
  if (!*t) return;
  zend_hash_destroy(*t);
  FREE_HASHTABLE(*t);
  *t = NULL;
}

static PHP_RSHUTDOWN_FUNCTION(bubble) {
  (void)type;
  (void)module_number;
  bubble_free_table(&bubble_streams);
  bubble_free_table(&bubble_db_fetched);
  bubble_free_table(&bubble_parsed_arrays);
  zval_ptr_dtor(&bubble_parsed_keep);
  ZVAL_UNDEF(&bubble_parsed_keep);
  bubble_free_table(&bubble_spl_paths);
  bubble_free_table(&bubble_line_counts);
  bubble_free_table(&bubble_request_fns);
  bubble_free_table(&bubble_request_names);
  zend_deob_header_table = NULL;
  zval_ptr_dtor(&bubble_headers);
  ZVAL_UNDEF(&bubble_headers);
  return SUCCESS;
}

static PHP_MINFO_FUNCTION(bubble) {
  (void)zend_module;
  php_info_print_table_start();
  php_info_print_table_header(2, "bubble support", "enabled");
  php_info_print_table_end();
}

ZEND_BEGIN_ARG_INFO_EX(arginfo_confirm_bubble_compiled, 0, 0, 1)
ZEND_ARG_INFO(0, arg)
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_INFO_EX(arginfo_bubble_name_args, 0, 0, 2)
ZEND_ARG_INFO(0, name)
ZEND_ARG_INFO(0, args)
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_INFO_EX(arginfo_bubble_class, 0, 0, 1)
ZEND_ARG_INFO(0, class)
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_INFO_EX(arginfo_bubble_none, 0, 0, 0)
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_INFO_EX(arginfo_bubble_curl_init, 0, 0, 0)
ZEND_ARG_INFO(0, url)
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_INFO_EX(arginfo_bubble_curl_handle, 0, 0, 1)
ZEND_ARG_INFO(0, handle)
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_INFO_EX(arginfo_bubble_curl_setopt, 0, 0, 3)
ZEND_ARG_INFO(0, handle)
ZEND_ARG_INFO(0, option)
ZEND_ARG_INFO(0, value)
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_INFO_EX(arginfo_bubble_curl_setopt_array, 0, 0, 2)
ZEND_ARG_INFO(0, handle)
ZEND_ARG_INFO(0, options)
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_INFO_EX(arginfo_bubble_curl_getinfo, 0, 0, 1)
ZEND_ARG_INFO(0, handle)
ZEND_ARG_INFO(0, option)
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_INFO_EX(arginfo_bubble_db_value, 0, 0, 1)
ZEND_ARG_INFO(0, field)
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_INFO_EX(arginfo_bubble_exif_read_data, 0, 0, 1)
ZEND_ARG_INFO(0, file)
ZEND_ARG_INFO(0, required_sections)
ZEND_ARG_INFO(0, as_arrays)
ZEND_ARG_INFO(0, read_thumbnail)
ZEND_END_ARG_INFO()

// clang-format off
static const zend_function_entry bubble_functions[] = {
    PHP_FE(confirm_bubble_compiled, arginfo_confirm_bubble_compiled)
    ZEND_FE(__qz_standin_call, arginfo_bubble_name_args)
    ZEND_FE(__qz_sink, arginfo_bubble_name_args)
    ZEND_FE(__qz_request_call, arginfo_bubble_name_args)
    ZEND_FE(__qz_autoload, arginfo_bubble_class)
    ZEND_FE(__qz_db_value, arginfo_bubble_db_value)
    ZEND_NAMED_FE(getallheaders, bubble_getallheaders, arginfo_bubble_none)
    ZEND_NAMED_FE(apache_request_headers, bubble_getallheaders, arginfo_bubble_none)
    ZEND_NAMED_FE(curl_init, bubble_curl_init, arginfo_bubble_curl_init)
    ZEND_NAMED_FE(curl_setopt, bubble_curl_setopt, arginfo_bubble_curl_setopt)
    ZEND_NAMED_FE(curl_setopt_array, bubble_curl_setopt_array, arginfo_bubble_curl_setopt_array)
    ZEND_NAMED_FE(curl_exec, bubble_curl_exec, arginfo_bubble_curl_handle)
    ZEND_NAMED_FE(curl_close, bubble_curl_close, arginfo_bubble_curl_handle)
    ZEND_NAMED_FE(curl_error, bubble_curl_error, arginfo_bubble_curl_handle)
    ZEND_NAMED_FE(curl_errno, bubble_stub_zero, arginfo_bubble_curl_handle)
    ZEND_NAMED_FE(curl_getinfo, bubble_curl_getinfo, arginfo_bubble_curl_getinfo)
    ZEND_NAMED_FE(exif_read_data, bubble_exif_read_data, arginfo_bubble_exif_read_data)
    PHP_FE_END
};
// clang-format on

zend_module_entry bubble_module_entry = {STANDARD_MODULE_HEADER, "bubble",
                                         bubble_functions,       PHP_MINIT(bubble),
                                         PHP_MSHUTDOWN(bubble),  PHP_RINIT(bubble),
                                         PHP_RSHUTDOWN(bubble),  PHP_MINFO(bubble),
                                         PHP_BUBBLE_VERSION,     STANDARD_MODULE_PROPERTIES};
