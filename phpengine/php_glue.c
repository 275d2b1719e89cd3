/* Server-API module and request handling of the embedded interpreter.
 *
 * The module table is our own (not the embed SAPI's), so its built-in
 * configuration text is the last word on every directive it names. */
// The interpreter's headers need php.h first; keep this order.
// clang-format off
#include "php.h"
#include "SAPI.h"
#include "php_main.h"
#include "php_variables.h"
#include "zend_deob.h"
#include "zend_exceptions.h"
#include "zend_ini.h"
#include "zend_stream.h"
#include "phpengine/compat5.h"
#include "phpengine/ext/bubble/php_bubble.h"
#include "phpengine/php_glue.h"

#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/time.h>
// clang-format on

const char qz_php_sapi_name[] = "qz";

/* The last byte the job's output received: decoder lines start on a line of
 * their own, also when the script's output left its line open. */
static char qz_last_byte = '\n';

static long qz_write_out(const char *str, size_t len) {
  long written = qz_host_write_out(SG(server_context), str, len);
  if (written > 0) qz_last_byte = str[written - 1];
  return written;
}

static size_t qz_sapi_ub_write(const char *str, size_t len) {
  long written = qz_write_out(str, len);
  if (written < 0 || (size_t)written != len) {
    /* Ends the script unless it asked to ignore user aborts. */
    php_handle_aborted_connection();
  }
  return len;
}

static int qz_sapi_header_handler(sapi_header_struct *header, sapi_header_op_enum op, sapi_headers_struct *headers) {
  (void)headers;
  if (header && header->header) {
    qz_host_set_header(SG(server_context), (int)op, header->header, header->header_len);
  } else {
    qz_host_set_header(SG(server_context), (int)op, "", 0);
  }
  return 0; /* the interpreter keeps no header list of its own */
}

static void qz_sapi_send_header(sapi_header_struct *header, void *server_context) {
  (void)header;
  (void)server_context;
}

static char *qz_sapi_read_cookies(void) { return NULL; }

static void qz_sapi_register_variables(zval *track_vars_array) { php_import_environment_variables(track_vars_array); }

static void qz_sapi_log_message(const char *message, int syslog_type) {
  (void)syslog_type;
  qz_host_write_log(SG(server_context), message, strlen(message));
}

/* Lines of the deobfuscation changes go straight to the job's output, each
 * starting on a new line. */
static size_t qz_deob_write(const char *str, size_t len) {
  long written;
  if (len && qz_last_byte != '\n' && qz_write_out("\n", 1) != 1) return 0;
  written = qz_write_out(str, len);
  return written < 0 ? 0 : (size_t)written;
}

/* Run before each script (curl is the extension's, see bubble.c): the base
 * class of the stand-ins that unknown classes become (their calls are shown
 * as sink lines; method calls, static calls (Db::table(..)->where(..),
 * Cfg::instance()->get(..)) and property reads chain, but error properties
 * are empty and methods that fetch, read or report errors give false, so
 * result loops end and error checks pass, except the first fetch of a
 * database interface, which gives one row (see bubble_db_fetch); a stand-in
 * for a request-named class shows that name, kept in $qzName), the object
 * that a method call on a value that is no object gets (it shows its calls
 * under the variable's name, kept in $qzVar; see bubble_host_object), the
 * row class whose fields read as $_DB["field"], and the autoloader that
 * declares them. */
