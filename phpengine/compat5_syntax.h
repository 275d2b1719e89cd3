/* PHP-5 syntax that PHP 8 refuses to compile, rewritten so that old scripts
 * run: call-time references (f(&$x), gone since PHP 5.4), references to a
 * new object ($o = &new C), "#[" line comments (attributes now) and bare
 * array keys that became keywords ($_REQUEST[readonly]). Used only after a
 * script or an eval'd code failed to compile as it is. */
#ifndef QZ_PHPENGINE_COMPAT5_SYNTAX_H
#define QZ_PHPENGINE_COMPAT5_SYNTAX_H

#include "php.h"

/* The rewritten copy of the source (page text with code between tags, or
 * code from its first byte when in_code), or NULL when nothing in it needed
 * a rewrite. */
zend_string *qz_compat5_syntax(const char *src, size_t len, bool in_code);

#endif /* QZ_PHPENGINE_COMPAT5_SYNTAX_H */
