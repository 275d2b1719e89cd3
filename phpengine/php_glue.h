/* C boundary between the C++ binding (engine.cpp) and the interpreter.
 *
 * Everything that touches the interpreter's setjmp/longjmp recovery points
 * lives on the C side (php_glue.c), so that no C++ object with a destructor
 * is ever inside such a region. The host side implements the qz_host_*
 * callbacks. */
#ifndef QZ_PHPENGINE_PHP_GLUE_H
#define QZ_PHPENGINE_PHP_GLUE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Kinds of qz_php_value, in the order of the C++ ValueKind. */
enum { QZ_PHP_NULL, QZ_PHP_LONG, QZ_PHP_DOUBLE, QZ_PHP_BOOL, QZ_PHP_ARRAY, QZ_PHP_OBJECT, QZ_PHP_STRING };

typedef struct qz_php_value {
  int kind;
  int64_t lval; /* long, or the element count of an array */
  double dval;
  int bval;
  char *str; /* malloc'd copy of a string value (free with free()), or NULL */
  size_t str_len;
} qz_php_value;

/* Results of qz_php_exec_* and qz_php_eval. */
enum { QZ_PHP_OK = 0, QZ_PHP_COMPILE_FAILED = -1, QZ_PHP_ABORTED = -2 };

/* Starts the interpreter with `ini` as the built-in configuration text (kept
 * by the caller for the interpreter's life). 0 on success, -1 on failure (the
 * server-API layer is shut down again). */
int qz_php_startup(char *ini);
/* Shuts the interpreter down (module, then server-API layer). */
void qz_php_shutdown(void);

/* Opens a request whose server context is `ctx`. 0 on success, -1 on failure. */
int qz_php_request_startup(void *ctx);
/* Ends the current request and clears the server context. */
void qz_php_request_shutdown(void);

/* Runs a PHP file as the request's primary script. With `buf` non-NULL the
 * script text is taken from buf/len instead of the file (the name is still
 * `path`). QZ_PHP_OK or QZ_PHP_ABORTED. */
int qz_php_exec(const char *path, const char *buf, size_t len);

/* Compiles and runs code (code mode from the first byte). On QZ_PHP_OK *out
 * holds the return value (NULL kind when none). */
int qz_php_eval(const char *code, size_t len, qz_php_value *out);

/* Host callbacks (engine.cpp). Each returns the count written or -1. */
long qz_host_write_out(void *ctx, const char *buf, size_t len);
long qz_host_write_log(void *ctx, const char *buf, size_t len);
/* op: 0 replace, 1 add, 2 delete; others are ignored by the host. */
void qz_host_set_header(void *ctx, int op, const char *line, size_t len);

/* The source name of evaluated strings and the server-API short name. */
extern const char qz_php_sapi_name[];

#ifdef __cplusplus
}
#endif

#endif /* QZ_PHPENGINE_PHP_GLUE_H */