static const char qz_prelude[] =
    "if (!class_exists('__QzStandIn', false)) {\n"
    "class __QzStandIn implements ArrayAccess, IteratorAggregate, Countable {\n"
    "  public static $qzName;\n"
    "  public function __construct(...$a) { __qz_sink('new ' . (static::$qzName ?? static::class), $a); }\n"
    "  public function __call($m, $a) {\n"
    "    $r = __qz_sink((static::$qzName ?? static::class) . '->' . $m, $a);\n"
    "    return $r === true ? $this : $r;\n"
    "  }\n"
    "  public static function __callStatic($m, $a) {\n"
    "    return __qz_sink((static::$qzName ?? static::class) . '::' . $m, $a) ? (new ReflectionClass(static::class))->newInstanceWithoutConstructor() : false;\n"
    "  }\n"
    "  public function __get($n) { return stripos($n, 'err') === false ? $this : null; }\n"
    "  public function __set($n, $v) {}\n"
    "  public function __isset($n) { return true; }\n"
    "  public function __unset($n) {}\n"
    "  public function __toString(): string { return ''; }\n"
    "  public function __invoke(...$a) { __qz_sink(static::$qzName ?? static::class, $a); return $this; }\n"
    "  public function offsetExists($o): bool { return true; }\n"
    "  public function offsetGet($o): mixed { return $this; }\n"
    "  public function offsetSet($o, $v): void {}\n"
    "  public function offsetUnset($o): void {}\n"
    "  public function getIterator(): Iterator { return new ArrayIterator(array()); }\n"
    "  public function count(): int { return 0; }\n"
    "}\n"
    "class __QzHostObject extends __QzStandIn {\n"
    "  public $qzVar = '';\n"
    "  public function __call($m, $a) { $r = __qz_sink($this->qzVar . '->' . $m, $a); return $r === true ? $this : $r; }\n"
    "}\n"
    "class __QzDbRow implements ArrayAccess, IteratorAggregate, Countable {\n"
    "  public function __get($n) { return __qz_db_value($n); }\n"
    "  public function __set($n, $v) {}\n"
    "  public function __isset($n) { return true; }\n"
    "  public function offsetExists($o): bool { return true; }\n"
    "  public function offsetGet($o): mixed { return __qz_db_value($o); }\n"
    "  public function offsetSet($o, $v): void {}\n"
    "  public function offsetUnset($o): void {}\n"
    "  public function getIterator(): Iterator { return new ArrayIterator(array(__qz_db_value(0))); }\n"
    "  public function count(): int { return 1; }\n"
    "}\n"
    "spl_autoload_register('__qz_autoload');\n"
    "}\n";

/* Prepares a request for a script: calls of built-in functions stay calls
 * (call_user_func, strlen, ... are not compiled into instructions, so the
 * extension's replacements see them), and the prelude runs. */
static void qz_prepare_script(void) {
  CG(compiler_options) |= ZEND_COMPILE_NO_BUILTINS;
  (void)zend_eval_stringl(qz_prelude, sizeof(qz_prelude) - 1, NULL, "prelude");
}

static sapi_module_struct qz_sapi_module = {(char *)qz_php_sapi_name,     /* name */
                                            "qz deep-decode interpreter", /* pretty name */
                                            NULL, /* startup: php_module_startup is called directly */
                                            php_module_shutdown_wrapper, /* shutdown */
                                            NULL,                        /* activate */
                                            NULL,                        /* deactivate */
                                            qz_sapi_ub_write,            /* unbuffered write */
                                            NULL,                        /* flush */
                                            NULL,                        /* get uid */
                                            NULL,                        /* getenv */
                                            php_error,                   /* error handler */
                                            qz_sapi_header_handler,      /* header handler */
                                            NULL,                        /* send headers handler */
                                            qz_sapi_send_header,         /* send header handler */
                                            NULL,                        /* read POST data */
                                            qz_sapi_read_cookies,        /* read cookies */
                                            qz_sapi_register_variables,  /* register server variables */
                                            qz_sapi_log_message,         /* log message */
                                            NULL,                        /* get request time */
                                            NULL,                        /* child terminate */
                                            STANDARD_SAPI_MODULE_PROPERTIES};

/* Old scripts call internal functions with arguments of the wrong type or
 * value (null for an array, false for a resource, too few arguments). PHP 5
 * and 7 warned and the function returned null; PHP 8 throws a TypeError or
 * ValueError that ends the script before it reaches its payload. Such an
 * error thrown while an internal function runs is set aside here: the
 * function returns null and the script goes on, as it did on the servers the
 * script was written for. The object is kept until the request ends, since
 * the code that threw it may still use it. Errors in user code, and errors
 * thrown while another is pending, are left alone; so are all errors after
 * the first kQzMaxSetAside of a request, so that a loop that fails on every
 * turn ends the script instead of running to its time limit. */
#define kQzMaxSetAside 64
static zend_array *qz_set_aside;
static void (*qz_prev_throw_hook)(zend_object *ex);

static void qz_throw_hook(zend_object *ex) {
  zend_execute_data *ed = EG(current_execute_data);
  if (ex && EG(exception) == ex && ed && ed->func && ed->func->type == ZEND_INTERNAL_FUNCTION &&
      (!qz_set_aside || zend_hash_num_elements(qz_set_aside) < kQzMaxSetAside) &&
      (instanceof_function(ex->ce, zend_ce_type_error) || instanceof_function(ex->ce, zend_ce_value_error))) {
    zval keep;
    if (!qz_set_aside) qz_set_aside = zend_new_array(0);
    ZVAL_OBJ(&keep, ex); /* takes over the reference the pending error held */
    zend_hash_next_index_insert(qz_set_aside, &keep);
    EG(exception) = NULL;
    return;
  }
  if (qz_prev_throw_hook) qz_prev_throw_hook(ex);
}

