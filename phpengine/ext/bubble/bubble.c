/* The bubble extension of the deep-decode interpreter.
 *
 * At module start-up it
 *  - replaces the native entry points of the functions that write files, run
 *    programs, open sockets, send mail or sleep with stubs of fixed result
 *    (the stubs ignore their arguments and raise no diagnostics);
 *  - forwards fopen with the mode forced to "r" and strrev unchanged for texts
 *    that name request input;
 *  - prints "eval(<code>);" before eval() compiles its code, and
 *    "assert(<code>)" instead of running a string assertion;
 *  - refuses php://stdin, php://stdout, php://stderr and php://fd/, which
 *    would reach the worker's own pipes.
 * The lines go through zend_deob_printf, straight into the job's output. */
// The interpreter's headers need php.h first; keep this order.
// clang-format off
#include "php.h"
#include "php_ini.h"
#include "php_streams.h"
#include "ext/standard/info.h"
#include "ext/standard/php_fopen_wrappers.h"
#include "zend_deob.h"
#include "phpengine/ext/bubble/php_bubble.h"

#include <string.h>
// clang-format on

/* ---- stubs of fixed result ---- */

static ZEND_NAMED_FUNCTION(bubble_stub_true) { RETURN_TRUE; }
static ZEND_NAMED_FUNCTION(bubble_stub_false) { RETURN_FALSE; }
static ZEND_NAMED_FUNCTION(bubble_stub_zero) { RETURN_LONG(0); }
static ZEND_NAMED_FUNCTION(bubble_stub_minus_one) { RETURN_LONG(-1); }
static ZEND_NAMED_FUNCTION(bubble_stub_null) { RETURN_NULL(); }
static ZEND_NAMED_FUNCTION(bubble_stub_empty_string) { RETURN_EMPTY_STRING(); }

typedef struct {
  const char *name;
  zif_handler handler;
} bubble_stub;

/* Names this build does not have (delete, expect_popen, mb_send_mail) are
 * skipped when the stubs are installed. */
static const bubble_stub bubble_stubs[] = {
    {"chgrp", bubble_stub_true},
    {"chmod", bubble_stub_true},
    {"chown", bubble_stub_true},
    {"copy", bubble_stub_true},
    {"fflush", bubble_stub_true},
    {"flock", bubble_stub_true},
    {"ftruncate", bubble_stub_true},
    {"link", bubble_stub_true},
    {"mkdir", bubble_stub_true},
    {"move_uploaded_file", bubble_stub_true},
    {"rename", bubble_stub_true},
    {"rmdir", bubble_stub_true},
    {"symlink", bubble_stub_true},
    {"touch", bubble_stub_true},
    {"unlink", bubble_stub_true},
    {"lchown", bubble_stub_true},
    {"lchgrp", bubble_stub_true},
    {"putenv", bubble_stub_true},
    {"dl", bubble_stub_true},
    {"time_sleep_until", bubble_stub_true},
    {"time_nanosleep", bubble_stub_true},
    {"mail", bubble_stub_true},
    {"mb_send_mail", bubble_stub_true},
    {"proc_terminate", bubble_stub_true},
    {"feof", bubble_stub_true},
    {"popen", bubble_stub_false},
    {"tempnam", bubble_stub_false},
    {"tmpfile", bubble_stub_false},
    {"ini_alter", bubble_stub_false},
    {"ini_set", bubble_stub_false},
    {"proc_open", bubble_stub_false},
    {"expect_popen", bubble_stub_false},
    {"stream_socket_client", bubble_stub_false},
    {"stream_socket_server", bubble_stub_false},
    {"file_put_contents", bubble_stub_zero},
    {"fpassthru", bubble_stub_zero},
    {"fputcsv", bubble_stub_zero},
    {"fwrite", bubble_stub_zero},
    {"pclose", bubble_stub_zero},
    {"umask", bubble_stub_zero},
    {"sleep", bubble_stub_zero},
    {"proc_close", bubble_stub_zero},
    {"stream_socket_sendto", bubble_stub_zero},
    {"ftok", bubble_stub_minus_one},
    {"clearstatcache", bubble_stub_null},
    {"delete", bubble_stub_null},
    {"fputs", bubble_stub_null},
    {"passthru", bubble_stub_null},
    {"exec", bubble_stub_empty_string},
    {"shell_exec", bubble_stub_empty_string},
    {"system", bubble_stub_empty_string},
};

static zend_internal_function *bubble_find(const char *name) {
  zend_function *fn = zend_hash_str_find_ptr(CG(function_table), name, strlen(name));
  return fn && fn->type == ZEND_INTERNAL_FUNCTION ? &fn->internal_function : NULL;
}

/* ---- forwarding stubs ---- */

static zif_handler bubble_orig_fopen;
static zif_handler bubble_orig_strrev;
static zif_handler bubble_orig_assert;

