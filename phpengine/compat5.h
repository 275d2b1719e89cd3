/* PHP-5 functions that old webshells rely on and that PHP 8 no longer has
 * (or that this build leaves out, such as the session functions):
 * create_function (its body shows as an "eval(...);" line), each,
 * get_magic_quotes_gpc, get_magic_quotes_runtime and the POSIX regular
 * expression functions (ereg, eregi, ereg_replace, eregi_replace, split,
 * spliti); and, since mbstring and iconv are not built, mb_convert_encoding
 * and iconv for the encodings scripts hide code in (UTF-7, UTF-16, Latin-1).
 * Registered as additional functions of the interpreter. */
#ifndef QZ_PHPENGINE_COMPAT5_H
#define QZ_PHPENGINE_COMPAT5_H

#include "php.h"

extern const zend_function_entry qz_compat_functions[];

#endif /* QZ_PHPENGINE_COMPAT5_H */