int qz_php_startup(char *ini) {
  zend_signal_startup();
  sapi_startup(&qz_sapi_module);
  /* No configuration file is read: a php.ini in the working directory, in
   * PHPRC or beside the build prefix must not change how hostile scripts run
   * (auto_prepend_file, extension loading, ...). */
  qz_sapi_module.php_ini_ignore = 1;
  qz_sapi_module.php_ini_ignore_cwd = 1;
  qz_sapi_module.phpinfo_as_text = 1;
  qz_sapi_module.ini_entries = ini;
  qz_sapi_module.additional_functions = qz_compat_functions;
  if (php_module_startup(&qz_sapi_module, &bubble_module_entry) == FAILURE) {
    sapi_shutdown();
    return -1;
  }
  zend_deob_write = qz_deob_write;
  bubble_post_startup();
  qz_prev_throw_hook = zend_throw_exception_hook;
  zend_throw_exception_hook = qz_throw_hook;
  return 0;
}

void qz_php_shutdown(void) {
  zend_deob_write = NULL;
  zend_throw_exception_hook = qz_prev_throw_hook;
  php_module_shutdown();
  sapi_shutdown();
}

/* Wall-clock stop of a request. max_execution_time counts CPU time only, so
 * a script waiting in a blocking call (a sleep we do not know, a slow read)
 * would run on to the caller's deadline, which drops everything it printed.
 * This alarm, below that deadline, stops the script the way the CPU limit
 * does ("Maximum execution time ... exceeded"), so the lines printed before
 * the stop are kept; it repeats so that shutdown functions and destructors
 * that loop are stopped as well. The handler only raises the interpreter's
 * own time-out flags (async-signal-safe); the VM acts on them at its next
 * instruction, and a blocking call returns early (no SA_RESTART). */
#define kQzWallLimitMs 2200
#define kQzWallRepeatMs 400

/* A script stuck inside one long built-in call (password_hash with a huge
 * cost, a hash of a huge string) never reaches the next instruction, where
 * the VM acts on the time-out flags; and the interpreter's own hard stop of
 * the CPU limit (hard_timeout seconds after it) ends the whole process with
 * _exit, which loses everything the script printed. So each alarm turns the
 * CPU timer off (from the first alarm on the stop is ours), and an alarm that
 * finds the flag of the previous one still unanswered unwinds the call the
 * way a fatal error does; the request then ends normally and keeps its
 * output, and qz_php_exec notes the stop (printing is not safe in here). */
static volatile sig_atomic_t qz_wall_stuck;

static void qz_wall_timeout(int sig) {
  static const struct itimerval off;
  (void)sig;
  (void)setitimer(ITIMER_PROF, &off, NULL);
  if (zend_atomic_bool_load_ex(&EG(timed_out)) && EG(bailout) && !qz_wall_stuck) {
    sigset_t mask;
    qz_wall_stuck = 1;
    zend_atomic_bool_store_ex(&EG(timed_out), false);
    /* the handler's own signal stays blocked after a jump out of it */
    sigemptyset(&mask);
    sigaddset(&mask, SIGALRM);
    sigaddset(&mask, SIGPROF);
    (void)sigprocmask(SIG_UNBLOCK, &mask, NULL);
    zend_bailout();
  }
  zend_atomic_bool_store_ex(&EG(timed_out), true);
  zend_atomic_bool_store_ex(&EG(vm_interrupt), true);
}

static void qz_arm_wall_limit(bool on) {
  struct itimerval t;
  memset(&t, 0, sizeof t);
  if (on) {
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = qz_wall_timeout;
    sigemptyset(&sa.sa_mask);
    (void)sigaction(SIGALRM, &sa, NULL);
    t.it_value.tv_sec = kQzWallLimitMs / 1000;
    t.it_value.tv_usec = (kQzWallLimitMs % 1000) * 1000;
    t.it_interval.tv_usec = kQzWallRepeatMs * 1000;
  }
  (void)setitimer(ITIMER_REAL, &t, NULL);
}

int qz_php_request_startup(void *ctx) {
  SG(server_context) = ctx;
  qz_last_byte = '\n';
  qz_wall_stuck = 0;
  SG(options) |= SAPI_OPTION_NO_CHDIR;
  SG(request_info).argc = 0;
  SG(request_info).argv = NULL;
  if (php_request_startup() == FAILURE) {
    SG(server_context) = NULL;
    return -1;
  }
  qz_arm_wall_limit(true);
  return 0;
}

void qz_php_request_shutdown(void) {
  if (qz_set_aside) {
    zend_try { zend_array_destroy(qz_set_aside); }
    zend_end_try();
    qz_set_aside = NULL;
  }
  php_request_shutdown(NULL);
  qz_arm_wall_limit(false);
  SG(server_context) = NULL;
}