/* fopen: any non-empty mode becomes "r"; an empty mode gives null. */
static ZEND_NAMED_FUNCTION(bubble_fopen) {
  zend_string *filename, *mode;
  bool use_include_path = 0;
  zval *zcontext = NULL;
  zval *mode_arg;

  if (zend_parse_parameters_ex(ZEND_PARSE_PARAMS_QUIET, ZEND_NUM_ARGS(), "PS|br!", &filename, &mode, &use_include_path,
                               &zcontext) == FAILURE) {
    RETURN_FALSE;
  }
  if (ZSTR_LEN(mode) == 0) {
    RETURN_NULL();
  }
  mode_arg = ZEND_CALL_ARG(execute_data, 2);
  zval_ptr_dtor(mode_arg);
  ZVAL_CHAR(mode_arg, 'r');
  bubble_orig_fopen(INTERNAL_FUNCTION_PARAM_PASSTHRU);
}

/* strrev: texts naming request input come back unchanged. */
static ZEND_NAMED_FUNCTION(bubble_strrev) {
  zend_string *str;

  if (zend_parse_parameters_ex(ZEND_PARSE_PARAMS_QUIET, ZEND_NUM_ARGS(), "S", &str) == SUCCESS &&
      zend_deob_has_input_word(ZSTR_VAL(str))) {
    RETURN_STR_COPY(str);
  }
  bubble_orig_strrev(INTERNAL_FUNCTION_PARAM_PASSTHRU);
}

/* assert: a string assertion is shown, not run, and holds. */
static ZEND_NAMED_FUNCTION(bubble_assert) {
  if (ZEND_NUM_ARGS() >= 1 && INI_BOOL("assert.active")) {
    zval *assertion = ZEND_CALL_ARG(execute_data, 1);

    ZVAL_DEREF(assertion);
    if (Z_TYPE_P(assertion) == IS_STRING) {
      zend_deob_printf("assert(%s)", Z_STRVAL_P(assertion));
      RETURN_TRUE;
    }
  }
  bubble_orig_assert(INTERNAL_FUNCTION_PARAM_PASSTHRU);
}

/* ---- eval ---- */

static zend_op_array *(*bubble_orig_compile_string)(zend_string *source, const char *filename,
                                                    zend_compile_position position);

static zend_op_array *bubble_compile_string(zend_string *source, const char *filename, zend_compile_position position) {
  /* Only the eval construct names its code "...eval()'d code"; code compiled
   * through zend_eval_string (create_function, /e replacements) is not shown
   * here. */
  if (filename && strstr(filename, "eval()'d code") != NULL) {
    zend_deob_printf("eval(%s);\n", ZSTR_VAL(source));
  }
  return bubble_orig_compile_string(source, filename, position);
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

static PHP_MINIT_FUNCTION(bubble) {
  size_t i;
  zend_internal_function *fn;

  (void)type;
  (void)module_number;
  for (i = 0; i < sizeof(bubble_stubs) / sizeof(bubble_stubs[0]); i++) {
    fn = bubble_find(bubble_stubs[i].name);
    if (fn) {
      fn->handler = bubble_stubs[i].handler;
    }
  }
  if ((fn = bubble_find("fopen")) != NULL) {
    bubble_orig_fopen = fn->handler;
    fn->handler = bubble_fopen;
  }
  if ((fn = bubble_find("strrev")) != NULL) {
    bubble_orig_strrev = fn->handler;
    fn->handler = bubble_strrev;
  }
  if ((fn = bubble_find("assert")) != NULL) {
    bubble_orig_assert = fn->handler;
    fn->handler = bubble_assert;
  }
  bubble_orig_compile_string = zend_compile_string;
  zend_compile_string = bubble_compile_string;
  bubble_guard_php_wrapper();
  return SUCCESS;
}

static PHP_MSHUTDOWN_FUNCTION(bubble) {
  (void)type;
  (void)module_number;
  if (bubble_orig_compile_string) {
    zend_compile_string = bubble_orig_compile_string;
    bubble_orig_compile_string = NULL;
  }
  return SUCCESS;
}

static PHP_RINIT_FUNCTION(bubble) {
  (void)type;
  (void)module_number;
  return SUCCESS;
}

static PHP_RSHUTDOWN_FUNCTION(bubble) {
  (void)type;
  (void)module_number;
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

static const zend_function_entry bubble_functions[] = {PHP_FE(confirm_bubble_compiled, arginfo_confirm_bubble_compiled)
                                                           PHP_FE_END};

zend_module_entry bubble_module_entry = {STANDARD_MODULE_HEADER, "bubble",
                                         bubble_functions,       PHP_MINIT(bubble),
                                         PHP_MSHUTDOWN(bubble),  PHP_RINIT(bubble),
                                         PHP_RSHUTDOWN(bubble),  PHP_MINFO(bubble),
                                         PHP_BUBBLE_VERSION,     STANDARD_MODULE_PROPERTIES};
