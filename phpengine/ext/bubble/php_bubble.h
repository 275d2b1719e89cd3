/* The bubble extension: replaces the built-in functions that write files,
 * run programs, open sockets, send mail or sleep with stubs of fixed result,
 * shows the code of eval() and string assertions, and keeps scripts away from
 * the worker's own standard streams. */
#ifndef PHP_BUBBLE_H
#define PHP_BUBBLE_H

#include "php.h"

#define PHP_BUBBLE_VERSION "0.1"

extern zend_module_entry bubble_module_entry;

#endif /* PHP_BUBBLE_H */
