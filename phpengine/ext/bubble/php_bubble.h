/* The bubble extension: replaces the built-in functions that write files,
 * run programs, open sockets, send mail or sleep with stubs of fixed result
 * that show their calls, shows the code of eval() and string assertions,
 * gives unknown functions and classes stand-ins, keeps request-derived values
 * marked, and keeps scripts away from the worker's own standard streams. */
#ifndef PHP_BUBBLE_H
#define PHP_BUBBLE_H

#include "php.h"

#define PHP_BUBBLE_VERSION "0.1"

extern zend_module_entry bubble_module_entry;

/* Prints one sink line, "name(arg, ...);", each argument rendered as the
 * decoded output shows values (request-derived strings prefixed $_REQ). */
void bubble_sink(const char *name, size_t name_len, zval *args, uint32_t argc);

/* Called once after module start-up, when every internal function (also the
 * host's additional ones) is registered: wraps them so that results computed
 * from request-derived arguments are marked. */
void bubble_post_startup(void);

/* Called before a script runs, when the request's superglobals exist: gives
 * $_GET, $_POST, $_COOKIE and $_REQUEST one element and $_FILES one upload,
 * so that loops over the request, "if ($_POST)" gates and functions that take
 * the whole array (end, current, array_keys, implode, array_map, extract...)
 * see request input as a real request has it. */
void bubble_seed_request(void);

#endif /* PHP_BUBBLE_H */