static void qz_php_populate_globals(void) {
  zend_is_auto_global_str(ZEND_STRL("_SERVER"));
  zend_is_auto_global_str(ZEND_STRL("_ENV"));
  /* $_REQUEST is built from the others when a script first names it; build
   * it now so that it receives its own seeded element. */
  zend_is_auto_global_str(ZEND_STRL("_REQUEST"));
  bubble_seed_request();
}

int qz_php_exec(const char *path, const char *buf, size_t len) {
  volatile int status = QZ_PHP_OK;
  zend_file_handle file_handle;

  zend_first_try {
    qz_php_populate_globals();
    qz_prepare_script();
    zend_stream_init_filename(&file_handle, path);
    if (buf) {
      /* The scanner takes a handle's buffer as the already-read script text
       * (padded as it expects) and frees it with the handle. */
      file_handle.buf = emalloc(len + ZEND_MMAP_AHEAD);
      memcpy(file_handle.buf, buf, len);
      memset(file_handle.buf + len, 0, ZEND_MMAP_AHEAD);
      file_handle.len = len;
    }
    file_handle.primary_script = 1;
    /* Script diagnostics are printed by the interpreter; only an abort past
     * the script runner counts as a failure here. */
    (void)php_execute_script(&file_handle);
    if (qz_wall_stuck) zend_deob_printf("\nFatal error: Maximum execution time exceeded inside a built-in call\n");
    zend_destroy_file_handle(&file_handle);
  }
  zend_catch { status = QZ_PHP_ABORTED; }
  zend_end_try();
  return status;
}

static void qz_php_copy_value(zval *zv, qz_php_value *out) {
  memset(out, 0, sizeof(*out));
  ZVAL_DEREF(zv);
  switch (Z_TYPE_P(zv)) {
    case IS_LONG:
      out->kind = QZ_PHP_LONG;
      out->lval = Z_LVAL_P(zv);
      break;
    case IS_DOUBLE:
      out->kind = QZ_PHP_DOUBLE;
      out->dval = Z_DVAL_P(zv);
      break;
    case IS_TRUE:
    case IS_FALSE:
      out->kind = QZ_PHP_BOOL;
      out->bval = Z_TYPE_P(zv) == IS_TRUE;
      break;
    case IS_ARRAY:
      out->kind = QZ_PHP_ARRAY;
      out->lval = zend_hash_num_elements(Z_ARRVAL_P(zv));
      break;
    case IS_OBJECT:
      out->kind = QZ_PHP_OBJECT;
      break;
    case IS_STRING:
      out->kind = QZ_PHP_STRING;
      out->str_len = Z_STRLEN_P(zv);
      out->str = malloc(out->str_len + 1);
      if (out->str) {
        memcpy(out->str, Z_STRVAL_P(zv), out->str_len + 1);
      }
      break;
    default:
      out->kind = QZ_PHP_NULL;
      break;
  }
}

int qz_php_eval(const char *code, size_t len, qz_php_value *out) {
  volatile int status = QZ_PHP_OK;
  zend_string *code_str;
  zend_op_array *volatile op_array = NULL;
  uint32_t saved_options;
  zval result;

  memset(out, 0, sizeof(*out));
  ZVAL_UNDEF(&result);
  zend_first_try {
    qz_php_populate_globals();
    qz_prepare_script();
    code_str = zend_string_init(code, len, 0);
    saved_options = CG(compiler_options);
    CG(compiler_options) = ZEND_COMPILE_NO_BUILTINS;
    op_array = zend_compile_string(code_str, qz_php_sapi_name, ZEND_COMPILE_POSITION_AFTER_OPEN_TAG);
    CG(compiler_options) = saved_options;
    zend_string_release(code_str);
    if (!op_array) {
      if (EG(exception)) {
        zend_exception_error(EG(exception), E_ERROR);
      }
      status = QZ_PHP_COMPILE_FAILED;
    } else {
      EG(no_extensions) = 1;
      zend_execute(op_array, &result);
      EG(no_extensions) = 0;
      if (EG(exception)) {
        zend_exception_error(EG(exception), E_ERROR);
      }
      destroy_op_array(op_array);
      efree_size(op_array, sizeof(zend_op_array));
      op_array = NULL;
      qz_php_copy_value(&result, out);
      zval_ptr_dtor(&result);
    }
  }
  zend_catch {
    if (op_array) {
      destroy_op_array(op_array);
      efree_size(op_array, sizeof(zend_op_array));
    }
    status = QZ_PHP_ABORTED;
  }
  zend_end_try();
  return status;
}
