/*
 * PHP webshell rules.
 *
 * Black rules (handle 1) describe constructs that only a backdoor has: request input reaching a
 * code or command sink, decode chains that end in eval, key-decrypt-eval loaders.
 * Suspicious rules (handle 0, description starts with "疑似") describe constructs that are rare in
 * applications but not proof on their own. Rules are ordered black first: the scanner reports the
 * first rule that matches.
 *
 * Every rule requires a PHP open tag (the deep decoder prefixes one to its output), so text files,
 * templates and documentation that quote PHP without being PHP do not match.
 */

/*
 * Binary files (executables, archives, runtime images, class files) carry PHP-looking text by
 * chance; a zero byte among the first eight marks one. Images stay in: a picture with a script
 * appended is a classic carrier, and the image rules of common.yar judge those.
 */
private rule php_not_binary
{
    condition:
        filesize < 8 or
        uint32be(0) == 0x47494638 or uint32be(0) == 0x89504E47 or uint16be(0) == 0xFFD8 or
        not (for any i in (0..7) : (uint8(i) == 0))
}

private rule php_source
{
    strings:
        $open = "<?php" nocase
        $short = /<\?(\s|=|@|\$)/
        $script = /<script[^>]{1,40}language\s{0,3}=\s{0,3}["']?php/ nocase
    condition:
        php_not_binary and any of them
}

/*
 * Request input read from the form, query string or cookies: one shared fact, so the many rules
 * that need it do not each verify every "$_POST[" of every file. Superglobal names are case
 * sensitive in PHP; "$_post" is an ordinary variable.
 */
private rule php_form_input
{
    strings:
        $r = /(\$_POST|\$_GET|\$_REQUEST)\s{0,5}\[/
    condition:
        $r
}

private rule php_request_input
{
    strings:
        $c = /\$_COOKIE\s{0,5}\[/
    condition:
        php_form_input or $c
}

/* A call of a command-running function, shared by the rules that need one somewhere in the file. */
private rule php_command_call
{
    strings:
        $x = /\b(system|exec|shell_exec|passthru|popen|proc_open|pcntl_exec)\s{0,5}\(/ nocase
    condition:
        $x
}

/*
 * Capabilities of multi-feature panels, one private rule each; php_capability_panel counts them.
 * Each one alone is everyday application code; several together in one request-driven file are a
 * control panel for whoever holds the page.
 */
private rule php_cap_command
{
    strings:
        $a = /\b(shell_exec|passthru|proc_open|pcntl_exec)\s{0,3}\(/ nocase
        $b = /\b(system|exec|popen)\s{0,3}\(\s{0,3}(\$|["'][^"'\r\n]{0,40}["']\s{0,3}\.\s{0,3}\$)/ nocase
        $c = /new\s{1,3}COM\s{0,3}\(\s{0,3}["']WScript/ nocase
    condition:
        any of them
}

private rule php_cap_files
{
    strings:
        $walk = /\b(opendir|scandir)\s{0,3}\(\s{0,3}\$/ nocase
        $del = /\bunlink\s{0,3}\(\s{0,3}\$/ nocase
        $rmd = /\brmdir\s{0,3}\(\s{0,3}\$/ nocase
        $ren = /\brename\s{0,3}\(\s{0,3}\$/ nocase
        $mod = /\bchmod\s{0,3}\(\s{0,3}\$/ nocase
        $perm = /\bfileperms\s{0,3}\(/ nocase
        $mkd = /\bmkdir\s{0,3}\(\s{0,3}\$/ nocase
        $wr = /\bfopen\s{0,3}\(\s{0,3}\$[a-z_0-9]{1,20}\s{0,3},\s{0,3}["'](w|wb|a|w\+)["']/ nocase
        $read = /\b(readfile|highlight_file|show_source)\s{0,3}\(\s{0,3}\$/ nocase
        $own = /\b(fileowner|posix_getpwuid)\s{0,3}\(/ nocase
    condition:
        5 of them
}

private rule php_cap_database
{
    strings:
        $conn = /\b(mysql_connect|mysql_pconnect|mysqli_connect|pg_connect|mssql_connect|oci_connect|sqlsrv_connect)\s{0,3}\(\s{0,3}\$/ nocase
        $obj = /new\s{1,3}(mysqli|PDO)\s{0,3}\(\s{0,3}\$/ nocase
        $q = /\b(mysql_query|mysqli_query|pg_query|mssql_query|sqlsrv_query|oci_execute)\s{0,3}\(/ nocase
    condition:
        ($conn or $obj) and $q
}

private rule php_cap_upload
{
    strings:
        $mv = /\bmove_uploaded_file\s{0,3}\(/ nocase
        $cp = /\bcopy\s{0,3}\(\s{0,3}\$(_FILES|HTTP_POST_FILES)/ nocase
    condition:
        any of them
}

private rule php_cap_network
{
    strings:
        $srv = /\b(socket_bind|stream_socket_server|socket_listen)\s{0,3}\(/ nocase
        $cli = /\b(fsockopen|pfsockopen|socket_connect|stream_socket_client)\s{0,3}\(\s{0,3}\$/ nocase
        $ftp = /\bftp_login\s{0,3}\(/ nocase
    condition:
        any of them
}

private rule php_cap_eval
{
    strings:
        $e = /\b(eval|assert)\s{0,3}\(\s{0,3}(\$|stripslashes\s{0,3}\(|base64_decode\s{0,3}\()/ nocase
        $cf = /\bcreate_function\s{0,3}\(/ nocase
    condition:
        any of them
}

private rule php_cap_recon
{
    strings:
        $u = /\bphp_uname\s{0,3}\(/ nocase
        $pw = /\bposix_get(pwuid|grgid|uid|egid)\s{0,3}\(/ nocase
        $df = /\bini_get\s{0,3}\(\s{0,3}["'](disable_functions|safe_mode|open_basedir)["']/ nocase
        $ds = /\bdisk_(free|total)_space\s{0,3}\(/ nocase
        $etc = "/etc/passwd"
    condition:
        2 of them
}

/*
 * A callable chosen by the visitor but checked first against a fixed list of harmless names (a
 * sorter letting the visitor pick strcmp or strnatcmp): the check rejects anything else, and the
 * file names no code or command function as a string that the list could hold.
 */
private rule php_allowlisted_callback
{
    strings:
        // rejected unless listed: if (!in_array($f, array('strcmp', ..))) / in a list variable
        // (the list may be a class constant: self::METHODS, static::ALLOWED, Api::ACTIONS)
        $reject = /!\s{0,3}in_array\s{0,3}\(\s{0,3}\$\w{1,30}\s{0,3},\s{0,3}(array\s{0,3}\(|\[|\$\w{1,30}\s{0,3}[,)]|(self|static|[A-Z]\w{1,30})::[A-Z][A-Z0-9_]{1,40}\s{0,3}[,)])/
        // used only when listed: if (.. in_array($f, [..])) { .. } with nothing after it in the condition
        $accept = /\bin_array\s{0,3}\(\s{0,3}\$[^,;()]{1,60},\s{0,3}(array\s{0,3}\([^()]{1,200}\)|\[[^\[\]]{1,200}\]|\$\w{1,30}|(self|static|[A-Z]\w{1,30})::[A-Z][A-Z0-9_]{1,40})\s{0,3}(,\s{0,3}true\s{0,3})?\)\s{0,3}\)\s{0,3}[{:\r\n]/
        // taken from the script's own table by a request key, checked to be there first:
        // isset($handlers[$_GET['a']]) ? $handlers[$_GET['a']] : .. / $map[$_GET['a']] ?? null
        $table = /\[\s{0,3}(\$_GET|\$_POST|\$_REQUEST)\s{0,3}\[[^\]\r\n]{1,30}\]\s{0,3}\]\s{0,3}(\?\?|\)\s{0,3}\?\s{0,3}\$\w{1,30}\s{0,3}\[)/
        $named = /'system'|"system"|'exec'|"exec"|'shell_exec'|"shell_exec"|'passthru'|"passthru"|'popen'|"popen"|'proc_open'|"proc_open"|'pcntl_exec'|"pcntl_exec"|'assert'|"assert"|'create_function'|"create_function"|'call_user_func'|"call_user_func"|'call_user_func_array'|"call_user_func_array"/
    condition:
        ($reject or $accept or $table) and not $named
}

private rule php_request_driven
{
    strings:
        $r2 = /\$HTTP_(POST|GET)_VARS\s{0,3}\[/
        // old scripts read their fields as globals from a form that posts back to the page itself
        $self = /<form\b[^>]{0,100}action\s{0,3}=\s{0,3}\\?["']?\s{0,3}(\$PHP_SELF|<\?(php\s{1,3}echo|=)\s{0,3}\$PHP_SELF)/ nocase
        $form = /<form\b/ nocase
    condition:
        ((php_form_input or $r2) and $form) or $self
}

rule php_eval_request : php oneliner
{
    meta:
        description = "PHP一句话后门：执行请求参数中的代码"
        handle = 1
        lang = "php"
        author = "qz"
        date = "2026-12-15"
        tag = "oneliner"
        parttern = "eval/assert(...$_POST[...])"
        decode = 0
    strings:
        // eval, optionally wrapped by decoders, applied directly to request input
        $direct = /\beval\s{0,10}\(\s{0,10}(@?\s{0,5}[a-z0-9_]{3,20}\s{0,5}\(\s{0,5}){0,4}@?\s{0,5}(\$_POST|\$_GET|\$_REQUEST|\$_COOKIE|\$_SERVER|\$_FILES|\$\{\s{0,5}["']?(_POST|_GET|_REQUEST|_COOKIE))/ nocase
        // assert the same way, but only through decoding or string functions: applications assert
        // isset($_REQUEST[..]) or is_string(..) on request input as a real assertion
        $direct_assert = /\bassert\s{0,10}\(\s{0,10}(@?\s{0,5}(base64_decode|str_rot13|gzinflate|gzuncompress|gzdecode|strrev|stripslashes|stripcslashes|trim|urldecode|rawurldecode|hex2bin|html_entity_decode|htmlspecialchars_decode|implode|join|reset|current|end|array_pop|array_shift|convert_uudecode|substr|strtolower|strtoupper|sprintf|str_replace|strval|pack)\s{0,5}\(\s{0,5}){0,4}@?\s{0,5}(\$_POST|\$_GET|\$_REQUEST|\$_COOKIE|\$_SERVER|\$_FILES|\$\{\s{0,5}["']?(_POST|_GET|_REQUEST|_COOKIE))/ nocase
        // the same on php://input
        $input = /\b(eval|assert)\s{0,10}\(\s{0,10}(@?\s{0,5}[a-z0-9_]{3,20}\s{0,5}\(\s{0,5}){0,4}@?\s{0,5}file_get_contents\s{0,5}\(\s{0,5}["']php:\/\/input/ nocase
        // request input put in a variable and evaluated in the very next statement
        $assign_eval = /=\s{0,5}@?(\$_POST|\$_GET|\$_REQUEST|\$_COOKIE)\s{0,5}\[[^\]\r\n]{1,40}\]\s{0,5};\s{0,10}@?(eval|assert)\s{0,5}\(\s{0,5}((stripslashes|base64_decode|trim|urldecode)\s{0,3}\(\s{0,3})?\$[a-z_0-9]{1,30}\s{0,5}\)/ nocase
        // code text joined with request input: assert("eval('" . $_REQUEST[..] . "')")
        $joined = /\b(eval|assert)\s{0,5}\(\s{0,5}("[^"\r\n]{0,80}"|'[^'\r\n]{0,80}')\s{0,3}\.\s{0,3}@?(\$_POST|\$_GET|\$_REQUEST|\$_COOKIE)\s{0,3}\[/
        $globals = /\b(eval|assert)\s{0,10}\(\s{0,10}(@?\s{0,5}[a-z0-9_]{3,20}\s{0,5}\(\s{0,5}){0,4}@?\s{0,5}\$GLOBALS\s{0,5}\[\s{0,5}["'](_POST|_GET|_REQUEST|_COOKIE)/ nocase
        // a development server's runtime bootstrap: it evaluates the body of its own interactive
        // console requests and otherwise hands over to the script its environment names
        $runtime = /\brequire(_once)?\s{0,3}\(?\s{0,3}\$_ENV\s{0,3}\[\s{0,3}["']SCRIPT_FILENAME["']/
    condition:
        php_source and ($direct or $direct_assert or $assign_eval or $joined or $globals or ($input and not $runtime))
}

rule php_request_as_function : php oneliner
{
    meta:
        description = "PHP一句话后门：请求参数作为函数名调用"
        handle = 1
        lang = "php"
        author = "qz"
        date = "2026-12-15"
        tag = "oneliner"
        parttern = "$_GET[a]($_POST[b])"
        decode = 0
    strings:
        // a function name taken from request input and called: $_GET['f']($_POST['c'])
        $call = /(\$_POST|\$_GET|\$_REQUEST|\$_COOKIE)\s{0,5}\[[^\]\r\n]{1,40}\]\s{0,5}\(\s{0,5}@?(\$_POST|\$_GET|\$_REQUEST|\$_COOKIE|\$_SERVER)/
        $call2 = /(\$_POST|\$_GET|\$_REQUEST|\$_COOKIE)\s{0,5}\{[^\}\r\n]{1,40}\}\s{0,5}\(\s{0,5}@?(\$_POST|\$_GET|\$_REQUEST|\$_COOKIE)/
        // ...or called with any argument while the whole file is tiny
        $any = /(\$_POST|\$_GET|\$_REQUEST|\$_COOKIE)\s{0,5}\[[^\]\r\n]{1,40}\]\s{0,5}\(\s{0,5}["'$]/
    condition:
        php_source and ($call or $call2 or ($any and filesize < 4KB))
}

rule php_unserialized_request_callback : php oneliner
{
    meta:
        description = "PHP后门：反序列化请求数据后调用其中指定的函数"
        handle = 1
        lang = "php"
        author = "qz"
        date = "2026-12-16"
        tag = "oneliner"
        parttern = "$c = unserialize(base64_decode($_COOKIE[..])); array_walk($c['args'], $c['cb']) / $c['f']($c['a'])"
        decode = 0
    strings:
        // request data (cookie, form, raw body) unserialized into a variable, through a few decoders
        $u = /\$\w{1,30}\s{0,3}=\s{0,3}@?unserialize\s{0,3}\(\s{0,3}(@?\w{2,20}\s{0,3}\(\s{0,3}){0,3}@?(\$_COOKIE|\$_POST|\$_GET|\$_REQUEST|\$_SERVER\s{0,3}\[\s{0,3}["']HTTP_|file_get_contents\s{0,3}\(\s{0,3}["']php:\/\/input)/
        // an element of a variable in the function's place: the first argument of these ...
        $cb1 = /\b(call_user_func|call_user_func_array|array_map|register_shutdown_function|forward_static_call|forward_static_call_array)\s{0,3}\(\s{0,3}\$\w{1,30}\s{0,3}\[\s{0,3}["'][^"'\]\r\n]{1,20}["']\s{0,3}\]\s{0,3}[,)]/
        // ... the second argument of these ...
        $cb2 = /\b(array_walk|array_walk_recursive|array_filter|usort|uasort|uksort|array_reduce|iterator_apply)\s{0,3}\([^;,]{1,80},\s{0,3}\$\w{1,30}\s{0,3}\[\s{0,3}["'][^"'\]\r\n]{1,20}["']\s{0,3}\]\s{0,3}[,)]/
        // ... or called itself
        $call = /\$\w{1,30}\s{0,3}\[\s{0,3}["'][^"'\]\r\n]{1,20}('\]\(|"\]\(|'\] \(|"\] \()\s{0,3}@?\$\w{1,30}/
    condition:
        php_source and filesize < 32KB and
        for any i in (1..#u) : (
            for any j in (1..#cb1) : (@cb1[j] > @u[i] and @cb1[j] - @u[i] < 400) or
            for any j in (1..#cb2) : (@cb2[j] > @u[i] and @cb2[j] - @u[i] < 400) or
            for any j in (1..#call) : (@call[j] > @u[i] and @call[j] - @u[i] < 400))
}

rule php_callback_request : php oneliner
{
    meta:
        description = "PHP回调函数后门：回调执行请求参数"
        handle = 1
        lang = "php"
        author = "qz"
        date = "2026-12-15"
        tag = "callback"
        parttern = "array_map/usort/call_user_func with assert or request input"
        decode = 0
    strings:
        // a callback-taking builtin given a code sink by name
        $cb_assert = /\b(array_map|array_filter|array_walk|array_walk_recursive|array_reduce|array_udiff|array_uintersect|array_diff_ukey|array_intersect_ukey|call_user_func|call_user_func_array|usort|uasort|uksort|register_shutdown_function|register_tick_function|forward_static_call|forward_static_call_array|iterator_apply|ob_start|set_error_handler|set_exception_handler|preg_replace_callback|mb_ereg_replace_callback|filter_var|filter_var_array|spl_autoload_register|header_register_callback)\s{0,5}\([^;]{0,120}["'](assert|eval|system|shell_exec|passthru|exec|create_function)["']/ nocase
        // a callback-taking builtin whose callback itself comes from the request
        $cb_request = /\b(array_map|call_user_func|call_user_func_array|register_shutdown_function|register_tick_function|forward_static_call|forward_static_call_array|ob_start|set_error_handler|set_exception_handler|spl_autoload_register|header_register_callback)\s{0,5}\(\s{0,5}@?(\$_POST|\$_GET|\$_REQUEST|\$_COOKIE|\$_SERVER)\s{0,5}\[/ nocase
        // callback as the second argument, taken from the request: array_filter($a, $_GET['f'])
        $cb_request2 = /\b(array_filter|array_walk|array_walk_recursive|usort|uasort|uksort|array_reduce|iterator_apply)\s{0,5}\(\s{0,5}[^;,()]{1,80},\s{0,5}@?(\$_POST|\$_GET|\$_REQUEST|\$_COOKIE)\s{0,5}\[[^\]]{1,40}\]\s{0,5}\)/ nocase
        // the array comparison functions take their callback last, after any number of arrays:
        // array_intersect_ukey($a, $b, $_POST['f'])
        $cb_request3 = /\barray_(diff_ukey|intersect_ukey|diff_uassoc|intersect_uassoc|udiff|uintersect|udiff_assoc|uintersect_assoc|udiff_uassoc|uintersect_uassoc)\s{0,5}\([^;()]{1,160},\s{0,5}@?(\$_POST|\$_GET|\$_REQUEST|\$_COOKIE)\s{0,5}\[[^\]]{1,40}\]\s{0,5}\)/
        // the sort methods of ArrayObject / ArrayIterator given a callable from the request
        $cb_method = /->(uasort|uksort)\s{0,5}\(\s{0,5}@?(\$_POST|\$_GET|\$_REQUEST|\$_COOKIE)\s{0,5}\[/
        $filter_cb = /FILTER_CALLBACK[^;]{0,60}["']options["']\s{0,5}=>\s{0,5}["']?(assert|(\$_POST|\$_GET|\$_REQUEST))/ nocase
        // the request names a module whose function a fixed suffix picks: module_info(), module_pages()
        $cb_suffix = /\b(array_map|call_user_func|call_user_func_array|register_shutdown_function|register_tick_function|forward_static_call|forward_static_call_array|ob_start|set_error_handler|set_exception_handler|spl_autoload_register|header_register_callback)\s{0,5}\(\s{0,5}@?(\$_POST|\$_GET|\$_REQUEST|\$_COOKIE|\$_SERVER)\s{0,5}\[[^\]]{1,40}\]\s{0,3}\.\s{0,3}["']_\w/ nocase
    condition:
        php_source and ($cb_assert or $cb_method or $filter_cb or
                        ((#cb_request > #cb_suffix or $cb_request2 or $cb_request3) and not php_allowlisted_callback))
}

rule php_create_function_request : php oneliner
{
    meta:
        description = "PHP后门：create_function构造请求参数代码"
        handle = 1
        lang = "php"
        author = "qz"
        date = "2026-12-15"
        tag = "oneliner"
        parttern = "create_function(..., $_POST[...])"
        decode = 0
    strings:
        $cf = /\bcreate_function\s{0,5}\([^;]{0,100}(\$_POST|\$_GET|\$_REQUEST|\$_COOKIE)/ nocase
        $cf_dec = /\bcreate_function\s{0,5}\([^,;]{0,30},\s{0,5}@?(base64_decode|gzinflate|gzuncompress|str_rot13|strrev|hex2bin)\s{0,3}\(/ nocase
        $inc = /\b(include|require|include_once|require_once)\s{0,5}\(?\s{0,5}@?(\$_GET|\$_POST|\$_REQUEST|\$_COOKIE|\$_FILES)\s{0,3}\[/ nocase
    condition:
        php_source and ($cf or $cf_dec or $inc)
}

rule php_preg_replace_eval_request : php oneliner
{
    meta:
        description = "PHP后门：preg_replace /e 执行请求参数"
        handle = 1
        lang = "php"
        author = "qz"
        date = "2026-12-15"
        tag = "oneliner"
        parttern = "preg_replace('/.../e', $_POST[...])"
        decode = 0
    strings:
        $e = /\b(preg_replace|mb_ereg_replace|mb_eregi_replace)\s{0,5}\(\s{0,5}["'][^"']{0,60}[\/|#~@!%][imsxuADSUX]{0,5}e[imsxuADSUX]{0,5}["']\s{0,5},[^;]{0,120}(\$_POST|\$_GET|\$_REQUEST|\$_COOKIE)/ nocase
        $e_request_pattern = /\bpreg_replace\s{0,5}\(\s{0,5}(\$_POST|\$_GET|\$_REQUEST|\$_COOKIE)/ nocase
        $e_decoded = /\b(preg_replace|preg_filter)\s{0,5}\(\s{0,5}["'][^"']{1,60}[\/~#|@!%][a-z]{0,5}e[a-z]{0,5}["']\s{0,5},\s{0,5}@?(gzuncompress|gzinflate|base64_decode|str_rot13|strrev|(\$_POST|\$_GET|\$_REQUEST|\$_COOKIE|\$_SESSION))/ nocase
        // the e modifier joined on to a pattern kept in a variable, used with request input
        $e_joined = /(\.'e'|\. 'e'|\.'ie'|\. 'ie'|\."e"|\. "e")\s{0,3};/
        $e_varpattern = /\b(preg_replace|preg_filter)\s{0,3}\(\s{0,3}\$\w{1,30}\s{0,3},\s{0,3}@?\$/
        // the multibyte functions take "e" in their option argument (the last one): the
        // replacement runs as code; no other option letter is an "e"
        $mb_e = /\b(mb_ereg_replace|mb_eregi_replace)\s{0,3}\([^;]{1,200},\s{0,3}["'][imxspluzbdcgnjr]{0,5}e[imxspluzbdcgnjr]{0,5}["']\s{0,3}\)/
    condition:
        php_source and ($e or $e_request_pattern or $e_decoded or ($e_joined and $e_varpattern and php_request_input and filesize < 64KB) or
                        ($mb_e and php_request_input and filesize < 256KB))
}

rule php_command_request : php cmd
{
    meta:
        description = "PHP命令执行后门：执行请求参数中的命令"
        handle = 1
        lang = "php"
        author = "qz"
        date = "2026-12-15"
        tag = "cmd"
        parttern = "system/exec/passthru($_GET[...])"
        decode = 0
    strings:
        // $_SERVER only where the client sets the value (request headers, the query, the path); the
        // web server's own settings (a fastcgi_param such as X_SCRIPT_FILENAME) are no input
        $sink = /\b(system|exec|shell_exec|passthru|popen|proc_open|pcntl_exec|expect_popen)\s{0,10}\(\s{0,10}(command\s{0,3}:\s{0,3})?(@?\s{0,5}[a-z0-9_]{3,20}\s{0,5}\(\s{0,5}){0,3}@?\s{0,5}((\$_POST|\$_GET|\$_REQUEST|\$_COOKIE|\$\{\s{0,5}["']?(_POST|_GET|_REQUEST|_COOKIE))\s{0,5}[\[\{]|\$_SERVER\s{0,5}[\[\{]\s{0,5}(["']?(HTTP_|QUERY_STRING|REQUEST_URI|PATH_INFO|PHP_AUTH_)|\$))/ nocase
        // a command sink on a request header read through getenv
        $env = /\b(system|exec|shell_exec|passthru|popen|proc_open|eval|assert)\s{0,10}\(\s{0,5}@?getenv\s{0,3}\(\s{0,3}["']HTTP_/ nocase
        // request input inside the argument list of a program started without a shell
        $args = /\b(pcntl_exec|proc_open)\s{0,3}\([^;]{0,120}(array\s{0,3}\(|\[)[^;\]]{0,80}(\$_POST|\$_GET|\$_REQUEST|\$_COOKIE)\s{0,3}\[/
        // a helper binary handed the visitor's address and port, to attach a shell to that connection
        $peer = /\b(system|exec|shell_exec|passthru|popen|proc_open)\s{0,5}\([^;]{0,80}\$_SERVER\s{0,3}\[\s{0,3}["']REMOTE_ADDR["']\s{0,3}\][^;]{0,40}\$_SERVER\s{0,3}\[\s{0,3}["']REMOTE_PORT["']/ nocase
        // backtick operator on request input, used as a value: echo `$_GET[c]`;
        $tick = /(=|echo|print|\(|\.)\s{0,5}`\s{0,5}\{?(\$_POST|\$_GET|\$_REQUEST|\$_COOKIE|\$_SERVER)\s{0,5}[\[\{][^\]\}`]{1,40}[\]\}]\s{0,5}\}?\s{0,5}`/ nocase
        // the same sink quoted on a comment line (documentation of an attack the code defends against)
        $quoted = /\n[ \t]{0,20}(\*|\/\/|#)[^\n]{0,200}\b(system|exec|shell_exec|passthru|popen|proc_open|pcntl_exec|expect_popen)\s{0,10}\(\s{0,10}(@?\s{0,5}[a-z0-9_]{3,20}\s{0,5}\(\s{0,5}){0,3}@?\s{0,5}((\$_POST|\$_GET|\$_REQUEST|\$_COOKIE|\$\{\s{0,5}["']?(_POST|_GET|_REQUEST|_COOKIE))\s{0,5}[\[\{]|\$_SERVER\s{0,5}[\[\{]\s{0,5}(["']?(HTTP_|QUERY_STRING|REQUEST_URI|PATH_INFO|PHP_AUTH_)|\$))/ nocase
    condition:
        php_source and (#sink > #quoted or $env or $args or $peer or $tick)
}

rule php_decode_chain_eval : php encoder
{
    meta:
        description = "PHP加密后门：解码链后执行代码"
        handle = 1
        lang = "php"
        author = "qz"
        date = "2026-12-15"
        tag = "encoder"
        parttern = "eval(gzinflate(base64_decode(...)))"
        decode = 0
    strings:
        // eval of a decoding chain: at least one inflate/rot13/reverse step around a base64 or hex decode
        $chain1 = /\b(eval|assert)\s{0,10}\(\s{0,10}@?\s{0,5}(gzinflate|gzuncompress|gzdecode|zlib_decode|str_rot13|strrev|convert_uudecode|bzdecompress)\s{0,5}\(\s{0,5}@?\s{0,5}(gzinflate|gzuncompress|gzdecode|zlib_decode|str_rot13|strrev|base64_decode|convert_uudecode|hex2bin|pack|rawurldecode|urldecode)\s{0,5}\(/ nocase
        // eval(base64_decode('...long literal...'))
        $b64lit = /\b(eval|assert)\s{0,10}\(\s{0,10}@?\s{0,5}base64_decode\s{0,5}\(\s{0,5}["']?[A-Za-z0-9+\/=]{40}/ nocase
        // eval of a long hex literal turned back into code
        $hexlit = /\b(eval|assert)\s{0,10}\(\s{0,10}@?\s{0,5}(hex2bin\s{0,5}\(|pack\s{0,3}\(\s{0,3}["']H\*["']\s{0,3},)\s{0,5}["'][0-9a-fA-F]{24}/ nocase
        // eval of a decoded variable: the packed literal sits elsewhere in the file
        $decvar = /\beval\s{0,10}\(\s{0,10}@?\s{0,5}(base64_decode|gzinflate|gzuncompress|gzdecode|zlib_decode|str_rot13|hex2bin|convert_uudecode)\s{0,5}\(\s{0,5}\$[a-z_0-9]{1,30}\s{0,5}\)\s{0,5}\)/ nocase
        // eval of a substitution cipher's output: eval(strtr($text, $from, $to))
        $strtr1 = "eval(strtr("
        $strtr2 = "eval(@strtr("
        $strtr3 = "eval( strtr("
        // the decoded text kept in a variable first, evaluated a few statements later:
        // $z = quoted_printable_decode($x); eval($z);
        $decvar2 = /\$\w{1,30}\s{0,3}=\s{0,3}@?(quoted_printable_decode|convert_uudecode|html_entity_decode|rawurldecode|urldecode|base64_decode|gzinflate|gzuncompress|gzdecode|bzdecompress|str_rot13|strrev|hex2bin)\s{0,3}\(\s{0,3}\$\w{1,30}\s{0,3}\)\s{0,3};[^\x00]{0,120}[;{}\n]\s{0,20}@?eval\s{0,3}\(\s{0,3}\$\w{1,30}\s{0,3}\)\s{0,3};/
        // eval of what a function named in a variable returns: eval($f($d)), the decoder's name
        // assembled elsewhere ('convert_' . 'uudecode')
        // code spelled as a long run of %XX escapes, url-decoded and evaluated (eval($x) below)
        $pctlit = /\b(rawurldecode|urldecode)\s{0,3}\(\s{0,3}["'](%[0-9a-fA-F]{2}){30}/
        $evfn = /\beval\s{0,3}\(\s{0,3}@?\$\w{1,30}\s{0,3}\(\s{0,3}\$\w{1,30}\s{0,3}\)\s{0,3}\)/
        // eval("?>".gzinflate(...)) and friends
        $tagged = /\beval\s{0,5}\(\s{0,5}["']\?>["']\s{0,5}\.\s{0,5}@?(gzinflate|gzuncompress|base64_decode|str_rot13|strrev|gzdecode)\s{0,5}\(/ nocase
        // eval of a long packed literal decoded through a function name kept in a variable
        $varlit = /\b(eval|assert)\s{0,10}\(\s{0,10}@?\s{0,5}\$\w{1,30}\s{0,3}\(\s{0,3}["'][A-Za-z0-9+\/=]{60}/
        // a long packed literal decoded into a variable ...
        $declit = /\$\w{1,30}\s{0,3}=\s{0,3}@?(base64_decode|gzinflate|gzuncompress|str_rot13|hex2bin|convert_uudecode)\s{0,3}\(\s{0,3}["'][A-Za-z0-9+\/=]{40}/
        // ... made a function body ...
        $cfvar = /create_function\((''|"")\s{0,3},\s{0,3}\$\w{1,30}\s{0,3}\)/
        // ... or xor-ed element by element with a key ($d[$i] ^ $k[..]) and the result evaluated
        // (plain literals: the xor of two elements is rare in applications, the eval common)
        $xor1 = "] ^ $"
        $xor2 = "]^$"
        $xor3 = "} ^ $"
        $xor4 = "}^$"
        $evalvar1 = "eval($"
        $evalvar2 = "eval( $"
        // eval of the script's own decoder given a decoded variable and a key:
        // eval(dx(base64_decode($blob), "key")); with that xor loop above, it is a key-decrypt loader
        $evkey = /\beval\s{0,3}\(\s{0,3}@?\w{1,30}\s{0,3}\(\s{0,3}@?(base64_decode|gzinflate|gzuncompress|str_rot13|strrev|hex2bin|convert_uudecode)\s{0,3}\(\s{0,3}\$\w{1,30}\s{0,3}\)\s{0,3},/
    condition:
        php_source and
        ($chain1 or $b64lit or $hexlit or $decvar or $tagged or $varlit or ((#decvar2 > 0 or ($pctlit and 1 of ($evalvar*)) or #evfn > 0 or (1 of ($strtr*))) and filesize < 64KB) or
         (filesize < 64KB and $declit and ($cfvar or (1 of ($xor*)) and (1 of ($evalvar*)))) or
         (filesize < 64KB and $evkey and 1 of ($xor*)))
}

rule php_key_decrypt_eval : php loader
{
    meta:
        description = "PHP加密通信后门：解密请求体后执行"
        handle = 1
        lang = "php"
        author = "qz"
        date = "2026-12-15"
        tag = "loader"
        parttern = "openssl_decrypt/xor of php://input or $_POST, then eval"
        decode = 0
    strings:
        $in1 = "php://input" nocase
        $in2 = /\$_POST\s{0,5}\[\s{0,5}\$/
        $in3 = /(\$_POST|\$_REQUEST|\$_COOKIE)\s{0,5}\[/
        $in4 = "cGhwOi8vaW5wdXQ"
        $in5 = /call_user_func\s{0,3}\(\s{0,3}new\s/ nocase
        $dec1 = /openssl_decrypt\s{0,5}\(/ nocase
        $dec2 = /\^\s{0,5}\$[a-z_0-9]{1,20}\s{0,5}\[\s{0,5}(\$[a-z_0-9]{1,10}\s{0,5}\+\s{0,5}1\s{0,5}(&15|& 15)|\(\s{0,5}\$[a-z_0-9]{1,10}\s{0,5}\+\s{0,5}1\s{0,5}\)\s{0,5}(&15|& 15)|\$[a-z_0-9]{1,10}\s{0,5}(%strlen|% strlen|%16|% 16|%32|% 32))/ nocase
        $sink1 = /\beval\s{0,5}\(\s{0,5}\$[a-z_0-9]{1,20}\s{0,5}(\.\s{0,5}["']["']\s{0,5})?\)/ nocase
        $sink2 = /\b(__invoke|nvoke)\s{0,5}\(/ nocase
        $sink3 = /\bassert\s{0,5}\(\s{0,5}\$[a-z_0-9]{1,20}\s{0,5}(\)|\.)/ nocase
    condition:
        php_source and filesize < 64KB and (1 of ($in*)) and (1 of ($dec*)) and
        (1 of ($sink*))
}

rule php_assert_builder : php oneliner
{
    meta:
        description = "PHP一句话后门：拼接函数名后调用请求参数"
        handle = 1
        lang = "php"
        author = "qz"
        date = "2026-12-15"
        tag = "oneliner"
        parttern = "$a='as'.'sert'; $a($_POST[x])"
        decode = 0
    strings:
        // a variable function called directly on request input
        $varcall = /\$[a-z_0-9]{1,20}\s{0,5}\(\s{0,5}@?\s{0,5}(\((string|array)\)\s{0,3})?((\$_POST|\$_GET|\$_REQUEST|\$_COOKIE)\s{0,5}[\[\{]|\$\{\s{0,3}["']?(_POST|_GET|_REQUEST))/ nocase
        // ... but not an object of a class named by a variable: new $module($_POST['cfg'])
        $newvar = /new \$[a-z_0-9]{1,20}\s{0,5}\(\s{0,5}@?\s{0,5}(\((string|array)\)\s{0,3})?((\$_POST|\$_GET|\$_REQUEST|\$_COOKIE)\s{0,5}[\[\{]|\$\{\s{0,3}["']?(_POST|_GET|_REQUEST))/ nocase
        $varcall2 = /\$[a-z_0-9]{1,20}\s{0,5}\(\s{0,5}@?\s{0,5}(base64_decode|str_rot13|stripslashes|trim|urldecode|gzinflate|strrev|hex2bin)\s{0,5}\(\s{0,5}(\$_POST|\$_GET|\$_REQUEST|\$_COOKIE)/ nocase
        // names of sinks built from pieces or reversed
        $b1 = /('as'|"as")\s{0,5}\.\s{0,5}["']s/ nocase
        $b2 = /('ass'|"ass")\s{0,5}\.\s{0,5}["']e/ nocase
        $b3 = /["']asse["']\s{0,5}\.\s{0,5}["']r/ nocase
        $b4 = /'a'\s{0,3}\.\s{0,3}'s'\s{0,3}\.\s{0,3}'s'|"a"\s{0,3}\.\s{0,3}"s"\s{0,3}\.\s{0,3}"s"/ nocase
        $b5 = /'e'\s{0,3}\.\s{0,3}'v'\s{0,3}\.\s{0,3}'a'|"e"\s{0,3}\.\s{0,3}"v"\s{0,3}\.\s{0,3}"a"/ nocase
        $b6 = /["']tressa["']|["']lave["']|["']metsys["']|["']cexe_llehs["']|["']edoced_46esab["']/ nocase
        $b7 = /('ev'|"ev")\s{0,5}\.\s{0,5}["']al/ nocase
        $b8 = /('sys'|"sys")\s{0,5}\.\s{0,5}["']tem/ nocase
        $b9 = /["']base64_["']\s{0,5}\.\s{0,5}["']decode["']|('ba'|"ba")\s{0,5}\.\s{0,5}["']se64/ nocase
        $b10 = /('cr'|"cr")\s{0,5}\.\s{0,5}["']eat|["']create_["']\s{0,5}\.\s{0,5}["']func/ nocase
        $b11 = /('pr'|"pr")\s{0,5}\.\s{0,5}["']eg|('preg_'|"preg_")\s{0,5}\.\s{0,5}["']re|'eg_re'|"eg_re"|('shell_'|"shell_")\s{0,5}\.\s{0,5}["']ex|('pass'|"pass")\s{0,5}\.\s{0,5}["']thru/ nocase
        $req2 = "php://input" nocase
    condition:
        php_source and ((#varcall > #newvar and filesize < 8KB) or ($varcall2 and filesize < 64KB) or
        ((1 of ($b*)) and (php_request_input or $req2) and filesize < 64KB))
}

rule php_write_request_file : php upload
{
    meta:
        description = "PHP写文件后门：把请求参数写入文件"
        handle = 1
        lang = "php"
        author = "qz"
        date = "2026-12-15"
        tag = "upload"
        parttern = "file_put_contents($_POST[a], $_POST[b])"
        decode = 0
    strings:
        $fpc = /\bfile_put_contents\s{0,5}\(\s{0,5}@?(\$_POST|\$_GET|\$_REQUEST|\$_COOKIE)\s{0,5}\[[^\]]{1,40}\]\s{0,5},\s{0,5}(@?\s{0,5}[a-z0-9_]{3,20}\s{0,5}\(\s{0,5}){0,3}@?(\$_POST|\$_GET|\$_REQUEST|\$_COOKIE)/ nocase
        $fw = /\bfwrite\s{0,5}\(\s{0,5}@?fopen\s{0,5}\(\s{0,5}@?(\$_POST|\$_GET|\$_REQUEST|\$_COOKIE)[^;]{0,120}(\$_POST|\$_GET|\$_REQUEST|\$_COOKIE)/ nocase
        $fw2 = /\bfputs\s{0,5}\(\s{0,5}@?fopen\s{0,5}\(\s{0,5}@?(\$_POST|\$_GET|\$_REQUEST|\$_COOKIE)[^;]{0,120}(\$_POST|\$_GET|\$_REQUEST|\$_COOKIE)/ nocase
        $fo = /\bfopen\s{0,5}\(\s{0,5}@?\{?\s{0,3}(\$_POST|\$_GET|\$_REQUEST|\$_COOKIE)\s{0,3}\[[^\]]{1,30}\]\s{0,3}\}?\s{0,3}(\.\s{0,3}["'][^"'\r\n]{1,20}["']\s{0,3})?,\s{0,3}["'](w|a|wb|w\+|a\+)["']/ nocase
        $fwr = /\b(fwrite|fputs)\s{0,5}\(\s{0,5}\$[a-z_0-9]{1,20}\s{0,3},\s{0,3}((stripslashes|base64_decode|gzinflate|gzuncompress|str_rot13|urldecode|rawurldecode|hex2bin)\s{0,3}\(\s{0,3}){0,3}(\$_POST|\$_GET|\$_REQUEST|\$_COOKIE)/ nocase
        $fput = /\b(fwrite|fputs)\s{0,5}\(/ nocase
        $mv = /\b(move_uploaded_file|copy)\s{0,5}\(\s{0,12}\$(_FILES|HTTP_POST_FILES)\s{0,5}\[[^\]]{1,40}\]\s{0,5}\[\s{0,5}["']tmp_name["']\s{0,5}\](\s{0,3}\[[^\]]{1,20}\])?\s{0,5},\s{0,12}(\$(_FILES|HTTP_POST_FILES)\s{0,5}\[[^\]]{1,40}\]\s{0,5}\[\s{0,5}["']name["']\s{0,5}\]|(\$_POST|\$_GET|\$_REQUEST)\s{0,5}\[)/ nocase
    condition:
        (php_source and ($fpc or $fw or $fw2 or ($fo and $fwr and filesize < 8KB) or ($fo and $fput and filesize < 4KB))) or
        ($mv and filesize < 3KB)
}

rule php_reverse_shell : php backconnect
{
    meta:
        description = "PHP反弹Shell"
        handle = 1
        lang = "php"
        author = "qz"
        date = "2026-12-15"
        tag = "backconnect"
        parttern = "fsockopen + /bin/sh"
        decode = 0
    strings:
        $sock1 = /\b(fsockopen|socket_create|stream_socket_client|pfsockopen)\s{0,5}\(/ nocase
        $sh1 = /\/bin\/(ba)?sh\b/
        $sh2 = "cmd.exe" nocase
        $dup = /(2>&1|0<&|>&\s{0,2}\/dev\/tcp|\/dev\/tcp\/)/
        // the output of a command written straight back to a socket, the command read from it
        $back = /\b(fputs|fwrite|socket_write)\s{0,3}\(\s{0,3}\$[a-z_0-9]{1,20}\s{0,3},[^;]{0,40}\b(shell_exec|system|passthru|exec)\s{0,3}\(\s{0,3}\$[a-z_0-9]{1,20}/ nocase
        $read = /\$[a-z_0-9]{1,20}\s{0,3}=\s{0,3}(trim\s{0,3}\(\s{0,3})?(fgets|fread|socket_read)\s{0,3}\(\s{0,3}\$[a-z_0-9]{1,20}/ nocase
    condition:
        php_source and filesize < 200KB and $sock1 and php_command_call and
        (((1 of ($sh*)) and ($dup or filesize < 16KB)) or ($back and $read))
}

rule php_known_shell_marker : php fullshell
{
    meta:
        description = "PHP大马：已知管理后门界面"
        handle = 1
        lang = "php"
        author = "qz"
        date = "2026-12-15"
        tag = "fullshell"
        parttern = "distinctive shell identifiers"
        decode = 0
    strings:
        $m1 = /["']FilesMan["']/
        $m2 = /c99sh_|c99shell|c99_sess_put/ nocase
        $m3 = "r57shell" nocase
        $m4 = /b374k/ nocase
        $m5 = "IndoXploit" nocase
        $m6 = "Sh3ll" nocase
        $m7 = /\bWSO\s{1,3}[0-9]\.[0-9]/
        $m8 = "Web Shell by" nocase
        $m9 = /\$_POST\s{0,5}\[\s{0,5}('p1'|"p1")\s{0,5}\]/
        $m10 = "AnonymousFox" nocase
        $m11 = "Mini Shell" nocase
        $m12 = /<title>[^<]{0,80}(web ?shell|php ?shell|backdoor|hacked)/ nocase
        $m14 = "eval(\"?>\"" nocase
    condition:
        php_source and (1 of ($m*)) and php_command_call
}

rule php_filemanager_structure : php fullshell
{
    meta:
        description = "PHP大马：文件管理与命令执行界面"
        handle = 1
        lang = "php"
        author = "qz"
        date = "2026-12-15"
        tag = "fullshell"
        parttern = "file manager + command runner + server info in one script"
        decode = 0
    strings:
        $c1 = /\b(shell_exec|passthru|proc_open|popen)\s{0,5}\(/ nocase
        $c2 = /\b(system|exec)\s{0,5}\(\s{0,5}\$/ nocase
        $i1 = /\bphp_uname\s{0,5}\(/ nocase
        $i2 = /\bposix_get(pwuid|grgid)\s{0,5}\(/ nocase
        $i3 = /\bdisk_(free|total)_space\s{0,5}\(/ nocase
        $i4 = /safe_mode/ nocase
        $i5 = /disable_functions/ nocase
        $i6 = /\bgetmyuid\s{0,5}\(|\bget_current_user\s{0,5}\(/ nocase
        $f1 = /\bmove_uploaded_file\s{0,5}\(/ nocase
        $f2 = /\bfileperms\s{0,5}\(/ nocase
        $f3 = /\b(opendir|scandir|glob)\s{0,5}\(/ nocase
        $f4 = /\b(unlink|rmdir)\s{0,5}\(/ nocase
        $f5 = /\bchmod\s{0,5}\(/ nocase
        $f6 = /\b(mysql_connect|mysqli_connect|new\s{1,3}mysqli|new\s{1,3}PDO)\b/ nocase
        $f7 = /\b(fsockopen|socket_create)\s{0,5}\(/ nocase
        $f8 = /\btouch\s{0,5}\(/ nocase
    condition:
        php_source and php_form_input and (1 of ($c*)) and (3 of ($i*)) and (4 of ($f*))
}

// A check against cross-site request forgery: application endpoints make one, backdoors do not.
private rule php_forgery_check
{
    strings:
        $g = /\b\w{0,20}(csrf|nonce|referer)\w{0,20}\s{0,3}\(/ nocase
    condition:
        $g
}

rule php_small_dynamic_exec : php oneliner
{
    meta:
        description = "PHP一句话后门：小文件中请求参数进入动态执行"
        handle = 1
        lang = "php"
        author = "qz"
        date = "2026-12-15"
        tag = "oneliner"
        parttern = "tiny script: request input + eval/assert/callback/variable function"
        decode = 0
    strings:
        $r1 = /(\$_POST|\$_GET|\$_REQUEST|\$_COOKIE|\$_FILES)\b/
        $r2 = /\$_SERVER\s{0,3}\[\s{0,3}["']HTTP_/
        // standard headers every request carries (the host name above all): not a command channel
        $std = /\$_SERVER\s{0,3}\[\s{0,3}["']HTTP_(HOST|ACCEPT|ACCEPT_LANGUAGE|ACCEPT_ENCODING|CONNECTION|CACHE_CONTROL|X_FORWARDED_FOR|X_FORWARDED_PROTO|X_FORWARDED_HOST|IF_MODIFIED_SINCE|IF_NONE_MATCH)["']/
        $r3 = /["'](_POST|_GET|_REQUEST|_COOKIE)["']/
        $r4 = /php:\/\/input|(getallheaders|apache_request_headers)\s{0,3}\(|HTTP_RAW_POST_DATA|\$HTTP_(POST|GET|COOKIE)_VARS|filter_input\s{0,3}\(\s{0,3}INPUT_(POST|GET|COOKIE|REQUEST|SERVER)/
        $r5 = /get_defined_vars\s{0,3}\(\s{0,3}\)\s{0,3}\[|\$GLOBALS\s{0,3}\[\s{0,3}["'](_POST|_GET|_REQUEST)/
        $r6 = /getenv\s{0,3}\(\s{0,3}["']HTTP_/
        $r7 = /'_'\s{0,3}\.\s{0,3}'P'|"_"\s{0,3}\.\s{0,3}"P"|'_PO'|"_PO"|'_P'\s{0,3}\.|"_P"\s{0,3}\.|'_G'\s{0,3}\.|"_G"\s{0,3}\.|'_R'\s{0,3}\.|"_R"\s{0,3}\./
        // (the basic-auth fields carry whatever the client sends: a channel as good as a header)
        $r8 = /\$_SERVER\s{0,3}\[\s{0,3}["'](QUERY_STRING|REQUEST_URI|PATH_INFO|PHP_AUTH_PW|PHP_AUTH_USER)["']/
        $s1 = /[^>:\w$]eval\s{0,5}\(/
        // eval of one literal that reads no request input (the script's own code), and eval named
        // on a comment line
        $s1lit = /[^>:\w$]eval\s{0,5}\(\s{0,3}('([^'\\$]|\$[a-zA-Z]){0,200}'|"([^"\\$]|\\\$){0,200}")\s{0,3}\)/
        $s1q = /\n[ \t]{0,20}(\*|\/\/|#)[^\n]{0,200}[^>:\w$]eval\s{0,5}\(/
        // data written by var_export read back: eval('return ' . file_get_contents($file) . ';')
        $s1ret = /[^>:\w$]eval\s{0,5}\(\s{0,3}["']return ["']\s{0,3}\.\s{0,3}file_get_contents\s{0,3}\(\s{0,3}\$\w{1,30}\s{0,3}\)\s{0,3}\.\s{0,3}["'];["']\s{0,3}\)/
        // assert on a plain variable, an element or a decoded value (not assert(is_x(..)) or assert($a === $b))
        $s1b = /[^>:\w$]assert\s{0,5}\(\s{0,3}(@?\$\w{1,30}\s{0,3}(\)|\[|\.)|@?\$\{|["']|(base64_decode|str_rot13|gzinflate|gzuncompress|gzdecode|strrev|stripslashes|stripcslashes|trim|urldecode|rawurldecode|hex2bin|html_entity_decode|htmlspecialchars_decode|implode|join|reset|current|end|array_pop|array_shift|convert_uudecode|substr|strtolower|strtoupper|sprintf|str_replace|strval|pack)\s{0,3}\()/
        $s2 = /\bcreate_function\s{0,5}\(/
        // (a callable looked up in the script's own table, $handlers[$name], is dispatch, not a sink)
        $s3 = /[^>:\w$](call_user_func|call_user_func_array|forward_static_call|forward_static_call_array)\s{0,5}\(\s{0,3}(@?\$_|["']|@?\$\w{1,30}\s{0,3}[,).]|[a-zA-Z_]\w{1,30}\s{0,3}[,(])/
        // a callable named by a fixed prefix or suffix and a value: dispatch within one family of functions
        $s3pre = /[^>:\w$](call_user_func|call_user_func_array|forward_static_call|forward_static_call_array)\s{0,5}\(\s{0,3}(["'][A-Za-z0-9_]{1,40}_["']\s{0,3}\.\s{0,3}\$|@?(\$_POST|\$_GET|\$_REQUEST|\$_COOKIE)\s{0,3}\[[^\]]{1,40}\]\s{0,3}\.\s{0,3}["']_\w)/
        // a sink's name as a value handed on or stored (not compared: a user or log may be named "system")
        $s4 = /([^=!<>]=|\(|,)\s{0,3}["'](assert|eval|system|passthru|shell_exec|create_function)["']/
        // ... but not a call's only argument or the first of two plain literals: a section of the
        // settings, load_config('system') / load_config('system', 'session_storage')
        $s4lit = /\(\s{0,3}["']system["']\s{0,3}(\)|,\s{0,3}["'][\w.-]{0,60}["']\s{0,3}[,)])/
        $s5 = /["'\]]\)\(["'$]/
        $s6 = /\$\w{1,30}\(\$/
        // a variable called with no arguments, or an element called on another element: $d['f']($d['a'])
        $s6b = /=\s{0,3}@?(\$_GET|\$_POST|\$_REQUEST|\$_COOKIE)\s{0,3}\[[^\]\r\n]{1,30}\]\s{0,3};([^\x00]{0,200}[;{}])?\s{0,5}\$\w{1,30}\(\);/
        $s6c = /["']\]\(\$\w{1,20}\[/
        // backticks around a variable (also as a closure's or function's return value)
        // (as a call's only argument: a backticked name in SQL text, replace(`$key`, ..), is no command)
        $s17 = /((=|echo|print|\.|return)\s{0,3}`\$\w{1,30}`|\(\s{0,3}`\$\w{1,30}`\s{0,3}\))/
        // around a braced variable or element, also after a cast: return (string) `{$m[1]}`
        // (not after "(" or ".": SQL quotes identifiers so, INSERT INTO t (`{$col}`, ..))
        $s17b = /(=|echo|print|return|\))\s{0,3}`\{\$\w{1,30}(\[[^\]`\r\n]{1,20}\])?\}`/
        // output buffering handed a callback in a variable, then request input echoed into it: the
        // buffer is the callback's argument when it is flushed
        $s18 = /\bob_start\s{0,3}\(\s{0,3}\$\w{1,20}\s{0,3}\)[^\x00]{0,200}[;{}\n]\s{0,20}(echo|print)\s{0,3}\(?\s{0,3}@?(\$_POST|\$_GET|\$_REQUEST|\$_COOKIE)\s{0,3}\[/
        $s8 = /\b(array_\w{2,20}|usort|uasort|uksort|iterator_apply|preg_replace_callback|register_shutdown_function|ob_start)\s{0,5}\([^;]{0,200}('assert'|"assert"|'eval'|"eval"|'ert'|"ert"|'sert'|"sert"|'rt'|"rt"|\.\s{0,3}["']\w{0,4}(ert'|ert"))/
        // a command sink on anything but an object's property (an application running its own configured command)
        // (PHP 8 may name the argument: shell_exec(command: $c))
        $s9 = /[^>:\w$](system|exec|shell_exec|passthru|popen|proc_open|pcntl_exec)\s{0,5}\(\s{0,3}(command\s{0,3}:\s{0,3})?(@?\$\w{1,30}\s{0,3}[^\-\s\w]|@?\$_|`|["'](cmd|sh |bash |\/bin\/|powershell)|\w{2,30}\s{0,3}\(|\$\{|\$\$)/
        // the same quoted on a comment line
        $s9q = /\n[ \t]{0,20}(\*|\/\/|#)[^\n]{0,200}[^>:\w$](system|exec|shell_exec|passthru|popen|proc_open|pcntl_exec)\s{0,5}\(\s{0,3}(@?\$\w{1,30}\s{0,3}[^\-\s\w]|@?\$_|`|["'](cmd|sh |bash |\/bin\/|powershell)|\w{2,30}\s{0,3}\(|\$\{|\$\$)/
        // a command that starts with a literal and goes on with a value (a literal alone is the
        // application's own command, a value in single quotes one shell argument); it counts where
        // nothing validates what goes into it
        $s9lit = /[^>:\w$](system|exec|shell_exec|passthru|popen|proc_open|pcntl_exec)\s{0,5}\(\s{0,3}("[^"\r\n]{0,80}"\s{0,3}\.|"([^"\r\n]{0,79}[^'"\r\n])?\$|'[^'\r\n]{0,80}'\s{0,3}\.)/
        $valid = /\b(preg_match|filter_var|ctype_\w{4,6}|is_numeric)\s{0,3}\(/
        // the same where the value that follows the literal is quoted as one shell argument
        $s9esc = /[^>:\w$](system|exec|shell_exec|passthru|popen|proc_open|pcntl_exec)\s{0,5}\(\s{0,3}("[^"\r\n]{0,80}"|'[^'\r\n]{0,80}')\s{0,3}\.\s{0,3}escapeshellarg\s{0,3}\(/
        $s10 = /\$\{\s{0,3}["'](_POST|_GET|_REQUEST|_COOKIE)/
        $s11 = /\$\$\w{1,30}/
        // call of a call's result on request input: f("x")($_GET[1]); a cast such as (string)($_POST..) is not one
        $s12 = /(["'\]]|\$\w{1,20})\)\s{0,3}\(\s{0,3}(\$_GET|\$_POST|\$_REQUEST|\$_COOKIE)/
        // a callback-taking builtin whose callback is a variable or a decode call
        $s13 = /\b(register_tick_function|register_shutdown_function|array_map|call_user_func|call_user_func_array)\s{0,5}\(\s{0,3}(\$\w{1,20}\s{0,3},|base64_decode|str_rot13|["'][a-zA-Z]{0,6}\\x[0-9a-fA-F]{2})/
        $s13b = /\b(array_walk|array_walk_recursive|array_filter|usort|uasort|uksort|array_reduce|iterator_apply|array_intersect_u\w{2,10}|array_diff_u\w{2,10}|array_udiff\w{0,10}|array_uintersect\w{0,10})\s{0,5}\([^;{]{1,120},\s{0,3}(\$\w{1,20}|base64_decode\s{0,3}\([^)]{1,30}\))\s{0,3}(,[^;]{0,20})?\)\s{0,3};/
        $s16 = /Reflection(Function|Method|Class)\s{0,3}\(\s{0,3}(\$_GET|\$_POST|\$_REQUEST|\$_COOKIE)/
        $s14 = /\b(preg_replace|mb_ereg_replace|mb_eregi_replace|preg_filter)\s{0,5}\(\s{0,5}["'][^"']{0,60}[\/~#|@!%,;][a-zA-Z]{0,5}e[a-zA-Z]{0,5}["']|\b(mb_ereg_replace|mb_eregi_replace)\s{0,5}\([^;]{0,200},\s{0,3}["'][a-zA-Z]{0,5}e[a-zA-Z]{0,5}["']\s{0,3}\)/
        $s15 = /file_put_contents\s{0,5}\(\s{0,5}@?(\$_POST|\$_GET|\$_REQUEST|\$_COOKIE)/
        // a development server's bootstrap hands over to the script named in its environment
        $runtime = /\brequire(_once)?\s{0,3}\(?\s{0,3}\$_ENV\s{0,3}\[\s{0,3}["']SCRIPT_FILENAME["']/
    condition:
        php_source and filesize < 3KB and not $runtime and not php_forgery_check and ($r1 or #r2 > #std or $r3 or $r4 or $r5 or $r6 or $r7 or $r8) and
        ((1 of ($s1b, $s2, $s8, $s12, $s14, $s15, $s16, $s17, $s17b, $s18)) or #s4 > #s4lit or #s9 > #s9q or #s1 > #s1lit + #s1q + #s1ret or
         // a callable in a variable counts only when no fixed list of harmless names vets it
         (not php_allowlisted_callback and (#s3 > #s3pre or 1 of ($s13, $s13b) or ($s6 and filesize < 1500))) or
         (#s9lit > #s9esc and not $valid) or (($s5 or $s6b or $s6c or $s10) and filesize < 1500) or ($s11 and $s6))
}

rule php_tiny_obfuscated_exec : php oneliner
{
    meta:
        description = "PHP一句话后门：微型脚本混淆拼接后动态执行"
        handle = 1
        lang = "php"
        author = "qz"
        date = "2026-12-15"
        tag = "oneliner"
        parttern = "a few lines that build a sink name (xor, rot13, pieces, hex escapes) and call it"
        decode = 0
    strings:
        // ways to build a function or superglobal name
        // an xor of two literals: 'abc'^'xyz' (a lone '^' in a list of operators is not one)
        $o1 = /[^\s,(\[=>]'\^'[^\s,)\]:;=]/
        $o2 = /[^\s,(\[=>]"\^"[^\s,)\]:;=]/
        $o3 = /' \^ '|" \^ "/
        $o4 = /\$\{\s{0,3}\$\w{1,20}\s{0,3}\}\s{0,3}\[/
        $o5 = /\$\{\s{0,3}(strtoupper|strtolower|str_rot13|base64_decode|chr|strrev)\s{0,3}\(/
        $o6 = /\bstr_rot13\s{0,3}\(\s{0,3}["'](riny|nffreg|flfgrz|cnffgueh|furyy_rkrp|perngr_shapgvba)/
        $o7 = /["'](as|ass|asse|asser|e|ev|eva|sys|syst|syste)\\x[0-9a-fA-F]{2}/
        $o8 = /\.\s{0,3}('sert'|'ssert'|'ert'|'rt'|"sert"|"ssert"|"ert"|"rt")/
        $o9 = /('as'|'ass'|'asse'|"as"|"ass"|"asse")\s{0,3}\./
        $o10 = /\$_{1,4}\s{0,3}\(\s{0,3}\$_{1,4}\s{0,3}\)/
        $o11 = /\$\{\s{0,3}["']\w{0,3}["']\s{0,3}\.\s{0,3}["']/
        $o12 = /["']val\(\$["']|["']\(\$_["']|('_P'|"_P")|('OST'|"OST")|["']ST\[/
        $o13 = /array_diff\s{0,3}\(\s{0,3}\[\s{0,3}('s'|"s")/
        $o14 = /explode\s{0,3}\([^;]{0,40}\.ass\./
        $o15 = /\$_{2,8}\s{0,3}\(\s{0,3}\$_{1,8}\s{0,3}[\[\(]/
        $o16 = /~\s{0,3}\(\s{0,3}\$_{2,8}\s{0,3}[\{\[]/
        $o17 = /chr\s{0,3}\(\s{0,3}hexdec\s{0,3}\(/
        $o18 = /sprintf\s{0,3}\(\s{0,3}["']%s_%s/
        $o19 = /pack\s{0,3}\(\s{0,3}["'](c\*|C\*)["']\s{0,3},\s{0,3}(0x[0-9a-fA-F]{2}|\d{2,3})\s{0,3},/
        // an underscore-only variable given a decoded literal: $_ = decrypt("...")
        $o20 = /(\$_=|\$__=|\$_ = |\$__ = )\w{2,30}\s{0,3}\(\s{0,3}["'][^"'\r\n]{4,200}["']/
        // underscore-only variable names ($__, $___), not template variables such as $__env
        $us = /\$__{1,8}[^a-z0-9_]/
        $chr1 = /\d{2,3}\s?\)\s?\.\s?chr\s?\(/
        $chr2 = /\d{2,3}\)\.\$/
        $idx = /\[\d{1,2}\]\.\$/
        // ways to run it
        $x1 = /\b(eval|assert)\s{0,5}\(/
        $x2 = /\$\$\w{1,20}/
        $x3 = /\b(array_map|array_walk|array_filter|call_user_func|call_user_func_array|usort|uksort|array_intersect_u\w{2,10}|array_diff_u\w{2,10}|array_udiff\w{0,10}|register_shutdown_function|register_tick_function)\s{0,5}\(/
        $x4 = /["'\]]\)\(/
        $x5 = /@\$_{1,8}\s?\(/
        $x6 = /\$_\[\s?\d{1,3}\s?\]\s?\(/
        $x7 = /fromCallable|__invoke\s{0,3}\(/
        $x8 = /\(\s?["']c\*["']\s?,/
        $x9 = /\$\w{1,20}\(getallheaders/
        $x10 = /\[_{1,3}\]\(/
        $x11 = /@\$_{1,8}\/\*/
        // a built name called on session data or on an xor-decoded literal
        $x12 = /\$\w{1,20}\s{0,3}\(\s{0,3}\$_SESSION\s{0,3}\[/
        $x12b = /\$\w{1,20}\s{0,3}\(\s{0,3}('[^'\r\n]{8,200}'\^'|"[^"\r\n]{8,200}"\^")/
        // an element of an underscore array called on another: $_[x]($_[y])
        $x13 = /\$_\[[^\]\r\n]{1,20}\]\s{0,3}\(\s{0,3}\$_{1,8}\s{0,3}\[/
        // $_ and $__ taken from an array, then $_($__)
        $uarr = /(\$_=|\$__=|\$_ = |\$__ = )\$_?[A-Z]{3,8}\s{0,3}\[/
        // a whole array fetched through a built name (${$n}), then a built function called on its element
        $vv = /(=\$\{\$|= \$\{\$|=\$\{ \$|= \$\{ \$)\w{1,20}\s{0,3}\}\s{0,3};[^\x00]{0,200}\$\w{1,20}\s{0,3}\(\s{0,3}\$\w{1,20}\s{0,3}\[/
    condition:
        php_source and filesize < 2KB and
        ((((1 of ($o*)) or #chr1 >= 8 or #chr2 >= 8 or #idx >= 10 or #us >= 12) and (1 of ($x*))) or ($o10 and $uarr) or $vv)
}

rule php_upload_as_script : php upload
{
    meta:
        description = "PHP上传后门：上传文件保存为脚本或改写首页"
        handle = 1
        lang = "php"
        author = "qz"
        date = "2026-12-15"
        tag = "upload"
        parttern = "move_uploaded_file(..., \"x.php\") / fopen(\"index.php\", \"w\") with a defacement text"
        decode = 0
    strings:
        // an upload (copy only from a variable: copy of a literal URL is an installer's download)
        $mv = /\b(move_uploaded_file\s{0,3}\(|copy\s{0,3}\(\s{0,3}\$)[^;]{0,80},\s{0,3}["'][^"'\r\n]{0,60}\.(php\d?|phtml|asp|aspx|jsp|cer|asa)["']/ nocase
        $idx = /\bf(open|ile_put_contents)\s{0,3}\(\s{0,3}["'](\.\.\/){0,4}index\.(php|html?|asp|aspx|jsp)["']/ nocase
        $hk = /hacked|h4ck|owned|defaced/ nocase
        $xsl = /php\.net\/xsl[^>]{0,200}/ nocase
        $xslf = /:function\s{0,3}\(\s{0,3}["'](assert|eval|system|passthru|exec|shell_exec)["']/ nocase
    condition:
        ($mv and php_source and filesize < 8KB) or ($idx and $hk and filesize < 8KB) or ($xsl and $xslf)
}

rule php_request_alias_call : php oneliner
{
    meta:
        description = "PHP一句话后门：请求数组换名后以其元素作为函数调用"
        handle = 1
        lang = "php"
        author = "qz"
        date = "2026-12-15"
        tag = "oneliner"
        parttern = "$r = ${'_REQUEST'}; $r['f']($r['a'])"
        decode = 0
    strings:
        // a request array copied into a plain variable through the ${'_NAME'} spelling
        $alias = /\$[a-z_0-9]{1,20}\s{0,3}=\s{0,3}\$\{\s{0,3}["'](_REQUEST|_POST|_GET|_COOKIE|_SERVER)["']\s{0,3}\}/ nocase
        $plain = /\$[a-z_0-9]{1,20}\s{0,3}=\s{0,3}(\$_REQUEST|\$_POST|\$_GET|\$_COOKIE)\s{0,3};/ nocase
        // one of its elements called as a function on a variable
        $call = /\$[a-z_0-9]{1,20}\[('[^'\r\n]{1,20}'\]\(\$|"[^"\r\n]{1,20}"\]\(\$)/ nocase
    condition:
        php_source and $call and (($alias and filesize < 64KB) or ($plain and filesize < 2KB))
}

rule php_hidden_eval_gate : php oneliner
{
    meta:
        description = "PHP后门：密码校验后执行代码或以注释拆开eval"
        handle = 1
        lang = "php"
        author = "qz"
        date = "2026-12-15"
        tag = "oneliner"
        parttern = "if(md5($_GET[pass])=='<hash>') eval(...) / eval/**/(...)"
        decode = 0
    strings:
        // a comment between eval and its parenthesis, to hide the call from text searches
        $split = /\b(eval|assert)\s{0,3}\/\*[^*\r\n]{0,60}\*\/\s{0,3}\(/ nocase
        // the request's password compared with a fixed digest
        $gate = /\b(md5|sha1)\s{0,3}\(\s{0,3}@?(\$_GET|\$_POST|\$_REQUEST|\$_COOKIE|\$_SERVER)\s{0,3}\[[^\]\r\n]{1,30}\]\s{0,3}\)\s{0,3}[!=]==?\s{0,3}["'][0-9a-f]{32,40}["']/ nocase
        $sink = /\b(eval|assert|system|passthru|shell_exec|create_function)\s{0,3}(\/\*[^*\r\n]{0,60}\*\/\s{0,3})?\(/ nocase
    condition:
        php_source and ($split or ($gate and $sink and filesize < 64KB))
}

rule php_file_editor_page : php filemanager
{
    meta:
        description = "PHP文件管理后门：浏览目录并改写任意文件"
        handle = 1
        lang = "php"
        author = "qz"
        date = "2026-12-15"
        tag = "filemanager"
        parttern = "small page: list a request folder, show any file in a textarea, write the posted text back"
        decode = 0
    strings:
        $show = /<textarea[^>]{0,120}>["']\s{0,3}\.\s{0,3}(htmlspecialchars\s{0,3}\(\s{0,3}|htmlentities\s{0,3}\(\s{0,3})?file_get_contents\s{0,3}\(\s{0,3}\$/ nocase
        $write = /\b(file_put_contents\s{0,3}\(\s{0,3}\$[a-z_0-9]{1,20}\s{0,3},\s{0,3}\$|fwrite\s{0,3}\(\s{0,3}\$[a-z_0-9]{1,20}\s{0,3},\s{0,3}(\$_POST|\$_GET|\$_REQUEST))/ nocase
        $walk = /\b(opendir|scandir|glob)\s{0,3}\(\s{0,3}\$/ nocase
    condition:
        php_source and filesize < 8KB and $show and $write and $walk and php_form_input
}

rule php_self_rewrite : php backdoor
{
    meta:
        description = "PHP后门：把请求内容写入脚本自身"
        handle = 1
        lang = "php"
        author = "qz"
        date = "2026-12-15"
        tag = "backdoor"
        parttern = "fopen(__FILE__, 'a') + fwrite of posted text"
        decode = 0
    strings:
        $open = /\bfopen\s{0,3}\(\s{0,3}(__FILE__|\$_SERVER\s{0,3}\[\s{0,3}["']SCRIPT_FILENAME["']\s{0,3}\])\s{0,3},\s{0,3}["'](a|w|a\+|w\+|ab|wb)["']/ nocase
        $put = /\bfile_put_contents\s{0,3}\(\s{0,3}__FILE__\s{0,3},[^;]{0,80}(\$_POST|\$_GET|\$_REQUEST|\$_COOKIE)/ nocase
        $w = /\b(fwrite|fputs)\s{0,3}\(/ nocase
    condition:
        php_source and filesize < 64KB and (($open and $w and php_request_input) or $put)
}

rule php_safe_mode_probe : php bypass
{
    meta:
        description = "PHP安全模式绕过工具：由报错信息探测受限目录"
        handle = 1
        lang = "php"
        author = "qz"
        date = "2026-12-15"
        tag = "bypass"
        parttern = "set_error_handler parsing 'SAFE MODE Restriction in effect' while globbing guessed names"
        decode = 0
    strings:
        $msg = /SAFE\\?\s{0,2}MODE\\?\s{0,2}Restriction/ nocase
        $eh = /\bset_error_handler\s{0,3}\(/ nocase
        $probe = /\b(glob|opendir|is_dir|file_exists)\s{0,3}\(\s{0,3}\$/ nocase
    condition:
        php_source and filesize < 64KB and $msg and $eh and $probe
}

rule php_config_harvester : php stealer
{
    meta:
        description = "PHP后门：遍历各用户网站目录窃取配置文件密码"
        handle = 1
        lang = "php"
        author = "qz"
        date = "2026-12-15"
        tag = "stealer"
        parttern = "users read from /etc/passwd, /home/<user>/public_html walked for config files"
        decode = 0
    strings:
        $passwd = /\b(fopen|file|file_get_contents|readfile)\s{0,3}\(\s{0,3}["']\/etc\/(passwd|named\.conf|valiases)/ nocase
        $home = /["']\/home\/\$[a-z_0-9]{1,20}\/public_html|\/home\/["']\s{0,3}\.\s{0,3}\$[a-z_0-9]{1,20}\s{0,3}\.\s{0,3}["']\/public_html/ nocase
        $cfg = /["'](wp-config|config|configuration|config\.inc|db|connect|settings)\.php["']/ nocase
        $cfgpath = /\/public_html\/[^"'\r\n]{0,40}(wp-config|config|configuration|settings)\.php["']/
        $walk = /\b(opendir|scandir|glob|is_readable|file_exists)\s{0,3}\(/ nocase
        // the database password looked for in each configuration read
        $pull = "DB_PASSWORD"
    condition:
        php_source and filesize < 128KB and $passwd and $home and ((#cfg >= 2 and $walk) or ($cfgpath and $pull))
}

rule php_dropped_backconnect : php backconnect
{
    meta:
        description = "PHP反弹Shell：释放内嵌脚本到临时目录并运行"
        handle = 1
        lang = "php"
        author = "qz"
        date = "2026-12-15"
        tag = "backconnect"
        parttern = "base64 of a #!/usr/bin/perl or C back-connect written under /tmp and started"
        decode = 0
    strings:
        // base64 of "#!/usr/bin/perl", "#!/bin/sh", "#!/usr/bin/python", "#include <"
        $b1 = /["'](IyEvdXNyL2Jpbi9wZXJs|IyEvYmluL3No|IyEvdXNyL2Jpbi9weXRob2|I2luY2x1ZGUgP)/
        // base64 of a script without a first line that starts "import socket" (python) or
        // "use Socket" (perl)
        $b2 = /["'](aW1wb3J0IHNvY2tldC|dXNlIFNvY2tldD)/
        $tmp = /["']\/(tmp|var\/tmp|dev\/shm)\/[^"'\r\n]{1,40}["']/
        $tmp2 = /sys_get_temp_dir\s{0,3}\(/ nocase
        $dec = /base64_decode\s{0,3}\(/ nocase
    condition:
        php_source and filesize < 200KB and ($b1 or $b2) and ($tmp or $tmp2) and php_command_call and $dec
}

rule php_socket_relay : php tunnel
{
    meta:
        description = "PHP端口转发/嗅探工具：网页内监听端口并转发连接"
        handle = 1
        lang = "php"
        author = "qz"
        date = "2026-12-15"
        tag = "tunnel"
        parttern = "socket_bind/listen/accept in a web page + socket_connect to 127.0.0.1 or a bind address from the request"
        decode = 0
    strings:
        $bind = /\bsocket_bind\s{0,3}\(/ nocase
        $listen = /\bsocket_listen\s{0,3}\(/ nocase
        $accept = /\bsocket_accept\s{0,3}\(/ nocase
        // onward to the local web server (a man in the middle of its visitors) or a bind address from the request
        $local = /\b(socket_connect|fsockopen|stream_socket_client)\s{0,3}\([^;]{0,40}["'](tcp:\/\/)?(127\.0\.0\.1|localhost)["':]/ nocase
        $reqbind = /\bsocket_bind\s{0,3}\(\s{0,3}\$[a-z_0-9]{1,20}\s{0,3},\s{0,3}(\$_GET|\$_POST|\$_REQUEST)/ nocase
        $web = /\b(set_time_limit\s{0,3}\(\s{0,3}0|ob_implicit_flush|ignore_user_abort)/ nocase
    condition:
        php_source and filesize < 64KB and $bind and $listen and $accept and php_form_input and $web and ($local or $reqbind)
}

rule php_manager_relay : php tunnel
{
    meta:
        description = "PHP中转后门：转发并改写网站管理工具的加密通信"
        handle = 1
        lang = "php"
        author = "qz"
        date = "2026-12-15"
        tag = "tunnel"
        parttern = "posted payload rewritten and forwarded; answer framed by ->| and |<-"
        decode = 0
    strings:
        $f1 = "->|"
        $f2 = "|<-"
        $z0 = /('z0'|"z0")/
        $fwd = /\b(stream_context_create|curl_exec|fsockopen)\s{0,3}\(/ nocase
        $post = /\$_POST\b/
    condition:
        php_source and filesize < 64KB and $f1 and $f2 and $z0 and $fwd and $post
}

rule php_capability_panel : php fullshell
{
    meta:
        description = "PHP大马：一个请求驱动的页面集命令执行、文件管理、数据库等多种能力"
        handle = 1
        lang = "php"
        author = "qz"
        date = "2026-12-16"
        tag = "fullshell"
        parttern = "form-driven page + command runner + three of: file manager, database console, upload, sockets, eval, host recon"
        decode = 0
    condition:
        filesize < 2MB and php_source and php_request_driven and php_cap_command and
        ((php_cap_files and php_cap_database and (php_cap_upload or php_cap_network or php_cap_eval or php_cap_recon)) or
         (php_cap_files and php_cap_upload and (php_cap_network or php_cap_eval or php_cap_recon)) or
         (php_cap_files and php_cap_network and (php_cap_eval or php_cap_recon)) or
         (php_cap_files and php_cap_eval and php_cap_recon) or
         (php_cap_database and php_cap_upload and (php_cap_network or php_cap_eval or php_cap_recon)) or
         (php_cap_database and php_cap_network and (php_cap_eval or php_cap_recon)) or
         (php_cap_database and php_cap_eval and php_cap_recon) or
         (php_cap_upload and php_cap_network and (php_cap_eval or php_cap_recon)) or
         (php_cap_upload and php_cap_eval and php_cap_recon) or
         (php_cap_network and php_cap_eval and php_cap_recon))
}

rule php_file_manager_panel : php filemanager
{
    meta:
        description = "PHP文件管理后门：网页内浏览、改写、删除、上传任意文件"
        handle = 1
        lang = "php"
        author = "qz"
        date = "2026-12-16"
        tag = "filemanager"
        parttern = "form-driven page with file manager operations on variable paths + upload + a command runner or database console"
        decode = 0
    condition:
        filesize < 2MB and php_source and php_request_driven and php_cap_files and php_cap_upload and
        (php_cap_command or php_cap_database)
}

rule php_small_uploader : php upload
{
    meta:
        description = "PHP上传后门：小页面原样保存上传文件"
        handle = 1
        lang = "php"
        author = "qz"
        date = "2026-12-16"
        tag = "upload"
        parttern = "small multipart form + move_uploaded_file/copy keeping the client's file name or a request path, no type check"
        decode = 0
    strings:
        $mv = /\b(move_uploaded_file|copy)\s{0,3}\(\s{0,3}\$/ nocase
        $files = /\$(_FILES|HTTP_POST_FILES)\s{0,3}\[/
        $name = /\[\s{0,3}('name'|"name")\s{0,3}\]/
        $form = "multipart/form-data" nocase
        // what an application checks before keeping an uploaded file
        $check = /\b(pathinfo|getimagesize|finfo_open|mime_content_type|exif_imagetype|in_array|preg_match|strrchr|is_uploaded_file|allowed_ext\w{0,10})\s{0,3}\(/ nocase
        // the name tested for a fixed extension: strpos($name, '.zip')
        $extcheck = /\b(strpos|stripos|strrpos|str_ends_with|str_contains|substr_compare)\s{0,3}\(\s{0,3}\$\w{1,30}\s{0,3},\s{0,3}["']\.\w{2,5}(\.\w{2,3})?["']/ nocase
        // the destination folder or name chosen by the request
        $mvreq = /\b(move_uploaded_file|copy)\s{0,3}\([^;]{1,80},\s{0,3}((\$_POST|\$_GET|\$_REQUEST)\s{0,3}\[|\$(dir|path|folder|dest|target|updir|uploaddir)\s{0,3}\.\s{0,3}(\$_FILES|\$_POST|\$_GET|\$_REQUEST))/ nocase
    condition:
        php_source and $mv and $files and
        ((filesize < 8KB and $name and $form and not $check and not $extcheck) or (filesize < 2KB and $name and not $check and not $extcheck) or
         ($mvreq and filesize < 64KB))
}

rule php_request_file_writer : php upload
{
    meta:
        description = "PHP写文件后门：把请求内容写入请求指定的文件"
        handle = 1
        lang = "php"
        author = "qz"
        date = "2026-12-16"
        tag = "upload"
        parttern = "small script: $f = $_POST[file]; fopen($f, 'w') / file_put_contents($f, ...) of $_POST[content]; request text saved as a .php file; a request URL fetched and stored"
        decode = 0
    strings:
        // request content written
        $w = /\b(fwrite|fputs|file_put_contents)\s{0,3}\([^;]{0,80}(\$_POST|\$_GET|\$_REQUEST|\$_COOKIE)\s{0,3}\[/ nocase
        // the path taken from the request under a path-like name
        $p = /\$[a-z_0-9]{1,20}\s{0,3}=\s{0,3}(trim\s{0,3}\(\s{0,3}|stripslashes\s{0,3}\(\s{0,3})?(\$_POST|\$_GET|\$_REQUEST)\s{0,3}\[\s{0,3}["'](file|filename|fname|path|filepath|name|f|p|dir|target|to|save|dest|newfile)["']/ nocase
        $o = /\b(fopen|file_put_contents)\s{0,3}\(\s{0,3}\$[a-z_0-9]{1,20}\s{0,3}[.,]/ nocase
        // request text saved under a script name
        // (not a request value inside a string literal of the written code, as an installer's
        // generated configuration holds it: '$_POST["db_host"]' in the decoded text)
        $script = /\b(file_put_contents|fopen)\s{0,3}\(\s{0,3}["'][^"'\r\n]{1,60}\.(php\d?|phtml|asp|aspx|jsp)["']\s{0,3},([^;]{0,60}[^;'])?(\$_POST|\$_GET|\$_REQUEST|\$_COOKIE)/ nocase
        // a file fetched from a request URL and stored: copy($_POST[url], ..), file_put_contents(.., file_get_contents($_GET[u]))
        $fetch = /\b(copy\s{0,3}\(\s{0,3}@?(\$_POST|\$_GET|\$_REQUEST)\s{0,3}\[[^\]\r\n]{1,30}\]\s{0,3},|file_put_contents\s{0,3}\([^;]{1,80},\s{0,3}@?file_get_contents\s{0,3}\(\s{0,3}@?(\$_POST|\$_GET|\$_REQUEST)\s{0,3}\[)/ nocase
    condition:
        php_source and (($w and $p and $o and filesize < 4KB) or (($script or $fetch) and filesize < 64KB))
}

rule php_mass_mailer : php mailer
{
    meta:
        description = "PHP群发邮件后门：按请求提交的地址列表循环发信并伪造发件人"
        handle = 1
        lang = "php"
        author = "qz"
        date = "2026-12-16"
        tag = "mailer"
        parttern = "explode($_POST[list]) + loop + mail($to, ...) with sender/From taken from the request"
        decode = 0
    strings:
        // mail(), or imap_mail() which takes the same (to, subject, body, headers)
        $mail = /\b(imap_)?mail\s{0,3}\(\s{0,3}(@?\$|trim\s{0,3}\(\s{0,3}\$)/ nocase
        $list = /\bexplode\s{0,3}\([^;]{1,20}(\$_POST|\$_GET|\$_REQUEST)\s{0,3}\[/ nocase
        $list2 = /(\$_POST|\$_GET|\$_REQUEST)\s{0,3}\[\s{0,3}["'](emails?|email_?list|mail_?list|maillist|list|lista|recipients?|to|targets?)["']/ nocase
        $split = /\b(explode|preg_split|split)\s{0,3}\(/ nocase
        // sender fields filled from the request
        $from = /["']From:\s{0,3}["']?\s{0,3}\.\s{0,3}(\$_POST|\$_GET|\$_REQUEST)/ nocase
        $from2 = /(\$_POST|\$_GET|\$_REQUEST)\s{0,3}\[\s{0,3}["'](from|sender|from_?name|from_?mail|from_?email|realname|reply_?to|name_?mail|mail_?from|sender_?name)["']/ nocase
    condition:
        php_source and filesize < 128KB and $mail and ($from or $from2) and
        ($list or ($list2 and $split))
}

rule php_log_cleaner : php cleaner
{
    meta:
        description = "PHP后门：清除系统日志或命令历史以掩盖入侵痕迹"
        handle = 1
        lang = "php"
        author = "qz"
        date = "2026-12-16"
        tag = "cleaner"
        parttern = "unlink/truncate/rm of /var/log/wtmp, lastlog, secure, httpd logs or shell history"
        decode = 0
    strings:
        $sys = /\/var\/(log|run|adm)\/(wtmp|btmp|utmp|lastlog|secure|messages|auth\.log|syslog|maillog|xferlog|httpd|apache2?|nginx)\b/
        $hist = /\.(bash_|sh_|zsh_|mysql_)history\b|unset\s{1,3}HISTFILE|history\s{1,3}-c\b|HISTFILE=\/dev\/null/
        $del = /\b(unlink|file_put_contents|ftruncate|fopen|shell_exec|system|exec|passthru|popen|proc_open)\s{0,3}\(/ nocase
        $wipe = /rm -[rf]{1,3} |shred -|cat \/dev\/null ?>|> ?\/var\/log\//
        $open = /\bfopen\s{0,3}\([^;]{0,60}["'](w|w\+)["']/ nocase
        $access = /\/var\/log\/(apache2?|httpd|nginx)\/access[._]log/
        $ra = /\$_SERVER\s{0,3}\[\s{0,3}["']REMOTE_ADDR["']/
        // a log written back with some of its lines left out (an address scrubbed from it)
        $rewrite = /\b(file_put_contents|fwrite|fputs)\s{0,3}\(\s{0,3}\$\w{1,20}\s{0,3},\s{0,3}(implode|join|str_replace|preg_replace|str_ireplace)\s{0,3}\(/
        $drop1 = ") === false"
        $drop2 = "PREG_GREP_INVERT"
    condition:
        php_source and filesize < 64KB and $del and
        ((#sys >= 3 and $rewrite and 1 of ($drop*)) or
         ($access and $ra and #sys >= 2) or
         (#sys >= 3 and ($wipe or $open or #del >= 3)) or ($hist and ($wipe or $sys)))
}

rule php_hardcoded_command : php cmd
{
    meta:
        description = "PHP命令执行后门：网页中写死的下载、提权、破坏或侦察命令"
        handle = 1
        lang = "php"
        author = "qz"
        date = "2026-12-16"
        tag = "cmd"
        parttern = "system/exec/passthru of a literal rm -rf, wget|curl + chmod +x, /etc/shadow, nc -e, useradd, authorized_keys ... in a web page"
        decode = 0
    strings:
        $x = /\b(system|exec|shell_exec|passthru|popen|proc_open)\s{0,3}\(\s{0,3}["'][^\r\n]{0,80}(\|\s{0,2}crontab\s{1,3}-(\s|["'])|rm\s{1,3}-rf\s{1,3}\/|wget\s{1,3}(-q\s{1,3})?(https?|ftp):\/\/[^"'\r\n]{1,120}(chmod|\bperl\b|\bsh\b|\bbash\b)|curl\s[^"'\r\n]{1,120}\|\s{0,2}(ba)?sh\b|chmod\s{1,3}(\+x|[0-7]?777)\s{1,3}\/(tmp|var\/tmp|dev\/shm)|\/etc\/shadow|\bnc\s{1,3}-[lvnp]{0,4}e\s|useradd\s|authorized_keys|crontab\s{1,3}-r|killall\s{1,3}-9|\/dev\/tcp\/|(wget|curl|fetch|lwp-download|GET)\s[^"'\r\n]{0,40}(https?|ftp):\/\/[^"'\r\n]{1,120}(;|&&|\|)\s{0,3}(\.\/|perl\s|sh\s|bash\s|python\d?\s|tar\s|chmod\s|nohup\s))/ nocase
        // a tiny page whose only work is to show the host's users, identity, processes or network
        $recon = /\b(system|shell_exec|passthru|exec|popen)\s{0,3}\(\s{0,3}["'](uname\s{1,3}-a|id|whoami|cat\s{1,3}\/etc\/(passwd|shadow|issue)|ls\s{1,3}-la?\s{0,3}\/?|netstat\s{1,3}-[a-z]{1,6}|ps\s{1,3}(aux|-ef)|ifconfig|ip\s{1,3}a(ddr)?|w|last|cat\s{1,3}\/proc\/version)\s{0,3}(;[^"'\r\n]{0,200})?["']/ nocase
        // a search for set-user-id programs: the first step of taking root from a web page
        $suid = /\b(system|shell_exec|passthru|exec|popen|proc_open)\s{0,3}\(\s{0,3}["'][^"'\r\n]{0,80}\bfind\s{1,3}\/[^"'\r\n]{0,40}-perm\s{1,3}[-\/+]?[0-7]?[24]000\b/ nocase
        // the same download-and-run or compile-and-run steps as literals of a list the page runs
        // one by one (popen($step), system($c) in a loop: any command call)
        $steplit = /["'](cd\s{1,3}\/(tmp|var\/tmp|dev\/shm)\s{0,3}(&&|;)\s{0,3})?(wget|curl)\s[^"'\r\n]{0,40}(https?|ftp):\/\/[^"'\r\n]{1,120}(;|&&|\|)\s{0,3}(\.\/|perl\s|sh\s|bash\s|python\d?\s|tar\s|chmod\s|nohup\s|gcc\s)/ nocase
        // a reverse shell spelt in a string that a command call runs later: a named pipe between an
        // interactive shell and nc, or an interactive shell redirected to /dev/tcp
        $fifo = /mkfifo\s{1,3}[^"'\r\n;|&]{1,60}[^"'\r\n]{0,60}\/bin\/(ba)?sh\s{1,3}-i[^"'\r\n]{0,80}\b(nc|ncat|netcat|telnet|openssl\s{1,3}s_client)\s/
        $devtcp = /\bsh\s{1,3}-i\s{0,3}(>&|&>|>\s{0,2}&)\s{0,3}\/dev\/tcp\//
        // command-line programs run their literal commands on purpose
        $cli = /\$argv\b|\bPHP_SAPI\b|php_sapi_name\s{0,3}\(|\bSTDIN\b/
    condition:
        php_source and filesize < 64KB and ($x or $suid or ($recon and filesize < 2KB) or (($steplit or $fifo or $devtcp) and php_command_call)) and not $cli
}

rule php_db_console : php dbmanager
{
    meta:
        description = "PHP数据库管理后门：以请求中的账号连接并执行请求中的SQL，逐列输出结果"
        handle = 1
        lang = "php"
        author = "qz"
        date = "2026-12-16"
        tag = "dbmanager"
        parttern = "connect with request credentials + query text from the request + rows dumped field by field"
        decode = 0
    strings:
        $conn = /\b(mysql_connect|mysql_pconnect|mysqli_connect|pg_connect|mssql_connect|oci_connect|sqlsrv_connect|odbc_connect|odbc_pconnect|ibase_connect|db2_connect)\s{0,3}\(\s{0,3}((\$_POST|\$_GET|\$_REQUEST|\$_COOKIE)\s{0,3}\[|\$[a-z_0-9]{1,20}\s{0,3},)/ nocase
        $obj = /new\s{1,3}(mysqli|PDO)\s{0,3}\(\s{0,3}((\$_POST|\$_GET|\$_REQUEST|\$_COOKIE)|\$[a-z_0-9]{1,20}\s{0,3}[,.)])/ nocase
        $cred = /(\$_POST|\$_GET|\$_REQUEST|\$_COOKIE)\s{0,3}\[\s{0,3}["'](db_?|sql_?|mysql_?)?(host|hostname|server|user|username|login|pass|passwd|password|pwd)["']\s{0,3}\]/ nocase
        $q1 = /\b(mysql_query|mysqli_query|pg_query|mssql_query|sqlsrv_query|mysql_db_query|odbc_exec|odbc_do|ibase_query|db2_exec)\s{0,3}\([^;]{0,40}(\$_POST|\$_GET|\$_REQUEST)\s{0,3}\[/ nocase
        $q2 = /\$(sql|query|q|sqlquery|sql_query|querystr|cmd)\s{0,3}=\s{0,3}(trim\s{0,3}\(\s{0,3}|stripslashes\s{0,3}\(\s{0,3}|urldecode\s{0,3}\(\s{0,3}|base64_decode\s{0,3}\(\s{0,3})?(\$_POST|\$_GET|\$_REQUEST|\$_COOKIE)\s{0,3}\[/ nocase
        $q3 = /->(query|exec|prepare)\s{0,3}\(\s{0,3}(\$_POST|\$_GET|\$_REQUEST)\s{0,3}\[/ nocase
        // rows of an unknown query shown column by column
        $f1 = /\b(mysql_num_fields|mysql_field_name|mysql_fetch_field|mysqli_num_fields|mysqli_fetch_field|mysqli_fetch_fields|pg_num_fields|pg_field_name|mssql_num_fields|odbc_num_fields|odbc_field_name|ibase_num_fields|db2_num_fields)\s{0,3}\(/ nocase
        $f2 = /->(field_count|fetch_fields?|columnCount|getColumnMeta)\b/
        $form = /<(form|textarea)\b/ nocase
    condition:
        php_source and filesize < 128KB and ($conn or $obj) and $cred and (1 of ($q*)) and (1 of ($f*)) and $form
}

rule php_socket_proxy_server : php tunnel
{
    meta:
        description = "PHP代理后门：网页内运行SOCKS或端口转发服务"
        handle = 1
        lang = "php"
        author = "qz"
        date = "2026-12-16"
        tag = "tunnel"
        parttern = "socket_bind + socket_listen + socket_accept + socket_select relaying between client and target sockets, SOCKS version bytes"
        decode = 0
    strings:
        $bind = /\bsocket_bind\s{0,3}\(/ nocase
        $listen = /\bsocket_listen\s{0,3}\(/ nocase
        $accept = /\bsocket_accept\s{0,3}\(/ nocase
        $select = /\bsocket_select\s{0,3}\(/ nocase
        $out = /\bsocket_connect\s{0,3}\(\s{0,3}\$/ nocase
        $socks = /socks\s{0,2}[45]|["']\\x0[45]["']|chr\s{0,3}\(\s{0,3}[45]\s{0,3}\)/ nocase
    condition:
        php_source and filesize < 128KB and $bind and $listen and $accept and $select and $out and $socks
}

rule php_local_service_takeover : php privesc
{
    meta:
        description = "PHP提权后门：连接本机服务管理端口下发添加账号或执行命令的指令"
        handle = 1
        lang = "php"
        author = "qz"
        date = "2026-12-16"
        tag = "privesc"
        parttern = "fsockopen(127.0.0.1, admin port) + USER/PASS + SITE MAINTENANCE / SITE EXEC / user setup commands"
        decode = 0
    strings:
        $local = /\b(fsockopen|pfsockopen|stream_socket_client)\s{0,3}\(\s{0,3}["'](tcp:\/\/)?(127\.0\.0\.1|localhost)/ nocase
        $user = /["']USER\s["']\s{0,3}\./
        $site = /["'](SITE\s{1,3}(MAINTENANCE|EXEC|CHMOD)|-SETUSERSETUP|-DELETEUSER)/ nocase
    condition:
        php_source and filesize < 256KB and $local and $user and $site
}

rule php_session_stash : php oneliner
{
    meta:
        description = "疑似PHP后门：把解码后的请求内容存入会话"
        handle = 0
        lang = "php"
        author = "qz"
        date = "2026-12-15"
        tag = "oneliner"
        parttern = "$_SESSION[x] = base64_decode($_COOKIE[...])"
        decode = 0
    strings:
        $s = /\$_SESSION\s{0,3}\[[^\]]{1,30}\]\s{0,3}=\s{0,3}@?(base64_decode|str_rot13|gzinflate|hex2bin|strrev|gzuncompress)\s{0,3}\(\s{0,3}(\$_COOKIE|\$_POST|\$_GET|\$_REQUEST)/ nocase
    condition:
        php_source and $s
}

rule php_create_function_obfuscated : php encoder
{
    meta:
        description = "PHP加密后门：替换拼接函数名后构造匿名函数执行"
        handle = 1
        lang = "php"
        author = "qz"
        date = "2026-12-15"
        tag = "encoder"
        parttern = "$f = str_replace('x', '', 'cxrexatxe_fuxnction'); $g = $f('', $code); $g();"
        decode = 0
    strings:
        $cf = /(\(''|\("")\s{0,3},\s{0,3}@?\$/
        $sr = /str_replace\s{0,3}\(\s{0,3}["'][^"'\r\n]{1,10}["']\s{0,3},\s{0,3}(''|"")\s{0,3},\s{0,3}["'][^"'\r\n]{8,80}["']\s{0,3}\)/ nocase
    condition:
        php_source and filesize < 16KB and (($cf and $sr) or #sr >= 2)
}

rule php_resident_loop : php loader
{
    meta:
        description = "PHP内存驻留后门：删除自身后循环执行远程代码"
        handle = 1
        lang = "php"
        author = "qz"
        date = "2026-12-15"
        tag = "loader"
        parttern = "unlink(own file) + ignore_user_abort + eval in a loop / eval(file_get_contents(http...))"
        decode = 0
    strings:
        $del = /unlink\s{0,3}\(\s{0,3}(\$_SERVER\s{0,3}\[\s{0,3}["']SCRIPT_FILENAME["']\s{0,3}\]|__FILE__)/ nocase
        $abort = /ignore_user_abort\s{0,3}\(\s{0,3}(true|1)/ nocase
        $ev = /\b(eval|assert)\s{0,3}\(|file_put_contents\s{0,3}\(/ nocase
        $remote = /\b(eval|assert)\s{0,3}\(\s{0,3}@?file_get_contents\s{0,3}\(\s{0,3}["'](https?|ftp):\/\// nocase
    condition:
        php_source and (($del and $abort and $ev) or $remote)
}

rule php_wordpress_admin_backdoor : php backdoor
{
    meta:
        description = "PHP后门：通过请求参数创建管理员账号"
        handle = 1
        lang = "php"
        author = "qz"
        date = "2026-12-15"
        tag = "backdoor"
        parttern = "wp_create_user($_GET[...]) + set_role('administrator')"
        decode = 0
    strings:
        $c = /wp_(create|insert)_user\s{0,3}\(\s{0,3}(array\s{0,3}\()?[^;]{0,60}(\$_GET|\$_POST|\$_REQUEST|\$_COOKIE)/ nocase
        $r = /set_role\s{0,3}\(\s{0,3}["']administrator["']|('role'|"role")\s{0,10}=>\s{0,3}["']administrator["']/ nocase
        // an account with a password written into the code, made when a request or a hook asks
        $lit = /wp_create_user\s{0,3}\(\s{0,3}(["'][^"'\r\n]{1,40}["']|\$\w{1,30})\s{0,3},\s{0,3}["'][^"'\r\n]{1,60}["']/ nocase
        $hook = /add_action\s{0,3}\(\s{0,3}["'](init|wp_loaded|wp_head|wp_footer|plugins_loaded|template_redirect|admin_init)["']/ nocase
        // a loose script that boots the site on its own, makes the account and removes itself
        // (the installer and WP-CLI do not)
        $bootcreate = /\b(require|include)(_once)?\s{0,3}\(?[^;\r\n]{0,60}wp-load\.php["'][^\x00]{0,1000}wp_(create|insert)_user\s{0,3}\(/ nocase
        $selfdel = /\bunlink\s{0,3}\(\s{0,3}(__FILE__|\$_SERVER\s{0,3}\[\s{0,3}["']SCRIPT_FILENAME["'])/ nocase
    condition:
        php_source and $r and ($c or ($lit and (php_request_input or $hook) and filesize < 64KB) or
         ($bootcreate and $selfdel and filesize < 32KB))
}

/*
 * A function chosen by the request and run through reflection or a closure, or picked by index
 * from a list of sink names and called on request input.
 */
rule php_request_reflection_call : php oneliner
{
    meta:
        description = "PHP后门：请求参数经反射或函数列表选择后调用"
        handle = 1
        lang = "php"
        author = "qz"
        date = "2026-12-16"
        tag = "oneliner"
        parttern = "new ReflectionFunction($_GET[f])->invoke(..) / $l = ['exec','system']; $l[1]($_POST[c])"
        decode = 0
    strings:
        $refl = /new\s{1,3}Reflection(Function|Method)\s{0,3}\(\s{0,3}@?(\$_GET|\$_POST|\$_REQUEST|\$_COOKIE)\s{0,3}\[/
        $closure = /Closure\s{0,3}::\s{0,3}fromCallable\s{0,3}\(\s{0,3}@?(\$_GET|\$_POST|\$_REQUEST|\$_COOKIE)\s{0,3}\[/
        $list = /[\[(]\s{0,3}["'](system|exec|shell_exec|passthru|popen|assert|eval)["']\s{0,3},\s{0,3}["'](system|exec|shell_exec|passthru|popen|assert|proc_open)["']/
        $split = /\bexplode\s{0,3}\(\s{0,3}["'][^"'\r\n]{1,3}["']\s{0,3},\s{0,3}["'][^"'\r\n]{0,80}\b(system|exec|shell_exec|passthru|popen|assert|eval|proc_open)\b[^\x00]{0,300}\$\w{1,30}\s{0,3}\[\s{0,3}[0-9]{1,2}\s{0,3}\]\s{0,3}\(\s{0,3}@?\$/
        $elem = /\$\w{1,30}\s{0,3}\[\s{0,3}[0-9]{1,2}\s{0,3}\]\s{0,3}\(\s{0,3}@?(\$_POST|\$_GET|\$_REQUEST|\$_COOKIE)\s{0,3}\[/
        // the same with the name passed through a variable or property first, then invoked
        $reflvar = /new\s{1,3}ReflectionFunction\s{0,3}\(\s{0,3}\$\w{1,30}\s{0,3}\)[^\x00]{0,200}->invoke(Args)?\s{0,3}\(/
        $closurevar = /Closure\s{0,3}::\s{0,3}fromCallable\s{0,3}\(\s{0,3}\$(this->)?\w{1,30}\s{0,3}\)/
        // the function object made one step removed, through ReflectionClass, then invoked:
        // (new ReflectionClass('ReflectionFunction'))->newInstance($f)->invokeArgs(..)
        $reflclass = /new\s{1,3}ReflectionClass\s{0,3}\(\s{0,3}["']\\?Reflection(Function|Method)["']\s{0,3}\)[^\x00]{0,200}->newInstance(Args)?\s{0,3}\([^\x00]{0,200}->invoke(Args)?\s{0,3}\(/
        // the whole form read through the filter extension (no "$_POST[" in the file)
        $filtered = /filter_input(_array)?\s{0,3}\(\s{0,3}INPUT_(POST|GET|COOKIE|REQUEST)\b/
    condition:
        php_source and filesize < 512KB and ($refl or $closure or ($list and $elem) or ($split and php_request_input) or
         // a small page that turns a request value into a function and calls it
         (filesize < 4KB and ($reflvar or $closurevar or $reflclass) and (php_request_input or $filtered) and not php_allowlisted_callback))
}

rule php_com_shell : php cmd
{
    meta:
        description = "PHP命令执行后门：调用Windows脚本宿主组件"
        handle = 1
        lang = "php"
        author = "qz"
        date = "2026-12-15"
        tag = "cmd"
        parttern = "new COM(\"WScript.Shell\") / Shell.Application"
        decode = 0
    strings:
        $com = /new\s{1,3}COM\s{0,3}\(\s{0,3}["'](WScript\.Shell|Shell\.Application)/ nocase
        $iis = /new\s{1,3}COM\s{0,3}\(\s{0,3}["']IIS:\/\//
    condition:
        php_source and ($com or $iis)
}

// A file that loads a file of its application by a fixed path: require_once dirname(__FILE__) .
// '/accesscheck.php', include 'config.php'.
private rule php_fixed_bootstrap
{
    strings:
        $boot = /[;{}\n]\s{0,20}(require|include)(_once)?\s{0,3}\(?\s{0,3}((__DIR__|dirname\s{0,3}\(\s{0,3}__FILE__\s{0,3}\))\s{0,3}\.\s{0,3})?["'][\w.\/-]{1,80}\.php["']/
    condition:
        $boot
}

rule php_request_path_browser : php filemanager
{
    meta:
        description = "疑似PHP文件浏览后门：按请求参数列目录或读文件"
        handle = 0
        lang = "php"
        author = "qz"
        date = "2026-12-15"
        tag = "filemanager"
        parttern = "small page: $d = $_GET[file]; opendir($d) / fopen($d)"
        decode = 0
    strings:
        $v = /\$[a-z_0-9]{1,20}\s{0,3}=\s{0,3}(\$_GET|\$_POST|\$_REQUEST)\s{0,3}\[/ nocase
        // opened on a plain variable (the request value), not on a configured path
        $od = /\bopendir\s{0,3}\(\s{0,3}\$[a-z_0-9]{1,20}\s{0,3}\)/ nocase
        $rd = /\breaddir\s{0,3}\(/ nocase
        $rf = /\b(fopen|readfile|file_get_contents|highlight_file|show_source)\s{0,3}\(\s{0,3}\$[a-z_0-9]{1,20}\s{0,3}[,\)]/ nocase
    condition:
        php_source and filesize < 4KB and $v and $od and $rd and $rf and
        // a page of an application loads the application's access check or bootstrap by a fixed path
        // first (require_once dirname(__FILE__).'/accesscheck.php'); its folder walks are its own
        not php_fixed_bootstrap
}

rule php_header_channel : php loader
{
    meta:
        description = "PHP加密后门：经Referer与Accept-Language头传递加密代码"
        handle = 1
        lang = "php"
        author = "qz"
        date = "2026-12-15"
        tag = "loader"
        parttern = "HTTP_REFERER query + HTTP_ACCEPT_LANGUAGE key + xor + inflate/eval"
        decode = 0
    strings:
        $ref = "HTTP_REFERER"
        $lang = "HTTP_ACCEPT_LANGUAGE"
        $ps = /parse_str\s{0,3}\(|parse_url\s{0,3}\(/ nocase
        $sess = /session_start\s{0,3}\(/ nocase
        $dec = /gzuncompress|gzinflate|base64_decode|gzdecode/ nocase
    condition:
        php_source and filesize < 16KB and $ref and $lang and $ps and $sess and $dec
}

rule php_shell_generator : php tool
{
    meta:
        description = "疑似PHP后门生成工具：把脚本加密改写为免杀后门"
        handle = 0
        lang = "php"
        author = "qz"
        date = "2026-12-15"
        tag = "tool"
        parttern = "command-line script reading $argv, stripping a PHP file and wrapping it with assert/eval"
        decode = 0
    strings:
        $argv = "$argv"
        $strip = /php_strip_whitespace\s{0,3}\(/ nocase
        $sink = /["'][^"'\r\n]{0,40}(assert|eval|create_function)[^"'\r\n]{0,40}["']/ nocase
        $out = /file_put_contents|fwrite/ nocase
    condition:
        filesize < 128KB and php_source and $argv and $strip and $sink and $out
}

rule php_fetch_chmod_run : php dropper
{
    meta:
        description = "PHP后门：下载程序到临时目录，赋予执行权限后运行"
        handle = 1
        lang = "php"
        author = "qz"
        date = "2026-12-16"
        tag = "dropper"
        parttern = "$b = file_get_contents('http://..'); file_put_contents('/tmp/.k', $b); chmod('/tmp/.k', 0755); exec('nohup /tmp/.k &')"
        decode = 0
    strings:
        // content fetched from a URL (the URL a literal or a variable)
        $fetch = /\b(curl_exec\s{0,3}\(|(file_get_contents|fopen|copy)\s{0,3}\(\s{0,3}(["'](https?|ftp):\/\/|\$\w{1,20}\s{0,3}[,)]))/
        // made executable: 0755, 0777, 0700, 0775 ...
        $chmod = /\bchmod\s{0,3}\([^;]{1,80},\s{0,3}0?[0-7]?7[0-7]{2}\s{0,3}\)/
        // where droppers put their programs, and how they leave them running (keyed on the
        // literals, so the set pays no pattern check for every URL in a file)
        $tmp = /["']\/(tmp|var\/tmp|dev\/shm)\/[^"'\r\n]{1,60}["']/
        $bg = /\bnohup\s|\bsetsid\s|>\s{0,2}\/dev\/null\s{0,3}2>&1\s{0,3}&/
        $save = /\b(file_put_contents|fwrite|fputs|copy|stream_copy_to_stream)\s{0,3}\(/
    condition:
        // a program a web page downloads and starts is a bot or miner, whatever it is named;
        // updaters and installers keep their downloads in the application's own folders
        php_source and filesize < 32KB and $fetch and $chmod and $save and php_command_call and $tmp and $bg
}

rule php_remote_dropper : php dropper
{
    meta:
        description = "疑似PHP下载后门：从固定网址下载脚本写入本地"
        handle = 0
        lang = "php"
        author = "qz"
        date = "2026-12-15"
        tag = "dropper"
        parttern = "hard-coded http URL of a .php/.txt file fetched and written to disk"
        decode = 0
    strings:
        $url = /('http|"http)s?:\/\/[^"'\s]{4,120}\.(php\d?|phtml|asp|aspx|jsp)["']/ nocase
        $get = /curl_exec|file_get_contents|fopen\s{0,3}\(\s{0,3}\$url|fsockopen/ nocase
        $put = /file_put_contents|fwrite|fputs|copy\s{0,3}\(/ nocase
    condition:
        php_source and filesize < 8KB and $url and $get and $put
}

rule php_restriction_bypass_reader : php fullshell
{
    meta:
        description = "PHP后门：绕过安全模式读取任意文件或会话"
        handle = 1
        lang = "php"
        author = "qz"
        date = "2026-12-15"
        tag = "fullshell"
        parttern = "curl file://, ini_restore(safe_mode), compress.zlib:// or /tmp session files read on request"
        decode = 0
    strings:
        $c1 = /curl_init\s{0,3}\(\s{0,3}["']file:(file:)?\/\/|CURLOPT_URL\s{0,3},\s{0,3}["']file:(file:)?\/\// nocase
        $c2 = /ini_restore\s{0,3}\(\s{0,3}["'](safe_mode|open_basedir)/ nocase
        $c3 = /\b(file_get_contents|readfile|fopen|file|copy|highlight_file|show_source|include|require|include_once|require_once)\s{0,3}\(\s{0,3}["']compress\.zlib:\/\/["']?\s{0,3}\./ nocase
        $s1 = /opendir\s{0,3}\(\s{0,3}["']\/tmp\/?["']/ nocase
        $s2 = /fopen\s{0,3}\(\s{0,3}["']\/tmp\/\$/ nocase
        $req = /(\$_POST|\$_GET|\$_REQUEST)\s{0,3}\[|<form\b/ nocase
    condition:
        php_source and filesize < 64KB and (((1 of ($c*)) and $req) or ($s1 and $s2))
}

rule php_database_dump : php dbmanager
{
    meta:
        description = "疑似PHP拖库脚本：遍历全部数据表导出数据"
        handle = 0
        lang = "php"
        author = "qz"
        date = "2026-12-15"
        tag = "dbmanager"
        parttern = "small script: connect + SHOW TABLES + SELECT * + write out or send as download"
        decode = 0
    strings:
        $c = /\b(mysql_connect|mysqli_connect|new\s{1,3}mysqli|new\s{1,3}PDO|mysql_pconnect)\b/ nocase
        $t = /SHOW\s{1,3}TABLES/ nocase
        $s = /SELECT\s{1,3}\*\s{1,3}FROM/ nocase
        $s2 = /SELECT\s{1,3}\*\s{1,3}FROM\s{1,3}[`'"]?\$[a-z_0-9]{1,30}/ nocase
        $o = /gzopen|gzwrite|fwrite|file_put_contents|Content-Disposition/ nocase
    condition:
        php_source and filesize < 8KB and $c and $t and (($s and $o) or $s2)
}

rule php_mof_escalation : php privesc
{
    meta:
        description = "PHP提权后门：写入MOF文件以系统权限执行命令"
        handle = 1
        lang = "php"
        author = "qz"
        date = "2026-12-15"
        tag = "privesc"
        parttern = "MOF text with ActiveScriptEventConsumer / __EventFilter written to the wbem folder"
        decode = 0
    strings:
        $c = "ActiveScriptEventConsumer" nocase
        $f = "__EventFilter" nocase
        $w = /wbem[\\\/]{1,2}mof|\.mof["']/ nocase
    condition:
        php_source and ($c or $f) and $w
}

rule php_command_form : php cmd
{
    meta:
        description = "PHP命令执行后门：网页表单提交命令"
        handle = 1
        lang = "php"
        author = "qz"
        date = "2026-12-15"
        tag = "cmd"
        parttern = "form field -> $cmd -> system/exec/passthru"
        decode = 0
    strings:
        $sink = /\b(system|exec|shell_exec|passthru|popen|proc_open)\s{0,5}\(\s{0,5}["']?\s{0,3}\$[a-z_0-9]{1,30}\s{0,3}[^\-\s\w]/ nocase
        $f1 = /<form\b/ nocase
        $f2 = /<(textarea|input)\b/ nocase
        $c1 = /(\$_POST|\$_GET|\$_REQUEST)\s{0,5}\[\s{0,5}["'](cmd|command|c|exec|execute|shell|comando|komut)["']/ nocase
        $c2 = /\b(uname\s{1,3}-a|whoami|\/etc\/passwd|cmd\.exe|\/bin\/sh)\b/ nocase
        // the same sink quoted on a comment line (documentation of an attack the code defends against)
        $quoted = /\n[ \t]{0,20}(\*|\/\/|#)[^\n]{0,200}\b(system|exec|shell_exec|passthru|popen|proc_open)\s{0,5}\(\s{0,5}["']?\s{0,3}\$[a-z_0-9]{1,30}\s{0,3}[^\-\s\w]/ nocase
    condition:
        php_source and #sink > #quoted and php_form_input and (($f1 and $f2 and $c2) or ($c1 and filesize < 64KB))
}

rule php_encoded_sink_names : php encoder
{
    meta:
        description = "PHP加密后门：以编码形式隐藏危险函数名"
        handle = 1
        lang = "php"
        author = "qz"
        date = "2026-12-15"
        tag = "encoder"
        parttern = "base64/chr() spelled assert, eval, php://input, _POST"
        decode = 0
    strings:
        $b1 = /["'](YXNzZXJ0|ZXZhbC|c3lzdGVt|cGhwOi8vaW5wdXQ|c2hlbGxfZXhlYw|Y3JlYXRlX2Z1bmN0aW9u|cGFzc3RocnU|X1BPU1Q|JF9QT1NU|X1JFUVVFU1Q|JF9SRVFVRVNU|ZmlsZV9nZXRfY29udGVudHM|cHJvY19vcGVu)/
        $dec = /base64_decode|\bchr\s{0,3}\(/ nocase
        // assert / eval / base64_decode / system spelled with chr()
        $c1 = /chr\s{0,3}\(\s{0,3}(97|0x61)\s{0,3}\)\s{0,3}\.\s{0,3}chr\s{0,3}\(\s{0,3}(115|0x73)\s{0,3}\)\s{0,3}\.\s{0,3}chr\s{0,3}\(\s{0,3}(115|0x73)\s{0,3}\)/ nocase
        $c2 = /chr\s{0,3}\(\s{0,3}(101|0x65)\s{0,3}\)\s{0,3}\.\s{0,3}chr\s{0,3}\(\s{0,3}(118|0x76)\s{0,3}\)\s{0,3}\.\s{0,3}chr\s{0,3}\(\s{0,3}(97|0x61)\s{0,3}\)/ nocase
        $c3 = /chr\s{0,3}\(\s{0,3}(98|0x62)\s{0,3}\)\s{0,3}\.\s{0,3}chr\s{0,3}\(\s{0,3}(97|0x61)\s{0,3}\)\s{0,3}\.\s{0,3}chr\s{0,3}\(\s{0,3}(115|0x73)\s{0,3}\)\s{0,3}\.\s{0,3}chr\s{0,3}\(\s{0,3}(101|0x65)\s{0,3}\)/ nocase
        $c4 = /chr\s{0,3}\(\s{0,3}(115|0x73)\s{0,3}\)\s{0,3}\.\s{0,3}chr\s{0,3}\(\s{0,3}(121|0x79)\s{0,3}\)\s{0,3}\.\s{0,3}chr\s{0,3}\(\s{0,3}(115|0x73)\s{0,3}\)/ nocase
        $x1 = /\\x61\\x73\\x73\\x65\\x72\\x74|\\x65\\x76\\x61\\x6c|\\x73\\x79\\x73\\x74\\x65\\x6d|\\x62\\x61\\x73\\x65\\x36\\x34|\\x67\\x7a\\x69\\x6e\\x66\\x6c\\x61\\x74\\x65/ nocase
        $r13 = /str_rot13\s{0,3}\(\s{0,3}["'][^"']{0,40}(riny\s{0,3}\(|nffreg|\$_CBFG|\$_TRG|\$_ERDHRFG|onfr64_qrpbqr|flfgrz|furyy_rkrp)/ nocase
        $x2 = /\\141\\163\\163\\145\\162\\164|\\145\\166\\141\\154|\\163\\171\\163\\164\\145\\155|\\142\\141\\163\\145\\66\\64/
    condition:
        php_source and filesize < 512KB and (($b1 and $dec) or $r13 or (1 of ($c*)) or (1 of ($x*)))
}

rule php_hacker_tool_page : php fullshell
{
    meta:
        description = "PHP大马：带攻击者标识的命令或文件管理页面"
        handle = 1
        lang = "php"
        author = "qz"
        date = "2026-12-15"
        tag = "fullshell"
        parttern = "hacker vocabulary + request input + command runner or file writer"
        decode = 0
    strings:
        $h1 = /\b(hacked|hacker|h4ck|h4x0r|hax0r|defacer|r00t|priv8|0wn3d|sh3ll|k3rn3l|cyb3r|greetz|backdoor|web ?shell|php ?shell|safe[_ ]?mode[ _-]?(bypass|breaker|hack)|bypass(er)? safe|shell ?(center|v\d)|mass ?deface|mailer ?inbox|coded by)\b/ nocase
        $req1 = /(\$_POST|\$_GET|\$_REQUEST|\$_COOKIE|\$_FILES)\s{0,3}\[/
        $req2 = /\$HTTP_(POST|GET)_(VARS|FILES)/ nocase
        $x2 = /(=|echo|print|\()\s{0,3}`\$[a-z_0-9]{1,30}[^`\r\n]{0,60}`/ nocase
        $w1 = /\bmove_uploaded_file\s{0,5}\(/ nocase
        $w2 = /\bfopen\s{0,5}\([^;]{1,80},\s{0,5}["'](w|a|w\+|a\+|wb)["']/ nocase
        $w3 = /\b(unlink|rmdir|chmod)\s{0,5}\(\s{0,5}\$/ nocase
        $w4 = /\b(opendir|readdir|scandir)\s{0,5}\(/ nocase
        $w5 = /\b(mysql_connect|mysqli_connect|pg_connect|mssql_connect|mysql_query)\s{0,5}\(/ nocase
        $w6 = /\bmail\s{0,5}\(/ nocase
        $form = /<form\b/ nocase
    condition:
        php_source and $h1 and (1 of ($req*)) and $form and ((php_command_call or $x2) or (3 of ($w*)))
}

rule php_register_globals_shell : php fullshell
{
    meta:
        description = "PHP大马：依赖全局变量的命令执行页面"
        handle = 1
        lang = "php"
        author = "qz"
        date = "2026-12-15"
        tag = "fullshell"
        parttern = "old shells: form field cmd read as a global and passed to a command runner"
        decode = 0
    strings:
        $in = /<(input|textarea)\b[^>]{0,120}name\s{0,3}=\s{0,3}["']?(cmd|command|komut|cmnd|execute|shell|c)["'\s>]/ nocase
        $x = /\b(system|exec|shell_exec|passthru|popen|proc_open)\s{0,5}\(\s{0,5}["']?\s{0,3}\$(cmd|command|komut|cmnd|execute|shell|c)\b/ nocase
        $x2 = /`\$(cmd|command|komut|cmnd|execute|shell)\b/ nocase
    condition:
        php_source and $in and ($x or $x2)
}

rule php_db_manager_shell : php dbmanager
{
    meta:
        description = "疑似PHP数据库管理后门：网页执行任意SQL"
        handle = 0
        lang = "php"
        author = "qz"
        date = "2026-12-15"
        tag = "dbmanager"
        parttern = "credentials and query text both from the request"
        decode = 0
    strings:
        $conn = /\b(mysql_connect|mysqli_connect|mysql_pconnect|pg_connect|mssql_connect|oci_connect|ocilogon|sqlsrv_connect)\s{0,5}\(\s{0,5}(\$|"[^"\r\n]{0,60}\$)/ nocase
        $pdo = /new\s{1,3}(PDO|mysqli)\s{0,3}\(\s{0,3}\$/ nocase
        $q1 = /\b(mysql_query|mysqli_query|pg_query|mssql_query|oci_parse|sqlsrv_query|mysql_db_query)\s{0,5}\([^;]{0,60}(\$_POST|\$_GET|\$_REQUEST)\s{0,3}\[/ nocase
        $q2 = /\$([a-z]{0,6}(query|sql)|q|sql_query)\s{0,3}=\s{0,3}(stripslashes\s{0,3}\(\s{0,3})?(\$_POST|\$_GET|\$_REQUEST|\$_COOKIE)\s{0,3}\[/ nocase
        $cred = /(\$_POST|\$_GET|\$_REQUEST|\$_COOKIE)\s{0,3}\[\s{0,3}["']([a-z]{0,6}_?)?(host|user|login|pass|passwd|password|db|dbname)["']\s{0,3}\]/ nocase
        $q3 = /\$[a-z_0-9]{1,20}\s{0,3}=\s{0,3}(stripslashes\s{0,3}\(\s{0,3}|base64_decode\s{0,3}\(\s{0,3})?(\$_POST|\$_GET|\$_REQUEST|\$_COOKIE)\s{0,3}\[\s{0,3}["'](sql|query|q|statement|stmt)["']/ nocase
        $form = /<form\b/ nocase
    condition:
        php_source and ($conn or $pdo) and $cred and
        (((1 of ($q1, $q2)) and $form) or ((1 of ($q*)) and filesize < 4KB))
}

rule php_mail_phone_home : php stealer
{
    meta:
        description = "PHP后门：把服务器信息发送到外部邮箱"
        handle = 1
        lang = "php"
        author = "qz"
        date = "2026-12-15"
        tag = "stealer"
        parttern = "mail() of DOCUMENT_ROOT/SCRIPT_FILENAME/SERVER_ADDR to a fixed address"
        decode = 0
    strings:
        $mail = /\bmail\s{0,3}\(\s{0,3}["$]/ nocase
        $i1 = /\$_SERVER\s{0,3}\[\s{0,3}["'](DOCUMENT_ROOT|SCRIPT_FILENAME|SERVER_ADDR|PATH_TRANSLATED)["']/
        $i2 = /\$_SERVER\s{0,3}\[\s{0,3}["'](HTTP_HOST|SERVER_NAME|REQUEST_URI|PHP_SELF|HTTP_REFERER)["']/
        $addr = /=\s{0,3}["'][a-z0-9._-]{2,40}@(gmail|yahoo|hotmail|outlook|mail|yandex|qq|163|126|rambler|aol)\.[a-z.]{2,10}["']/ nocase
    condition:
        php_source and filesize < 200KB and $mail and #i1 >= 2 and $i2 and $addr
}

rule php_writable_dir_scanner : php recon
{
    meta:
        description = "疑似PHP探测脚本：按请求路径遍历查找可写目录"
        handle = 0
        lang = "php"
        author = "qz"
        date = "2026-12-15"
        tag = "recon"
        parttern = "small page: directory walk from a request path reporting writable folders"
        decode = 0
    strings:
        $w = /\bis_writ(e)?able\s{0,3}\(\s{0,3}["']?\$/ nocase
        $walk = /\b(opendir|scandir|glob)\s{0,3}\(\s{0,3}\$/ nocase
        $call = /\b\w{2,30}\s{0,3}\(\s{0,3}(\$_GET|\$_POST|\$_REQUEST)\s{0,3}\[[^\]]{1,20}\]\s{0,3}\)\s{0,3};/ nocase
        $assign = /\$[a-z_0-9]{1,20}\s{0,3}=\s{0,3}(\$_GET|\$_POST|\$_REQUEST)\s{0,3}\[[^\]]{1,20}\]\s{0,3};/ nocase
        $form = /<form\b/ nocase
    condition:
        php_source and filesize < 4KB and $w and $walk and php_form_input and $form and ($call or $assign)
}

rule php_packer_structure : php encoder
{
    meta:
        description = "PHP加密后门：混淆器生成的解码执行结构"
        handle = 1
        lang = "php"
        author = "qz"
        date = "2026-12-15"
        tag = "encoder"
        parttern = "eval(gzinflate(base64_decode($blob))) through variables / O0-named variables / split decoder names / xor with a repeated key"
        decode = 0
    strings:
        $eval = /\b(eval|assert)\s{0,5}(\/\*[^*\r\n]{0,60}\*\/\s{0,3})?\(/ nocase
        // decoded text inflated into a variable and evaluated in the next statement
        $chainvar = /\b(gzinflate|gzuncompress|gzdecode)\s{0,3}\(\s{0,3}\$[a-z_0-9]{1,20}\s{0,3}\)\s{0,3};\s{0,10}@?eval\s{0,3}\(\s{0,3}(["']\?>["']\s{0,3}\.\s{0,3})?\$[a-z_0-9]{1,20}\s{0,3}\)/ nocase
        $inf = /\b(gzinflate|gzuncompress|gzdecode)\s{0,3}\(/ nocase
        $bdec = /\bbase64_decode\s{0,3}\(|["']base["']\s{0,3}\.\s{0,3}(["']64|\$)/ nocase
        // machine-made variable names: only O and 0, or only I, l and 1
        $o0 = /\$(OO0|O0O|O00|OOO)[O0]{5,37}/
        $il = /(\$II|\$Il|\$lI|\$ll|\$I1|\$l1)[Il1]{6,38}/
        // decoder names cut into pieces inside literals: "gzin"."flate", "base"."64_decode"
        $cut = /\b(bas'|bas"|base'|base"|base6'|base6"|base64'|base64"|base64_'|base64_"|base64_d'|base64_d"|base64_de'|base64_de"|base64_dec'|base64_dec"|base64_deco'|base64_deco"|base64_decod'|base64_decod"|gz'|gz"|gzi'|gzi"|gzin'|gzin"|gzinf'|gzinf"|gzinfl'|gzinfl"|gzinfla'|gzinfla"|gzinflat'|gzinflat"|gzun'|gzun"|gzunc'|gzunc"|gzunco'|gzunco"|gzuncom'|gzuncom"|gzuncomp'|gzuncomp"|str_ro'|str_ro"|str_rot'|str_rot"|str_rot1'|str_rot1")\s{0,3}\.\s{0,3}["'](e|se|e6|e64|64|4|_d|_de|_dec|_deco|_decod|_decode|decode|ecode|code|ode|de|in|inf|infl|infla|inflat|inflate|nflate|flate|late|ate|te|un|unc|unco|uncom|uncomp|compress|ompress|mpress|press|ress|t13|13|3)\b/ nocase
        // eval and create_function themselves spelled in pieces
        $ev = /('ev'|"ev")\s{0,3}\.\s{0,3}["']al|('e'|"e")\s{0,3}\.\s{0,3}('val|"val)|('eva'|"eva")\s{0,3}\.\s{0,3}["']l/ nocase
        $cf = /('cr'|"cr")\s{0,3}\.\s{0,3}["']eat|('crea'|"crea")\s{0,3}\.\s{0,3}["']te|('create_'|"create_")\s{0,3}\.\s{0,3}["']func|('e_fun'|"e_fun")\s{0,3}\.\s{0,3}["']ct/ nocase
        // a payload xor-ed with a key repeated to its length
        $xor = /\^\s{0,3}str_repeat\s{0,3}\(\s{0,3}\$[a-z_0-9]{1,20}\s{0,3},\s{0,3}ceil\s{0,3}\(/ nocase
        $key = /(\$_COOKIE|\$_SERVER|\$_POST|\$_GET|\$_REQUEST)\s{0,3}\[/
        // preg_replace /e whose replacement spells eval letter by letter
        $pre = /preg_replace\s{0,3}\([^;]{0,80}('e'|"e")\s{0,3}\.\s{0,3}('v'|"v")\s{0,3}\.\s{0,3}('a'|"a")\s{0,3}\.\s{0,3}["']l/ nocase
        // data stored after __halt_compiler(), read back from the script itself, decoded and run or included
        // eval of what a function kept in a variable returns: eval($dec($blob))
        $evvar = /\beval\s{0,3}\(\s{0,3}(["']\?>["']\s{0,3}\.\s{0,3})?\$\w{1,30}\s{0,3}\(/
        // a byte-wise xor decoder, and eval of a decoding function's result
        $xorchr = /(chr\(\$|chr\( \$|chr\(ord\(|chr\( ord\()[^;\r\n]{1,60}\^[^\x00]{0,400}\beval\s{0,3}\(\s{0,3}\w{2,40}\s{0,3}\(\s{0,3}(\$|array\s{0,3}\(|\[)/
        // (the offset used to read the file, not only named, as in an editor's completion list)
        $halt = /\b(file_get_contents|fseek|stream_get_contents|substr)\s{0,3}\([^;]{0,80}__COMPILER_HALT_OFFSET__/
        $hinc = /\b(file_get_contents|fseek|stream_get_contents|substr)\s{0,3}\([^;]{0,80}__COMPILER_HALT_OFFSET__[^\x00]{0,400}\b(include|require)(_once)?\s{0,3}\(?\s{0,3}\$\w{1,30}/
    condition:
        php_source and
        (($chainvar and $bdec) or
         ($eval and (#o0 >= 10 or #il >= 10)) or
         ($eval and $cut) or
         ($ev and ($cf or $inf or $cut)) or
         ($cf and ($cut or $inf)) or
         ($xor and $key and filesize > 4KB) or
         ($halt and ($inf or $bdec) and ($eval or $hinc)) or
         ($evvar and $bdec) or
         ($xorchr and filesize < 64KB) or
         $pre)
}

rule php_command_fallback_chain : php cmd
{
    meta:
        description = "PHP命令执行后门：依次尝试多种命令执行函数"
        handle = 1
        lang = "php"
        author = "qz"
        date = "2026-12-15"
        tag = "cmd"
        parttern = "function_exists('exec') ... elseif function_exists('shell_exec') ... system ... passthru on request input"
        decode = 0
    strings:
        // probing for every way to run a command, to use whichever the host left enabled
        $f1 = /(function_exists|is_callable)\s{0,3}\(\s{0,3}["']exec["']/ nocase
        $f2 = /(function_exists|is_callable)\s{0,3}\(\s{0,3}["']shell_exec["']/ nocase
        $f3 = /(function_exists|is_callable)\s{0,3}\(\s{0,3}["']system["']/ nocase
        $f4 = /(function_exists|is_callable)\s{0,3}\(\s{0,3}["']passthru["']/ nocase
        $f5 = /(function_exists|is_callable)\s{0,3}\(\s{0,3}["']popen["']/ nocase
        $f6 = /(function_exists|is_callable)\s{0,3}\(\s{0,3}["']proc_open["']/ nocase
        $req = /(\$_POST|\$_GET|\$_REQUEST|\$_COOKIE)\s{0,3}\[|\$_SERVER\s{0,3}\[\s{0,3}["']HTTP_|php:\/\/input/ nocase
    condition:
        filesize < 1MB and php_source and (3 of ($f*)) and $req
}

rule php_request_path_file_manager : php filemanager
{
    meta:
        description = "PHP文件管理后门：按请求中的路径直接列目录、读写、删除文件"
        handle = 1
        lang = "php"
        author = "qz"
        date = "2026-12-15"
        tag = "filemanager"
        parttern = "unlink($_GET[f]); opendir($_GET[d]); fopen($_POST[p], 'w'); rename($_POST[a], ..)"
        decode = 0
    strings:
        // file system calls whose path is the raw request value (applications check or reduce it first)
        $d1 = /\b(unlink|rmdir)\s{0,3}\(\s{0,3}@?(\$[a-z_0-9]{1,20}\s{0,3}\.\s{0,3})?(\$_GET|\$_POST|\$_REQUEST)\s{0,3}\[/ nocase
        $d2 = /\b(opendir|scandir|dir|glob)\s{0,3}\(\s{0,3}@?(\$_GET|\$_POST|\$_REQUEST)\s{0,3}\[/ nocase
        $d3 = /\b(readfile|file_get_contents|highlight_file|show_source|file)\s{0,3}\(\s{0,3}@?(\$_GET|\$_POST|\$_REQUEST)\s{0,3}\[/ nocase
        $d4 = /\b(fopen|file_put_contents)\s{0,3}\(\s{0,3}@?(\$_GET|\$_POST|\$_REQUEST)\s{0,3}\[/ nocase
        $d5 = /\b(rename|copy)\s{0,3}\(\s{0,3}@?(\$_GET|\$_POST|\$_REQUEST)\s{0,3}\[/ nocase
        $d6 = /\b(chmod|chown|chgrp|touch)\s{0,3}\(\s{0,3}@?(\$_GET|\$_POST|\$_REQUEST)\s{0,3}\[/ nocase
        $d7 = /\bmkdir\s{0,3}\(\s{0,3}@?(\$_GET|\$_POST|\$_REQUEST)\s{0,3}\[/ nocase
        $d8 = /\bchdir\s{0,3}\(\s{0,3}@?(\$_GET|\$_POST|\$_REQUEST)\s{0,3}\[/ nocase
        // an archive unpacked to, or a tree walked from, a request path
        $d9 = /->extractTo\s{0,3}\(\s{0,3}@?(\$_GET|\$_POST|\$_REQUEST)\s{0,3}\[/
        $d10 = /new\s{1,3}(RecursiveDirectoryIterator|DirectoryIterator|FilesystemIterator|GlobIterator)\s{0,3}\(\s{0,3}@?(\$_GET|\$_POST|\$_REQUEST)\s{0,3}\[/
        // a mode from the request
        $d11 = /\bchmod\s{0,3}\([^;,]{1,60},\s{0,3}(octdec|intval)\s{0,3}\(\s{0,3}@?(\$_GET|\$_POST|\$_REQUEST)\s{0,3}\[/
        // a file's times set from the request or copied from a file the request names: hides a
        // planted file among the old ones
        $stomp = /\btouch\s{0,3}\([^;,]{1,60},\s{0,3}@?((strtotime|filemtime|intval|mktime)\s{0,3}\(\s{0,3}@?)?(\$_GET|\$_POST|\$_REQUEST)\s{0,3}\[/
    condition:
        php_source and (3 of ($d*) or ($stomp and 1 of ($d*)) or ($stomp and filesize < 16KB and php_cap_files))
}

rule php_encoded_blob_eval : php encoder
{
    meta:
        description = "疑似PHP加密后门：长编码串与动态执行"
        handle = 0
        lang = "php"
        author = "qz"
        date = "2026-12-15"
        tag = "encoder"
        parttern = "long base64/hex blob + eval"
        decode = 0
    strings:
        $dec = /\b(base64_decode|gzinflate|gzuncompress|str_rot13|gzdecode|strrev|hex2bin|convert_uudecode)\s{0,5}\(/ nocase
        $eval = /\b(eval|assert|create_function)\s{0,5}\(/ nocase
        $hexlit = /(\\x[0-9a-fA-F]{2}){30}/
        // base64 of a deflate stream or of typical PHP payload starts, at the head of a long literal
        $blob = /["'](7X|7b|7V|7Z|7R|7T|pZ|jV|rV|tV|xV|PD9waH|ZXZhbC|JF9QT1NU|JF9HRV|JF9SRVFVRVNU|c3lzdGVt|YXNzZXJ0|aWYo|QGV2YWw|QGluaV9zZXQ|ZnVuY3Rpb24g|JGE9|ZXJyb3JfcmVwb3J0aW5n)[A-Za-z0-9+\/]{200}/
    condition:
        filesize < 1MB and php_source and $dec and $eval and ($blob or $hexlit)
}

rule php_dynamic_request_sink : php oneliner
{
    meta:
        description = "疑似PHP后门：请求参数进入动态调用"
        handle = 0
        lang = "php"
        author = "qz"
        date = "2026-12-15"
        tag = "oneliner"
        parttern = "$f($_POST[x]) in a larger script"
        decode = 0
    strings:
        $varcall = /\$[a-z_0-9]{1,20}\s{0,5}\(\s{0,5}@?\s{0,5}(\$_POST|\$_GET|\$_REQUEST|\$_COOKIE)\s{0,5}\[/ nocase
        // an object of a class named by a variable, given request values: new $module($_POST['cfg'])
        // constructs a plugin, it calls no function by name
        $newvar = /new \$[a-z_0-9]{1,20}\s{0,5}\(\s{0,5}@?\s{0,5}(\$_POST|\$_GET|\$_REQUEST|\$_COOKIE)\s{0,5}\[/ nocase
        $evalvar = /\beval\s{0,5}\(\s{0,5}\$[a-z_0-9]{1,20}\s{0,5}\)/ nocase
    condition:
        php_source and (#varcall > #newvar or ($evalvar and php_request_input and filesize < 16KB))
}

rule php_packer_tool : php tool
{
    meta:
        description = "疑似PHP加密工具：把脚本压缩编码后包进eval外壳"
        handle = 0
        lang = "php"
        author = "qz"
        date = "2026-12-15"
        tag = "tool"
        parttern = "base64_encode(gzdeflate(...)) + a generated '<?php ... eval(gzinflate(base64_decode(' text written to a file"
        decode = 0
    strings:
        $enc = /\bbase64_encode\s{0,3}\(\s{0,3}(gzdeflate|gzcompress|gzencode|str_rot13)\s{0,3}\(/ nocase
        // the decoding stub exists only as text that the tool writes out
        $stub = /["']<\?php\s[^;]{0,200}(gzinflate|gzuncompress|gzdecode)\s{0,3}\(\s{0,3}base64_decode\s{0,3}\(/ nocase
        // eval written inside a string: after a quote on its line, or followed by an escaped quote
        $ev = /["'][^"'\r\n]{0,200}\beval\s{0,3}\(|\beval\s{0,3}\([^;\r\n]{0,40}\\["']/ nocase
        $out = /\b(fwrite|fputs|file_put_contents)\s{0,3}\(/ nocase
    condition:
        php_source and filesize < 64KB and $enc and $stub and $ev and $out
}

rule php_port_scanner : php recon
{
    meta:
        description = "疑似PHP端口扫描工具：按请求的地址段和端口列表探测开放端口"
        handle = 0
        lang = "php"
        author = "qz"
        date = "2026-12-15"
        tag = "recon"
        parttern = "fsockopen($ip, $port) over explode(',', $_POST[port]) with an 'open' report"
        decode = 0
    strings:
        $probe = /\b(fsockopen|socket_connect|stream_socket_client)\s{0,3}\(\s{0,3}\$[a-z_0-9]{1,20}\s{0,3},\s{0,3}\$[a-z_0-9]{1,20}/ nocase
        $list = /\bexplode\s{0,3}\(\s{0,3}["'][,.]["']\s{0,3},\s{0,3}\$[a-z_0-9]{1,20}(\s{0,3}\[[^\]\r\n]{1,20}\])?\s{0,3}\)/ nocase
        $req = /(\$_GET|\$_POST|\$_REQUEST)\s{0,3}\[\s{0,3}["'](port|ports|startip|endip|ip|host|target)["']/ nocase
        $open = /is open\b|open ports?\b/ nocase
        $loop = /\b(foreach\s{0,3}\(|while\s{0,3}\(|for\(|for \(|for  \(|for\t\()/
    condition:
        php_source and filesize < 32KB and $probe and $list and $req and $open and $loop
}

rule php_credential_dump : php dbmanager
{
    meta:
        description = "疑似PHP拖库脚本：分段导出用户名和密码字段"
        handle = 0
        lang = "php"
        author = "qz"
        date = "2026-12-15"
        tag = "dbmanager"
        parttern = "long-running page: select user,password ... limit <request range>, rows echoed out"
        decode = 0
    strings:
        $sel = /select\s{1,5}[a-z_,`\s]{0,60}(password|passwd|pwd|pass)\b[a-z_,`\s]{0,60}\s{1,5}from\b/ nocase
        $lim = /\blimit\s{1,3}["']\s{0,3}\.\s{0,3}\$/ nocase
        $long = /\b(ignore_user_abort\s{0,3}\(|set_time_limit\s{0,3}\(\s{0,3}0)/ nocase
        $conn = /\b(mysql_connect|mysqli_connect|new\s{1,3}mysqli|new\s{1,3}PDO|pg_connect|mssql_connect)\b/ nocase
    condition:
        php_source and filesize < 16KB and $sel and $lim and php_form_input and $long and $conn
}

rule php_include_nonscript : php include
{
    meta:
        description = "疑似PHP文件包含后门：微型脚本包含图片或文本文件"
        handle = 0
        lang = "php"
        author = "qz"
        date = "2026-12-15"
        tag = "include"
        parttern = "a file of a few bytes whose only statement includes a .txt/.jpg/.gif/.log file"
        decode = 0
    strings:
        $inc = /\b(include|require|include_once|require_once)\s{0,3}\(?\s{0,3}["'][^"'\r\n]{1,80}\.(txt|jpe?g|gif|png|bmp|ico|log|dat|tmp)["']/ nocase
    condition:
        php_source and filesize < 256 and $inc
}

rule php_named_shell_package : php fullshell
{
    meta:
        description = "疑似PHP后门组件：命令执行网页程序的配置或辅助页面"
        handle = 0
        lang = "php"
        author = "qz"
        date = "2026-12-15"
        tag = "fullshell"
        parttern = "files of a known web command shell package that carry its name and version"
        decode = 0
    strings:
        $n = /\bPHP ?Shell \d\.\d/ nocase
    condition:
        php_source and filesize < 64KB and $n
}

rule php_open_mail_relay : php mailer
{
    meta:
        description = "疑似PHP发信后门：收件人、发件人、主题和正文全部取自请求"
        handle = 0
        lang = "php"
        author = "qz"
        date = "2026-12-16"
        tag = "mailer"
        parttern = "mail($_POST[to], $_POST[subject], $_POST[body], 'From: ' . $_POST[from]) in a small page"
        decode = 0
    strings:
        $direct = /\bmail\s{0,3}\(\s{0,3}@?(\$_POST|\$_GET|\$_REQUEST)\s{0,3}\[[^\]\r\n]{1,30}\]\s{0,3},\s{0,3}@?(stripslashes\s{0,3}\(\s{0,3})?(\$_POST|\$_GET|\$_REQUEST)\s{0,3}\[[^\]\r\n]{1,30}\]\s{0,3}\)?\s{0,3},\s{0,3}@?(stripslashes\s{0,3}\(\s{0,3})?(\$_POST|\$_GET|\$_REQUEST)/ nocase
        $from = /["']From:\s{0,3}["']?\s{0,3}\.\s{0,3}(\$_POST|\$_GET|\$_REQUEST)/ nocase
    condition:
        php_source and filesize < 16KB and $direct and $from
}

/*
 * A stream wrapper as the carrier of code. The script registers its own wrapper class whose open
 * or read method takes request input, then includes a path of that scheme, so the payload runs
 * through include without eval and without a file on disk. Applications register wrappers for
 * templates or virtual files; those read their own files or database, and the page's request
 * input, if any, lies outside the wrapper's methods.
 */
rule php_request_stream_wrapper_include : php oneliner
{
    meta:
        description = "PHP后门：自定义流包装器读出请求数据后被include执行"
        handle = 1
        lang = "php"
        author = "qz"
        date = "2026-12-16"
        tag = "oneliner"
        parttern = "class W { function stream_read(..) { .. $_POST[..] .. } } stream_wrapper_register('x', 'W'); include 'x://..';"
        decode = 0
    strings:
        $reg = /stream_wrapper_register\s{0,3}\(/
        // request input read inside the body of stream_open or stream_read (up to its first brace)
        $reqbody = /function\s{1,3}stream_(open|read)\s{0,3}\([^)]{0,80}\)\s{0,10}\{[^}]{0,300}(\$_POST|\$_GET|\$_REQUEST|\$_COOKIE|\$_FILES|\$_SERVER\s{0,3}\[\s{0,3}["']HTTP_|php:\/\/input|getallheaders\s{0,3}\()/
        $inc = /\b(include|require)(_once)?\s{0,3}\(?\s{0,3}["'][a-z][a-z0-9.+-]{1,20}:\/\//
    condition:
        php_source and filesize < 64KB and $reg and $reqbody and $inc
}

/*
 * An archive uploader: an uploaded zip or tar opened and unpacked where the request says, which
 * drops a whole tree of scripts in one request. Plugin installers unpack into their own plugin
 * folder behind a login; here the destination comes from the form (directly or through a variable
 * set from it a few lines earlier). A small self-contained page that offers the upload form and
 * unpacks into its own folder or the document root is kept suspicious.
 */
rule php_upload_archive_extract : php upload
{
    meta:
        description = "PHP上传后门：上传的压缩包解压到请求指定的目录"
        handle = 1
        lang = "php"
        author = "qz"
        date = "2026-12-16"
        tag = "upload"
        parttern = "$z = new ZipArchive; $z->open($_FILES[f][tmp_name]); $z->extractTo($_POST[dir]);"
        decode = 0
    strings:
        $up = /(ZipArchive|PharData)[^\x00]{0,300}(->open\s{0,3}\(|PharData\s{0,3}\()\s{0,3}@?\$_FILES\s{0,3}\[/
        $todirect = /->extractTo\s{0,3}\(\s{0,3}@?(\$_GET|\$_POST|\$_REQUEST)\s{0,3}\[/
        // a variable set from the request, unpacked into a few lines later
        $reqset = /\$\w{1,30}\s{0,3}=[^;=]{0,60}(\$_GET|\$_POST|\$_REQUEST)\s{0,3}\[/
        $extvar = /->extractTo\s{0,3}\(\s{0,3}\$\w{1,30}\s{0,3}[,)]/
    condition:
        php_source and filesize < 64KB and $up and
        ($todirect or for any i in (1..#extvar) : (for any j in (1..#reqset) : (@extvar[i] > @reqset[j] and @extvar[i] - @reqset[j] < 400)))
}

rule php_small_archive_uploader : php upload
{
    meta:
        description = "疑似PHP上传后门：自带上传表单并解压上传的压缩包"
        handle = 0
        lang = "php"
        author = "qz"
        date = "2026-12-16"
        tag = "upload"
        parttern = "<form enctype=multipart/form-data><input type=file> .. ZipArchive->open($_FILES[..]) .. extractTo(..)"
        decode = 0
    strings:
        $up = /(ZipArchive|PharData)[^\x00]{0,300}(->open\s{0,3}\(|PharData\s{0,3}\()\s{0,3}@?\$_FILES\s{0,3}\[/
        // unpacked next to the script or at the top of the site, not into a named subfolder
        $ext = /->extractTo\s{0,3}\(\s{0,3}(getcwd\s{0,3}\(|dirname\s{0,3}\(\s{0,3}__FILE__\s{0,3}\)\s{0,3}\)|__DIR__\s{0,3}\)|["']\.\/?["']|\$_SERVER\s{0,3}\[\s{0,3}["']DOCUMENT_ROOT["']\s{0,3}\]\s{0,3}\))/
        $form = /<input[^>]{0,60}type\s{0,3}=\s{0,3}["']?file/ nocase
    condition:
        php_source and filesize < 6KB and $up and $ext and $form
}

/*
 * Request input relayed through a global slot: stored in $GLOBALS['x'] at the top of the page and
 * run from $GLOBALS['x'] inside a function registered elsewhere (a tick or shutdown function, a
 * destructor, an error handler), so no single statement holds both the input and the sink.
 * Applications keep configuration in $GLOBALS but do not evaluate or execute it.
 */
rule php_globals_relay_sink : php oneliner
{
    meta:
        description = "PHP后门：请求数据存入$GLOBALS后在回调中执行"
        handle = 1
        lang = "php"
        author = "qz"
        date = "2026-12-16"
        tag = "oneliner"
        parttern = "$GLOBALS['c'] = base64_decode($_COOKIE['x']); function t() { eval($GLOBALS['c']); } register_tick_function('t');"
        decode = 0
    strings:
        $set = /\$GLOBALS\s{0,3}\[[^\]\r\n]{1,30}\]\s{0,3}=[^;]{0,80}(\$_POST|\$_GET|\$_REQUEST|\$_COOKIE|\$_SERVER\s{0,3}\[\s{0,3}["']HTTP_|php:\/\/input)/
        $run = /\b(eval|assert|system|passthru|shell_exec|popen|proc_open)\s{0,3}\(\s{0,3}@?((base64_decode|gzinflate|gzuncompress|str_rot13|stripslashes|trim)\s{0,3}\(\s{0,3}){0,2}\$GLOBALS\s{0,3}\[/
    condition:
        php_source and filesize < 256KB and $set and $run
}

/*
 * Request input followed to a sink. A value read from the request (form, query string, cookies,
 * custom headers, the raw body, filter_input, a merged, listed or aliased request array) is kept in a
 * variable and, a few statements later, handed to a code, command, include or callback sink as a
 * bare variable. Applications validate, escape or map such values first; the short distance and
 * the bare variable are what a backdoor looks like.
 */
rule php_request_flow_sink : php oneliner
{
    meta:
        description = "PHP后门：请求参数经变量传入代码或命令执行函数"
        handle = 1
        lang = "php"
        author = "qz"
        date = "2026-12-16"
        tag = "oneliner"
        parttern = "$v = $_POST[..]; or getenv(HTTP_X..), php://input, filter_input(..); then eval($v), system($v), $f($v)"
        decode = 0
    strings:
        // a variable given request input, then the variable run; callbacks and variable calls only close by
        // a variable given request input (the value may pass through a few calls on the way; the
        // basic-auth fields and the PHP 4/5 request variables are input too, and so is what a call
        // makes of a whole request array: key($_REQUEST), current($_POST))
        // (a copy of the whole $_SERVER array is the environment handed to a CGI program, no input)
        $in = /\$\w{1,30}\s{0,3}=\s{0,3}&?\s{0,3}(@?\w{2,30}\s{0,3}\(\s{0,3}){0,3}@?((\$_POST|\$_GET|\$_REQUEST|\$_COOKIE)\s{0,3}\[|\$_SERVER\s{0,3}\[\s{0,3}["'](HTTP_(X_|USER_AGENT|REFERER|[A-Z0-9]{1,3}["'])|QUERY_STRING|PATH_INFO|PHP_AUTH_PW|PHP_AUTH_USER)|getenv\s{0,3}\(\s{0,3}["']HTTP_|file_get_contents\s{0,3}\(\s{0,3}["']php:\/\/input|filter_input(_array)?\s{0,3}\(\s{0,3}INPUT_|(getallheaders|apache_request_headers)\s{0,3}\(|(array_merge|array_values|array_slice|array_reverse)\s{0,3}\(\s{0,3}(\$_GET|\$_POST|\$_REQUEST|\$_COOKIE)|(\$_GET|\$_POST|\$_REQUEST|\$_COOKIE)\s{0,3}\)?\s{0,3};|\$HTTP_RAW_POST_DATA|\$HTTP_(POST|GET|COOKIE)_VARS\s{0,3}\[|(\$\w{1,20}->|\$|\w{1,20}::\w{1,30}\(\)->)input->(get|getString|getRaw|getCmd|getVar|getBase64|getHtml)\s{0,3}\(|JRequest::get\w{0,8}\s{0,3}\()[^;]{0,120};/
        // the whole request array spread into variables
        $spread = /(\bextract\s{0,3}\(\s{0,3}(\$_POST|\$_GET|\$_REQUEST|\$_COOKIE)\s{0,3}(,[^;)]{1,40})?\)|\bforeach\s{0,3}\(\s{0,3}(\$_POST|\$_GET|\$_REQUEST|\$_COOKIE)\s{1,3}as\s{1,3}\$\w{1,20}\s{0,3}=>\s{0,3}\$\w{1,20}\s{0,3}\)\s{0,10}\{?\s{0,10}\$\$)/
        // ... and one of those variables called on another
        $spreadcall = /(\bextract\s{0,3}\(\s{0,3}(\$_POST|\$_GET|\$_REQUEST|\$_COOKIE)\s{0,3}(,[^;)]{1,40})?\)|\bforeach\s{0,3}\(\s{0,3}(\$_POST|\$_GET|\$_REQUEST|\$_COOKIE)\s{1,3}as\s{1,3}\$\w{1,20}\s{0,3}=>\s{0,3}\$\w{1,20}\s{0,3}\)\s{0,10}\{?\s{0,10}\$\$)[^\x00]{0,400}[;{}\n]\s{0,20}(echo\s{1,3}|print\s{1,3}|return\s{1,3}|\$\w{1,30}\s{0,3}=\s{0,3})?@?\$\w{1,30}\s{0,3}\(\s{0,3}@?(\w{2,20}\s{0,3}\(\s{0,3})?\$\w{1,30}(\s{0,3}\[[^\]\r\n]{1,30}\])?\s{0,3}\)/
        // a query string or body parsed into an array, a function name taken from it, and that name
        // called on another of its values
        $parsecall = /\bparse_str\s{0,3}\(\s{0,3}(\$_SERVER\s{0,3}\[\s{0,3}["']QUERY_STRING["']\s{0,3}\]|file_get_contents\s{0,3}\(\s{0,3}["']php:\/\/input["']\s{0,3}\)|(\$_POST|\$_GET|\$_REQUEST|\$_COOKIE)\s{0,3}\[[^\]\r\n]{1,30}\])\s{0,3},\s{0,3}\$\w{1,30}\s{0,3}\)[^\x00]{0,200}\$\w{1,30}\s{0,3}=\s{0,3}\$\w{1,30}\s{0,3}\[\s{0,3}["'][^"'\]\r\n]{1,30}["']\s{0,3}\]\s{0,3};[^\x00]{0,200}[;{}\n]\s{0,20}(echo\s{1,3}|print\s{1,3}|return\s{1,3}|\$\w{1,30}\s{0,3}=\s{0,3})?@?\$\w{1,30}\s{0,3}\(\s{0,3}@?\$\w{1,30}\s{0,3}\[/
        // a statement that hands a bare variable to a code, command or include sink
        $run = /[;{}\n]\s{0,20}(\w{1,20}:\s{0,5})?(echo\s{1,3}(["'][^"'\r\n]{0,40}["']\s{0,3}\.\s{0,3})?|print\s{0,3}\(?\s{0,3}|return\s{1,3}|\$\w{1,30}\s{0,3}\.?=\s{0,3}|if\s{0,3}\(\s{0,3}!?\s{0,3})?@?\s{0,3}((eval|assert|system|passthru|shell_exec|exec|popen|proc_open|pcntl_exec)\s{0,3}\(\s{0,3}(command\s{0,3}:\s{0,3})?@?\s{0,3}((trim|stripslashes|base64_decode|str_rot13|strrev|gzinflate|gzuncompress|gzdecode|urldecode|rawurldecode|hex2bin)\s{0,3}\(\s{0,3}){0,3}\$\w{1,30}(\[[^\]\r\n]{1,30}\])?\s{0,3}[,).]|create_function\s{0,3}\(\s{0,3}["']["']\s{0,3},\s{0,3}\$)/
        // a request value put in a variable and run with backticks, no other assignment between
        $tick = /=\s{0,3}@?(\$_POST|\$_GET|\$_REQUEST|\$_COOKIE)\s{0,3}\[[^\]\r\n]{1,30}\]\s{0,3}\)?\s{0,3};[^=]{0,150}(echo|print|return|=)\s{0,3}`\$\w{1,30}`/
        // an include of a bare variable: applications include computed paths, so only in small files
        $inc = /[;{}\n]\s{0,20}(include|require|include_once|require_once)\s{0,3}\(?\s{0,3}\$\w{1,30}\s{0,3}\)?\s{0,3};/
        // a statement that calls a variable or passes one as a callback
        $call = /[;{}\n]\s{0,20}(echo\s{1,3}|print\s{0,3}\(?\s{0,3}|return\s{1,3}|\$\w{1,30}\s{0,3}\.?=\s{0,3}|if\s{0,3}\(\s{0,3}!?\s{0,3})?@?\s{0,3}((call_user_func(_array)?|array_map|register_shutdown_function|register_tick_function|forward_static_call(_array)?|ob_start|set_error_handler|set_exception_handler|spl_autoload_register|header_register_callback)\s{0,3}\(\s{0,3}@?\$\w{1,30}\s{0,3}[,)]|(array_filter|array_walk|array_walk_recursive|usort|uasort|uksort|array_reduce|iterator_apply)\s{0,3}\(\s{0,3}(array\s{0,3}\([^()]{0,60}\)|[^;(),]{1,60})\s{0,3},\s{0,3}\$\w{1,30}\s{0,3}[,)]|(array_intersect_ukey|array_diff_ukey|array_intersect_uassoc|array_diff_uassoc|array_udiff|array_uintersect|array_udiff_assoc|array_uintersect_assoc)\s{0,3}\([^;]{1,120},\s{0,3}\$\w{1,30}\s{0,3}\))/
        // a variable called on another variable (or on its spread list: $f(...$a)) shortly after the input is read
        $varcall = /\$\w{1,30}\s{0,3}=\s{0,3}&?\s{0,3}(@?\w{2,30}\s{0,3}\(\s{0,3}){0,3}@?((\$_POST|\$_GET|\$_REQUEST|\$_COOKIE)\s{0,3}\[|\$_SERVER\s{0,3}\[\s{0,3}["'](HTTP_(X_|USER_AGENT|REFERER|[A-Z0-9]{1,3}["'])|QUERY_STRING|PATH_INFO|PHP_AUTH_PW|PHP_AUTH_USER)|getenv\s{0,3}\(\s{0,3}["']HTTP_|file_get_contents\s{0,3}\(\s{0,3}["']php:\/\/input|filter_input(_array)?\s{0,3}\(\s{0,3}INPUT_|(getallheaders|apache_request_headers)\s{0,3}\(|(array_merge|array_values|array_slice|array_reverse)\s{0,3}\(\s{0,3}(\$_GET|\$_POST|\$_REQUEST|\$_COOKIE)|(\$_GET|\$_POST|\$_REQUEST|\$_COOKIE)\s{0,3}\)?\s{0,3};|\$HTTP_RAW_POST_DATA|\$HTTP_(POST|GET|COOKIE)_VARS\s{0,3}\[|(\$\w{1,20}->|\$|\w{1,20}::\w{1,30}\(\)->)input->(get|getString|getRaw|getCmd|getVar|getBase64|getHtml)\s{0,3}\(|JRequest::get\w{0,8}\s{0,3}\()[^;]{0,120};[^\x00]{0,150}[;{}\n]\s{0,20}(\w{1,20}:\s{0,5})?(echo\s{1,3}|print\s{0,3}\(?\s{0,3}|return\s{1,3}|\$\w{1,30}\s{0,3}\.?=\s{0,3})?@?\$\w{1,30}\s{0,3}\(\s{0,3}@?(\.\.\.)?\$\w{1,30}(\[[^\]\r\n]{1,30}\])?\s{0,3}\)/
        // command-line programs pass their own arguments along
        $cli = /\$argv\b|\bPHP_SAPI\b|php_sapi_name\s{0,3}\(|\bSTDIN\b/
        // a small endpoint that checks for cross-site request forgery and quotes what it hands to
        // the shell is an application's own
        $quote = /\b(escapeshellarg|quoteshellarg|escapeshellcmd)\s{0,3}\(/
        // a module that stops unless its application loaded it (defined('IN_APP') or exit) cannot be
        // requested on its own; the files it includes are the application's
        $guard = /(defined\s{0,3}\(\s{0,3}["'][A-Za-z_]{2,30}["']\s{0,3}\)\s{0,3}(or|\|\|)|if\s{0,3}\(\s{0,3}!\s{0,3}defined\s{0,3}\(\s{0,3}["'][A-Za-z_]{2,30}["']\s{0,3}\)\s{0,3}\)\s{0,3}\{?)\s{0,3}(exit|die)\b/
        // an internal call made as if it were a request: the request arrays are backed up, replaced
        // and restored afterwards ($_GET = $get_backup;); a backdoor reads them, it does not put them back
        $restore = /\$_(GET|POST|REQUEST|COOKIE)\s{0,3}=\s{0,3}\$\w{0,20}(backup|saved|orig|old)\w{0,20}\s{0,3};/
    condition:
        // the sink follows the input within a few statements (callbacks and variable calls closer)
        php_source and filesize < 512KB and not $cli and not (php_forgery_check and $quote and filesize < 16KB) and not $restore and
        ($varcall or $spreadcall or $parsecall or $tick or
         for any i in (1..#run) : (for any j in (1..#in) : (@run[i] > @in[j] and @run[i] - @in[j] < 560)) or
         // (an application's front controller loads its own bootstrap by a fixed path before it picks a page)
         (filesize < 8KB and not php_fixed_bootstrap and not $guard and for any i in (1..#inc) : (for any j in (1..#in) : (@inc[i] > @in[j] and @inc[i] - @in[j] < 560))) or
         (not php_allowlisted_callback and for any i in (1..#call) : (for any j in (1..#in) : (@call[i] > @in[j] and @call[i] - @in[j] < 300))) or
         for any i in (1..#run) : (for any j in (1..#spread) : (@run[i] > @spread[j] and @run[i] - @spread[j] < 560)) or
         for any i in (1..#call) : (for any j in (1..#spread) : (@call[i] > @spread[j] and @call[i] - @spread[j] < 560)))
}

/*
 * A whole request array taken under another name, spelt so that text searches for "$_POST" miss
 * it: ${'_PO' . 'ST'}, ${"_\x50OST"}, $GLOBALS['_GET'], $GLOBALS['_COO' . 'KIE'], or $$name. A few
 * statements later its elements reach code, a command, a callback or a variable call. Such a
 * spelling only exists to hide the input, so the rule holds in files of any size (backdoors are
 * buried in large plugin and theme files).
 */
rule php_request_alias_sink : php oneliner
{
    meta:
        description = "PHP后门：以变形写法取得请求数组后把其中的值交给执行函数"
        handle = 1
        lang = "php"
        author = "qz"
        date = "2026-12-16"
        tag = "oneliner"
        parttern = "$r = ${'_PO'.'ST'}, $GLOBALS['_GET'] or $$n; then eval($r[..]), $f = $r[..]; $f($r[..]), array_map($h, ..)"
        decode = 0
    strings:
        // the request array copied (into a variable or property) under a disguised name, then
        // a few statements after the copy: a code or command sink, a callback-taking builtin, or a
        // variable called on a value (each one pattern with the copy, so that it is keyed on the
        // disguised name, not on every "eval" or "$")
        $aliascall = /(\$\{'_|\$\{"_|\$\{ '_|\$\{ "_)[^}\r\n]{1,40}\}\s{0,3}(;|\[)[^\x00]{0,500}[\s;{}(@.=](\$\w{1,30}\s{0,3}\(\s{0,3}@?(\w{2,20}\s{0,3}\(\s{0,3})?\$[\w>-]{1,40}\s{0,3}[\[,)]|(eval|assert|create_function|system|passthru|shell_exec|popen|proc_open|array_map|call_user_func|call_user_func_array|register_shutdown_function|iterator_apply)\s{0,3}\()/
        // (the name one of the request arrays or the start of one, split or escaped: not an
        // application's own global such as $GLOBALS['_CFG'] or $GLOBALS['_LANG'])
        $globcall = /\$GLOBALS\s{0,3}\[\s{0,3}["']_(GET|GE|G|POST|POS|PO|P|COOKIE|COOKI|COOK|COO|CO|C|REQUEST|REQUES|REQUE|REQU|REQ|RE|R|SERVER|SERVE|SERV|SER|SE|S|FILES|FILE|FIL|FI|F|ENV|EN|E)?["'\\][^\]\r\n]{0,40}\]\s{0,3}(;|\[)[^\x00]{0,500}[\s;{}(@.=](\$\w{1,30}\s{0,3}\(\s{0,3}@?(\w{2,20}\s{0,3}\(\s{0,3})?\$[\w>-]{1,40}\s{0,3}[\[,)]|(eval|assert|create_function|system|passthru|shell_exec|popen|proc_open|array_map|call_user_func|call_user_func_array|register_shutdown_function|iterator_apply)\s{0,3}\()/
        $varvarcall = /(= \$\$|=\$\$)\w{1,30}\s{0,3};[^\x00]{0,300}[\s;{}(@.=]\$\w{1,30}\s{0,3}\(\s{0,3}@?(\w{2,20}\s{0,3}\(\s{0,3})?\$\w{1,30}\s{0,3}\[/
    condition:
        php_source and filesize < 2MB and
        ($aliascall or $globcall or $varvarcall)
}

/*
 * A sink's name hidden by an encoding the script undoes at run time: reversed, rot13, hex, base64,
 * a junk character stripped with str_replace, or characters joined from an array. The decoded
 * name is kept in a variable that is then called. Each encoded spelling below is the encoding of
 * a command or code sink; no application spells those names that way.
 */
rule php_encoded_name_call : php encoder
{
    meta:
        description = "PHP后门：解码出危险函数名后以变量调用"
        handle = 1
        lang = "php"
        author = "qz"
        date = "2026-12-16"
        tag = "encoder"
        parttern = "$f = strrev('metsys') / str_rot13('flfgrz') / hex2bin('73797374656d') / base64_decode('c3lzdGVt') / str_replace('#','','s#y#s#t#e#m'); $f(...)"
        decode = 0
    strings:
        // the encoded name, then a call through a variable a few statements later
        $rev = /strrev\s{0,3}\(\s{0,3}["'](metsys|cexe_llehs|urhtssap|cexe|nepop|nepo_corp|tressa|lave|noitcnuf_etaerc|edoced_46esab|etalfnizg)["'][^\x00]{0,300}[\s;{}=(.@]\$\w{1,30}\s{0,3}\(\s{0,3}(@?\$|[\"'])/
        $rot = /str_rot13\s{0,3}\(\s{0,3}["'](flfgrz|furyy_rkrp|cnffgueh|rkrp|cbcra|cebp_bcra|nffreg|riny|perngr_shapgvba|onfr64_qrpbqr|tmvasyngr)["'][^\x00]{0,300}[\s;{}=(.@]\$\w{1,30}\s{0,3}\(\s{0,3}(@?\$|[\"'])/
        $hex = /(hex2bin\s{0,3}\(|pack\s{0,3}\(\s{0,3}["']H\*["']\s{0,3},)\s{0,3}["'](73797374656d|7368656c6c5f65786563|7061737374687275|65786563|706f70656e|70726f635f6f70656e|617373657274|6576616c|6372656174655f66756e6374696f6e)["'][^\x00]{0,300}[\s;{}=(.@]\$\w{1,30}\s{0,3}\(\s{0,3}(@?\$|[\"'])/
        $b64 = /base64_decode\s{0,3}\(\s{0,3}["'](c3lzdGVt|c2hlbGxfZXhlYw|cGFzc3RocnU|ZXhlYw|cG9wZW4|cHJvY19vcGVu|YXNzZXJ0|ZXZhbA|Y3JlYXRlX2Z1bmN0aW9u)={0,2}["'][^\x00]{0,300}[\s;{}=(.@]\$\w{1,30}\s{0,3}\(\s{0,3}(@?\$|[\"'])/
        // the same names called straight on the decoder's result (PHP 7 and later): strrev('metsys')($c),
        // or made a first-class callable: $run = strrev('cexe_llehs')(...);
        $now_rev = /strrev\s{0,3}\(\s{0,3}["'](metsys|cexe_llehs|urhtssap|cexe|nepop|nepo_corp|tressa|lave|noitcnuf_etaerc)["']\s{0,3}\)\s{0,3}\(/
        $now_rot = /str_rot13\s{0,3}\(\s{0,3}["'](flfgrz|furyy_rkrp|cnffgueh|rkrp|cbcra|cebp_bcra|nffreg|riny|perngr_shapgvba)["']\s{0,3}\)\s{0,3}\(/
        $now_hex = /(hex2bin\s{0,3}\(|pack\s{0,3}\(\s{0,3}["']H\*["']\s{0,3},)\s{0,3}["'](73797374656d|7368656c6c5f65786563|7061737374687275|65786563|706f70656e|70726f635f6f70656e|617373657274|6576616c)["']\s{0,3}\)\s{0,3}\(/
        $now_b64 = /base64_decode\s{0,3}\(\s{0,3}["'](c3lzdGVt|c2hlbGxfZXhlYw|cGFzc3RocnU|ZXhlYw|cG9wZW4|cHJvY19vcGVu|YXNzZXJ0|ZXZhbA)={0,2}["']\s{0,3}\)\s{0,3}\(/
        // a junk character stripped from a literal that spells a sink name around it
        $strip = /str_replace\s{0,3}\(\s{0,3}["'][^"'\r\n\w]{1,3}["']\s{0,3},\s{0,3}["']["']\s{0,3},\s{0,3}["'](s\W{1,3}y\W{1,3}s\W{1,3}t\W{1,3}e\W{1,3}m|a\W{1,3}s\W{1,3}s\W{1,3}e\W{1,3}r\W{1,3}t|e\W{1,3}v\W{1,3}a\W{1,3}l|s\W{1,3}h\W{1,3}e\W{1,3}l\W{1,3}l|p\W{1,3}a\W{1,3}s\W{1,3}s\W{1,3}t|e\W{1,3}x\W{1,3}e\W{1,3}c|c\W{1,3}r\W{1,3}e\W{1,3}a\W{1,3}t\W{1,3}e)[^\x00]{0,300}[\s;{}=(.@]\$\w{1,30}\s{0,3}\(\s{0,3}(@?\$|[\"'])/
        // single characters in an array joined into a sink name
        $chars = /array\s{0,3}\(\s{0,3}(["'][a-zA-Z_]["']\s{0,3},\s{0,3}){3,15}["'][a-zA-Z_]["']\s{0,3}\)[^\x00]{0,200}\b(implode|join)\s{0,3}\(\s{0,3}["']["'][^\x00]{0,300}[\s;{}=(.@]\$\w{1,30}\s{0,3}\(\s{0,3}(@?\$|[\"'])/
        // a sink or superglobal name written as its character codes (plain literals, cheap to confirm)
        // and turned back with chr(): array_map('chr', ..) or chr($c) in a loop
        $cc1a = "115,121,115,116,101,109"
        $cc1b = "115, 121, 115, 116, 101, 109"
        $cc2a = "112,97,115,115,116,104,114,117"
        $cc2b = "112, 97, 115, 115, 116, 104, 114, 117"
        $cc3a = "115,104,101,108,108,95"
        $cc3b = "115, 104, 101, 108, 108, 95"
        $cc4a = "101,120,101,99"
        $cc4b = "101, 120, 101, 99"
        $cc5a = "97,115,115,101,114,116"
        $cc5b = "97, 115, 115, 101, 114, 116"
        $cc6a = "101,118,97,108"
        $cc6b = "101, 118, 97, 108"
        $cc7a = "112,111,112,101,110"
        $cc7b = "112, 111, 112, 101, 110"
        $cc8a = "112,114,111,99,95,111"
        $cc8b = "112, 114, 111, 99, 95, 111"
        $cc9a = "99,114,101,97,116,101,95,102"
        $cc9b = "99, 114, 101, 97, 116, 101, 95, 102"
        $cc10a = "98,97,115,101,54,52"
        $cc10b = "98, 97, 115, 101, 54, 52"
        $cc11a = "95,80,79,83,84"
        $cc11b = "95, 80, 79, 83, 84"
        $cc12a = "95,71,69,84"
        $cc12b = "95, 71, 69, 84"
        $cc13a = "95,82,69,81,85,69"
        $cc13b = "95, 82, 69, 81, 85, 69"
        $cc14a = "95,67,79,79,75,73"
        $cc14b = "95, 67, 79, 79, 75, 73"
        $chr = /'chr'|"chr"|chr\(\$|chr\( \$/
        // a literal that starts with a sink or superglobal name spelt wholly in hex escapes
        // ("\x73\x79..."), in a page that reads the request or calls through a $GLOBALS element
        $hx1 = "\"\\x73\\x79\\x73\\x74\\x65\\x6d" nocase
        $hx2 = "\"\\x70\\x61\\x73\\x73\\x74\\x68\\x72\\x75" nocase
        $hx3 = "\"\\x73\\x68\\x65\\x6c\\x6c\\x5f\\x65\\x78\\x65\\x63" nocase
        $hx4 = "\"\\x65\\x78\\x65\\x63" nocase
        $hx5 = "\"\\x61\\x73\\x73\\x65\\x72\\x74" nocase
        $hx6 = "\"\\x65\\x76\\x61\\x6c" nocase
        $hx7 = "\"\\x70\\x6f\\x70\\x65\\x6e" nocase
        $hx8 = "\"\\x70\\x72\\x6f\\x63\\x5f\\x6f\\x70\\x65\\x6e" nocase
        $hx9 = "\"\\x63\\x72\\x65\\x61\\x74\\x65\\x5f\\x66\\x75\\x6e\\x63\\x74\\x69\\x6f\\x6e" nocase
        $hx10 = "\"\\x5f\\x50\\x4f\\x53\\x54" nocase
        $hx11 = "\"\\x5f\\x52\\x45\\x51\\x55\\x45\\x53\\x54" nocase
        $hx12 = "\"\\x5f\\x43\\x4f\\x4f\\x4b\\x49\\x45" nocase
        // the same names written in octal escapes ("\163\171\163...")
        $oc1 = "\"\\163\\171\\163\\164\\145\\155"
        $oc2 = "\"\\160\\141\\163\\163\\164\\150\\162\\165"
        $oc3 = "\"\\163\\150\\145\\154\\154\\137\\145\\170\\145\\143"
        $oc4 = "\"\\145\\170\\145\\143"
        $oc5 = "\"\\141\\163\\163\\145\\162\\164"
        $oc6 = "\"\\145\\166\\141\\154"
        $oc7 = "\"\\160\\157\\160\\145\\156"
        $oc8 = "\"\\160\\162\\157\\143\\137\\157\\160\\145\\156"
        $oc9 = "\"\\143\\162\\145\\141\\164\\145\\137\\146\\165\\156\\143\\164\\151\\157\\156"
        $oc10 = "\"\\137\\120\\117\\123\\124"
        $oc11 = "\"\\137\\122\\105\\121\\125\\105\\123\\124"
        $oc12 = "\"\\137\\103\\117\\117\\113\\111\\105"
        $oc13 = "\"\\142\\141\\163\\145\\66\\64\\137\\144\\145\\143\\157\\144\\145"
        $gcall = /\$GLOBALS\s{0,3}\[\s{0,3}["']\w{1,30}["']\s{0,3}\]\s{0,3}\(/
        // a sink name that is a number read in base 36 (system, passthru, exec, assert, eval, popen),
        // then a call through a variable
        $b36 = /base_convert\s{0,3}\(\s{0,3}["']?(1751504350|1982613383994|696468|653016521|693741|43143071)["']?\s{0,3},\s{0,3}10\s{0,3},\s{0,3}36\s{0,3}\)[^\x00]{0,300}[\s;{}=(.@]\$\w{1,30}\s{0,3}\(\s{0,3}(@?\$|[\"'])/
    condition:
        php_source and filesize < 512KB and
        ($rev or $rot or $hex or $b64 or (1 of ($now_*)) or $strip or $chars or $b36 or ((1 of ($cc*)) and $chr) or
         (filesize < 64KB and (1 of ($hx*, $oc*)) and ($gcall or php_request_input)) or
         // a superglobal's name and a sink's name both escaped: the page hides where its input
         // comes from and what runs it
         (filesize < 64KB and (1 of ($hx10, $hx11, $hx12, $oc10, $oc11, $oc12)) and
          (1 of ($hx1, $hx2, $hx3, $hx4, $hx5, $hx6, $hx7, $hx8, $hx9, $oc1, $oc2, $oc3, $oc4, $oc5, $oc6, $oc7, $oc8, $oc9))))
}

/*
 * A one-line password gate: a hash of something the visitor sends compared with a fixed digest,
 * in a page that runs code or commands. Logins compare with stored hashes, not with a literal.
 */
rule php_digest_gated_sink : php oneliner
{
    meta:
        description = "PHP后门：请求口令的摘要与写死的摘要比较后执行代码或命令"
        handle = 1
        lang = "php"
        author = "qz"
        date = "2026-12-16"
        tag = "oneliner"
        parttern = "if (sha1($pw) === '<digest>') { system($_GET[c]); } / hash_equals('<digest>', md5($_REQUEST[k]))"
        decode = 0
    strings:
        $g1 = /\b(md5|sha1|crc32|hash\s{0,3}\(\s{0,3}["'][a-zA-Z0-9]{3,10}["']\s{0,3},)\s{0,3}\(?\s{0,3}@?\$[^;]{0,60}\)\s{0,3}[!=]==?\s{0,3}["'][0-9a-fA-F]{32,128}["']/
        $g2 = /["'][0-9a-fA-F]{32,128}["']\s{0,3}[!=]==?\s{0,3}(md5|sha1|hash)\s{0,3}\(\s{0,3}@?\$/
        $g3 = /hash_equals\s{0,3}\(\s{0,3}["'][0-9a-fA-F]{32,128}["']\s{0,3},\s{0,3}(md5|sha1|hash)\s{0,3}\(/
        // the empty string's digests: a check for empty content, not a password
        $empty = /d41d8cd98f00b204e9800998ecf8427e|da39a3ee5e6b4b0d3255bfef95601890afd80709/
        $sink = /[^>:\w$](eval|assert|system|passthru|shell_exec|exec|popen|proc_open|create_function)\s{0,3}\(\s{0,3}@?\s{0,3}(\$|stripslashes|base64_decode|gzinflate|str_rot13)|(=|echo|print|\()\s{0,3}`\$\w{1,30}/
    condition:
        php_source and filesize < 64KB and (1 of ($g*)) and not $empty and $sink and php_request_input
}

/*
 * A small page that saves request content under a request-chosen name: the path and the text
 * both read from the request into variables, then fopen(path, 'w') + fwrite or
 * file_put_contents(path, text).
 */
rule php_tiny_request_writer : php upload
{
    meta:
        description = "PHP写文件后门：小页面把请求内容写入请求指定的路径"
        handle = 1
        lang = "php"
        author = "qz"
        date = "2026-12-16"
        tag = "upload"
        parttern = "$p = $_POST[a]; $t = $_POST[b]; fwrite(fopen($p, 'w'), $t) / file_put_contents($p, $t) / file_put_contents($_GET[n], file_get_contents('php://input'))"
        decode = 0
    strings:
        $a = /\$\w{1,30}\s{0,3}=\s{0,3}(@?\s{0,3}\w{2,20}\s{0,3}\(\s{0,3}){0,2}@?(\$_POST|\$_GET|\$_REQUEST|\$_COOKIE)\s{0,3}\[/
        $open = /\bfopen\s{0,3}\(\s{0,3}\$\w{1,30}\s{0,3},\s{0,3}["'](w|wb|w\+|a|ab|a\+)["']/
        $put = /\b(fwrite|fputs)\s{0,3}\(\s{0,3}\$\w{1,30}\s{0,3},\s{0,3}((stripslashes|base64_decode|urldecode|rawurldecode|hex2bin|gzinflate|str_rot13|trim)\s{0,3}\(\s{0,3})?\$\w{1,30}\s{0,3}[,)]/
        $fpc = /\bfile_put_contents\s{0,3}\(\s{0,3}\$\w{1,30}\s{0,3},\s{0,3}\$\w{1,30}\s{0,3}\)/
        $body = /\bfile_put_contents\s{0,3}\(\s{0,3}\$\w{1,30}\s{0,3},\s{0,3}@?(file_get_contents\s{0,3}\(\s{0,3}["']php:\/\/input|\$HTTP_RAW_POST_DATA)/
        // what a real handler does to a path first
        $check = /\b(basename|realpath|preg_match|in_array|sanitize_file_name|is_uploaded_file|pathinfo|current_user_can|wp_verify_nonce|check_admin_referer)\s{0,3}\(/
        $built = /\$\w{1,30}\s{0,3}=[^;=]{0,80}\.\s{0,3}@?(\$_POST|\$_GET|\$_REQUEST|\$_COOKIE)\s{0,3}\[/
        $wreq = /\b(fwrite|fputs)\s{0,3}\(\s{0,3}\$\w{1,30}\s{0,3},[^;]{0,40}(\$_POST|\$_GET|\$_REQUEST|\$_COOKIE)\s{0,3}\[/
        // a file opened for reading too: a template filled in and written out
        $openr = /\bfopen\s{0,3}\(\s{0,3}\$\w{1,30}\s{0,3},\s{0,3}["'](r|rb)["']/
    condition:
        php_source and filesize < 3KB and not $check and not php_forgery_check and
        ((#a >= 2 and (($open and $put and not $openr) or $fpc)) or ($body and #a >= 1) or
         ($open and $wreq and ($a or $built)))
}

/*
 * Bulk mail from a web page: mail() inside a loop, with the sender taken from the request or the
 * recipients read from the request or an uploaded list.
 */
rule php_loop_mailer : php mailer
{
    meta:
        description = "PHP群发邮件后门：循环调用mail()，发件人或收件人列表来自请求"
        handle = 1
        lang = "php"
        author = "qz"
        date = "2026-12-16"
        tag = "mailer"
        parttern = "foreach/for over a posted or uploaded list { mail($to, $_POST[subject], $_POST[body], 'From: ' . $_POST[from]) }"
        decode = 0
    strings:
        $mail = /([^>:\w$]mail|\bmb_send_mail|\bimap_mail)\s{0,3}\(\s{0,3}(@?\$|trim\s{0,3}\()/
        // the request array under another name, its elements the sender and the list
        $alias = /(\$_POST;|\$_GET;|\$_REQUEST;)[^\x00]{0,600}\b(explode|preg_split)\s{0,3}\([^;\r\n]{0,50}\$\w{1,30}\s{0,3}\[\s{0,3}["']/
        $fromel = /From:[^;\r\n]{0,40}["']\s{0,3}\.\s{0,3}(\w{2,20}\s{0,3}\(\s{0,3})?\$\w{1,30}\s{0,3}\[/
        $loop = /\b(foreach\s{0,3}\(|while\s{0,3}\(|for\(|for \(|for  \(|for\t\()/
        // sender taken from the request, directly or through a variable
        $from1 = /["']From:\s{0,3}["']\s{0,3}\.\s{0,3}((\$_POST|\$_GET|\$_REQUEST)\s{0,3}\[|\$\w{1,30})/
        $from2 = /From:\s{0,3}\{?\$\w{1,30}/
        $sender = /\$\w{1,30}\s{0,3}=\s{0,3}(trim\s{0,3}\(\s{0,3}|stripslashes\s{0,3}\(\s{0,3})?(\$_POST|\$_GET|\$_REQUEST)\s{0,3}\[\s{0,3}["'][a-zA-Z_]{0,10}(from|sender|mail_?from|from_?mail|from_?email|reply)[a-zA-Z_]{0,10}["']/
        $fromreq = /["']From:[^;\r\n]{0,40}(\$_POST|\$_GET|\$_REQUEST)\s{0,3}\[/
        // recipients from the request or an uploaded file
        // (a split pattern may hold a ';' of its own)
        $list1 = /\b(explode|preg_split|split|file)\s{0,3}\([^\r\n]{0,50}(\$_POST|\$_GET|\$_REQUEST|\$_FILES)\s{0,3}\[/
        $count = /\bfor\s{0,3}\([^;]{0,30};[^;]{0,30}<=?\s{0,3}(\(int\)\s{0,3}|intval\s{0,3}\(\s{0,3})?(\$_POST|\$_GET|\$_REQUEST)\s{0,3}\[/
        $count2 = /\$\w{1,20}\s{0,3}=\s{0,3}(\(int\)\s{0,3}|intval\s{0,3}\(\s{0,3})(\$_POST|\$_GET|\$_REQUEST)\s{0,3}\[/
        $reqa = /\$\w{1,30}\s{0,3}=\s{0,3}(trim\s{0,3}\(\s{0,3}|stripslashes\s{0,3}\(\s{0,3})?(\$_POST|\$_GET|\$_REQUEST)\s{0,3}\[/
    condition:
        php_source and filesize < 128KB and $mail and $loop and
        // mail() a few lines into a loop
        (for any i in (1..#mail) : (for any j in (1..#loop) : (@mail[i] > @loop[j] and @mail[i] - @loop[j] < 520))) and
        ($fromreq or (($from1 or $from2) and ($sender or $list1 or $count or $count2 or #reqa >= 3)) or
         ($alias and $fromel))
}

/*
 * A database console in a few lines: the connection made with request credentials or a request
 * DSN, and the request's SQL text run on it.
 */
rule php_request_sql_console : php dbmanager
{
    meta:
        description = "PHP数据库管理后门：以请求中的账号连接并执行请求中的SQL"
        handle = 1
        lang = "php"
        author = "qz"
        date = "2026-12-16"
        tag = "dbmanager"
        parttern = "mysql_connect($_GET[h], $_GET[u], ..) / new PDO($_REQUEST[dsn], ..) + query($_REQUEST[q])"
        decode = 0
    strings:
        $conn = /\b(mysql_connect|mysql_pconnect|mysqli_connect|mysqli_real_connect|pg_connect|mssql_connect|sqlsrv_connect|oci_connect|ocilogon|odbc_connect|odbc_pconnect|sqlite_open|sqlite_popen|ibase_connect|ibase_pconnect|db2_connect|db2_pconnect)\s{0,3}\(\s{0,3}(\$\w{1,20}\s{0,3},\s{0,3}|["'][^"'\r\n]{1,20}["']\s{0,3}\.\s{0,3})?@?(\$_POST|\$_GET|\$_REQUEST|\$_COOKIE|\$_SESSION)\s{0,3}\[/
        $obj = /new\s{1,3}(mysqli|PDO|SQLite3)\s{0,3}\(\s{0,3}([^;()]{0,40}\.\s{0,3})?@?(\$_POST|\$_GET|\$_REQUEST|\$_COOKIE|\$_SESSION)\s{0,3}\[/
        $interp = /\b(pg_connect|pg_pconnect|oci_connect|mysqli_connect|sqlsrv_connect)\s{0,3}\(\s{0,3}"[^"\r\n]{0,80}(\$_POST|\$_GET|\$_REQUEST|\$_COOKIE)\s{0,3}\[/
        $dsn = /\$\w{1,20}\s{0,3}=\s{0,3}(\$_POST|\$_GET|\$_REQUEST|\$_COOKIE)\s{0,3}\[[^;]{0,60};[^\x00]{0,200}new\s{1,3}(mysqli|PDO)\s{0,3}\(\s{0,3}\$/
        // a request value as a later argument (the user or password), the host from a default
        $later = /(\bnew\s{1,3}(mysqli|PDO)|\b(mysql_connect|mysql_pconnect|mysqli_connect|pg_connect|mssql_connect|sqlsrv_connect))\s{0,3}\(\s{0,3}[^;()]{1,60},\s{0,3}@?(\$_POST|\$_GET|\$_REQUEST|\$_COOKIE)\s{0,3}\[/
        // the whole request array kept under another name: $cfg = $_REQUEST; new PDO($cfg['dsn'], ..);
        // $pdo->query($cfg['q'])
        $alias = /\$\w{1,20}\s{0,3}=\s{0,3}&?\s{0,3}(\$_POST|\$_GET|\$_REQUEST|\$_COOKIE)\s{0,3};/
        $aconn1 = /new mysqli\(\s{0,3}\$\w{1,20}\s{0,3}\[\s{0,3}["']\w{1,20}["']\s{0,3}\]\s{0,3},/
        $aconn2 = /new PDO\(\s{0,3}\$\w{1,20}\s{0,3}\[\s{0,3}["']\w{1,20}["']\s{0,3}\]\s{0,3},/
        $aquery = /->(query|exec|prepare|multi_query|real_query)\s{0,3}\(\s{0,3}\$\w{1,20}\s{0,3}\[\s{0,3}["']\w{1,20}["']\s{0,3}\]\s{0,3}\)/
        $q = /\b(mysql_query|mysqli_query|pg_query|mssql_query|sqlsrv_query|oci_parse|mysql_db_query|mysql_unbuffered_query|odbc_exec|odbc_do|odbc_prepare|sqlite_query|sqlite_exec|ibase_query|db2_exec|db2_prepare)\s{0,3}\((\s{0,3}\$\w{1,20}\s{0,3},)?\s{0,3}(stripslashes\s{0,3}\(\s{0,3}|trim\s{0,3}\(\s{0,3}|urldecode\s{0,3}\(\s{0,3}|base64_decode\s{0,3}\(\s{0,3})?@?(\$_POST|\$_GET|\$_REQUEST|\$_COOKIE)\s{0,3}\[/
        $q2 = /->(query|exec|prepare|multi_query|real_query)\s{0,3}\(\s{0,3}(stripslashes\s{0,3}\(\s{0,3}|trim\s{0,3}\(\s{0,3})?@?(\$_POST|\$_GET|\$_REQUEST|\$_COOKIE)\s{0,3}\[/
    condition:
        php_source and filesize < 256KB and
        ((($conn or $obj or $interp or $dsn or $later) and ($q or $q2)) or
         (filesize < 16KB and $alias and ($aconn1 or $aconn2) and $aquery))
}

/*
 * Shells tied to a socket: a process whose standard streams are the socket itself, or a loop that
 * reads a command from a socket, runs it and writes the output back.
 */
rule php_socket_shell : php backconnect
{
    meta:
        description = "PHP反弹/绑定Shell：命令经网络连接收发"
        handle = 1
        lang = "php"
        author = "qz"
        date = "2026-12-16"
        tag = "backconnect"
        parttern = "proc_open(sh, array(0 => $sock, 1 => $sock, 2 => $sock)) / while (fgets($sock)) { popen($cmd); fwrite($sock, $out) }"
        decode = 0
    strings:
        $sock = /\b(fsockopen|pfsockopen|socket_create|stream_socket_client|stream_socket_server|socket_accept|stream_socket_accept)\s{0,3}\(/
        // descriptors that are plain variables (a socket), not pipe specifications
        $desc = /array\s{0,3}\(\s{0,3}0\s{0,3}=>\s{0,3}\$\w{1,20}\s{0,3}(,1=>|, 1 =>|,1 =>|, 1=>)\s{0,3}\$\w{1,20}\s{0,3},\s{0,3}2\s{0,3}=>\s{0,3}\$\w{1,20}/
        $po = /\bproc_open\s{0,3}\(/
        // read from the connection, run, write back
        $read = /\b(fgets|fread|socket_read|stream_get_line|socket_recv)\s{0,3}\(\s{0,3}\$\w{1,20}/
        $run = /[^>:\w$](shell_exec|system|exec|passthru|popen|proc_open)\s{0,3}\(\s{0,3}(trim\s{0,3}\(\s{0,3})?\$\w{1,20}/
        $back = /\b(fwrite|fputs|socket_write|socket_send|stream_socket_sendto)\s{0,3}\(\s{0,3}\$/
        // ... or the run written back in one statement: fwrite($conn, shell_exec($line))
        // (also cast first: socket_write($c, (string) shell_exec($l)))
        $backrun = /\b(fwrite|fputs|socket_write|socket_send)\s{0,3}\(\s{0,3}\$\w{1,20}\s{0,3},\s{0,3}(\(\s{0,3}string\s{0,3}\)\s{0,3})?@?(shell_exec|system|exec|passthru|popen)\s{0,3}\(\s{0,3}(trim\s{0,3}\(\s{0,3})?\$\w{1,20}/
    condition:
        php_source and filesize < 256KB and $sock and
        (($desc and $po) or
         for any i in (1..#backrun) : (for any j in (1..#read) : (@backrun[i] > @read[j] and @backrun[i] - @read[j] < 240)) or
         (for any i in (1..#run) : (for any j in (1..#read) : (@run[i] > @read[j] and @run[i] - @read[j] < 240 and
                                                             for any k in (1..#back) : (@back[k] > @run[i] and @back[k] - @run[i] < 340)))))
}

/*
 * Server configuration written by a script so that other files run as PHP: .user.ini or .htaccess
 * given auto_prepend_file / auto_append_file from the request or pointing at a temporary or image
 * file, or a handler that maps image and text extensions to PHP.
 */
rule php_config_hijack_writer : php backdoor
{
    meta:
        description = "PHP后门：写入.user.ini/.htaccess使其他文件作为脚本执行"
        handle = 1
        lang = "php"
        author = "qz"
        date = "2026-12-16"
        tag = "backdoor"
        parttern = "file_put_contents('.user.ini', 'auto_prepend_file=' . $_GET[f]) / fwrite(.htaccess, 'AddHandler application/x-httpd-php .gif')"
        decode = 0
    strings:
        $target = /["'][^"'\r\n]{0,60}(\.user\.ini|\.htaccess)["']/
        $w = /\b(file_put_contents|fwrite|fputs)\s{0,3}\(/
        // the file to run joined on from a variable (maybe through basename() and the like, maybe inside escaped quotes)
        $pre1 = /auto_(prepend|append)_file\s{0,3}=?\s{0,3}(\\?["'])?\s{0,3}["']\s{0,3}\.\s{0,3}(\w{2,20}\s{0,3}\(\s{0,3})?\$/
        $pre2 = /auto_(prepend|append)_file[^\r\n;]{0,40}(\/tmp\/|\/dev\/shm\/|\/var\/tmp\/|\.(jpe?g|gif|png|ico|txt|log|dat)\b|php:\/\/input|data:)/
        $handler = /(AddType|AddHandler|SetHandler)\s{1,5}(application\/x-httpd-php\w{0,6}|php\d?-script)[^\r\n"']{0,40}\.(jpe?g|gif|png|ico|txt|bmp|log)\b/
        // the same through a <Files> section naming image or text files
        $files = /<Files(Match)?\s[^>\r\n]{0,60}(jpe?g|gif|png|ico|txt|bmp|log)[^>\r\n]{0,20}>[^<]{0,80}(SetHandler|AddHandler|AddType|ForceType)\s{1,5}(application\/x-httpd-php|php\d?-script)/
    condition:
        php_source and filesize < 64KB and $target and $w and ($pre1 or $pre2 or $handler or $files)
}

/*
 * Code brought in from outside and run: the request body or a data: URL included, request text
 * written to a file that is then included, a URL's answer evaluated.
 */
rule php_fetched_code_run : php loader
{
    meta:
        description = "PHP后门：执行从请求或远程地址取得的代码"
        handle = 1
        lang = "php"
        author = "qz"
        date = "2026-12-16"
        tag = "loader"
        parttern = "include 'data://..' . $x / include 'php://input' / file_put_contents($t, $_POST[c]); include $t / eval(curl_exec(..))"
        decode = 0
    strings:
        $input = /\b(include|require|include_once|require_once)\s{0,3}\(?\s{0,3}["']php:\/\/input/
        // a data: URL included (template engines do this with their own compiled code, so only in a small request-driven page)
        $data = /\b(include|require|include_once|require_once)\s{0,3}\(?\s{0,3}["']data:/
        // a stream wrapper (filter chain, archive, expect) spelt before a value from the request
        $wrap = /\b(include|require|include_once|require_once)\s{0,3}\(?\s{0,3}["'](php:\/\/filter|zip:\/\/|phar:\/\/|expect:\/\/|compress\.zlib:\/\/)[^"'\r\n]{0,120}["']\s{0,3}\.\s{0,3}@?(\$_POST|\$_GET|\$_REQUEST|\$_COOKIE|\$_SERVER|\$_FILES)\s{0,3}\[/
        // an uploaded file's temporary copy kept in a variable and included as code
        $upinc = /=\s{0,3}\$_FILES\s{0,3}\[[^\]\r\n]{1,30}\]\s{0,3}\[\s{0,3}["']tmp_name["']\s{0,3}\]\s{0,3};[^\x00]{0,200}\b(include|require|include_once|require_once)\s{0,3}\(?\s{0,3}\$\w{1,30}\s{0,3}\)?\s{0,3};/
        $wrinc = /\bfile_put_contents\s{0,3}\(\s{0,3}\$\w{1,30}\s{0,3},\s{0,3}[^;]{0,40}(\$_POST|\$_GET|\$_REQUEST|\$_COOKIE)[^\x00]{0,200}\b(include|require|include_once|require_once)\s{0,3}\(?\s{0,3}\$\w{1,30}\s{0,3}\)?\s{0,3};/
        // a URL's answer saved under a script name
        $drop = /\$\w{1,30}\s{0,3}=\s{0,3}@?(curl_exec\s{0,3}\(|file_get_contents\s{0,3}\(\s{0,3}(["'](https?|ftp):\/\/|\$))[^;]{0,80};[^\x00]{0,200}\b(file_put_contents|fopen)\s{0,3}\([^;,]{0,80}["'][^"'\r\n]{0,60}\.(php\d?|phtml|phar)["']/
        $remote = /\$\w{1,30}\s{0,3}=\s{0,3}@?(curl_exec\s{0,3}\(|file_get_contents\s{0,3}\(\s{0,3}(["'](https?|ftp):\/\/|\$))[^;]{0,80};[^\x00]{0,200}[;{}\n]\s{0,20}@?(eval\s{0,3}\(\s{0,3}(["']\?>["']\s{0,3}\.\s{0,3})?|assert\s{0,3}\(\s{0,3})\$\w{1,30}\s{0,3}\)/
        // a download written to a temporary file and included straight after: the fetched text
        // runs as code wherever the address is hidden (a reversed or assembled URL, a helper function)
        $tmpinc = /\bfile_put_contents\s{0,3}\(\s{0,3}\$\w{1,30}\s{0,3},\s{0,3}\$\w{1,30}\s{0,3}\)\s{0,3};[^\x00]{0,80}\b(include|require|include_once|require_once)\s{0,3}\(?\s{0,3}\$\w{1,30}\s{0,3}\)?\s{0,3};/
        $tmpname1 = "tempnam("
        $tmpname2 = "sys_get_temp_dir("
        $fetch = /\bcurl_exec\s{0,3}\(|\b(file_get_contents|fopen)\s{0,3}\(\s{0,3}["'](https?|ftp):\/\//
        // a stream read whole, then evaluated or made a function body; with a URL opened in the same
        // small file it is downloaded code run (cache loaders read local files and include them)
        $streamrun = /stream_get_contents\s{0,3}\(\s{0,3}\$\w{1,30}[^;]{0,40};[^\x00]{0,200}[;{}\n]\s{0,20}(\$\w{1,30}\s{0,3}=\s{0,3})?@?(eval\s{0,3}\(\s{0,3}(["']\?>["']\s{0,3}\.\s{0,3})?|assert\s{0,3}\(\s{0,3}|create_function\s{0,3}\(\s{0,3}(''|"")\s{0,3},\s{0,3})\$\w{1,30}\s{0,3}\)/
        $urlopen = /\bfopen\s{0,3}\(\s{0,3}(["'](https?|ftp):\/\/|\$\w{1,30}\s{0,3},\s{0,3}["']rb?["'])/
        $urllit1 = "'http://"
        $urllit2 = "\"http://"
        $urllit3 = "'https://"
        $urllit4 = "\"https://"
    condition:
        php_source and filesize < 256KB and ($input or $wrap or $upinc or $wrinc or $remote or ($drop and filesize < 8KB) or ($data and php_request_input and filesize < 16KB) or
         ($streamrun and $urlopen and (1 of ($urllit*)) and filesize < 16KB) or
         ($tmpinc and (1 of ($tmpname*)) and $fetch and filesize < 16KB))
}

/*
 * An uploaded file saved under a script name, or under a name the request chose, in a small page.
 */
rule php_upload_to_script : php upload
{
    meta:
        description = "PHP上传后门：上传文件保存为脚本或请求指定的路径"
        handle = 1
        lang = "php"
        author = "qz"
        date = "2026-12-16"
        tag = "upload"
        parttern = "move_uploaded_file($f[tmp_name], $dir . md5(..) . '.php') / move_uploaded_file(.., $_REQUEST[to] ?: name) in a few lines"
        decode = 0
    strings:
        $php = /\b(move_uploaded_file|copy)\s{0,3}\([^;]{1,120}\.\s{0,3}["']\.(php\d?|phtml|phar|asp|aspx|jsp)["']/
        $phpvar = /\$\w{1,30}\s{0,3}=[^;]{0,120}\.\s{0,3}["']\.(php\d?|phtml|phar)["']\s{0,3};[^\x00]{0,200}\bmove_uploaded_file\s{0,3}\(/
        $mv = /\b(move_uploaded_file|copy)\s{0,3}\(\s{0,3}\$/
        $loop = /\bforeach\s{0,3}\(\s{0,3}\$_FILES\s{1,3}as\b/
        $to = /\$\w{1,30}\s{0,3}=\s{0,3}(isset\s{0,3}\([^)]{1,40}\)\s{0,3}\?\s{0,3})?(\$_POST|\$_GET|\$_REQUEST)\s{0,3}\[/
        $dest = /\$\w{1,30}\s{0,3}=\s{0,3}(trim\s{0,3}\(\s{0,3})?@?(\$_POST|\$_GET|\$_REQUEST)\s{0,3}\[[^\]\r\n]{1,30}\]\s{0,3}\)?\s{0,3};/
        $movevar = /\b(move_uploaded_file|copy)\s{0,3}\([^;,]{1,80},\s{0,3}\$\w{1,30}\s{0,3}\)/
        $check = /\b(pathinfo|getimagesize|finfo_open|mime_content_type|exif_imagetype|in_array|preg_match|wp_handle_upload|sanitize_file_name|current_user_can)\s{0,3}\(/
    condition:
        php_source and filesize < 8KB and not $check and
        ($php or $phpvar or ($loop and $mv and $to) or
         for any i in (1..#movevar) : (for any j in (1..#dest) : (@movevar[i] > @dest[j] and @movevar[i] - @dest[j] < 360)))
}

/*
 * Object gadgets reached from the request: a class whose __destruct, __wakeup or __toString calls
 * a function named by one of its own properties, in the same small file as an unserialize of
 * request data; or a __call that runs the called method's name as a function while the page calls
 * a method named by the request.
 */
rule php_request_object_gadget : php oneliner
{
    meta:
        description = "PHP后门：反序列化请求数据触发魔术方法执行属性中的函数"
        handle = 1
        lang = "php"
        author = "qz"
        date = "2026-12-16"
        tag = "oneliner"
        parttern = "class { function __destruct() { call_user_func($this->f, $this->a); } } unserialize($_COOKIE[..]) / __call($n, $a) { call_user_func_array($n, $a) } + $o->{$_GET[m]}()"
        decode = 0
    strings:
        // a magic method whose body calls a property: directly, through a local copy (of the property or
        // one of its elements), or as (expr)(..);
        // keyed on the method's name ($this-> is everywhere)
        $m1 = /\b(__destruct|__wakeup|__toString|__tostring|__unserialize|__invoke)\s{0,3}\(\s{0,3}\)\s{0,10}(:\s{0,3}\w{1,10}\s{0,10})?\{[^}]{0,200}\b(call_user_func|call_user_func_array|array_map|assert|eval|system|passthru|shell_exec|exec|popen)\s{0,3}\(\s{0,3}\$\w{1,10}->/
        $m2 = /\b(__destruct|__wakeup|__toString|__tostring|__unserialize|__invoke)\s{0,3}\(\s{0,3}\)\s{0,10}(:\s{0,3}\w{1,10}\s{0,10})?\{[^}]{0,200}\$\w{1,30}\s{0,3}=\s{0,3}\$\w{1,10}->\w{1,30}(\s{0,3}\[[^\]\r\n]{1,20}\])?\s{0,3};([^;]{0,80}[;{}\n])?\s{0,20}(return\s{1,3}|echo\s{1,3})?(\(\w{2,10}\)\s{0,3})?\$\w{1,30}\s{0,3}\(\s{0,3}\$\w{1,10}->/
        $m3 = /\b(__destruct|__wakeup|__toString|__tostring|__unserialize|__invoke)\s{0,3}\(\s{0,3}\)\s{0,10}(:\s{0,3}\w{1,10}\s{0,10})?\{[^}]{0,200}\(\s{0,3}\$\w{1,10}->\w{1,30}\s{0,3}\)\s{0,3}\(\s{0,3}\$\w{1,10}->/
        // a magic method that evaluates or runs a property as code or command (no call_user_func:
        // scope guards run a constructor-given callback so), keyed on the method's name; with
        // request input in the page (set into the property) the object runs it when it is
        // printed, called or destroyed
        $m4 = /\b(__destruct|__wakeup|__toString|__tostring|__invoke)\s{0,3}\([^)]{0,40}\)\s{0,10}(:\s{0,3}\w{1,10}\s{0,10})?\{[^}]{0,200}\b(assert|eval|system|passthru|shell_exec|popen|proc_open)\s{0,3}\(\s{0,3}@?(\w{2,20}\s{0,3}\(\s{0,3})?\$\w{1,10}->/
        // request data unserialized (through a few decoders)
        $unser = /\bunserialize\s{0,3}\(\s{0,3}(@?\w{2,20}\s{0,3}\(\s{0,3}){0,3}@?(\$_COOKIE|\$_POST|\$_GET|\$_REQUEST|\$_SERVER\s{0,3}\[\s{0,3}["']HTTP_|file_get_contents\s{0,3}\(\s{0,3}["']php:\/\/input)/
        // __call handing the method name to a call as the function
        $callmagic = /function\s{1,3}__call(Static)?\s{0,3}\(\s{0,3}\$\w{1,30}\s{0,3},\s{0,3}\$\w{1,30}\s{0,3}\)\s{0,3}\{[^}]{0,120}\b(call_user_func_array|call_user_func)\s{0,3}\(\s{0,3}\$\w{1,30}\s{0,3},/ nocase
        $dynmethod = /->\{\s{0,3}@?(\$_GET|\$_POST|\$_REQUEST|\$_COOKIE)\s{0,3}\[/
    condition:
        php_source and filesize < 32KB and
        (($unser and 1 of ($m*)) or ($callmagic and $dynmethod) or ($m4 and php_request_input))
}

/*
 * Request headers read as one array (getallheaders, apache_request_headers) and an element of it
 * run: evaluated, executed, included, or handed to a function kept in a variable.
 */
rule php_header_array_sink : php loader
{
    meta:
        description = "PHP后门：请求头中的数据被执行或包含"
        handle = 1
        lang = "php"
        author = "qz"
        date = "2026-12-16"
        tag = "loader"
        parttern = "$h = getallheaders(); eval(base64_decode($h[X-..])) / require($h[..]) / $f(str_rot13($h[..]))"
        decode = 0
    strings:
        // the header array read into a variable, then within a few statements a sink on one of its
        // elements (named by a quoted key) ...
        $sink = /=\s{0,3}@?(getallheaders|apache_request_headers)\s{0,3}\(\s{0,3}\)\s{0,3};[^\x00]{0,400}[\s;{}()@](eval|assert|system|passthru|shell_exec|exec|popen|proc_open|include|require|include_once|require_once)\s{0,3}\(?\s{0,3}@?((base64_decode|str_rot13|strrev|gzinflate|gzuncompress|hex2bin|urldecode|rawurldecode|trim|stripslashes)\s{0,3}\(\s{0,3}){0,3}\$\w{1,30}\s{0,3}\[\s{0,3}["'][^"'\]\r\n]{1,40}["']\s{0,3}\]/
        // ... or a variable called on a decoded element
        $varsink = /=\s{0,3}@?(getallheaders|apache_request_headers)\s{0,3}\(\s{0,3}\)\s{0,3};[^\x00]{0,400}\$\w{1,30}\s{0,3}\(\s{0,3}@?(base64_decode|str_rot13|strrev|gzinflate|gzuncompress|hex2bin|urldecode|rawurldecode)\s{0,3}\(\s{0,3}\$\w{1,30}\s{0,3}\[\s{0,3}["'][^"'\]\r\n]{1,40}["']\s{0,3}\]/
    condition:
        php_source and filesize < 64KB and
        ($sink or $varsink)
}

/*
 * Ways around a disabled command runner: a preloaded library started by a mail or image call, an
 * IMAP server name carrying an ssh ProxyCommand, a C function declared through FFI, an image
 * vector file whose URL pipes into a command.
 */
rule php_disabled_function_bypass : php bypass
{
    meta:
        description = "PHP后门：绕过禁用函数执行命令"
        handle = 1
        lang = "php"
        author = "qz"
        date = "2026-12-16"
        tag = "bypass"
        parttern = "putenv(LD_PRELOAD=..) + mail() / imap_open({x -oProxyCommand=..}) / FFI::cdef(int system(..)) / MVG url(|cmd)"
        decode = 0
    strings:
        // a preloaded library set, then a call that starts a helper program (sendmail, a delegate)
        $pre = /\bputenv\s{0,3}\(\s{0,3}["']LD_PRELOAD\s{0,3}=[^\x00]{0,800}(\b(mail|mb_send_mail|error_log|imap_mail)\s{0,3}\(|new\s{1,3}(Imagick|gnupg)\b)/
        $imap = /\bimap_open\s{0,3}\(/ nocase
        $proxy = "-oProxyCommand" nocase
        $ffi = /FFI::cdef\s{0,3}\(\s{0,3}["'][^"']{0,200}\b(system|popen|execve|execl|execvp)\s{0,3}\(/ nocase
        $mvg = /push\s{1,3}graphic-context[^\x00]{0,400}url\s{0,3}\([^)\r\n]{0,120}["']\|/
    condition:
        php_source and filesize < 256KB and
        ($pre or ($imap and $proxy) or $ffi or ($mvg and php_request_input))
}

/*
 * A script that writes out another script it carries encoded: base64 text that decodes to a PHP
 * open tag, or an inflated blob saved under a .php name. Installers write plain text templates;
 * a hidden encoded script is how droppers plant their copies.
 */
rule php_encoded_script_dropper : php dropper
{
    meta:
        description = "疑似PHP后门：写出内嵌的编码脚本"
        handle = 0
        lang = "php"
        author = "qz"
        date = "2026-12-16"
        tag = "dropper"
        parttern = "fwrite($h, base64_decode(PD9waHAg..)) / file_put_contents(x.php, gzinflate(base64_decode(..)))"
        decode = 0
    strings:
        // base64 of "<?php", "<? ", "<?=" and "<?" followed by a line break
        $tagged = /\b(fwrite|fputs|file_put_contents)\s{0,3}\([^;]{1,160},\s{0,3}@?((gzinflate|gzuncompress|str_rot13|strrev)\s{0,3}\(\s{0,3})?base64_decode\s{0,3}\(\s{0,3}["'](PD9w|PD8g|PD89|PD8K|PD8N)/
        $named = /\bfile_put_contents\s{0,3}\([^;,]{1,160}\.(php\d?|phtml|phar)["']\s{0,3},\s{0,3}@?(gzinflate|gzuncompress|gzdecode|base64_decode|str_rot13)\s{0,3}\(/
        // a compressed blob unpacked straight into a file
        $packed = /\b(fwrite|fputs|file_put_contents)\s{0,3}\([^;]{1,160},\s{0,3}@?(gzinflate|gzuncompress|gzdecode)\s{0,3}\(\s{0,3}@?base64_decode\s{0,3}\(\s{0,3}["'][A-Za-z0-9+\/]{40}/
    condition:
        php_source and filesize < 64KB and any of them
}

/*
 * FastCGI records written by hand to the local PHP-FPM socket with PHP_VALUE / PHP_ADMIN_VALUE
 * settings: the pool then runs the request body (auto_prepend_file = php://input) or lifts
 * disable_functions and open_basedir for one request. Monitoring probes talk FastCGI too, but
 * never send interpreter settings.
 */
rule php_fastcgi_injection : php bypass
{
    meta:
        description = "PHP后门：伪造FastCGI请求改写PHP-FPM配置以执行代码或解除禁用函数"
        handle = 1
        lang = "php"
        author = "qz"
        date = "2026-12-16"
        tag = "bypass"
        parttern = "'PHP_VALUE' => 'auto_prepend_file = php://input' / 'PHP_ADMIN_VALUE' => 'disable_functions =' sent over fsockopen/stream_socket_client"
        decode = 0
    strings:
        $pv = /('PHP_VALUE'|"PHP_VALUE"|'PHP_ADMIN_VALUE'|"PHP_ADMIN_VALUE")[^\x00]{0,200}(auto_prepend_file|auto_append_file|allow_url_include|disable_functions|open_basedir|extension_dir)\s{0,3}=/
        $sock = /\b(fsockopen|pfsockopen|stream_socket_client|socket_connect)\s{0,3}\(/
    condition:
        php_source and filesize < 256KB and $pv and $sock
}

/*
 * Symbolic links that open other accounts' files to the web: a link to the file-system root, or
 * links into /home/<user>/ for every user, next to a .htaccess that follows links and serves
 * scripts as text, or a read of the user list.
 */
rule php_symlink_reader : php stealer
{
    meta:
        description = "PHP后门：建立指向根目录或其他用户网站的符号链接以读取配置文件"
        handle = 1
        lang = "php"
        author = "qz"
        date = "2026-12-16"
        tag = "stealer"
        parttern = "symlink('/', $d . '/root') / symlink('/home/' . $user . '/public_html/wp-config.php', ..) + Options FollowSymLinks or /etc/passwd"
        decode = 0
    strings:
        $root = /\bsymlink\s{0,3}\(\s{0,3}["']\/["']\s{0,3},/
        $home = /\bsymlink\s{0,3}\(\s{0,3}["']\/(home\d?|var\/www|usr\/home)\/(["']\s{0,3}\.\s{0,3})?\$/
        $users = /["']\/etc\/(passwd|named\.conf|valiases|userdomains|trueuserdomains)["'\/]/
        $follow = /FollowSymLinks|FollowSymlinks|AddType\s{1,3}text\/plain\s{1,3}\.php|RemoveHandler\s{1,3}\.php/
    condition:
        php_source and filesize < 256KB and ($root or $home) and ($users or $follow)
}

/*
 * Index pages overwritten across a tree: a directory walk that picks index/default pages by name
 * and writes the same content into each, the content posted, uploaded, or a defacement page.
 */
rule php_mass_defacer : php defacer
{
    meta:
        description = "PHP批量挂马/篡改工具：遍历目录改写所有首页文件"
        handle = 1
        lang = "php"
        author = "qz"
        date = "2026-12-16"
        tag = "defacer"
        parttern = "RecursiveDirectoryIterator/scandir/glob('/home/*/public_html') + index.* chosen by name + file_put_contents/fwrite/copy of a posted, uploaded or 'hacked by' page"
        decode = 0
    strings:
        // a walk, a test for index pages by name, and a write of one content to the path found
        $hit = /\b(RecursiveDirectoryIterator|DirectoryIterator|FilesystemIterator|scandir|opendir|glob)\s{0,3}\([^\x00]{0,400}(index\\?\.(php|html|htm|asp|\()|index\|default|'index\.'|"index\."|'index'|"index")[^\x00]{0,200}\b(file_put_contents\s{0,3}\(\s{0,3}[^;,]{1,60},\s{0,3}\$\w{1,30}\s{0,3}[,)]|fwrite\s{0,3}\(\s{0,3}\$\w{1,30}\s{0,3},\s{0,3}\$\w{1,30}\s{0,3}[,)]|copy\s{0,3}\(\s{0,3}\$\w{1,30}\s{0,3},\s{0,3}["$])/
        // the content: a page written into the script, the home folders of all users, or a page or upload sent with the request
        $page = /\$\w{1,30}\s{0,3}=\s{0,3}('<html|"<html|'<HTML|"<HTML|'<body|"<body|'<center|"<center|'<!DOCTYPE|"<!DOCTYPE)/
        $homes = /glob\s{0,3}\(\s{0,3}["']\/home\d?\/\*/
        $files = /\$_FILES\s{0,3}\[/
    condition:
        php_source and filesize < 64KB and $hit and
        ($page or $homes or $files or php_form_input)
}

/*
 * A password sent to a login form copied out on the side: appended to a file, mailed to a fixed
 * address, or taken from the login hook's own arguments and appended to a file.
 */
rule php_credential_logger : php stealer
{
    meta:
        description = "PHP后门：截取登录密码写入文件或发送到外部邮箱"
        handle = 1
        lang = "php"
        author = "qz"
        date = "2026-12-16"
        tag = "stealer"
        parttern = "$p = $_POST[password]; fwrite(fopen(x, 'a'), $u . ':' . $p) / mail('x@y', .., $pass) / add_action('wp_authenticate', f) + file_put_contents(.., FILE_APPEND)"
        decode = 0
    strings:
        // the password read from the form, then within a few statements appended to a file (error_log
        // type 3 appends too), mailed to a fixed address, or posted elsewhere with the answer thrown
        // away (a login that asks another service for its verdict reads the answer)
        $pw = /(\$_POST|\$_REQUEST|\$_GET)\s{0,3}\[\s{0,3}["'](pass|passwd|password|pwd|pass1|user_pass|passwort|senha|pw|login_password|userpass|upass)["']\s{0,3}\][^\x00]{0,400}(\b(file_put_contents\s{0,3}\([^;]{1,200}FILE_APPEND|fopen\s{0,3}\([^;]{1,120},\s{0,3}["']a\+?b?["']\s{0,3}\)|error_log\s{0,3}\([^;]{1,200},\s{0,3}3\s{0,3},|mail\s{0,3}\(\s{0,3}["'][^"'\r\n@]{1,60}@[^"'\r\n]{2,60}["'])|[;{}\n]\s{0,20}@?curl_exec\s{0,3}\(\s{0,3}\$\w{1,30}\s{0,3}\)\s{0,3};)/
        // the login hook, the function that receives the user name and the password, and an append to a file
        $hook = /add_(action|filter)\s{0,3}\(\s{0,3}('wp_authenticate'|"wp_authenticate"|'authenticate'|"authenticate"|'wp_authenticate_user'|"wp_authenticate_user"|'check_password'|"check_password")[^\x00]{0,400}function(\s{1,3}\w{1,40})?\s{0,3}\(\s{0,3}&?\$\w{1,30}\s{0,3},\s{0,3}&?\$(pass|password|pwd|passwd)\w{0,10}\s{0,3}\)[^\x00]{0,600}\b(file_put_contents\s{0,3}\([^;]{1,200}FILE_APPEND|fopen\s{0,3}\([^;]{1,120},\s{0,3}["']a\+?b?["']\s{0,3}\))/
    condition:
        php_source and filesize < 64KB and ($pw or $hook)
}

/*
 * Persistence through cron: a schedule line that downloads and runs code, installed with crontab
 * or written into the cron spool by a web page.
 */
rule php_cron_implant : php backdoor
{
    meta:
        description = "PHP后门：写入计划任务定时下载执行恶意代码"
        handle = 1
        lang = "php"
        author = "qz"
        date = "2026-12-16"
        tag = "backdoor"
        parttern = "\"*/10 * * * * curl http://.. | sh\" / \"@reboot php -r 'eval(..)'\" + crontab or /var/spool/cron"
        decode = 0
    strings:
        $cron = /\bcrontab\s{1,3}(-\s|-l|["'$]|\/)|\/var\/spool\/cron/
        $run = /(curl|wget)\s[^\r\n"']{0,150}(\|\s{0,2}(ba)?sh\b|;\s{0,2}(sh|bash|chmod|perl|python)\s)|php\s{1,3}-r\s{0,3}\\?["']\s{0,3}eval|@reboot\s[^\r\n]{0,80}(curl|wget|base64|eval|\/tmp\/)/
        $cli = /\$argv\b|\bPHP_SAPI\b|php_sapi_name\s{0,3}\(|\bSTDIN\b/
    condition:
        php_source and filesize < 64KB and $cron and $run and not $cli
}

/*
 * Bulk mail delivered straight to the recipients' mail exchangers: MX lookup, a connection to
 * port 25 and a full SMTP dialogue including DATA, for a list posted to the page. Address
 * checkers stop at RCPT TO.
 */
rule php_direct_mx_mailer : php mailer
{
    meta:
        description = "PHP群发邮件后门：查询MX后直接投递请求提交的收件人列表"
        handle = 1
        lang = "php"
        author = "qz"
        date = "2026-12-16"
        tag = "mailer"
        parttern = "preg_split($_POST[to]) + getmxrr + fsockopen(mx, 25) + MAIL FROM/RCPT TO/DATA"
        decode = 0
    strings:
        $mx = /\bgetmxrr\s{0,3}\(/
        $sock = /\b(fsockopen|pfsockopen|stream_socket_client)\s{0,3}\(/
        $rcpt = /RCPT TO:/ nocase
        $data = /["']DATA\\r\\n["']/
        $list = /\b(explode|preg_split|file)\s{0,3}\([^\r\n]{0,50}(\$_POST|\$_GET|\$_REQUEST|\$_FILES)\s{0,3}\[/
    condition:
        php_source and filesize < 64KB and $mx and $sock and $rcpt and $data and $list
}

/*
 * Rules for the text the deep decoder prints (decode = 1): the decoder runs the file with request
 * input replaced by placeholder texts such as $_POST["pass"] and prints the code each eval would
 * run, "assert(...)" for string assertions, "preg_replace("pattern,<template>,<subject>")" for
 * each /e replacement and "$<name>()" for a call of a function whose name came from the request.
 * These shapes only exist in decoded text, so the rules are withdrawn when no decoder ran. They
 * also need the "<?php" the scanner puts at the head of decoded text, so plain text that quotes
 * such calls (an editor's help index, documentation) never matches them.
 */

rule php_socket_smtp_mailer : php mailer
{
    meta:
        description = "PHP群发邮件后门：自行以套接字进行SMTP对话，向请求提交的地址列表投递"
        handle = 1
        lang = "php"
        author = "qz"
        date = "2026-12-16"
        tag = "mailer"
        parttern = "fsockopen($_POST[smtp]) + MAIL FROM:<$_POST[from]> + RCPT TO for each address of a posted list"
        decode = 0
    strings:
        // the page speaks SMTP itself (no mail() call to find), so the relay is named by the
        // socket, the envelope commands and a recipient list split from the request
        $sock = /\b(fsockopen|pfsockopen|stream_socket_client|socket_connect)\s{0,3}\(/
        $rcpt = "RCPT TO:" nocase
        $list = /\b(explode|preg_split|file)\s{0,3}\([^\r\n]{0,50}(\$_POST|\$_GET|\$_REQUEST|\$_FILES)\s{0,3}\[/
        // the envelope sender a value, not a fixed address of the page (strings keyed on the
        // SMTP words, which few files hold)
        $mailfrom = /MAIL FROM:\s{0,3}<?\s{0,3}(["']\s{0,3}\.\s{0,3}@?\$|\{?\$)/ nocase
    condition:
        php_source and filesize < 64KB and $rcpt and $mailfrom and $sock and $list
}

rule php_locked_reinfector : php backdoor
{
    meta:
        description = "PHP驻留后门：断开连接后循环改写站点文件并设为只读"
        handle = 1
        lang = "php"
        author = "qz"
        date = "2026-12-16"
        tag = "backdoor"
        parttern = "ignore_user_abort + while(true) { file_put_contents(index.php, $code . $old); chmod(0444); sleep(60) }"
        decode = 0
    strings:
        // a request that never ends (the client may go) and a loop that never ends ...
        $abort = /\bignore_user_abort\s{0,3}\(\s{0,3}(true|1)?\s{0,3}\)/ nocase
        $loop1 = "while(true)" nocase
        $loop2 = "while (true)" nocase
        $loop3 = "while(1)"
        $loop4 = "while (1)"
        $loop5 = "for(;;)"
        $loop6 = "for (;;)"
        $sleep = /\b(sleep|usleep)\s{0,3}\(/
        $write = /\b(file_put_contents|fwrite|fputs)\s{0,3}\(/
        // ... putting code back into a file and locking it against the owner's repair, or
        // rewriting the site's entry script
        $lock = /\bchmod\s{0,3}\([^;]{1,80},\s{0,3}0?(444|440|400|555|550|500)\s{0,3}\)/
        $entry = /DOCUMENT_ROOT["']\s{0,3}\]\s{0,3}\.\s{0,3}["']\/(index|wp-config|wp-load|wp-settings|config|configuration)\.php["']/
    condition:
        php_source and filesize < 32KB and $abort and (1 of ($loop*)) and $sleep and $write and ($lock or $entry)
}

rule php_remote_include_request : php loader
{
    meta:
        description = "PHP远程包含后门：包含由请求拼出的远程地址"
        handle = 1
        lang = "php"
        author = "qz"
        date = "2026-12-16"
        tag = "loader"
        parttern = "$s = 'ht' . 'tp://'; include($s . $_GET[src]) / ini_set('allow_url_include', 1) + include($p . $_GET[x])"
        decode = 0
    strings:
        // include of a value followed by a request value ...
        $inc = /\b(include|require)(_once)?\s{0,3}\(?\s{0,3}@?\$\w{1,30}\s{0,3}\.\s{0,3}@?(\$_GET|\$_POST|\$_REQUEST|\$_COOKIE)\s{0,3}\[/
        // ... where the file spells a URL scheme in pieces or turns remote inclusion on
        // (a local page include such as include($dir . $_GET['p'] . '.php') has neither)
        // (plain strings, written with and without spaces, so their atoms hold the quotes and
        // the dot: "htt" alone would key on every double-quoted address)
        $split1 = "'ht'.'tp"
        $split2 = "'ht' . 'tp"
        $split3 = "\"ht\".\"tp"
        $split4 = "\"ht\" . \"tp"
        $split5 = "'htt'.'p"
        $split6 = "'htt' . 'p"
        $split7 = "\"htt\".\"p"
        $split8 = "\"htt\" . \"p"
        $split9 = "'h'.'ttp"
        $split10 = "'h' . 'ttp"
        $split11 = "\"h\".\"ttp"
        $split12 = "\"h\" . \"ttp"
        $allow = /ini_set\s{0,3}\(\s{0,3}["']allow_url_include["']\s{0,3},\s{0,3}["']?(1|on|true)/ nocase
        // a literal scheme right before the request value
        $incurl = /\b(include|require)(_once)?\s{0,3}\(?\s{0,3}["'](https?|ftp):\/\/["']\s{0,3}\.\s{0,3}@?(\$_GET|\$_POST|\$_REQUEST|\$_COOKIE)\s{0,3}\[/
    condition:
        php_source and filesize < 64KB and ($incurl or ($inc and (1 of ($split*) or $allow)))
}

rule php_filter_wrapper_write : php upload
{
    meta:
        description = "PHP写文件后门：经php://filter写入解码后的请求内容"
        handle = 1
        lang = "php"
        author = "qz"
        date = "2026-12-16"
        tag = "upload"
        parttern = "file_put_contents('php://filter/write=convert.base64-decode/resource=' . $_POST[n], $_POST[b])"
        decode = 0
    strings:
        // a write through a filter chain: the bytes on disk are the decoded form of what was
        // sent, so nothing in the request or the page shows the written code
        $fw = /\b(file_put_contents|fopen|copy|rename|move_uploaded_file)\s{0,3}\([^;]{0,120}["']php:\/\/filter\/[^"'\r\n]{0,120}resource=/ nocase
        // a chain named for writing, kept in a variable first and opened later
        $fwchain = /["']php:\/\/filter\/([^"'\r\n]{0,60}\/)?write=[^"'\r\n]{0,120}resource=/ nocase
        // the path completed from the request
        $fwreq = /["']php:\/\/filter\/[^"'\r\n]{0,120}resource=["']\s{0,3}\.\s{0,3}(\w{1,20}\s{0,3}\(\s{0,3})?@?(\$_POST|\$_GET|\$_REQUEST|\$_COOKIE)\s{0,3}\[/ nocase
        $up = /\$_FILES\s{0,3}\[/
    condition:
        php_source and filesize < 64KB and ((($fw or $fwchain) and (php_request_input or $up)) or $fwreq)
}

rule php_ssh_key_planter : php backdoor
{
    meta:
        description = "PHP后门：把请求提交的公钥写入authorized_keys"
        handle = 1
        lang = "php"
        author = "qz"
        date = "2026-12-16"
        tag = "backdoor"
        parttern = "file_put_contents($home . '/.ssh/authorized_keys', $_POST[key], FILE_APPEND) / fopen(.., 'a') + fwrite($_REQUEST[k])"
        decode = 0
    strings:
        // the account's login keys named in a string of the page (applications quote the name
        // only in comments and documentation) ...
        $keys = /["'][^"'\r\n]{0,80}authorized_keys2?["']/
        // ... written in a page that reads the request: the sender logs in over SSH afterwards
        $w1 = "file_put_contents("
        $w2 = "fwrite("
        $w3 = "fputs("
        $cli = /\$argv\b|\bPHP_SAPI\b|php_sapi_name\s{0,3}\(|\bSTDIN\b/
    condition:
        php_source and filesize < 64KB and $keys and (1 of ($w*)) and php_request_input and not $cli
}

/*
 * Code carried in a picture's metadata: the page reads the EXIF or IPTC fields of an image and
 * calls a function named in one field on another field's text, or evaluates a field. A gallery
 * reads the same fields only to print them.
 */
rule php_image_metadata_exec : php loader
{
    meta:
        description = "PHP后门：执行图片EXIF/IPTC元数据中藏的代码"
        handle = 1
        lang = "php"
        author = "qz"
        date = "2026-12-16"
        tag = "loader"
        parttern = "$m = exif_read_data('logo.jpg'); $f = $m['Make']; $f(base64_decode($m['Model'])) / eval($m['Model']) / preg_replace($m['Make'], $m['Model'], '')"
        decode = 0
    strings:
        // the metadata read, then within a few statements a variable called on a field (directly
        // or through decoders), a field handed to a code sink, or a field itself called
        $flow = /\b(exif_read_data|read_exif_data|iptcparse)\s{0,3}\([^\x00]{0,400}(\$\w{1,30}\s{0,3}\(\s{0,3}(@?\s{0,3}(base64_decode|gzinflate|gzuncompress|str_rot13|strrev|hex2bin|stripslashes|trim)\s{0,3}\(\s{0,3}){0,3}@?\$\w{1,30}\s{0,3}\[|\b(eval|assert|preg_replace|create_function|call_user_func)\s{0,3}\(\s{0,3}(@?\s{0,3}(base64_decode|gzinflate|gzuncompress|str_rot13|strrev|hex2bin|stripslashes|trim)\s{0,3}\(\s{0,3}){0,3}@?\$\w{1,30}\s{0,3}(\[\s{0,3}["']\w{1,12}["']\s{0,3}\]\s{0,3})?\[\s{0,3}["']?(Make|Model|Software|Artist|Copyright|ImageDescription|UserComment|DocumentName|COMMENT|XP\w{4,10}|[12]#\d{3})|\$\w{1,30}\s{0,3}(\[\s{0,3}["']\w{1,12}["']\s{0,3}\]\s{0,3})?\[\s{0,3}["']?(Make|Model|Software|Artist|Copyright|ImageDescription|UserComment|DocumentName|COMMENT|XP\w{4,10}|[12]#\d{3})["']?\s{0,3}\](\s{0,3}\[\s{0,3}\d{1,2}\s{0,3}\])?\s{0,3}\(\s{0,3}[@$\w])/ nocase
    condition:
        php_source and filesize < 64KB and $flow
}

/*
 * Request content written to a file through a function other than fopen/file_put_contents:
 * error_log() with message type 3 appends its message to the file named in the third argument,
 * and an SplFileObject opened for writing (also built through reflection) writes like fwrite.
 * Applications log their own formatted lines and open fixed paths; a page that writes a raw request
 * value to a file the request names, or to a script, is a file dropper.
 */
rule php_request_writer_alt_api : php upload
{
    meta:
        description = "PHP写文件后门：经error_log或SplFileObject把请求内容写入文件"
        handle = 1
        lang = "php"
        author = "qz"
        date = "2026-12-16"
        tag = "upload"
        parttern = "error_log($_POST[c], 3, $dir . $_POST[n]) / new SplFileObject($_REQUEST[p], 'w')->fwrite($_REQUEST[d]) / ReflectionClass('SplFileObject')->newInstanceArgs([$_GET[p], 'w'])"
        decode = 0
    strings:
        // a whole request value (optionally decoded) appended as the message to a file that the
        // request names or that is a script
        $elog = /\berror_log\s{0,3}\(\s{0,3}(@?\s{0,3}(base64_decode|stripslashes|urldecode|rawurldecode|hex2bin|gzinflate|str_rot13|trim)\s{0,3}\(\s{0,3}){0,2}@?(\$_POST|\$_GET|\$_REQUEST|\$_COOKIE)\s{0,3}\[[^\]\r\n]{1,40}\]\s{0,3}\)?\s{0,3}\)?\s{0,3},\s{0,3}3\s{0,3},[^;]{0,120}((\$_POST|\$_GET|\$_REQUEST|\$_COOKIE)\s{0,3}\[|\.(php\d?|phtml|pht)["'])/
        // a raw request message appended to any file by a small page (see the condition)
        $elog3 = /\berror_log\s{0,3}\(\s{0,3}@?(\$_POST|\$_GET|\$_REQUEST|\$_COOKIE)\s{0,3}\[[^\]\r\n]{1,40}\]\s{0,3},\s{0,3}3\s{0,3},/
        // any message appended to a file whose name the request gives
        $elog2 = /\berror_log\s{0,3}\([^;]{1,200},\s{0,3}3\s{0,3},[^;]{0,80}(\$_POST|\$_GET|\$_REQUEST|\$_COOKIE)\s{0,3}\[/
        // a file object opened for writing at a request path, directly or through reflection
        $spl = /\bnew\s{1,3}SplFileObject\s{0,3}\(\s{0,3}@?(\$_POST|\$_GET|\$_REQUEST|\$_COOKIE)\s{0,3}\[[^\]\r\n]{1,40}\]\s{0,3},\s{0,3}["'][wax]/
        $splr = /["']SplFileObject["'][^\x00]{0,200}\bnewInstance(Args)?\s{0,3}\(\s{0,3}(\[|array\s{0,3}\()?\s{0,3}@?(\$_POST|\$_GET|\$_REQUEST|\$_COOKIE)\s{0,3}\[[^\]\r\n]{1,40}\]\s{0,3},\s{0,3}["'][wax]/
        // (in a small page also at a path kept in a variable: $p = $_POST['p']; new SplFileObject($p, 'w'))
        $splv = /\bnew\s{1,3}SplFileObject\s{0,3}\(\s{0,3}\$\w{1,30}\s{0,3},\s{0,3}["'][wax]/
        $reqvar = /\$\w{1,30}\s{0,3}=\s{0,3}(\w{3,20}\s{0,3}\(\s{0,3})?@?(\$_POST|\$_GET|\$_REQUEST|\$_COOKIE)\s{0,3}\[/
        // ... and handed request content
        $fw = /->(fwrite|fputs)\s{0,3}\(\s{0,3}(@?\s{0,3}(base64_decode|stripslashes|urldecode|rawurldecode|hex2bin|gzinflate|str_rot13|trim)\s{0,3}\(\s{0,3}){0,2}@?(\$_POST|\$_GET|\$_REQUEST|\$_COOKIE)\s{0,3}\[/
    condition:
        php_source and filesize < 64KB and ($elog or $elog2 or (($spl or $splr) and $fw) or
         (filesize < 4KB and ($elog3 or ($splv and $reqvar and $fw))))
}

/*
 * A dropper that fetches a script from a fixed address and hides it: the download is copied into a
 * .php file and the new file's time set to that of a file already there, so a listing by date does
 * not show it; or a text or image download is copied straight into a script. Updaters download
 * archives and data files and keep the download's own time.
 */
rule php_url_copy_to_script : php dropper
{
    meta:
        description = "PHP下载后门：从固定网址复制脚本到网站目录并伪造修改时间"
        handle = 1
        lang = "php"
        author = "qz"
        date = "2026-12-16"
        tag = "dropper"
        parttern = "copy('http://../x.txt', $root . '/wp-includes/x.php'); touch($dst, filemtime($root . '/index.php'))"
        decode = 0
    strings:
        // a text or picture download copied into a script in one call
        $direct = /\bcopy\(\s{0,3}["'](https?|ftp):\/\/[^"'\s]{4,200}\.(txt|jpe?g|gif|png|ico|dat|bin)["']\s{0,3},[^;]{1,160}\.(php\d?|phtml|pht)["']/
        // a fixed address copied to a path that names a script ...
        $cpurl = /\bcopy\(\s{0,3}["'](https?|ftp):\/\/[^"'\s]{4,200}["']\s{0,3},/
        $cpvar = /\bcopy\(\s{0,3}\$\w{1,30}\s{0,3},/
        // (or the download read whole and written: file_put_contents($to, file_get_contents($from)))
        $fpcurl = /\bfile_put_contents\s{0,3}\([^;]{1,120},\s{0,3}@?file_get_contents\s{0,3}\(\s{0,3}["'](https?|ftp):\/\//
        $fpcvar = /\bfile_put_contents\s{0,3}\([^;]{1,120},\s{0,3}@?file_get_contents\s{0,3}\(\s{0,3}\$\w{1,30}\s{0,3}\)/
        // (one string per quote so that the quote and "http" make the atom, not "://")
        $urltxt1 = /\$\w{1,30}\s{0,3}=\s{0,3}'https?:\/\/[^'\s]{4,160}\.(txt|jpe?g|gif|png|ico|dat)'\s{0,3};/
        $urltxt2 = /\$\w{1,30}\s{0,3}=\s{0,3}"https?:\/\/[^"\s]{4,160}\.(txt|jpe?g|gif|png|ico|dat)"\s{0,3};/
        $script = /\.php\d?["']\s{0,3}[;,)]/
        // ... and its time set to that of another file
        $stomp = /\btouch\s{0,3}\([^;]{1,120},\s{0,3}@?filemtime\s{0,3}\(/
    condition:
        php_source and filesize < 32KB and ($direct or (1 of ($urltxt*) and $script and ($cpvar or $fpcvar)) or
         ($stomp and $script and ($cpurl or $fpcurl)))
}

/*
 * A database console that takes its account from the site's configuration: it reads another
 * application's configuration file as text and picks the database password out of it (or loads
 * wp-config.php itself and connects with its constants), then runs the SQL text that the request
 * sends. Applications parse no other application's file for its password, and a page of the blog
 * runs its statements through the blog's own database object, never whatever statement arrives.
 */
rule php_config_creds_sql_console : php dbmanager
{
    meta:
        description = "PHP数据库管理后门：读取站点配置中的数据库密码并执行请求中的SQL"
        handle = 1
        lang = "php"
        author = "qz"
        date = "2026-12-16"
        tag = "dbmanager"
        parttern = "file_get_contents('../wp-config.php') + preg_match DB_PASSWORD + new mysqli(..)->multi_query($_POST[sql])"
        decode = 0
    strings:
        // wp-config.php loaded by a page of its own and its constants used to connect
        // (the two strings above), or a known application's configuration file read as text
        $inc = /\b(include|require)(_once)?\s{0,3}\(?\s{0,3}["'][^"'\r\n]{0,60}wp-config\.php["']/
        $consts = /\(\s{0,3}DB_HOST\s{0,3},\s{0,3}DB_USER\s{0,3},\s{0,3}DB_PASSWORD\b/
        $grab = /\b(file_get_contents|file|fopen|highlight_file|show_source)\s{0,3}\([^;]{0,120}(wp-config\.php|configuration\.php|LocalSettings\.php|config\.inc\.php|settings\.inc\.php|app\/etc\/env\.php|app\/etc\/local\.xml|config\/database\.php|sites\/default\/settings\.php)/
        // the statement a request value, directly or kept in a variable first
        $q1 = /->(query|multi_query|real_query|exec)\s{0,3}\(\s{0,3}(stripslashes\s{0,3}\(\s{0,3}|trim\s{0,3}\(\s{0,3}|base64_decode\s{0,3}\(\s{0,3})?@?(\$_POST|\$_GET|\$_REQUEST|\$_COOKIE)\s{0,3}\[/
        $q2 = /\b(mysql_query|mysqli_query|mysqli_multi_query|pg_query)\s{0,3}\((\s{0,3}\$\w{1,20}\s{0,3},)?\s{0,3}(stripslashes\s{0,3}\(\s{0,3}|trim\s{0,3}\(\s{0,3}|base64_decode\s{0,3}\(\s{0,3})?@?(\$_POST|\$_GET|\$_REQUEST|\$_COOKIE)\s{0,3}\[/
        $qv = /\$(sql|query|q|sqlquery|sql_query|stmt)\s{0,3}=\s{0,3}(stripslashes\s{0,3}\(\s{0,3}|trim\s{0,3}\(\s{0,3}|base64_decode\s{0,3}\(\s{0,3})?@?(\$_POST|\$_GET|\$_REQUEST|\$_COOKIE)\s{0,3}\[/
        $qc = /(->(query|multi_query|real_query|exec)|\b(mysql_query|mysqli_query|mysqli_multi_query|pg_query))\s{0,3}\([^;)]{0,30}\$(sql|query|q|sqlquery|sql_query|stmt)\s{0,3}\)/
    condition:
        php_source and filesize < 128KB and ($grab or ($inc and $consts)) and ($q1 or $q2 or ($qv and $qc))
}

/*
 * A page that runs a fixed list of reconnaissance commands one after another (host, users,
 * processes, listening ports, compilers and downloaders present): the first look an intruder takes
 * at a server, printed for whoever opens the page.
 */
rule php_recon_command_list : php cmd
{
    meta:
        description = "PHP命令执行后门：网页逐条运行写死的主机侦察命令"
        handle = 1
        lang = "php"
        author = "qz"
        date = "2026-12-16"
        tag = "cmd"
        parttern = "foreach (array('uname -a', 'cat /etc/passwd', 'netstat -an', 'ps aux', 'which gcc wget') as $c) echo `$c`;"
        decode = 0
    strings:
        // a reconnaissance command as an element of a list or a call's argument
        $r = /(\(|,|=>|\[)\s{0,3}["'](uname\s{1,3}-a|cat\s{1,3}\/etc\/(passwd|shadow|issue|hosts|group)|netstat\s{1,3}-[a-z]{1,6}|ps\s{1,3}(aux|-ef|-aux)|\/s?bin\/ifconfig|ifconfig|cat\s{1,3}\/proc\/(version|cpuinfo)|which\s{1,3}(gcc|cc|wget|curl|python|perl|nc|fetch)|ls\s{1,3}-la?\s{1,3}\/(home|root|etc|tmp|var\/www)|find\s{1,3}\/\s{1,3}-perm|lsb_release\s{1,3}-a)[^"'\r\n]{0,60}["']\s{0,3}[,)\]]/
        // run through a command function (php_command_call) or backticks on a variable
        $tick = /`\$\w{1,30}[^`\r\n]{0,20}`/
        $cli = /\$argv\b|\bPHP_SAPI\b|php_sapi_name\s{0,3}\(|\bSTDIN\b/
    condition:
        php_source and filesize < 16KB and #r >= 3 and ($tick or php_command_call) and not $cli
}

rule php_callback_closure_sink : php oneliner
{
    meta:
        description = "PHP后门：回调注册的匿名函数体内执行代码或命令"
        handle = 1
        lang = "php"
        author = "qz"
        date = "2026-12-16"
        tag = "oneliner"
        parttern = "spl_autoload_register(function ($c) { eval(base64_decode($c)); }); class_exists($_GET[c]) / ->uasort(function ($a) { passthru($a); }) / preg_replace_callback_array([.. => function ($m) { return `{$m[1]}`; }], $_POST[q])"
        decode = 0
    strings:
        // a builtin that calls back later (on a class name, a sort, a match, an error, the end of
        // the request), handed an inline function whose first block evaluates or runs what it is
        // given (or puts in backticks): the request reaches the sink through the builtin's own
        // call, which no variable flow shows; autoloaders include files, error handlers log,
        // comparators compare
        $cb = /\b(spl_autoload_register|set_error_handler|set_exception_handler|register_shutdown_function|register_tick_function|header_register_callback|ob_start|iterator_apply|array_map|array_walk|array_walk_recursive|array_filter|array_reduce|usort|uasort|uksort|preg_replace_callback|preg_replace_callback_array|mb_ereg_replace_callback)\s{0,3}\([^;]{0,120}\bfunction\s{0,3}\(\s{0,3}([\w?]{1,20}\s{1,3})?&?\$\w{1,30}[^)]{0,60}\)\s{0,3}(use\s{0,3}\([^)]{0,60}\)\s{0,3})?(:\s{0,3}\??\w{1,10}\s{0,3})?\{[^}]{0,200}(\b(eval|assert|system|passthru|shell_exec|popen|proc_open)\s{0,3}\([^;]{0,80}\$\w|`\{?\$\w)/
    condition:
        php_source and filesize < 256KB and $cb and (php_request_input or php_form_input)
}

/*
 * A task loop fed from a remote address: a page that keeps running after the visitor leaves,
 * fetches a command from a fixed URL, runs it and posts the output back (a bot's poller). Queue
 * workers run from the command line and do not fetch shell commands over HTTP.
 */
rule php_remote_task_runner : php backdoor
{
    meta:
        description = "PHP后门：循环从远程地址取命令执行并回传结果"
        handle = 1
        lang = "php"
        author = "qz"
        date = "2026-12-16"
        tag = "backdoor"
        parttern = "ignore_user_abort(1); while (1) { $t = file_get_contents($c2 . 'task'); $o = shell_exec($t); file_get_contents($c2 . 'result', 0, stream_context_create([... 'POST' ... $o])); sleep(30); }"
        decode = 0
    strings:
        $detach = /\b(ignore_user_abort\s{0,3}\(\s{0,3}(1|true)|set_time_limit\s{0,3}\(\s{0,3}0\s{0,3}\))/ nocase
        $loop1 = /\bwhile\s{0,3}\(\s{0,3}(true|1)\s{0,3}\)/ nocase
        $loop2 = "for(;;)"
        $loop3 = "for (;;)"
        $sleep = /\b(u?sleep)\s{0,3}\(/
        // the answer of a URL kept in a variable, and within one loop body a command made of a
        // variable (or its decoding); one string keyed on the fetch
        $fetchrun = /\$\w{1,30}\s{0,3}=\s{0,3}@?(curl_exec\s{0,3}\(|file_get_contents\s{0,3}\(\s{0,3}(["'](https?|ftp):\/\/|\$\w{1,30}\s{0,3}[.,)]))[^\x00]{0,400}\b(system|exec|shell_exec|passthru|popen|proc_open)\s{0,3}\(\s{0,3}(base64_decode\s{0,3}\(\s{0,3}|trim\s{0,3}\(\s{0,3}|gzinflate\s{0,3}\(\s{0,3}|str_rot13\s{0,3}\(\s{0,3})?\$\w{1,30}\s{0,3}[.,)]/
        // the output sent back
        $post = /\bstream_context_create\s{0,3}\(|CURLOPT_POSTFIELDS/
        $cli = /\bPHP_SAPI\b|php_sapi_name\s{0,3}\(|\$argv\b/
    condition:
        php_source and filesize < 32KB and $detach and (1 of ($loop*)) and $sleep and $fetchrun and $post and not $cli
}

/*
 * TCP over HTTP: a page that opens a connection to a host and port the request names (in headers
 * or parameters) and relays the request body to it and the answer back. Tunnel tools reach an
 * internal network through the web server this way; an application's API proxy talks to a fixed
 * upstream, usually with curl.
 */
rule php_http_socket_tunnel : php tunnel
{
    meta:
        description = "PHP隧道后门：按请求指定的主机端口建立连接并转发请求体"
        handle = 1
        lang = "php"
        author = "qz"
        date = "2026-12-16"
        tag = "tunnel"
        parttern = "$h = $_SERVER['HTTP_X_HOST']; $s = fsockopen($h, $p); fwrite($s, file_get_contents('php://input')); echo fread($s, ..)"
        decode = 0
    strings:
        // a connection to a host held in a variable
        $conn = /\b(fsockopen|pfsockopen|stream_socket_client)\s{0,3}\(\s{0,3}@?(\$\w{1,30}\s{0,3}[,.)]|["'](tcp|ssl|tls):\/\/\{?\$\w{1,30}|["']\{?\$\w{1,30})|\bsocket_connect\s{0,3}\(\s{0,3}\$\w{1,30}\s{0,3},\s{0,3}\$\w{1,30}/
        // the host or port taken from the request
        $reqhost = /\$\w{1,30}\s{0,3}=\s{0,3}(\(int\)\s{0,3}\(?\s{0,3}|intval\s{0,3}\(\s{0,3}|trim\s{0,3}\(\s{0,3}|base64_decode\s{0,3}\(\s{0,3})?(\$_SERVER\s{0,3}\[\s{0,3}["']HTTP_X_|\$_GET\s{0,3}\[|\$_POST\s{0,3}\[|\$_REQUEST\s{0,3}\[|\$_COOKIE\s{0,3}\[|\$headers?\s{0,3}\[)/
        $body = "php://input"
        $write = /\b(fwrite|fputs|socket_write|socket_send|stream_socket_sendto)\s{0,3}\(\s{0,3}\$\w{1,30}\s{0,3},/
        $read = /\b(fread|fgets|stream_get_contents|socket_read|socket_recv)\s{0,3}\(\s{0,3}\$\w{1,30}/
    condition:
        php_source and filesize < 24KB and $conn and #reqhost >= 2 and $body and $write and $read
}

/*
 * Code kept in DNS TXT records and evaluated: the page asks a name server for the payload, so
 * no URL or file of the code is ever seen on the host. Domain checks read TXT records and
 * compare them; they do not evaluate them.
 */
rule php_dns_record_eval : php loader
{
    meta:
        description = "PHP后门：从DNS TXT记录取得代码并执行"
        handle = 1
        lang = "php"
        author = "qz"
        date = "2026-12-16"
        tag = "loader"
        parttern = "$r = dns_get_record('p1.example.org', DNS_TXT); eval(gzinflate(base64_decode($r[0]['txt'])))"
        decode = 0
    strings:
        // the lookup, then within a few statements a variable evaluated (one string keyed on the
        // rare function name, so eval and assert are not atoms of their own)
        $dnsrun = /\bdns_get_record\s{0,3}\([^;]{1,80}DNS_TXT[^\x00]{0,600}[;{}\n]\s{0,20}@?(eval\s{0,3}\(|assert\s{0,3}\(|create_function\s{0,3}\(\s{0,3}(''|"")\s{0,3},)\s{0,3}[^;]{0,80}\$\w/ nocase
    condition:
        php_source and filesize < 32KB and $dnsrun
}

/*
 * Code hidden as UTF-7 (or UTF-16) text and turned back into PHP by a charset conversion just
 * before it is evaluated. IMAP mailbox names use the charset "UTF7-IMAP", which this does not
 * name.
 */
rule php_charset_layer_eval : php encoder
{
    meta:
        description = "PHP后门：以UTF-7等字符集转换还原代码后执行"
        handle = 1
        lang = "php"
        author = "qz"
        date = "2026-12-16"
        tag = "encoder"
        parttern = "$c = mb_convert_encoding('+AGkAZg...-', 'UTF-8', 'UTF-7'); eval($c);"
        decode = 0
    strings:
        // the conversion from UTF-7 or UTF-16 (each string keyed on the conversion's own name, so
        // eval and assert are not atoms of their own): evaluated straight, or through the
        // variable a few statements on
        $runconv = /\b(eval|assert)\s{0,3}\(\s{0,3}mb_convert_encoding\s{0,3}\([^;]{1,400},\s{0,3}["']UTF-?8["']\s{0,3},\s{0,3}["'](UTF-?7|UTF-?16(LE|BE)?|UCS-?2(LE|BE)?)["']/ nocase
        $convrun = /\b(mb_convert_encoding\s{0,3}\([^;]{1,400},\s{0,3}["']UTF-?8["']\s{0,3},\s{0,3}["'](UTF-?7|UTF-?16(LE|BE)?|UCS-?2(LE|BE)?)["']|iconv\s{0,3}\(\s{0,3}["'](UTF-?7|UTF-?16(LE|BE)?|UCS-?2(LE|BE)?)["']\s{0,3},)[^\x00]{0,500}[;{}\n]\s{0,20}@?(eval|assert)\s{0,3}\(\s{0,3}\$\w/ nocase
    condition:
        php_source and filesize < 64KB and ($runconv or $convrun)
}

/*
 * A hand-written character decoder whose result is evaluated: a function shifting or xoring
 * every byte of a string (chr(ord($s[$i]) - 3)) and eval() of that function applied to a
 * string. Cipher helpers of applications return their text; they do not run it.
 */
rule php_char_shift_decoder_eval : php encoder
{
    meta:
        description = "PHP后门：自定义字符移位/异或解码后执行"
        handle = 1
        lang = "php"
        author = "qz"
        date = "2026-12-16"
        tag = "encoder"
        parttern = "function d($s){for(..)$o.=chr(ord($s[$i])-3);return $o;} eval(d('v|vwhp+...'));"
        decode = 0
    strings:
        // the shifting helper, then (after its definition) eval of a function applied to a literal
        // or a variable; one string keyed on chr(ord(, so eval and assert are not atoms of their own
        $shiftrun = /chr\((\(|\s)?ord\s{0,3}\(\s{0,3}\$\w{1,30}\s{0,3}(\[|\{)\s{0,3}\$\w{1,30}\s{0,3}(\]|\})\s{0,3}\)\s{0,3}(-|\+|\^)\s{0,3}(\d{1,3}|\$\w{1,30}|ord\s{0,3}\()[^\x00]{0,1500}[;{}\n]\s{0,20}@?(eval|assert)\s{0,3}\(\s{0,3}@?[A-Za-z_]\w{0,30}\s{0,3}\(\s{0,3}(\$\w{1,30}|["'][^"'\r\n]{8})/
    condition:
        php_source and filesize < 64KB and $shiftrun
}

/*
 * A function or superglobal name assembled by sprintf from character codes ('%c%c%c%c%c%c',
 * 115, 121, ...) or vsprintf from fragments, then called or read: the name never appears as
 * text.
 */
rule php_sprintf_built_name : php encoder
{
    meta:
        description = "PHP后门：用sprintf字符码拼出函数名后调用"
        handle = 1
        lang = "php"
        author = "qz"
        date = "2026-12-16"
        tag = "encoder"
        parttern = "$f = sprintf('%c%c%c%c%c%c', 115, 121, 115, 116, 101, 109); $f($_POST['x']);"
        decode = 0
    strings:
        // five or more character codes in one sprintf, the first a lower-case letter or '_' and the
        // second a letter (binary headers such as 'RIFF' start upper-case)
        $codes = /\$\w{1,30}\s{0,3}=\s{0,3}v?sprintf\s{0,3}\(\s{0,3}["'](%c){5,12}["']\s{0,3},\s{0,3}(\[|array\s{0,3}\()?\s{0,3}(9[5-9]|1[01]\d|12[0-2])\s{0,3},\s{0,3}(6[5-9]|[7-8]\d|9[0-9]|1[01]\d|12[0-2])\s{0,3},/
        // a name cut into fragments and joined by vsprintf
        $frags = /\$\w{1,30}\s{0,3}=\s{0,3}vsprintf\s{0,3}\(\s{0,3}["'](%s){2,8}["']\s{0,3},\s{0,3}(\[|array\s{0,3}\()\s{0,3}["'][a-z_]{1,4}["']\s{0,3},\s{0,3}["'][a-z_]{1,4}["']/ nocase
        $hdr = /\$_SERVER\s{0,3}\[\s{0,3}["']HTTP_/
    condition:
        php_source and filesize < 16KB and ($codes or $frags) and
        (php_request_input or $hdr or #codes >= 2)
}

/*
 * An obfuscator's name table: $GLOBALS['_1739_'] = Array(base64_decode('...'), ...) and calls of
 * its entries, $GLOBALS['_1739_'][1]($x). The table hides which functions the file calls; with
 * request input in the same file it is a backdoor, alone it is an encoded script worth a look.
 */
rule php_globals_name_table : php encoder
{
    meta:
        description = "PHP后门：GLOBALS函数名表(base64)混淆，表项被当作函数调用请求参数"
        handle = 1
        lang = "php"
        author = "qz"
        date = "2026-12-16"
        tag = "encoder"
        parttern = "$GLOBALS['_1739_']=Array(base64_decode('c3lzdGVt'),...); $_0=$_REQUEST[..]; $GLOBALS['_1739_'][1]($_0);"
        decode = 0
    strings:
        $table = /\$GLOBALS\s{0,3}\[\s{0,3}["']_{1,3}[0-9]{2,8}_{0,3}["']\s{0,3}\]\s{0,3}=\s{0,3}(Array|array)\s{0,3}\(\s{0,3}(base64_decode|str_rot13|strrev|gzinflate)\s{0,3}\(/
        $call = /\$GLOBALS\s{0,3}\[\s{0,3}["']_{1,3}[0-9]{2,8}_{0,3}["']\s{0,3}\]\s{0,3}\[\s{0,3}\d{1,4}\s{0,3}\]\s{0,3}\(/
    condition:
        php_source and filesize < 256KB and $table and $call and php_request_input
}

rule php_globals_name_table_plain : php encoder
{
    meta:
        description = "疑似PHP混淆脚本：GLOBALS函数名表(base64)，表项被当作函数调用"
        handle = 0
        lang = "php"
        author = "qz"
        date = "2026-12-16"
        tag = "encoder"
        parttern = "$GLOBALS['_1739_']=Array(base64_decode('...'),...); $GLOBALS['_1739_'][0](...)"
        decode = 0
    strings:
        $table = /\$GLOBALS\s{0,3}\[\s{0,3}["']_{1,3}[0-9]{2,8}_{0,3}["']\s{0,3}\]\s{0,3}=\s{0,3}(Array|array)\s{0,3}\(\s{0,3}(base64_decode|str_rot13|strrev|gzinflate)\s{0,3}\(/
        $call = /\$GLOBALS\s{0,3}\[\s{0,3}["']_{1,3}[0-9]{2,8}_{0,3}["']\s{0,3}\]\s{0,3}\[\s{0,3}\d{1,4}\s{0,3}\]\s{0,3}\(/
    condition:
        php_source and filesize < 256KB and $table and #call >= 2
}

rule php_decoded_request_function : php decoded
{
    meta:
        description = "PHP后门（解码后）：以请求参数作为函数名调用"
        handle = 1
        lang = "php"
        author = "qz"
        date = "2026-12-15"
        tag = "decoded"
        parttern = "decoder line $$_POST[\"a\"]()"
        decode = 1
    strings:
        // a named element, or the element a loop over the whole array takes ($_GET[*])
        $call = /\$(\$_POST|\$_GET|\$_COOKIE|\$_SERVER|\$_REQUEST)\[("[^"\r\n]{0,60}"|\d{1,10}|\*)\]\(\)/
    condition:
        uint32be(0) == 0x3C3F7068 and $call
}

rule php_decoded_preg_eval : php decoded
{
    meta:
        description = "PHP后门（解码后）：preg_replace /e 执行请求参数或动态代码"
        handle = 1
        lang = "php"
        author = "qz"
        date = "2026-12-15"
        tag = "decoded"
        parttern = "decoder line preg_replace(\"pattern,...$_POST[...]...\")"
        decode = 1
    strings:
        $line = /preg_replace\("pattern,[^\r\n]{0,300}((\$_POST|\$_GET|\$_REQUEST|\$_COOKIE|\$_SERVER|\$_FILES)\[|eval\(|assert\(|base64_decode\()/
    condition:
        uint32be(0) == 0x3C3F7068 and $line
}

rule php_decoded_layered_eval : php decoded
{
    meta:
        description = "PHP加密后门（解码后）：多层动态执行或执行请求参数"
        handle = 1
        lang = "php"
        author = "qz"
        date = "2026-12-15"
        tag = "decoded"
        parttern = "decoder line eval(...) whose code evals again, decodes again, or runs request input"
        decode = 1
    strings:
        $layer = /(\neval|<\?php eval)\([^\r\n]{0,2000}\b(eval|assert|create_function|gzinflate|gzuncompress|str_rot13)\s{0,3}\(/
        $req = /(\neval|<\?php eval)\([^\r\n]{0,300}(\$_POST|\$_GET|\$_COOKIE|\$_SERVER)\["/
        $assert = /(\nassert|<\?php assert)\([^\r\n]{0,300}(\$_POST|\$_GET|\$_COOKIE|\$_SERVER)\[/
    condition:
        uint32be(0) == 0x3C3F7068 and any of them
}

/*
 * Names of command, code and file sinks written as quoted pieces joined with dots
 * ('pro'.'c_'.'op'.'en', "ass"."ert"), wherever they stand: a variable, a class constant or a
 * promoted constructor parameter whose default is a constant expression. Applications write these
 * names whole; splitting them only hides them from a text search.
 *
 * The strings are printed by scripts/split-name-strings.py: a few per name and quote character,
 * alternations with a branch per cut place, each branch keyed on the three letters beside its cut
 * with the quote next to them (sys' for 'sys'.'tem'), so a name is found when one of its cuts has
 * three unbroken letters on a side ('sy'.'st'.'em' is not). Keys common in application code are
 * left out (listed in the script).
 */
rule php_split_sink_name : php obfuscation
{
    meta:
        description = "PHP后门：危险函数名被拆成多段字符串拼接"
        handle = 1
        lang = "php"
        author = "qz"
        date = "2026-12-17"
        tag = "obfuscation"
        parttern = "const R = 'sh'.'ell_'.'ex'.'ec'; (self::R)($x) / $f = 'cr'.'eate_fun'.'ction'"
        decode = 0
    strings:
        $system_s0 = /(s' ?\. ?'yst(' ?\. ?')?e(' ?\. ?')?m|s(' ?\. ?')?y' ?\. ?'ste(' ?\. ?')?m|sys' ?\. ?'t(' ?\. ?')?e(' ?\. ?')?m|s(' ?\. ?')?y(' ?\. ?')?s' ?\. ?'tem|s(' ?\. ?')?yst' ?\. ?'e(' ?\. ?')?m|s(' ?\. ?')?y(' ?\. ?')?ste' ?\. ?'m)/
        $passthru_s0 = /(p' ?\. ?'ass(' ?\. ?')?t(' ?\. ?')?h(' ?\. ?')?r(' ?\. ?')?u|p(' ?\. ?')?a' ?\. ?'sst(' ?\. ?')?h(' ?\. ?')?r(' ?\. ?')?u|pas' ?\. ?'s(' ?\. ?')?t(' ?\. ?')?h(' ?\. ?')?r(' ?\. ?')?u|p(' ?\. ?')?a(' ?\. ?')?s' ?\. ?'sth(' ?\. ?')?r(' ?\. ?')?u|p(' ?\. ?')?ass' ?\. ?'t(' ?\. ?')?h(' ?\. ?')?r(' ?\. ?')?u|p(' ?\. ?')?a(' ?\. ?')?s(' ?\. ?')?s' ?\. ?'thr(' ?\. ?')?u|p(' ?\. ?')?a(' ?\. ?')?sst' ?\. ?'h(' ?\. ?')?r(' ?\. ?')?u|p(' ?\. ?')?a(' ?\. ?')?s(' ?\. ?')?s(' ?\. ?')?t' ?\. ?'hru)/
        $passthru_s1 = /(p(' ?\. ?')?a(' ?\. ?')?s(' ?\. ?')?sth' ?\. ?'r(' ?\. ?')?u|p(' ?\. ?')?a(' ?\. ?')?s(' ?\. ?')?s(' ?\. ?')?thr' ?\. ?'u)/
        $shell_exec_s0 = /(s' ?\. ?'hel(' ?\. ?')?l(' ?\. ?')?_(' ?\. ?')?e(' ?\. ?')?x(' ?\. ?')?e(' ?\. ?')?c|s(' ?\. ?')?h' ?\. ?'ell(' ?\. ?')?_(' ?\. ?')?e(' ?\. ?')?x(' ?\. ?')?e(' ?\. ?')?c|she' ?\. ?'l(' ?\. ?')?l(' ?\. ?')?_(' ?\. ?')?e(' ?\. ?')?x(' ?\. ?')?e(' ?\. ?')?c|s(' ?\. ?')?h(' ?\. ?')?e' ?\. ?'ll_(' ?\. ?')?e(' ?\. ?')?x(' ?\. ?')?e(' ?\. ?')?c|s(' ?\. ?')?hel' ?\. ?'l(' ?\. ?')?_(' ?\. ?')?e(' ?\. ?')?x(' ?\. ?')?e(' ?\. ?')?c|s(' ?\. ?')?h(' ?\. ?')?e(' ?\. ?')?l' ?\. ?'l_e(' ?\. ?')?x(' ?\. ?')?e(' ?\. ?')?c)/
        $shell_exec_s1 = /(s(' ?\. ?')?h(' ?\. ?')?e(' ?\. ?')?l(' ?\. ?')?l' ?\. ?'_ex(' ?\. ?')?e(' ?\. ?')?c|s(' ?\. ?')?h(' ?\. ?')?e(' ?\. ?')?ll_' ?\. ?'e(' ?\. ?')?x(' ?\. ?')?e(' ?\. ?')?c|s(' ?\. ?')?h(' ?\. ?')?e(' ?\. ?')?l(' ?\. ?')?l(' ?\. ?')?_' ?\. ?'exe(' ?\. ?')?c|s(' ?\. ?')?h(' ?\. ?')?e(' ?\. ?')?l(' ?\. ?')?l_e' ?\. ?'x(' ?\. ?')?e(' ?\. ?')?c|s(' ?\. ?')?h(' ?\. ?')?e(' ?\. ?')?l(' ?\. ?')?l(' ?\. ?')?_(' ?\. ?')?e' ?\. ?'xec|s(' ?\. ?')?h(' ?\. ?')?e(' ?\. ?')?l(' ?\. ?')?l(' ?\. ?')?_ex' ?\. ?'e(' ?\. ?')?c)/
        $shell_exec_s2 = /(s(' ?\. ?')?h(' ?\. ?')?e(' ?\. ?')?l(' ?\. ?')?l(' ?\. ?')?_(' ?\. ?')?exe' ?\. ?'c)/
        $proc_open_s0 = /(p' ?\. ?'roc(' ?\. ?')?_(' ?\. ?')?o(' ?\. ?')?p(' ?\. ?')?e(' ?\. ?')?n|p(' ?\. ?')?r' ?\. ?'oc_(' ?\. ?')?o(' ?\. ?')?p(' ?\. ?')?e(' ?\. ?')?n|pro' ?\. ?'c(' ?\. ?')?_(' ?\. ?')?o(' ?\. ?')?p(' ?\. ?')?e(' ?\. ?')?n|p(' ?\. ?')?r(' ?\. ?')?o' ?\. ?'c_o(' ?\. ?')?p(' ?\. ?')?e(' ?\. ?')?n|p(' ?\. ?')?roc' ?\. ?'_(' ?\. ?')?o(' ?\. ?')?p(' ?\. ?')?e(' ?\. ?')?n|p(' ?\. ?')?r(' ?\. ?')?o(' ?\. ?')?c' ?\. ?'_op(' ?\. ?')?e(' ?\. ?')?n|p(' ?\. ?')?r(' ?\. ?')?oc_' ?\. ?'o(' ?\. ?')?p(' ?\. ?')?e(' ?\. ?')?n)/
        $proc_open_s1 = /(p(' ?\. ?')?r(' ?\. ?')?o(' ?\. ?')?c_o' ?\. ?'p(' ?\. ?')?e(' ?\. ?')?n|p(' ?\. ?')?r(' ?\. ?')?o(' ?\. ?')?c(' ?\. ?')?_(' ?\. ?')?o' ?\. ?'pen|p(' ?\. ?')?r(' ?\. ?')?o(' ?\. ?')?c(' ?\. ?')?_op' ?\. ?'e(' ?\. ?')?n|p(' ?\. ?')?r(' ?\. ?')?o(' ?\. ?')?c(' ?\. ?')?_(' ?\. ?')?ope' ?\. ?'n)/
        $popen_s0 = /(p(' ?\. ?')?o' ?\. ?'pen|pop' ?\. ?'e(' ?\. ?')?n|p(' ?\. ?')?ope' ?\. ?'n)/
        $pcntl_exec_s0 = /(p' ?\. ?'cnt(' ?\. ?')?l(' ?\. ?')?_(' ?\. ?')?e(' ?\. ?')?x(' ?\. ?')?e(' ?\. ?')?c|p(' ?\. ?')?c' ?\. ?'ntl(' ?\. ?')?_(' ?\. ?')?e(' ?\. ?')?x(' ?\. ?')?e(' ?\. ?')?c|pcn' ?\. ?'t(' ?\. ?')?l(' ?\. ?')?_(' ?\. ?')?e(' ?\. ?')?x(' ?\. ?')?e(' ?\. ?')?c|p(' ?\. ?')?c(' ?\. ?')?n' ?\. ?'tl_(' ?\. ?')?e(' ?\. ?')?x(' ?\. ?')?e(' ?\. ?')?c|p(' ?\. ?')?cnt' ?\. ?'l(' ?\. ?')?_(' ?\. ?')?e(' ?\. ?')?x(' ?\. ?')?e(' ?\. ?')?c|p(' ?\. ?')?c(' ?\. ?')?n(' ?\. ?')?t' ?\. ?'l_e(' ?\. ?')?x(' ?\. ?')?e(' ?\. ?')?c)/
        $pcntl_exec_s1 = /(p(' ?\. ?')?c(' ?\. ?')?ntl' ?\. ?'_(' ?\. ?')?e(' ?\. ?')?x(' ?\. ?')?e(' ?\. ?')?c|p(' ?\. ?')?c(' ?\. ?')?n(' ?\. ?')?t(' ?\. ?')?l' ?\. ?'_ex(' ?\. ?')?e(' ?\. ?')?c|p(' ?\. ?')?c(' ?\. ?')?n(' ?\. ?')?tl_' ?\. ?'e(' ?\. ?')?x(' ?\. ?')?e(' ?\. ?')?c|p(' ?\. ?')?c(' ?\. ?')?n(' ?\. ?')?t(' ?\. ?')?l(' ?\. ?')?_' ?\. ?'exe(' ?\. ?')?c|p(' ?\. ?')?c(' ?\. ?')?n(' ?\. ?')?t(' ?\. ?')?l_e' ?\. ?'x(' ?\. ?')?e(' ?\. ?')?c|p(' ?\. ?')?c(' ?\. ?')?n(' ?\. ?')?t(' ?\. ?')?l(' ?\. ?')?_(' ?\. ?')?e' ?\. ?'xec)/
        $pcntl_exec_s2 = /(p(' ?\. ?')?c(' ?\. ?')?n(' ?\. ?')?t(' ?\. ?')?l(' ?\. ?')?_ex' ?\. ?'e(' ?\. ?')?c|p(' ?\. ?')?c(' ?\. ?')?n(' ?\. ?')?t(' ?\. ?')?l(' ?\. ?')?_(' ?\. ?')?exe' ?\. ?'c)/
        $assert_s0 = /(a' ?\. ?'sse(' ?\. ?')?r(' ?\. ?')?t|a(' ?\. ?')?s' ?\. ?'ser(' ?\. ?')?t|ass' ?\. ?'e(' ?\. ?')?r(' ?\. ?')?t|a(' ?\. ?')?s(' ?\. ?')?s' ?\. ?'ert|a(' ?\. ?')?sse' ?\. ?'r(' ?\. ?')?t|a(' ?\. ?')?s(' ?\. ?')?ser' ?\. ?'t)/
        $create_function_s0 = /(c' ?\. ?'rea(' ?\. ?')?t(' ?\. ?')?e(' ?\. ?')?_(' ?\. ?')?f(' ?\. ?')?u(' ?\. ?')?n(' ?\. ?')?c(' ?\. ?')?t(' ?\. ?')?i(' ?\. ?')?o(' ?\. ?')?n|c(' ?\. ?')?r' ?\. ?'eat(' ?\. ?')?e(' ?\. ?')?_(' ?\. ?')?f(' ?\. ?')?u(' ?\. ?')?n(' ?\. ?')?c(' ?\. ?')?t(' ?\. ?')?i(' ?\. ?')?o(' ?\. ?')?n|cre' ?\. ?'a(' ?\. ?')?t(' ?\. ?')?e(' ?\. ?')?_(' ?\. ?')?f(' ?\. ?')?u(' ?\. ?')?n(' ?\. ?')?c(' ?\. ?')?t(' ?\. ?')?i(' ?\. ?')?o(' ?\. ?')?n)/
        $create_function_s1 = /(c(' ?\. ?')?r(' ?\. ?')?e' ?\. ?'ate(' ?\. ?')?_(' ?\. ?')?f(' ?\. ?')?u(' ?\. ?')?n(' ?\. ?')?c(' ?\. ?')?t(' ?\. ?')?i(' ?\. ?')?o(' ?\. ?')?n|c(' ?\. ?')?rea' ?\. ?'t(' ?\. ?')?e(' ?\. ?')?_(' ?\. ?')?f(' ?\. ?')?u(' ?\. ?')?n(' ?\. ?')?c(' ?\. ?')?t(' ?\. ?')?i(' ?\. ?')?o(' ?\. ?')?n|c(' ?\. ?')?r(' ?\. ?')?e(' ?\. ?')?a' ?\. ?'te_(' ?\. ?')?f(' ?\. ?')?u(' ?\. ?')?n(' ?\. ?')?c(' ?\. ?')?t(' ?\. ?')?i(' ?\. ?')?o(' ?\. ?')?n)/
        $create_function_s2 = /(c(' ?\. ?')?r(' ?\. ?')?eat' ?\. ?'e(' ?\. ?')?_(' ?\. ?')?f(' ?\. ?')?u(' ?\. ?')?n(' ?\. ?')?c(' ?\. ?')?t(' ?\. ?')?i(' ?\. ?')?o(' ?\. ?')?n|c(' ?\. ?')?r(' ?\. ?')?e(' ?\. ?')?a(' ?\. ?')?t' ?\. ?'e_f(' ?\. ?')?u(' ?\. ?')?n(' ?\. ?')?c(' ?\. ?')?t(' ?\. ?')?i(' ?\. ?')?o(' ?\. ?')?n|c(' ?\. ?')?r(' ?\. ?')?e(' ?\. ?')?a(' ?\. ?')?t(' ?\. ?')?e' ?\. ?'_fu(' ?\. ?')?n(' ?\. ?')?c(' ?\. ?')?t(' ?\. ?')?i(' ?\. ?')?o(' ?\. ?')?n)/
        $create_function_s3 = /(c(' ?\. ?')?r(' ?\. ?')?e(' ?\. ?')?a(' ?\. ?')?te_' ?\. ?'f(' ?\. ?')?u(' ?\. ?')?n(' ?\. ?')?c(' ?\. ?')?t(' ?\. ?')?i(' ?\. ?')?o(' ?\. ?')?n|c(' ?\. ?')?r(' ?\. ?')?e(' ?\. ?')?a(' ?\. ?')?t(' ?\. ?')?e_f' ?\. ?'u(' ?\. ?')?n(' ?\. ?')?c(' ?\. ?')?t(' ?\. ?')?i(' ?\. ?')?o(' ?\. ?')?n|c(' ?\. ?')?r(' ?\. ?')?e(' ?\. ?')?a(' ?\. ?')?t(' ?\. ?')?e(' ?\. ?')?_(' ?\. ?')?f' ?\. ?'unc(' ?\. ?')?t(' ?\. ?')?i(' ?\. ?')?o(' ?\. ?')?n)/
        $create_function_s4 = /(c(' ?\. ?')?r(' ?\. ?')?e(' ?\. ?')?a(' ?\. ?')?t(' ?\. ?')?e(' ?\. ?')?_fu' ?\. ?'n(' ?\. ?')?c(' ?\. ?')?t(' ?\. ?')?i(' ?\. ?')?o(' ?\. ?')?n|c(' ?\. ?')?r(' ?\. ?')?e(' ?\. ?')?a(' ?\. ?')?t(' ?\. ?')?e(' ?\. ?')?_(' ?\. ?')?f(' ?\. ?')?u' ?\. ?'nct(' ?\. ?')?i(' ?\. ?')?o(' ?\. ?')?n|c(' ?\. ?')?r(' ?\. ?')?e(' ?\. ?')?a(' ?\. ?')?t(' ?\. ?')?e(' ?\. ?')?_(' ?\. ?')?fun' ?\. ?'c(' ?\. ?')?t(' ?\. ?')?i(' ?\. ?')?o(' ?\. ?')?n)/
        $create_function_s5 = /(c(' ?\. ?')?r(' ?\. ?')?e(' ?\. ?')?a(' ?\. ?')?t(' ?\. ?')?e(' ?\. ?')?_(' ?\. ?')?f(' ?\. ?')?u(' ?\. ?')?n' ?\. ?'cti(' ?\. ?')?o(' ?\. ?')?n|c(' ?\. ?')?r(' ?\. ?')?e(' ?\. ?')?a(' ?\. ?')?t(' ?\. ?')?e(' ?\. ?')?_(' ?\. ?')?f(' ?\. ?')?unc' ?\. ?'t(' ?\. ?')?i(' ?\. ?')?o(' ?\. ?')?n|c(' ?\. ?')?r(' ?\. ?')?e(' ?\. ?')?a(' ?\. ?')?t(' ?\. ?')?e(' ?\. ?')?_(' ?\. ?')?f(' ?\. ?')?u(' ?\. ?')?n(' ?\. ?')?c' ?\. ?'tio(' ?\. ?')?n)/
        $create_function_s6 = /(c(' ?\. ?')?r(' ?\. ?')?e(' ?\. ?')?a(' ?\. ?')?t(' ?\. ?')?e(' ?\. ?')?_(' ?\. ?')?f(' ?\. ?')?u(' ?\. ?')?nct' ?\. ?'i(' ?\. ?')?o(' ?\. ?')?n|c(' ?\. ?')?r(' ?\. ?')?e(' ?\. ?')?a(' ?\. ?')?t(' ?\. ?')?e(' ?\. ?')?_(' ?\. ?')?f(' ?\. ?')?u(' ?\. ?')?n(' ?\. ?')?c(' ?\. ?')?t' ?\. ?'ion|c(' ?\. ?')?r(' ?\. ?')?e(' ?\. ?')?a(' ?\. ?')?t(' ?\. ?')?e(' ?\. ?')?_(' ?\. ?')?f(' ?\. ?')?u(' ?\. ?')?n(' ?\. ?')?cti' ?\. ?'o(' ?\. ?')?n)/
        $create_function_s7 = /(c(' ?\. ?')?r(' ?\. ?')?e(' ?\. ?')?a(' ?\. ?')?t(' ?\. ?')?e(' ?\. ?')?_(' ?\. ?')?f(' ?\. ?')?u(' ?\. ?')?n(' ?\. ?')?c(' ?\. ?')?tio' ?\. ?'n)/
        $call_user_func_s0 = /(c' ?\. ?'all(' ?\. ?')?_(' ?\. ?')?u(' ?\. ?')?s(' ?\. ?')?e(' ?\. ?')?r(' ?\. ?')?_(' ?\. ?')?f(' ?\. ?')?u(' ?\. ?')?n(' ?\. ?')?c|c(' ?\. ?')?a' ?\. ?'ll_(' ?\. ?')?u(' ?\. ?')?s(' ?\. ?')?e(' ?\. ?')?r(' ?\. ?')?_(' ?\. ?')?f(' ?\. ?')?u(' ?\. ?')?n(' ?\. ?')?c|cal' ?\. ?'l(' ?\. ?')?_(' ?\. ?')?u(' ?\. ?')?s(' ?\. ?')?e(' ?\. ?')?r(' ?\. ?')?_(' ?\. ?')?f(' ?\. ?')?u(' ?\. ?')?n(' ?\. ?')?c)/
        $call_user_func_s1 = /(c(' ?\. ?')?a(' ?\. ?')?l' ?\. ?'l_u(' ?\. ?')?s(' ?\. ?')?e(' ?\. ?')?r(' ?\. ?')?_(' ?\. ?')?f(' ?\. ?')?u(' ?\. ?')?n(' ?\. ?')?c|c(' ?\. ?')?all' ?\. ?'_(' ?\. ?')?u(' ?\. ?')?s(' ?\. ?')?e(' ?\. ?')?r(' ?\. ?')?_(' ?\. ?')?f(' ?\. ?')?u(' ?\. ?')?n(' ?\. ?')?c|c(' ?\. ?')?a(' ?\. ?')?l(' ?\. ?')?l' ?\. ?'_us(' ?\. ?')?e(' ?\. ?')?r(' ?\. ?')?_(' ?\. ?')?f(' ?\. ?')?u(' ?\. ?')?n(' ?\. ?')?c)/
        $call_user_func_s2 = /(c(' ?\. ?')?a(' ?\. ?')?ll_' ?\. ?'u(' ?\. ?')?s(' ?\. ?')?e(' ?\. ?')?r(' ?\. ?')?_(' ?\. ?')?f(' ?\. ?')?u(' ?\. ?')?n(' ?\. ?')?c|c(' ?\. ?')?a(' ?\. ?')?l(' ?\. ?')?l_u' ?\. ?'s(' ?\. ?')?e(' ?\. ?')?r(' ?\. ?')?_(' ?\. ?')?f(' ?\. ?')?u(' ?\. ?')?n(' ?\. ?')?c|c(' ?\. ?')?a(' ?\. ?')?l(' ?\. ?')?l(' ?\. ?')?_(' ?\. ?')?u' ?\. ?'ser(' ?\. ?')?_(' ?\. ?')?f(' ?\. ?')?u(' ?\. ?')?n(' ?\. ?')?c)/
        $call_user_func_s3 = /(c(' ?\. ?')?a(' ?\. ?')?l(' ?\. ?')?l(' ?\. ?')?_us' ?\. ?'e(' ?\. ?')?r(' ?\. ?')?_(' ?\. ?')?f(' ?\. ?')?u(' ?\. ?')?n(' ?\. ?')?c|c(' ?\. ?')?a(' ?\. ?')?l(' ?\. ?')?l(' ?\. ?')?_(' ?\. ?')?u(' ?\. ?')?s' ?\. ?'er_(' ?\. ?')?f(' ?\. ?')?u(' ?\. ?')?n(' ?\. ?')?c|c(' ?\. ?')?a(' ?\. ?')?l(' ?\. ?')?l(' ?\. ?')?_(' ?\. ?')?use' ?\. ?'r(' ?\. ?')?_(' ?\. ?')?f(' ?\. ?')?u(' ?\. ?')?n(' ?\. ?')?c)/
        $call_user_func_s4 = /(c(' ?\. ?')?a(' ?\. ?')?l(' ?\. ?')?l(' ?\. ?')?_(' ?\. ?')?u(' ?\. ?')?s(' ?\. ?')?e' ?\. ?'r_f(' ?\. ?')?u(' ?\. ?')?n(' ?\. ?')?c|c(' ?\. ?')?a(' ?\. ?')?l(' ?\. ?')?l(' ?\. ?')?_(' ?\. ?')?u(' ?\. ?')?ser' ?\. ?'_(' ?\. ?')?f(' ?\. ?')?u(' ?\. ?')?n(' ?\. ?')?c|c(' ?\. ?')?a(' ?\. ?')?l(' ?\. ?')?l(' ?\. ?')?_(' ?\. ?')?u(' ?\. ?')?s(' ?\. ?')?e(' ?\. ?')?r' ?\. ?'_fu(' ?\. ?')?n(' ?\. ?')?c)/
        $call_user_func_s5 = /(c(' ?\. ?')?a(' ?\. ?')?l(' ?\. ?')?l(' ?\. ?')?_(' ?\. ?')?u(' ?\. ?')?s(' ?\. ?')?er_' ?\. ?'f(' ?\. ?')?u(' ?\. ?')?n(' ?\. ?')?c|c(' ?\. ?')?a(' ?\. ?')?l(' ?\. ?')?l(' ?\. ?')?_(' ?\. ?')?u(' ?\. ?')?s(' ?\. ?')?e(' ?\. ?')?r_f' ?\. ?'u(' ?\. ?')?n(' ?\. ?')?c|c(' ?\. ?')?a(' ?\. ?')?l(' ?\. ?')?l(' ?\. ?')?_(' ?\. ?')?u(' ?\. ?')?s(' ?\. ?')?e(' ?\. ?')?r(' ?\. ?')?_(' ?\. ?')?f' ?\. ?'unc)/
        $call_user_func_s6 = /(c(' ?\. ?')?a(' ?\. ?')?l(' ?\. ?')?l(' ?\. ?')?_(' ?\. ?')?u(' ?\. ?')?s(' ?\. ?')?e(' ?\. ?')?r(' ?\. ?')?_fu' ?\. ?'n(' ?\. ?')?c|c(' ?\. ?')?a(' ?\. ?')?l(' ?\. ?')?l(' ?\. ?')?_(' ?\. ?')?u(' ?\. ?')?s(' ?\. ?')?e(' ?\. ?')?r(' ?\. ?')?_(' ?\. ?')?fun' ?\. ?'c)/
        $base64_decode_s0 = /(b' ?\. ?'ase(' ?\. ?')?6(' ?\. ?')?4(' ?\. ?')?_(' ?\. ?')?d(' ?\. ?')?e(' ?\. ?')?c(' ?\. ?')?o(' ?\. ?')?d(' ?\. ?')?e|b(' ?\. ?')?a' ?\. ?'se6(' ?\. ?')?4(' ?\. ?')?_(' ?\. ?')?d(' ?\. ?')?e(' ?\. ?')?c(' ?\. ?')?o(' ?\. ?')?d(' ?\. ?')?e|bas' ?\. ?'e(' ?\. ?')?6(' ?\. ?')?4(' ?\. ?')?_(' ?\. ?')?d(' ?\. ?')?e(' ?\. ?')?c(' ?\. ?')?o(' ?\. ?')?d(' ?\. ?')?e|b(' ?\. ?')?a(' ?\. ?')?s' ?\. ?'e64(' ?\. ?')?_(' ?\. ?')?d(' ?\. ?')?e(' ?\. ?')?c(' ?\. ?')?o(' ?\. ?')?d(' ?\. ?')?e)/
        $base64_decode_s1 = /(b(' ?\. ?')?ase' ?\. ?'6(' ?\. ?')?4(' ?\. ?')?_(' ?\. ?')?d(' ?\. ?')?e(' ?\. ?')?c(' ?\. ?')?o(' ?\. ?')?d(' ?\. ?')?e|b(' ?\. ?')?a(' ?\. ?')?s(' ?\. ?')?e' ?\. ?'64_(' ?\. ?')?d(' ?\. ?')?e(' ?\. ?')?c(' ?\. ?')?o(' ?\. ?')?d(' ?\. ?')?e|b(' ?\. ?')?a(' ?\. ?')?se6' ?\. ?'4(' ?\. ?')?_(' ?\. ?')?d(' ?\. ?')?e(' ?\. ?')?c(' ?\. ?')?o(' ?\. ?')?d(' ?\. ?')?e|b(' ?\. ?')?a(' ?\. ?')?s(' ?\. ?')?e(' ?\. ?')?6' ?\. ?'4_d(' ?\. ?')?e(' ?\. ?')?c(' ?\. ?')?o(' ?\. ?')?d(' ?\. ?')?e)/
        $base64_decode_s2 = /(b(' ?\. ?')?a(' ?\. ?')?s(' ?\. ?')?e64' ?\. ?'_(' ?\. ?')?d(' ?\. ?')?e(' ?\. ?')?c(' ?\. ?')?o(' ?\. ?')?d(' ?\. ?')?e|b(' ?\. ?')?a(' ?\. ?')?s(' ?\. ?')?e(' ?\. ?')?6(' ?\. ?')?4' ?\. ?'_de(' ?\. ?')?c(' ?\. ?')?o(' ?\. ?')?d(' ?\. ?')?e|b(' ?\. ?')?a(' ?\. ?')?s(' ?\. ?')?e(' ?\. ?')?64_' ?\. ?'d(' ?\. ?')?e(' ?\. ?')?c(' ?\. ?')?o(' ?\. ?')?d(' ?\. ?')?e|b(' ?\. ?')?a(' ?\. ?')?s(' ?\. ?')?e(' ?\. ?')?6(' ?\. ?')?4(' ?\. ?')?_' ?\. ?'dec(' ?\. ?')?o(' ?\. ?')?d(' ?\. ?')?e)/
        $base64_decode_s3 = /(b(' ?\. ?')?a(' ?\. ?')?s(' ?\. ?')?e(' ?\. ?')?6(' ?\. ?')?4_d' ?\. ?'e(' ?\. ?')?c(' ?\. ?')?o(' ?\. ?')?d(' ?\. ?')?e|b(' ?\. ?')?a(' ?\. ?')?s(' ?\. ?')?e(' ?\. ?')?6(' ?\. ?')?4(' ?\. ?')?_(' ?\. ?')?d' ?\. ?'eco(' ?\. ?')?d(' ?\. ?')?e|b(' ?\. ?')?a(' ?\. ?')?s(' ?\. ?')?e(' ?\. ?')?6(' ?\. ?')?4(' ?\. ?')?_de' ?\. ?'c(' ?\. ?')?o(' ?\. ?')?d(' ?\. ?')?e|b(' ?\. ?')?a(' ?\. ?')?s(' ?\. ?')?e(' ?\. ?')?6(' ?\. ?')?4(' ?\. ?')?_(' ?\. ?')?d(' ?\. ?')?e' ?\. ?'cod(' ?\. ?')?e)/
        $base64_decode_s4 = /(b(' ?\. ?')?a(' ?\. ?')?s(' ?\. ?')?e(' ?\. ?')?6(' ?\. ?')?4(' ?\. ?')?_(' ?\. ?')?dec' ?\. ?'o(' ?\. ?')?d(' ?\. ?')?e|b(' ?\. ?')?a(' ?\. ?')?s(' ?\. ?')?e(' ?\. ?')?6(' ?\. ?')?4(' ?\. ?')?_(' ?\. ?')?d(' ?\. ?')?e(' ?\. ?')?c' ?\. ?'ode|b(' ?\. ?')?a(' ?\. ?')?s(' ?\. ?')?e(' ?\. ?')?6(' ?\. ?')?4(' ?\. ?')?_(' ?\. ?')?d(' ?\. ?')?eco' ?\. ?'d(' ?\. ?')?e|b(' ?\. ?')?a(' ?\. ?')?s(' ?\. ?')?e(' ?\. ?')?6(' ?\. ?')?4(' ?\. ?')?_(' ?\. ?')?d(' ?\. ?')?e(' ?\. ?')?cod' ?\. ?'e)/
        $gzinflate_s0 = /(g' ?\. ?'zin(' ?\. ?')?f(' ?\. ?')?l(' ?\. ?')?a(' ?\. ?')?t(' ?\. ?')?e|g(' ?\. ?')?z' ?\. ?'inf(' ?\. ?')?l(' ?\. ?')?a(' ?\. ?')?t(' ?\. ?')?e|gzi' ?\. ?'n(' ?\. ?')?f(' ?\. ?')?l(' ?\. ?')?a(' ?\. ?')?t(' ?\. ?')?e|g(' ?\. ?')?z(' ?\. ?')?i' ?\. ?'nfl(' ?\. ?')?a(' ?\. ?')?t(' ?\. ?')?e|g(' ?\. ?')?zin' ?\. ?'f(' ?\. ?')?l(' ?\. ?')?a(' ?\. ?')?t(' ?\. ?')?e|g(' ?\. ?')?z(' ?\. ?')?i(' ?\. ?')?n' ?\. ?'fla(' ?\. ?')?t(' ?\. ?')?e|g(' ?\. ?')?z(' ?\. ?')?inf' ?\. ?'l(' ?\. ?')?a(' ?\. ?')?t(' ?\. ?')?e)/
        $gzinflate_s1 = /(g(' ?\. ?')?z(' ?\. ?')?i(' ?\. ?')?n(' ?\. ?')?f' ?\. ?'lat(' ?\. ?')?e|g(' ?\. ?')?z(' ?\. ?')?i(' ?\. ?')?nfl' ?\. ?'a(' ?\. ?')?t(' ?\. ?')?e|g(' ?\. ?')?z(' ?\. ?')?i(' ?\. ?')?n(' ?\. ?')?f(' ?\. ?')?l' ?\. ?'ate|g(' ?\. ?')?z(' ?\. ?')?i(' ?\. ?')?n(' ?\. ?')?fla' ?\. ?'t(' ?\. ?')?e|g(' ?\. ?')?z(' ?\. ?')?i(' ?\. ?')?n(' ?\. ?')?f(' ?\. ?')?lat' ?\. ?'e)/
        $gzuncompress_s0 = /(g' ?\. ?'zun(' ?\. ?')?c(' ?\. ?')?o(' ?\. ?')?m(' ?\. ?')?p(' ?\. ?')?r(' ?\. ?')?e(' ?\. ?')?s(' ?\. ?')?s|g(' ?\. ?')?z' ?\. ?'unc(' ?\. ?')?o(' ?\. ?')?m(' ?\. ?')?p(' ?\. ?')?r(' ?\. ?')?e(' ?\. ?')?s(' ?\. ?')?s|gzu' ?\. ?'n(' ?\. ?')?c(' ?\. ?')?o(' ?\. ?')?m(' ?\. ?')?p(' ?\. ?')?r(' ?\. ?')?e(' ?\. ?')?s(' ?\. ?')?s|g(' ?\. ?')?z(' ?\. ?')?u' ?\. ?'nco(' ?\. ?')?m(' ?\. ?')?p(' ?\. ?')?r(' ?\. ?')?e(' ?\. ?')?s(' ?\. ?')?s)/
        $gzuncompress_s1 = /(g(' ?\. ?')?zun' ?\. ?'c(' ?\. ?')?o(' ?\. ?')?m(' ?\. ?')?p(' ?\. ?')?r(' ?\. ?')?e(' ?\. ?')?s(' ?\. ?')?s|g(' ?\. ?')?z(' ?\. ?')?unc' ?\. ?'o(' ?\. ?')?m(' ?\. ?')?p(' ?\. ?')?r(' ?\. ?')?e(' ?\. ?')?s(' ?\. ?')?s|g(' ?\. ?')?z(' ?\. ?')?u(' ?\. ?')?n(' ?\. ?')?c' ?\. ?'omp(' ?\. ?')?r(' ?\. ?')?e(' ?\. ?')?s(' ?\. ?')?s|g(' ?\. ?')?z(' ?\. ?')?u(' ?\. ?')?nco' ?\. ?'m(' ?\. ?')?p(' ?\. ?')?r(' ?\. ?')?e(' ?\. ?')?s(' ?\. ?')?s)/
        $gzuncompress_s2 = /(g(' ?\. ?')?z(' ?\. ?')?u(' ?\. ?')?n(' ?\. ?')?c(' ?\. ?')?o' ?\. ?'mpr(' ?\. ?')?e(' ?\. ?')?s(' ?\. ?')?s|g(' ?\. ?')?z(' ?\. ?')?u(' ?\. ?')?n(' ?\. ?')?c(' ?\. ?')?omp' ?\. ?'r(' ?\. ?')?e(' ?\. ?')?s(' ?\. ?')?s|g(' ?\. ?')?z(' ?\. ?')?u(' ?\. ?')?n(' ?\. ?')?c(' ?\. ?')?o(' ?\. ?')?mpr' ?\. ?'e(' ?\. ?')?s(' ?\. ?')?s|g(' ?\. ?')?z(' ?\. ?')?u(' ?\. ?')?n(' ?\. ?')?c(' ?\. ?')?o(' ?\. ?')?m(' ?\. ?')?p(' ?\. ?')?r' ?\. ?'ess)/
        $gzuncompress_s3 = /(g(' ?\. ?')?z(' ?\. ?')?u(' ?\. ?')?n(' ?\. ?')?c(' ?\. ?')?o(' ?\. ?')?m(' ?\. ?')?p(' ?\. ?')?res' ?\. ?'s)/
        $str_rot13_s0 = /(s' ?\. ?'tr_(' ?\. ?')?r(' ?\. ?')?o(' ?\. ?')?t(' ?\. ?')?1(' ?\. ?')?3|s(' ?\. ?')?t' ?\. ?'r_r(' ?\. ?')?o(' ?\. ?')?t(' ?\. ?')?1(' ?\. ?')?3|s(' ?\. ?')?t(' ?\. ?')?r' ?\. ?'_ro(' ?\. ?')?t(' ?\. ?')?1(' ?\. ?')?3|s(' ?\. ?')?tr_' ?\. ?'r(' ?\. ?')?o(' ?\. ?')?t(' ?\. ?')?1(' ?\. ?')?3|s(' ?\. ?')?t(' ?\. ?')?r(' ?\. ?')?_' ?\. ?'rot(' ?\. ?')?1(' ?\. ?')?3|s(' ?\. ?')?t(' ?\. ?')?r_r' ?\. ?'o(' ?\. ?')?t(' ?\. ?')?1(' ?\. ?')?3|s(' ?\. ?')?t(' ?\. ?')?r(' ?\. ?')?_(' ?\. ?')?r' ?\. ?'ot1(' ?\. ?')?3)/
        $str_rot13_s1 = /(s(' ?\. ?')?t(' ?\. ?')?r(' ?\. ?')?_ro' ?\. ?'t(' ?\. ?')?1(' ?\. ?')?3|s(' ?\. ?')?t(' ?\. ?')?r(' ?\. ?')?_(' ?\. ?')?r(' ?\. ?')?o' ?\. ?'t13|s(' ?\. ?')?t(' ?\. ?')?r(' ?\. ?')?_(' ?\. ?')?rot' ?\. ?'1(' ?\. ?')?3|s(' ?\. ?')?t(' ?\. ?')?r(' ?\. ?')?_(' ?\. ?')?r(' ?\. ?')?ot1' ?\. ?'3)/
        $file_put_contents_s0 = /(f' ?\. ?'ile(' ?\. ?')?_(' ?\. ?')?p(' ?\. ?')?u(' ?\. ?')?t(' ?\. ?')?_(' ?\. ?')?c(' ?\. ?')?o(' ?\. ?')?n(' ?\. ?')?t(' ?\. ?')?e(' ?\. ?')?n(' ?\. ?')?t(' ?\. ?')?s|f(' ?\. ?')?i' ?\. ?'le_(' ?\. ?')?p(' ?\. ?')?u(' ?\. ?')?t(' ?\. ?')?_(' ?\. ?')?c(' ?\. ?')?o(' ?\. ?')?n(' ?\. ?')?t(' ?\. ?')?e(' ?\. ?')?n(' ?\. ?')?t(' ?\. ?')?s|fil' ?\. ?'e(' ?\. ?')?_(' ?\. ?')?p(' ?\. ?')?u(' ?\. ?')?t(' ?\. ?')?_(' ?\. ?')?c(' ?\. ?')?o(' ?\. ?')?n(' ?\. ?')?t(' ?\. ?')?e(' ?\. ?')?n(' ?\. ?')?t(' ?\. ?')?s)/
        $file_put_contents_s1 = /(f(' ?\. ?')?i(' ?\. ?')?l' ?\. ?'e_p(' ?\. ?')?u(' ?\. ?')?t(' ?\. ?')?_(' ?\. ?')?c(' ?\. ?')?o(' ?\. ?')?n(' ?\. ?')?t(' ?\. ?')?e(' ?\. ?')?n(' ?\. ?')?t(' ?\. ?')?s|f(' ?\. ?')?ile' ?\. ?'_(' ?\. ?')?p(' ?\. ?')?u(' ?\. ?')?t(' ?\. ?')?_(' ?\. ?')?c(' ?\. ?')?o(' ?\. ?')?n(' ?\. ?')?t(' ?\. ?')?e(' ?\. ?')?n(' ?\. ?')?t(' ?\. ?')?s|f(' ?\. ?')?i(' ?\. ?')?l(' ?\. ?')?e' ?\. ?'_pu(' ?\. ?')?t(' ?\. ?')?_(' ?\. ?')?c(' ?\. ?')?o(' ?\. ?')?n(' ?\. ?')?t(' ?\. ?')?e(' ?\. ?')?n(' ?\. ?')?t(' ?\. ?')?s)/
        $file_put_contents_s2 = /(f(' ?\. ?')?i(' ?\. ?')?le_' ?\. ?'p(' ?\. ?')?u(' ?\. ?')?t(' ?\. ?')?_(' ?\. ?')?c(' ?\. ?')?o(' ?\. ?')?n(' ?\. ?')?t(' ?\. ?')?e(' ?\. ?')?n(' ?\. ?')?t(' ?\. ?')?s|f(' ?\. ?')?i(' ?\. ?')?l(' ?\. ?')?e(' ?\. ?')?_' ?\. ?'put(' ?\. ?')?_(' ?\. ?')?c(' ?\. ?')?o(' ?\. ?')?n(' ?\. ?')?t(' ?\. ?')?e(' ?\. ?')?n(' ?\. ?')?t(' ?\. ?')?s|f(' ?\. ?')?i(' ?\. ?')?l(' ?\. ?')?e_p' ?\. ?'u(' ?\. ?')?t(' ?\. ?')?_(' ?\. ?')?c(' ?\. ?')?o(' ?\. ?')?n(' ?\. ?')?t(' ?\. ?')?e(' ?\. ?')?n(' ?\. ?')?t(' ?\. ?')?s)/
        $file_put_contents_s3 = /(f(' ?\. ?')?i(' ?\. ?')?l(' ?\. ?')?e(' ?\. ?')?_(' ?\. ?')?p' ?\. ?'ut_(' ?\. ?')?c(' ?\. ?')?o(' ?\. ?')?n(' ?\. ?')?t(' ?\. ?')?e(' ?\. ?')?n(' ?\. ?')?t(' ?\. ?')?s|f(' ?\. ?')?i(' ?\. ?')?l(' ?\. ?')?e(' ?\. ?')?_pu' ?\. ?'t(' ?\. ?')?_(' ?\. ?')?c(' ?\. ?')?o(' ?\. ?')?n(' ?\. ?')?t(' ?\. ?')?e(' ?\. ?')?n(' ?\. ?')?t(' ?\. ?')?s|f(' ?\. ?')?i(' ?\. ?')?l(' ?\. ?')?e(' ?\. ?')?_(' ?\. ?')?p(' ?\. ?')?u' ?\. ?'t_c(' ?\. ?')?o(' ?\. ?')?n(' ?\. ?')?t(' ?\. ?')?e(' ?\. ?')?n(' ?\. ?')?t(' ?\. ?')?s)/
        $file_put_contents_s4 = /(f(' ?\. ?')?i(' ?\. ?')?l(' ?\. ?')?e(' ?\. ?')?_(' ?\. ?')?p(' ?\. ?')?u(' ?\. ?')?t' ?\. ?'_co(' ?\. ?')?n(' ?\. ?')?t(' ?\. ?')?e(' ?\. ?')?n(' ?\. ?')?t(' ?\. ?')?s|f(' ?\. ?')?i(' ?\. ?')?l(' ?\. ?')?e(' ?\. ?')?_(' ?\. ?')?p(' ?\. ?')?ut_' ?\. ?'c(' ?\. ?')?o(' ?\. ?')?n(' ?\. ?')?t(' ?\. ?')?e(' ?\. ?')?n(' ?\. ?')?t(' ?\. ?')?s|f(' ?\. ?')?i(' ?\. ?')?l(' ?\. ?')?e(' ?\. ?')?_(' ?\. ?')?p(' ?\. ?')?u(' ?\. ?')?t_c' ?\. ?'o(' ?\. ?')?n(' ?\. ?')?t(' ?\. ?')?e(' ?\. ?')?n(' ?\. ?')?t(' ?\. ?')?s)/
        $file_put_contents_s5 = /(f(' ?\. ?')?i(' ?\. ?')?l(' ?\. ?')?e(' ?\. ?')?_(' ?\. ?')?p(' ?\. ?')?u(' ?\. ?')?t(' ?\. ?')?_(' ?\. ?')?c' ?\. ?'ont(' ?\. ?')?e(' ?\. ?')?n(' ?\. ?')?t(' ?\. ?')?s|f(' ?\. ?')?i(' ?\. ?')?l(' ?\. ?')?e(' ?\. ?')?_(' ?\. ?')?p(' ?\. ?')?u(' ?\. ?')?t(' ?\. ?')?_co' ?\. ?'n(' ?\. ?')?t(' ?\. ?')?e(' ?\. ?')?n(' ?\. ?')?t(' ?\. ?')?s|f(' ?\. ?')?i(' ?\. ?')?l(' ?\. ?')?e(' ?\. ?')?_(' ?\. ?')?p(' ?\. ?')?u(' ?\. ?')?t(' ?\. ?')?_(' ?\. ?')?c(' ?\. ?')?o' ?\. ?'nte(' ?\. ?')?n(' ?\. ?')?t(' ?\. ?')?s)/
        $file_put_contents_s6 = /(f(' ?\. ?')?i(' ?\. ?')?l(' ?\. ?')?e(' ?\. ?')?_(' ?\. ?')?p(' ?\. ?')?u(' ?\. ?')?t(' ?\. ?')?_(' ?\. ?')?con' ?\. ?'t(' ?\. ?')?e(' ?\. ?')?n(' ?\. ?')?t(' ?\. ?')?s|f(' ?\. ?')?i(' ?\. ?')?l(' ?\. ?')?e(' ?\. ?')?_(' ?\. ?')?p(' ?\. ?')?u(' ?\. ?')?t(' ?\. ?')?_(' ?\. ?')?c(' ?\. ?')?o(' ?\. ?')?n' ?\. ?'ten(' ?\. ?')?t(' ?\. ?')?s|f(' ?\. ?')?i(' ?\. ?')?l(' ?\. ?')?e(' ?\. ?')?_(' ?\. ?')?p(' ?\. ?')?u(' ?\. ?')?t(' ?\. ?')?_(' ?\. ?')?c(' ?\. ?')?ont' ?\. ?'e(' ?\. ?')?n(' ?\. ?')?t(' ?\. ?')?s)/
        $file_put_contents_s7 = /(f(' ?\. ?')?i(' ?\. ?')?l(' ?\. ?')?e(' ?\. ?')?_(' ?\. ?')?p(' ?\. ?')?u(' ?\. ?')?t(' ?\. ?')?_(' ?\. ?')?c(' ?\. ?')?o(' ?\. ?')?n(' ?\. ?')?t' ?\. ?'ent(' ?\. ?')?s|f(' ?\. ?')?i(' ?\. ?')?l(' ?\. ?')?e(' ?\. ?')?_(' ?\. ?')?p(' ?\. ?')?u(' ?\. ?')?t(' ?\. ?')?_(' ?\. ?')?c(' ?\. ?')?o(' ?\. ?')?nte' ?\. ?'n(' ?\. ?')?t(' ?\. ?')?s|f(' ?\. ?')?i(' ?\. ?')?l(' ?\. ?')?e(' ?\. ?')?_(' ?\. ?')?p(' ?\. ?')?u(' ?\. ?')?t(' ?\. ?')?_(' ?\. ?')?c(' ?\. ?')?o(' ?\. ?')?n(' ?\. ?')?t(' ?\. ?')?e' ?\. ?'nts)/
        $file_put_contents_s8 = /(f(' ?\. ?')?i(' ?\. ?')?l(' ?\. ?')?e(' ?\. ?')?_(' ?\. ?')?p(' ?\. ?')?u(' ?\. ?')?t(' ?\. ?')?_(' ?\. ?')?c(' ?\. ?')?o(' ?\. ?')?n(' ?\. ?')?ten' ?\. ?'t(' ?\. ?')?s)/
        $move_uploaded_file_s0 = /(m' ?\. ?'ove(' ?\. ?')?_(' ?\. ?')?u(' ?\. ?')?p(' ?\. ?')?l(' ?\. ?')?o(' ?\. ?')?a(' ?\. ?')?d(' ?\. ?')?e(' ?\. ?')?d(' ?\. ?')?_(' ?\. ?')?f(' ?\. ?')?i(' ?\. ?')?l(' ?\. ?')?e|m(' ?\. ?')?o' ?\. ?'ve_(' ?\. ?')?u(' ?\. ?')?p(' ?\. ?')?l(' ?\. ?')?o(' ?\. ?')?a(' ?\. ?')?d(' ?\. ?')?e(' ?\. ?')?d(' ?\. ?')?_(' ?\. ?')?f(' ?\. ?')?i(' ?\. ?')?l(' ?\. ?')?e)/
        $move_uploaded_file_s1 = /(mov' ?\. ?'e(' ?\. ?')?_(' ?\. ?')?u(' ?\. ?')?p(' ?\. ?')?l(' ?\. ?')?o(' ?\. ?')?a(' ?\. ?')?d(' ?\. ?')?e(' ?\. ?')?d(' ?\. ?')?_(' ?\. ?')?f(' ?\. ?')?i(' ?\. ?')?l(' ?\. ?')?e|m(' ?\. ?')?o(' ?\. ?')?v' ?\. ?'e_u(' ?\. ?')?p(' ?\. ?')?l(' ?\. ?')?o(' ?\. ?')?a(' ?\. ?')?d(' ?\. ?')?e(' ?\. ?')?d(' ?\. ?')?_(' ?\. ?')?f(' ?\. ?')?i(' ?\. ?')?l(' ?\. ?')?e)/
        $move_uploaded_file_s2 = /(m(' ?\. ?')?ove' ?\. ?'_(' ?\. ?')?u(' ?\. ?')?p(' ?\. ?')?l(' ?\. ?')?o(' ?\. ?')?a(' ?\. ?')?d(' ?\. ?')?e(' ?\. ?')?d(' ?\. ?')?_(' ?\. ?')?f(' ?\. ?')?i(' ?\. ?')?l(' ?\. ?')?e|m(' ?\. ?')?o(' ?\. ?')?v(' ?\. ?')?e' ?\. ?'_up(' ?\. ?')?l(' ?\. ?')?o(' ?\. ?')?a(' ?\. ?')?d(' ?\. ?')?e(' ?\. ?')?d(' ?\. ?')?_(' ?\. ?')?f(' ?\. ?')?i(' ?\. ?')?l(' ?\. ?')?e)/
        $move_uploaded_file_s3 = /(m(' ?\. ?')?o(' ?\. ?')?ve_' ?\. ?'u(' ?\. ?')?p(' ?\. ?')?l(' ?\. ?')?o(' ?\. ?')?a(' ?\. ?')?d(' ?\. ?')?e(' ?\. ?')?d(' ?\. ?')?_(' ?\. ?')?f(' ?\. ?')?i(' ?\. ?')?l(' ?\. ?')?e|m(' ?\. ?')?o(' ?\. ?')?v(' ?\. ?')?e(' ?\. ?')?_' ?\. ?'upl(' ?\. ?')?o(' ?\. ?')?a(' ?\. ?')?d(' ?\. ?')?e(' ?\. ?')?d(' ?\. ?')?_(' ?\. ?')?f(' ?\. ?')?i(' ?\. ?')?l(' ?\. ?')?e)/
        $move_uploaded_file_s4 = /(m(' ?\. ?')?o(' ?\. ?')?v(' ?\. ?')?e_u' ?\. ?'p(' ?\. ?')?l(' ?\. ?')?o(' ?\. ?')?a(' ?\. ?')?d(' ?\. ?')?e(' ?\. ?')?d(' ?\. ?')?_(' ?\. ?')?f(' ?\. ?')?i(' ?\. ?')?l(' ?\. ?')?e|m(' ?\. ?')?o(' ?\. ?')?v(' ?\. ?')?e(' ?\. ?')?_(' ?\. ?')?u' ?\. ?'plo(' ?\. ?')?a(' ?\. ?')?d(' ?\. ?')?e(' ?\. ?')?d(' ?\. ?')?_(' ?\. ?')?f(' ?\. ?')?i(' ?\. ?')?l(' ?\. ?')?e)/
        $move_uploaded_file_s5 = /(m(' ?\. ?')?o(' ?\. ?')?v(' ?\. ?')?e(' ?\. ?')?_up' ?\. ?'l(' ?\. ?')?o(' ?\. ?')?a(' ?\. ?')?d(' ?\. ?')?e(' ?\. ?')?d(' ?\. ?')?_(' ?\. ?')?f(' ?\. ?')?i(' ?\. ?')?l(' ?\. ?')?e|m(' ?\. ?')?o(' ?\. ?')?v(' ?\. ?')?e(' ?\. ?')?_(' ?\. ?')?u(' ?\. ?')?p' ?\. ?'loa(' ?\. ?')?d(' ?\. ?')?e(' ?\. ?')?d(' ?\. ?')?_(' ?\. ?')?f(' ?\. ?')?i(' ?\. ?')?l(' ?\. ?')?e)/
        $move_uploaded_file_s6 = /(m(' ?\. ?')?o(' ?\. ?')?v(' ?\. ?')?e(' ?\. ?')?_(' ?\. ?')?upl' ?\. ?'o(' ?\. ?')?a(' ?\. ?')?d(' ?\. ?')?e(' ?\. ?')?d(' ?\. ?')?_(' ?\. ?')?f(' ?\. ?')?i(' ?\. ?')?l(' ?\. ?')?e|m(' ?\. ?')?o(' ?\. ?')?v(' ?\. ?')?e(' ?\. ?')?_(' ?\. ?')?u(' ?\. ?')?p(' ?\. ?')?l' ?\. ?'oad(' ?\. ?')?e(' ?\. ?')?d(' ?\. ?')?_(' ?\. ?')?f(' ?\. ?')?i(' ?\. ?')?l(' ?\. ?')?e)/
        $move_uploaded_file_s7 = /(m(' ?\. ?')?o(' ?\. ?')?v(' ?\. ?')?e(' ?\. ?')?_(' ?\. ?')?u(' ?\. ?')?plo' ?\. ?'a(' ?\. ?')?d(' ?\. ?')?e(' ?\. ?')?d(' ?\. ?')?_(' ?\. ?')?f(' ?\. ?')?i(' ?\. ?')?l(' ?\. ?')?e|m(' ?\. ?')?o(' ?\. ?')?v(' ?\. ?')?e(' ?\. ?')?_(' ?\. ?')?u(' ?\. ?')?p(' ?\. ?')?l(' ?\. ?')?o' ?\. ?'ade(' ?\. ?')?d(' ?\. ?')?_(' ?\. ?')?f(' ?\. ?')?i(' ?\. ?')?l(' ?\. ?')?e)/
        $move_uploaded_file_s8 = /(m(' ?\. ?')?o(' ?\. ?')?v(' ?\. ?')?e(' ?\. ?')?_(' ?\. ?')?u(' ?\. ?')?p(' ?\. ?')?loa' ?\. ?'d(' ?\. ?')?e(' ?\. ?')?d(' ?\. ?')?_(' ?\. ?')?f(' ?\. ?')?i(' ?\. ?')?l(' ?\. ?')?e|m(' ?\. ?')?o(' ?\. ?')?v(' ?\. ?')?e(' ?\. ?')?_(' ?\. ?')?u(' ?\. ?')?p(' ?\. ?')?l(' ?\. ?')?o(' ?\. ?')?a' ?\. ?'ded(' ?\. ?')?_(' ?\. ?')?f(' ?\. ?')?i(' ?\. ?')?l(' ?\. ?')?e)/
        $move_uploaded_file_s9 = /(m(' ?\. ?')?o(' ?\. ?')?v(' ?\. ?')?e(' ?\. ?')?_(' ?\. ?')?u(' ?\. ?')?p(' ?\. ?')?l(' ?\. ?')?oad' ?\. ?'e(' ?\. ?')?d(' ?\. ?')?_(' ?\. ?')?f(' ?\. ?')?i(' ?\. ?')?l(' ?\. ?')?e|m(' ?\. ?')?o(' ?\. ?')?v(' ?\. ?')?e(' ?\. ?')?_(' ?\. ?')?u(' ?\. ?')?p(' ?\. ?')?l(' ?\. ?')?o(' ?\. ?')?a(' ?\. ?')?d' ?\. ?'ed_(' ?\. ?')?f(' ?\. ?')?i(' ?\. ?')?l(' ?\. ?')?e)/
        $move_uploaded_file_s10 = /(m(' ?\. ?')?o(' ?\. ?')?v(' ?\. ?')?e(' ?\. ?')?_(' ?\. ?')?u(' ?\. ?')?p(' ?\. ?')?l(' ?\. ?')?o(' ?\. ?')?ade' ?\. ?'d(' ?\. ?')?_(' ?\. ?')?f(' ?\. ?')?i(' ?\. ?')?l(' ?\. ?')?e|m(' ?\. ?')?o(' ?\. ?')?v(' ?\. ?')?e(' ?\. ?')?_(' ?\. ?')?u(' ?\. ?')?p(' ?\. ?')?l(' ?\. ?')?o(' ?\. ?')?a(' ?\. ?')?d(' ?\. ?')?e' ?\. ?'d_f(' ?\. ?')?i(' ?\. ?')?l(' ?\. ?')?e)/
        $move_uploaded_file_s11 = /(m(' ?\. ?')?o(' ?\. ?')?v(' ?\. ?')?e(' ?\. ?')?_(' ?\. ?')?u(' ?\. ?')?p(' ?\. ?')?l(' ?\. ?')?o(' ?\. ?')?a(' ?\. ?')?ded' ?\. ?'_(' ?\. ?')?f(' ?\. ?')?i(' ?\. ?')?l(' ?\. ?')?e|m(' ?\. ?')?o(' ?\. ?')?v(' ?\. ?')?e(' ?\. ?')?_(' ?\. ?')?u(' ?\. ?')?p(' ?\. ?')?l(' ?\. ?')?o(' ?\. ?')?a(' ?\. ?')?d(' ?\. ?')?e(' ?\. ?')?d' ?\. ?'_fi(' ?\. ?')?l(' ?\. ?')?e)/
        $move_uploaded_file_s12 = /(m(' ?\. ?')?o(' ?\. ?')?v(' ?\. ?')?e(' ?\. ?')?_(' ?\. ?')?u(' ?\. ?')?p(' ?\. ?')?l(' ?\. ?')?o(' ?\. ?')?a(' ?\. ?')?d(' ?\. ?')?ed_' ?\. ?'f(' ?\. ?')?i(' ?\. ?')?l(' ?\. ?')?e|m(' ?\. ?')?o(' ?\. ?')?v(' ?\. ?')?e(' ?\. ?')?_(' ?\. ?')?u(' ?\. ?')?p(' ?\. ?')?l(' ?\. ?')?o(' ?\. ?')?a(' ?\. ?')?d(' ?\. ?')?e(' ?\. ?')?d_f' ?\. ?'i(' ?\. ?')?l(' ?\. ?')?e)/
        $move_uploaded_file_s13 = /(m(' ?\. ?')?o(' ?\. ?')?v(' ?\. ?')?e(' ?\. ?')?_(' ?\. ?')?u(' ?\. ?')?p(' ?\. ?')?l(' ?\. ?')?o(' ?\. ?')?a(' ?\. ?')?d(' ?\. ?')?e(' ?\. ?')?d(' ?\. ?')?_(' ?\. ?')?f' ?\. ?'ile|m(' ?\. ?')?o(' ?\. ?')?v(' ?\. ?')?e(' ?\. ?')?_(' ?\. ?')?u(' ?\. ?')?p(' ?\. ?')?l(' ?\. ?')?o(' ?\. ?')?a(' ?\. ?')?d(' ?\. ?')?e(' ?\. ?')?d(' ?\. ?')?_fi' ?\. ?'l(' ?\. ?')?e)/
        $move_uploaded_file_s14 = /(m(' ?\. ?')?o(' ?\. ?')?v(' ?\. ?')?e(' ?\. ?')?_(' ?\. ?')?u(' ?\. ?')?p(' ?\. ?')?l(' ?\. ?')?o(' ?\. ?')?a(' ?\. ?')?d(' ?\. ?')?e(' ?\. ?')?d(' ?\. ?')?_(' ?\. ?')?fil' ?\. ?'e)/
        $preg_replace_s0 = /(p' ?\. ?'reg(' ?\. ?')?_(' ?\. ?')?r(' ?\. ?')?e(' ?\. ?')?p(' ?\. ?')?l(' ?\. ?')?a(' ?\. ?')?c(' ?\. ?')?e|p(' ?\. ?')?r' ?\. ?'eg_(' ?\. ?')?r(' ?\. ?')?e(' ?\. ?')?p(' ?\. ?')?l(' ?\. ?')?a(' ?\. ?')?c(' ?\. ?')?e|p(' ?\. ?')?r(' ?\. ?')?e' ?\. ?'g_r(' ?\. ?')?e(' ?\. ?')?p(' ?\. ?')?l(' ?\. ?')?a(' ?\. ?')?c(' ?\. ?')?e|p(' ?\. ?')?reg' ?\. ?'_(' ?\. ?')?r(' ?\. ?')?e(' ?\. ?')?p(' ?\. ?')?l(' ?\. ?')?a(' ?\. ?')?c(' ?\. ?')?e)/
        $preg_replace_s1 = /(p(' ?\. ?')?r(' ?\. ?')?e(' ?\. ?')?g' ?\. ?'_re(' ?\. ?')?p(' ?\. ?')?l(' ?\. ?')?a(' ?\. ?')?c(' ?\. ?')?e|p(' ?\. ?')?r(' ?\. ?')?eg_' ?\. ?'r(' ?\. ?')?e(' ?\. ?')?p(' ?\. ?')?l(' ?\. ?')?a(' ?\. ?')?c(' ?\. ?')?e|p(' ?\. ?')?r(' ?\. ?')?e(' ?\. ?')?g(' ?\. ?')?_' ?\. ?'rep(' ?\. ?')?l(' ?\. ?')?a(' ?\. ?')?c(' ?\. ?')?e|p(' ?\. ?')?r(' ?\. ?')?e(' ?\. ?')?g_r' ?\. ?'e(' ?\. ?')?p(' ?\. ?')?l(' ?\. ?')?a(' ?\. ?')?c(' ?\. ?')?e)/
        $preg_replace_s2 = /(p(' ?\. ?')?r(' ?\. ?')?e(' ?\. ?')?g(' ?\. ?')?_(' ?\. ?')?r' ?\. ?'epl(' ?\. ?')?a(' ?\. ?')?c(' ?\. ?')?e|p(' ?\. ?')?r(' ?\. ?')?e(' ?\. ?')?g(' ?\. ?')?_re' ?\. ?'p(' ?\. ?')?l(' ?\. ?')?a(' ?\. ?')?c(' ?\. ?')?e|p(' ?\. ?')?r(' ?\. ?')?e(' ?\. ?')?g(' ?\. ?')?_(' ?\. ?')?r(' ?\. ?')?e' ?\. ?'pla(' ?\. ?')?c(' ?\. ?')?e|p(' ?\. ?')?r(' ?\. ?')?e(' ?\. ?')?g(' ?\. ?')?_(' ?\. ?')?rep' ?\. ?'l(' ?\. ?')?a(' ?\. ?')?c(' ?\. ?')?e)/
        $preg_replace_s3 = /(p(' ?\. ?')?r(' ?\. ?')?e(' ?\. ?')?g(' ?\. ?')?_(' ?\. ?')?r(' ?\. ?')?e(' ?\. ?')?p' ?\. ?'lac(' ?\. ?')?e|p(' ?\. ?')?r(' ?\. ?')?e(' ?\. ?')?g(' ?\. ?')?_(' ?\. ?')?r(' ?\. ?')?epl' ?\. ?'a(' ?\. ?')?c(' ?\. ?')?e|p(' ?\. ?')?r(' ?\. ?')?e(' ?\. ?')?g(' ?\. ?')?_(' ?\. ?')?r(' ?\. ?')?e(' ?\. ?')?p(' ?\. ?')?l' ?\. ?'ace|p(' ?\. ?')?r(' ?\. ?')?e(' ?\. ?')?g(' ?\. ?')?_(' ?\. ?')?r(' ?\. ?')?e(' ?\. ?')?pla' ?\. ?'c(' ?\. ?')?e)/
        $preg_replace_s4 = /(p(' ?\. ?')?r(' ?\. ?')?e(' ?\. ?')?g(' ?\. ?')?_(' ?\. ?')?r(' ?\. ?')?e(' ?\. ?')?p(' ?\. ?')?lac' ?\. ?'e)/
        $system_d0 = /(s" ?\. ?"yst(" ?\. ?")?e(" ?\. ?")?m|s(" ?\. ?")?y" ?\. ?"ste(" ?\. ?")?m|sys" ?\. ?"t(" ?\. ?")?e(" ?\. ?")?m|s(" ?\. ?")?y(" ?\. ?")?s" ?\. ?"tem|s(" ?\. ?")?yst" ?\. ?"e(" ?\. ?")?m|s(" ?\. ?")?y(" ?\. ?")?ste" ?\. ?"m)/
        $passthru_d0 = /(p" ?\. ?"ass(" ?\. ?")?t(" ?\. ?")?h(" ?\. ?")?r(" ?\. ?")?u|p(" ?\. ?")?a" ?\. ?"sst(" ?\. ?")?h(" ?\. ?")?r(" ?\. ?")?u|pas" ?\. ?"s(" ?\. ?")?t(" ?\. ?")?h(" ?\. ?")?r(" ?\. ?")?u|p(" ?\. ?")?a(" ?\. ?")?s" ?\. ?"sth(" ?\. ?")?r(" ?\. ?")?u|p(" ?\. ?")?ass" ?\. ?"t(" ?\. ?")?h(" ?\. ?")?r(" ?\. ?")?u|p(" ?\. ?")?a(" ?\. ?")?s(" ?\. ?")?s" ?\. ?"thr(" ?\. ?")?u|p(" ?\. ?")?a(" ?\. ?")?sst" ?\. ?"h(" ?\. ?")?r(" ?\. ?")?u|p(" ?\. ?")?a(" ?\. ?")?s(" ?\. ?")?s(" ?\. ?")?t" ?\. ?"hru)/
        $passthru_d1 = /(p(" ?\. ?")?a(" ?\. ?")?s(" ?\. ?")?sth" ?\. ?"r(" ?\. ?")?u|p(" ?\. ?")?a(" ?\. ?")?s(" ?\. ?")?s(" ?\. ?")?thr" ?\. ?"u)/
        $shell_exec_d0 = /(s" ?\. ?"hel(" ?\. ?")?l(" ?\. ?")?_(" ?\. ?")?e(" ?\. ?")?x(" ?\. ?")?e(" ?\. ?")?c|s(" ?\. ?")?h" ?\. ?"ell(" ?\. ?")?_(" ?\. ?")?e(" ?\. ?")?x(" ?\. ?")?e(" ?\. ?")?c|she" ?\. ?"l(" ?\. ?")?l(" ?\. ?")?_(" ?\. ?")?e(" ?\. ?")?x(" ?\. ?")?e(" ?\. ?")?c|s(" ?\. ?")?h(" ?\. ?")?e" ?\. ?"ll_(" ?\. ?")?e(" ?\. ?")?x(" ?\. ?")?e(" ?\. ?")?c|s(" ?\. ?")?hel" ?\. ?"l(" ?\. ?")?_(" ?\. ?")?e(" ?\. ?")?x(" ?\. ?")?e(" ?\. ?")?c|s(" ?\. ?")?h(" ?\. ?")?e(" ?\. ?")?l" ?\. ?"l_e(" ?\. ?")?x(" ?\. ?")?e(" ?\. ?")?c)/
        $shell_exec_d1 = /(s(" ?\. ?")?h(" ?\. ?")?e(" ?\. ?")?l(" ?\. ?")?l" ?\. ?"_ex(" ?\. ?")?e(" ?\. ?")?c|s(" ?\. ?")?h(" ?\. ?")?e(" ?\. ?")?ll_" ?\. ?"e(" ?\. ?")?x(" ?\. ?")?e(" ?\. ?")?c|s(" ?\. ?")?h(" ?\. ?")?e(" ?\. ?")?l(" ?\. ?")?l(" ?\. ?")?_" ?\. ?"exe(" ?\. ?")?c|s(" ?\. ?")?h(" ?\. ?")?e(" ?\. ?")?l(" ?\. ?")?l_e" ?\. ?"x(" ?\. ?")?e(" ?\. ?")?c|s(" ?\. ?")?h(" ?\. ?")?e(" ?\. ?")?l(" ?\. ?")?l(" ?\. ?")?_(" ?\. ?")?e" ?\. ?"xec|s(" ?\. ?")?h(" ?\. ?")?e(" ?\. ?")?l(" ?\. ?")?l(" ?\. ?")?_ex" ?\. ?"e(" ?\. ?")?c)/
        $shell_exec_d2 = /(s(" ?\. ?")?h(" ?\. ?")?e(" ?\. ?")?l(" ?\. ?")?l(" ?\. ?")?_(" ?\. ?")?exe" ?\. ?"c)/
        $proc_open_d0 = /(p" ?\. ?"roc(" ?\. ?")?_(" ?\. ?")?o(" ?\. ?")?p(" ?\. ?")?e(" ?\. ?")?n|p(" ?\. ?")?r" ?\. ?"oc_(" ?\. ?")?o(" ?\. ?")?p(" ?\. ?")?e(" ?\. ?")?n|pro" ?\. ?"c(" ?\. ?")?_(" ?\. ?")?o(" ?\. ?")?p(" ?\. ?")?e(" ?\. ?")?n|p(" ?\. ?")?r(" ?\. ?")?o" ?\. ?"c_o(" ?\. ?")?p(" ?\. ?")?e(" ?\. ?")?n|p(" ?\. ?")?roc" ?\. ?"_(" ?\. ?")?o(" ?\. ?")?p(" ?\. ?")?e(" ?\. ?")?n|p(" ?\. ?")?r(" ?\. ?")?o(" ?\. ?")?c" ?\. ?"_op(" ?\. ?")?e(" ?\. ?")?n|p(" ?\. ?")?r(" ?\. ?")?oc_" ?\. ?"o(" ?\. ?")?p(" ?\. ?")?e(" ?\. ?")?n)/
        $proc_open_d1 = /(p(" ?\. ?")?r(" ?\. ?")?o(" ?\. ?")?c_o" ?\. ?"p(" ?\. ?")?e(" ?\. ?")?n|p(" ?\. ?")?r(" ?\. ?")?o(" ?\. ?")?c(" ?\. ?")?_(" ?\. ?")?o" ?\. ?"pen|p(" ?\. ?")?r(" ?\. ?")?o(" ?\. ?")?c(" ?\. ?")?_op" ?\. ?"e(" ?\. ?")?n|p(" ?\. ?")?r(" ?\. ?")?o(" ?\. ?")?c(" ?\. ?")?_(" ?\. ?")?ope" ?\. ?"n)/
        $popen_d0 = /(p(" ?\. ?")?o" ?\. ?"pen|pop" ?\. ?"e(" ?\. ?")?n|p(" ?\. ?")?ope" ?\. ?"n)/
        $pcntl_exec_d0 = /(p" ?\. ?"cnt(" ?\. ?")?l(" ?\. ?")?_(" ?\. ?")?e(" ?\. ?")?x(" ?\. ?")?e(" ?\. ?")?c|p(" ?\. ?")?c" ?\. ?"ntl(" ?\. ?")?_(" ?\. ?")?e(" ?\. ?")?x(" ?\. ?")?e(" ?\. ?")?c|pcn" ?\. ?"t(" ?\. ?")?l(" ?\. ?")?_(" ?\. ?")?e(" ?\. ?")?x(" ?\. ?")?e(" ?\. ?")?c|p(" ?\. ?")?c(" ?\. ?")?n" ?\. ?"tl_(" ?\. ?")?e(" ?\. ?")?x(" ?\. ?")?e(" ?\. ?")?c|p(" ?\. ?")?cnt" ?\. ?"l(" ?\. ?")?_(" ?\. ?")?e(" ?\. ?")?x(" ?\. ?")?e(" ?\. ?")?c|p(" ?\. ?")?c(" ?\. ?")?n(" ?\. ?")?t" ?\. ?"l_e(" ?\. ?")?x(" ?\. ?")?e(" ?\. ?")?c)/
        $pcntl_exec_d1 = /(p(" ?\. ?")?c(" ?\. ?")?ntl" ?\. ?"_(" ?\. ?")?e(" ?\. ?")?x(" ?\. ?")?e(" ?\. ?")?c|p(" ?\. ?")?c(" ?\. ?")?n(" ?\. ?")?t(" ?\. ?")?l" ?\. ?"_ex(" ?\. ?")?e(" ?\. ?")?c|p(" ?\. ?")?c(" ?\. ?")?n(" ?\. ?")?tl_" ?\. ?"e(" ?\. ?")?x(" ?\. ?")?e(" ?\. ?")?c|p(" ?\. ?")?c(" ?\. ?")?n(" ?\. ?")?t(" ?\. ?")?l(" ?\. ?")?_" ?\. ?"exe(" ?\. ?")?c|p(" ?\. ?")?c(" ?\. ?")?n(" ?\. ?")?t(" ?\. ?")?l_e" ?\. ?"x(" ?\. ?")?e(" ?\. ?")?c|p(" ?\. ?")?c(" ?\. ?")?n(" ?\. ?")?t(" ?\. ?")?l(" ?\. ?")?_(" ?\. ?")?e" ?\. ?"xec)/
        $pcntl_exec_d2 = /(p(" ?\. ?")?c(" ?\. ?")?n(" ?\. ?")?t(" ?\. ?")?l(" ?\. ?")?_ex" ?\. ?"e(" ?\. ?")?c|p(" ?\. ?")?c(" ?\. ?")?n(" ?\. ?")?t(" ?\. ?")?l(" ?\. ?")?_(" ?\. ?")?exe" ?\. ?"c)/
        $assert_d0 = /(a" ?\. ?"sse(" ?\. ?")?r(" ?\. ?")?t|a(" ?\. ?")?s" ?\. ?"ser(" ?\. ?")?t|ass" ?\. ?"e(" ?\. ?")?r(" ?\. ?")?t|a(" ?\. ?")?s(" ?\. ?")?s" ?\. ?"ert|a(" ?\. ?")?sse" ?\. ?"r(" ?\. ?")?t|a(" ?\. ?")?s(" ?\. ?")?ser" ?\. ?"t)/
        $create_function_d0 = /(c" ?\. ?"rea(" ?\. ?")?t(" ?\. ?")?e(" ?\. ?")?_(" ?\. ?")?f(" ?\. ?")?u(" ?\. ?")?n(" ?\. ?")?c(" ?\. ?")?t(" ?\. ?")?i(" ?\. ?")?o(" ?\. ?")?n|c(" ?\. ?")?r" ?\. ?"eat(" ?\. ?")?e(" ?\. ?")?_(" ?\. ?")?f(" ?\. ?")?u(" ?\. ?")?n(" ?\. ?")?c(" ?\. ?")?t(" ?\. ?")?i(" ?\. ?")?o(" ?\. ?")?n|cre" ?\. ?"a(" ?\. ?")?t(" ?\. ?")?e(" ?\. ?")?_(" ?\. ?")?f(" ?\. ?")?u(" ?\. ?")?n(" ?\. ?")?c(" ?\. ?")?t(" ?\. ?")?i(" ?\. ?")?o(" ?\. ?")?n)/
        $create_function_d1 = /(c(" ?\. ?")?r(" ?\. ?")?e" ?\. ?"ate(" ?\. ?")?_(" ?\. ?")?f(" ?\. ?")?u(" ?\. ?")?n(" ?\. ?")?c(" ?\. ?")?t(" ?\. ?")?i(" ?\. ?")?o(" ?\. ?")?n|c(" ?\. ?")?rea" ?\. ?"t(" ?\. ?")?e(" ?\. ?")?_(" ?\. ?")?f(" ?\. ?")?u(" ?\. ?")?n(" ?\. ?")?c(" ?\. ?")?t(" ?\. ?")?i(" ?\. ?")?o(" ?\. ?")?n|c(" ?\. ?")?r(" ?\. ?")?e(" ?\. ?")?a" ?\. ?"te_(" ?\. ?")?f(" ?\. ?")?u(" ?\. ?")?n(" ?\. ?")?c(" ?\. ?")?t(" ?\. ?")?i(" ?\. ?")?o(" ?\. ?")?n)/
        $create_function_d2 = /(c(" ?\. ?")?r(" ?\. ?")?eat" ?\. ?"e(" ?\. ?")?_(" ?\. ?")?f(" ?\. ?")?u(" ?\. ?")?n(" ?\. ?")?c(" ?\. ?")?t(" ?\. ?")?i(" ?\. ?")?o(" ?\. ?")?n|c(" ?\. ?")?r(" ?\. ?")?e(" ?\. ?")?a(" ?\. ?")?t" ?\. ?"e_f(" ?\. ?")?u(" ?\. ?")?n(" ?\. ?")?c(" ?\. ?")?t(" ?\. ?")?i(" ?\. ?")?o(" ?\. ?")?n|c(" ?\. ?")?r(" ?\. ?")?e(" ?\. ?")?a(" ?\. ?")?t(" ?\. ?")?e" ?\. ?"_fu(" ?\. ?")?n(" ?\. ?")?c(" ?\. ?")?t(" ?\. ?")?i(" ?\. ?")?o(" ?\. ?")?n)/
        $create_function_d3 = /(c(" ?\. ?")?r(" ?\. ?")?e(" ?\. ?")?a(" ?\. ?")?te_" ?\. ?"f(" ?\. ?")?u(" ?\. ?")?n(" ?\. ?")?c(" ?\. ?")?t(" ?\. ?")?i(" ?\. ?")?o(" ?\. ?")?n|c(" ?\. ?")?r(" ?\. ?")?e(" ?\. ?")?a(" ?\. ?")?t(" ?\. ?")?e_f" ?\. ?"u(" ?\. ?")?n(" ?\. ?")?c(" ?\. ?")?t(" ?\. ?")?i(" ?\. ?")?o(" ?\. ?")?n|c(" ?\. ?")?r(" ?\. ?")?e(" ?\. ?")?a(" ?\. ?")?t(" ?\. ?")?e(" ?\. ?")?_(" ?\. ?")?f" ?\. ?"unc(" ?\. ?")?t(" ?\. ?")?i(" ?\. ?")?o(" ?\. ?")?n)/
        $create_function_d4 = /(c(" ?\. ?")?r(" ?\. ?")?e(" ?\. ?")?a(" ?\. ?")?t(" ?\. ?")?e(" ?\. ?")?_fu" ?\. ?"n(" ?\. ?")?c(" ?\. ?")?t(" ?\. ?")?i(" ?\. ?")?o(" ?\. ?")?n|c(" ?\. ?")?r(" ?\. ?")?e(" ?\. ?")?a(" ?\. ?")?t(" ?\. ?")?e(" ?\. ?")?_(" ?\. ?")?f(" ?\. ?")?u" ?\. ?"nct(" ?\. ?")?i(" ?\. ?")?o(" ?\. ?")?n|c(" ?\. ?")?r(" ?\. ?")?e(" ?\. ?")?a(" ?\. ?")?t(" ?\. ?")?e(" ?\. ?")?_(" ?\. ?")?fun" ?\. ?"c(" ?\. ?")?t(" ?\. ?")?i(" ?\. ?")?o(" ?\. ?")?n)/
        $create_function_d5 = /(c(" ?\. ?")?r(" ?\. ?")?e(" ?\. ?")?a(" ?\. ?")?t(" ?\. ?")?e(" ?\. ?")?_(" ?\. ?")?f(" ?\. ?")?u(" ?\. ?")?n" ?\. ?"cti(" ?\. ?")?o(" ?\. ?")?n|c(" ?\. ?")?r(" ?\. ?")?e(" ?\. ?")?a(" ?\. ?")?t(" ?\. ?")?e(" ?\. ?")?_(" ?\. ?")?f(" ?\. ?")?unc" ?\. ?"t(" ?\. ?")?i(" ?\. ?")?o(" ?\. ?")?n|c(" ?\. ?")?r(" ?\. ?")?e(" ?\. ?")?a(" ?\. ?")?t(" ?\. ?")?e(" ?\. ?")?_(" ?\. ?")?f(" ?\. ?")?u(" ?\. ?")?n(" ?\. ?")?c" ?\. ?"tio(" ?\. ?")?n)/
        $create_function_d6 = /(c(" ?\. ?")?r(" ?\. ?")?e(" ?\. ?")?a(" ?\. ?")?t(" ?\. ?")?e(" ?\. ?")?_(" ?\. ?")?f(" ?\. ?")?u(" ?\. ?")?nct" ?\. ?"i(" ?\. ?")?o(" ?\. ?")?n|c(" ?\. ?")?r(" ?\. ?")?e(" ?\. ?")?a(" ?\. ?")?t(" ?\. ?")?e(" ?\. ?")?_(" ?\. ?")?f(" ?\. ?")?u(" ?\. ?")?n(" ?\. ?")?c(" ?\. ?")?t" ?\. ?"ion|c(" ?\. ?")?r(" ?\. ?")?e(" ?\. ?")?a(" ?\. ?")?t(" ?\. ?")?e(" ?\. ?")?_(" ?\. ?")?f(" ?\. ?")?u(" ?\. ?")?n(" ?\. ?")?cti" ?\. ?"o(" ?\. ?")?n)/
        $create_function_d7 = /(c(" ?\. ?")?r(" ?\. ?")?e(" ?\. ?")?a(" ?\. ?")?t(" ?\. ?")?e(" ?\. ?")?_(" ?\. ?")?f(" ?\. ?")?u(" ?\. ?")?n(" ?\. ?")?c(" ?\. ?")?tio" ?\. ?"n)/
        $call_user_func_d0 = /(c" ?\. ?"all(" ?\. ?")?_(" ?\. ?")?u(" ?\. ?")?s(" ?\. ?")?e(" ?\. ?")?r(" ?\. ?")?_(" ?\. ?")?f(" ?\. ?")?u(" ?\. ?")?n(" ?\. ?")?c|c(" ?\. ?")?a" ?\. ?"ll_(" ?\. ?")?u(" ?\. ?")?s(" ?\. ?")?e(" ?\. ?")?r(" ?\. ?")?_(" ?\. ?")?f(" ?\. ?")?u(" ?\. ?")?n(" ?\. ?")?c|cal" ?\. ?"l(" ?\. ?")?_(" ?\. ?")?u(" ?\. ?")?s(" ?\. ?")?e(" ?\. ?")?r(" ?\. ?")?_(" ?\. ?")?f(" ?\. ?")?u(" ?\. ?")?n(" ?\. ?")?c)/
        $call_user_func_d1 = /(c(" ?\. ?")?a(" ?\. ?")?l" ?\. ?"l_u(" ?\. ?")?s(" ?\. ?")?e(" ?\. ?")?r(" ?\. ?")?_(" ?\. ?")?f(" ?\. ?")?u(" ?\. ?")?n(" ?\. ?")?c|c(" ?\. ?")?all" ?\. ?"_(" ?\. ?")?u(" ?\. ?")?s(" ?\. ?")?e(" ?\. ?")?r(" ?\. ?")?_(" ?\. ?")?f(" ?\. ?")?u(" ?\. ?")?n(" ?\. ?")?c|c(" ?\. ?")?a(" ?\. ?")?l(" ?\. ?")?l" ?\. ?"_us(" ?\. ?")?e(" ?\. ?")?r(" ?\. ?")?_(" ?\. ?")?f(" ?\. ?")?u(" ?\. ?")?n(" ?\. ?")?c)/
        $call_user_func_d2 = /(c(" ?\. ?")?a(" ?\. ?")?ll_" ?\. ?"u(" ?\. ?")?s(" ?\. ?")?e(" ?\. ?")?r(" ?\. ?")?_(" ?\. ?")?f(" ?\. ?")?u(" ?\. ?")?n(" ?\. ?")?c|c(" ?\. ?")?a(" ?\. ?")?l(" ?\. ?")?l_u" ?\. ?"s(" ?\. ?")?e(" ?\. ?")?r(" ?\. ?")?_(" ?\. ?")?f(" ?\. ?")?u(" ?\. ?")?n(" ?\. ?")?c|c(" ?\. ?")?a(" ?\. ?")?l(" ?\. ?")?l(" ?\. ?")?_(" ?\. ?")?u" ?\. ?"ser(" ?\. ?")?_(" ?\. ?")?f(" ?\. ?")?u(" ?\. ?")?n(" ?\. ?")?c)/
        $call_user_func_d3 = /(c(" ?\. ?")?a(" ?\. ?")?l(" ?\. ?")?l(" ?\. ?")?_us" ?\. ?"e(" ?\. ?")?r(" ?\. ?")?_(" ?\. ?")?f(" ?\. ?")?u(" ?\. ?")?n(" ?\. ?")?c|c(" ?\. ?")?a(" ?\. ?")?l(" ?\. ?")?l(" ?\. ?")?_(" ?\. ?")?u(" ?\. ?")?s" ?\. ?"er_(" ?\. ?")?f(" ?\. ?")?u(" ?\. ?")?n(" ?\. ?")?c|c(" ?\. ?")?a(" ?\. ?")?l(" ?\. ?")?l(" ?\. ?")?_(" ?\. ?")?use" ?\. ?"r(" ?\. ?")?_(" ?\. ?")?f(" ?\. ?")?u(" ?\. ?")?n(" ?\. ?")?c)/
        $call_user_func_d4 = /(c(" ?\. ?")?a(" ?\. ?")?l(" ?\. ?")?l(" ?\. ?")?_(" ?\. ?")?u(" ?\. ?")?s(" ?\. ?")?e" ?\. ?"r_f(" ?\. ?")?u(" ?\. ?")?n(" ?\. ?")?c|c(" ?\. ?")?a(" ?\. ?")?l(" ?\. ?")?l(" ?\. ?")?_(" ?\. ?")?u(" ?\. ?")?ser" ?\. ?"_(" ?\. ?")?f(" ?\. ?")?u(" ?\. ?")?n(" ?\. ?")?c|c(" ?\. ?")?a(" ?\. ?")?l(" ?\. ?")?l(" ?\. ?")?_(" ?\. ?")?u(" ?\. ?")?s(" ?\. ?")?e(" ?\. ?")?r" ?\. ?"_fu(" ?\. ?")?n(" ?\. ?")?c)/
        $call_user_func_d5 = /(c(" ?\. ?")?a(" ?\. ?")?l(" ?\. ?")?l(" ?\. ?")?_(" ?\. ?")?u(" ?\. ?")?s(" ?\. ?")?er_" ?\. ?"f(" ?\. ?")?u(" ?\. ?")?n(" ?\. ?")?c|c(" ?\. ?")?a(" ?\. ?")?l(" ?\. ?")?l(" ?\. ?")?_(" ?\. ?")?u(" ?\. ?")?s(" ?\. ?")?e(" ?\. ?")?r_f" ?\. ?"u(" ?\. ?")?n(" ?\. ?")?c|c(" ?\. ?")?a(" ?\. ?")?l(" ?\. ?")?l(" ?\. ?")?_(" ?\. ?")?u(" ?\. ?")?s(" ?\. ?")?e(" ?\. ?")?r(" ?\. ?")?_(" ?\. ?")?f" ?\. ?"unc)/
        $call_user_func_d6 = /(c(" ?\. ?")?a(" ?\. ?")?l(" ?\. ?")?l(" ?\. ?")?_(" ?\. ?")?u(" ?\. ?")?s(" ?\. ?")?e(" ?\. ?")?r(" ?\. ?")?_fu" ?\. ?"n(" ?\. ?")?c|c(" ?\. ?")?a(" ?\. ?")?l(" ?\. ?")?l(" ?\. ?")?_(" ?\. ?")?u(" ?\. ?")?s(" ?\. ?")?e(" ?\. ?")?r(" ?\. ?")?_(" ?\. ?")?fun" ?\. ?"c)/
        $base64_decode_d0 = /(b" ?\. ?"ase(" ?\. ?")?6(" ?\. ?")?4(" ?\. ?")?_(" ?\. ?")?d(" ?\. ?")?e(" ?\. ?")?c(" ?\. ?")?o(" ?\. ?")?d(" ?\. ?")?e|b(" ?\. ?")?a" ?\. ?"se6(" ?\. ?")?4(" ?\. ?")?_(" ?\. ?")?d(" ?\. ?")?e(" ?\. ?")?c(" ?\. ?")?o(" ?\. ?")?d(" ?\. ?")?e|bas" ?\. ?"e(" ?\. ?")?6(" ?\. ?")?4(" ?\. ?")?_(" ?\. ?")?d(" ?\. ?")?e(" ?\. ?")?c(" ?\. ?")?o(" ?\. ?")?d(" ?\. ?")?e|b(" ?\. ?")?a(" ?\. ?")?s" ?\. ?"e64(" ?\. ?")?_(" ?\. ?")?d(" ?\. ?")?e(" ?\. ?")?c(" ?\. ?")?o(" ?\. ?")?d(" ?\. ?")?e)/
        $base64_decode_d1 = /(b(" ?\. ?")?ase" ?\. ?"6(" ?\. ?")?4(" ?\. ?")?_(" ?\. ?")?d(" ?\. ?")?e(" ?\. ?")?c(" ?\. ?")?o(" ?\. ?")?d(" ?\. ?")?e|b(" ?\. ?")?a(" ?\. ?")?s(" ?\. ?")?e" ?\. ?"64_(" ?\. ?")?d(" ?\. ?")?e(" ?\. ?")?c(" ?\. ?")?o(" ?\. ?")?d(" ?\. ?")?e|b(" ?\. ?")?a(" ?\. ?")?se6" ?\. ?"4(" ?\. ?")?_(" ?\. ?")?d(" ?\. ?")?e(" ?\. ?")?c(" ?\. ?")?o(" ?\. ?")?d(" ?\. ?")?e|b(" ?\. ?")?a(" ?\. ?")?s(" ?\. ?")?e(" ?\. ?")?6" ?\. ?"4_d(" ?\. ?")?e(" ?\. ?")?c(" ?\. ?")?o(" ?\. ?")?d(" ?\. ?")?e)/
        $base64_decode_d2 = /(b(" ?\. ?")?a(" ?\. ?")?s(" ?\. ?")?e64" ?\. ?"_(" ?\. ?")?d(" ?\. ?")?e(" ?\. ?")?c(" ?\. ?")?o(" ?\. ?")?d(" ?\. ?")?e|b(" ?\. ?")?a(" ?\. ?")?s(" ?\. ?")?e(" ?\. ?")?6(" ?\. ?")?4" ?\. ?"_de(" ?\. ?")?c(" ?\. ?")?o(" ?\. ?")?d(" ?\. ?")?e|b(" ?\. ?")?a(" ?\. ?")?s(" ?\. ?")?e(" ?\. ?")?64_" ?\. ?"d(" ?\. ?")?e(" ?\. ?")?c(" ?\. ?")?o(" ?\. ?")?d(" ?\. ?")?e|b(" ?\. ?")?a(" ?\. ?")?s(" ?\. ?")?e(" ?\. ?")?6(" ?\. ?")?4(" ?\. ?")?_" ?\. ?"dec(" ?\. ?")?o(" ?\. ?")?d(" ?\. ?")?e)/
        $base64_decode_d3 = /(b(" ?\. ?")?a(" ?\. ?")?s(" ?\. ?")?e(" ?\. ?")?6(" ?\. ?")?4_d" ?\. ?"e(" ?\. ?")?c(" ?\. ?")?o(" ?\. ?")?d(" ?\. ?")?e|b(" ?\. ?")?a(" ?\. ?")?s(" ?\. ?")?e(" ?\. ?")?6(" ?\. ?")?4(" ?\. ?")?_(" ?\. ?")?d" ?\. ?"eco(" ?\. ?")?d(" ?\. ?")?e|b(" ?\. ?")?a(" ?\. ?")?s(" ?\. ?")?e(" ?\. ?")?6(" ?\. ?")?4(" ?\. ?")?_de" ?\. ?"c(" ?\. ?")?o(" ?\. ?")?d(" ?\. ?")?e|b(" ?\. ?")?a(" ?\. ?")?s(" ?\. ?")?e(" ?\. ?")?6(" ?\. ?")?4(" ?\. ?")?_(" ?\. ?")?d(" ?\. ?")?e" ?\. ?"cod(" ?\. ?")?e)/
        $base64_decode_d4 = /(b(" ?\. ?")?a(" ?\. ?")?s(" ?\. ?")?e(" ?\. ?")?6(" ?\. ?")?4(" ?\. ?")?_(" ?\. ?")?dec" ?\. ?"o(" ?\. ?")?d(" ?\. ?")?e|b(" ?\. ?")?a(" ?\. ?")?s(" ?\. ?")?e(" ?\. ?")?6(" ?\. ?")?4(" ?\. ?")?_(" ?\. ?")?d(" ?\. ?")?e(" ?\. ?")?c" ?\. ?"ode|b(" ?\. ?")?a(" ?\. ?")?s(" ?\. ?")?e(" ?\. ?")?6(" ?\. ?")?4(" ?\. ?")?_(" ?\. ?")?d(" ?\. ?")?eco" ?\. ?"d(" ?\. ?")?e|b(" ?\. ?")?a(" ?\. ?")?s(" ?\. ?")?e(" ?\. ?")?6(" ?\. ?")?4(" ?\. ?")?_(" ?\. ?")?d(" ?\. ?")?e(" ?\. ?")?cod" ?\. ?"e)/
        $gzinflate_d0 = /(g" ?\. ?"zin(" ?\. ?")?f(" ?\. ?")?l(" ?\. ?")?a(" ?\. ?")?t(" ?\. ?")?e|g(" ?\. ?")?z" ?\. ?"inf(" ?\. ?")?l(" ?\. ?")?a(" ?\. ?")?t(" ?\. ?")?e|gzi" ?\. ?"n(" ?\. ?")?f(" ?\. ?")?l(" ?\. ?")?a(" ?\. ?")?t(" ?\. ?")?e|g(" ?\. ?")?z(" ?\. ?")?i" ?\. ?"nfl(" ?\. ?")?a(" ?\. ?")?t(" ?\. ?")?e|g(" ?\. ?")?zin" ?\. ?"f(" ?\. ?")?l(" ?\. ?")?a(" ?\. ?")?t(" ?\. ?")?e|g(" ?\. ?")?z(" ?\. ?")?i(" ?\. ?")?n" ?\. ?"fla(" ?\. ?")?t(" ?\. ?")?e|g(" ?\. ?")?z(" ?\. ?")?inf" ?\. ?"l(" ?\. ?")?a(" ?\. ?")?t(" ?\. ?")?e)/
        $gzinflate_d1 = /(g(" ?\. ?")?z(" ?\. ?")?i(" ?\. ?")?n(" ?\. ?")?f" ?\. ?"lat(" ?\. ?")?e|g(" ?\. ?")?z(" ?\. ?")?i(" ?\. ?")?nfl" ?\. ?"a(" ?\. ?")?t(" ?\. ?")?e|g(" ?\. ?")?z(" ?\. ?")?i(" ?\. ?")?n(" ?\. ?")?f(" ?\. ?")?l" ?\. ?"ate|g(" ?\. ?")?z(" ?\. ?")?i(" ?\. ?")?n(" ?\. ?")?fla" ?\. ?"t(" ?\. ?")?e|g(" ?\. ?")?z(" ?\. ?")?i(" ?\. ?")?n(" ?\. ?")?f(" ?\. ?")?lat" ?\. ?"e)/
        $gzuncompress_d0 = /(g" ?\. ?"zun(" ?\. ?")?c(" ?\. ?")?o(" ?\. ?")?m(" ?\. ?")?p(" ?\. ?")?r(" ?\. ?")?e(" ?\. ?")?s(" ?\. ?")?s|g(" ?\. ?")?z" ?\. ?"unc(" ?\. ?")?o(" ?\. ?")?m(" ?\. ?")?p(" ?\. ?")?r(" ?\. ?")?e(" ?\. ?")?s(" ?\. ?")?s|gzu" ?\. ?"n(" ?\. ?")?c(" ?\. ?")?o(" ?\. ?")?m(" ?\. ?")?p(" ?\. ?")?r(" ?\. ?")?e(" ?\. ?")?s(" ?\. ?")?s|g(" ?\. ?")?z(" ?\. ?")?u" ?\. ?"nco(" ?\. ?")?m(" ?\. ?")?p(" ?\. ?")?r(" ?\. ?")?e(" ?\. ?")?s(" ?\. ?")?s)/
        $gzuncompress_d1 = /(g(" ?\. ?")?zun" ?\. ?"c(" ?\. ?")?o(" ?\. ?")?m(" ?\. ?")?p(" ?\. ?")?r(" ?\. ?")?e(" ?\. ?")?s(" ?\. ?")?s|g(" ?\. ?")?z(" ?\. ?")?unc" ?\. ?"o(" ?\. ?")?m(" ?\. ?")?p(" ?\. ?")?r(" ?\. ?")?e(" ?\. ?")?s(" ?\. ?")?s|g(" ?\. ?")?z(" ?\. ?")?u(" ?\. ?")?n(" ?\. ?")?c" ?\. ?"omp(" ?\. ?")?r(" ?\. ?")?e(" ?\. ?")?s(" ?\. ?")?s|g(" ?\. ?")?z(" ?\. ?")?u(" ?\. ?")?nco" ?\. ?"m(" ?\. ?")?p(" ?\. ?")?r(" ?\. ?")?e(" ?\. ?")?s(" ?\. ?")?s)/
        $gzuncompress_d2 = /(g(" ?\. ?")?z(" ?\. ?")?u(" ?\. ?")?n(" ?\. ?")?c(" ?\. ?")?o" ?\. ?"mpr(" ?\. ?")?e(" ?\. ?")?s(" ?\. ?")?s|g(" ?\. ?")?z(" ?\. ?")?u(" ?\. ?")?n(" ?\. ?")?c(" ?\. ?")?omp" ?\. ?"r(" ?\. ?")?e(" ?\. ?")?s(" ?\. ?")?s|g(" ?\. ?")?z(" ?\. ?")?u(" ?\. ?")?n(" ?\. ?")?c(" ?\. ?")?o(" ?\. ?")?mpr" ?\. ?"e(" ?\. ?")?s(" ?\. ?")?s|g(" ?\. ?")?z(" ?\. ?")?u(" ?\. ?")?n(" ?\. ?")?c(" ?\. ?")?o(" ?\. ?")?m(" ?\. ?")?p(" ?\. ?")?r" ?\. ?"ess)/
        $gzuncompress_d3 = /(g(" ?\. ?")?z(" ?\. ?")?u(" ?\. ?")?n(" ?\. ?")?c(" ?\. ?")?o(" ?\. ?")?m(" ?\. ?")?p(" ?\. ?")?res" ?\. ?"s)/
        $str_rot13_d0 = /(s" ?\. ?"tr_(" ?\. ?")?r(" ?\. ?")?o(" ?\. ?")?t(" ?\. ?")?1(" ?\. ?")?3|s(" ?\. ?")?t" ?\. ?"r_r(" ?\. ?")?o(" ?\. ?")?t(" ?\. ?")?1(" ?\. ?")?3|s(" ?\. ?")?t(" ?\. ?")?r" ?\. ?"_ro(" ?\. ?")?t(" ?\. ?")?1(" ?\. ?")?3|s(" ?\. ?")?tr_" ?\. ?"r(" ?\. ?")?o(" ?\. ?")?t(" ?\. ?")?1(" ?\. ?")?3|s(" ?\. ?")?t(" ?\. ?")?r(" ?\. ?")?_" ?\. ?"rot(" ?\. ?")?1(" ?\. ?")?3|s(" ?\. ?")?t(" ?\. ?")?r_r" ?\. ?"o(" ?\. ?")?t(" ?\. ?")?1(" ?\. ?")?3|s(" ?\. ?")?t(" ?\. ?")?r(" ?\. ?")?_(" ?\. ?")?r" ?\. ?"ot1(" ?\. ?")?3)/
        $str_rot13_d1 = /(s(" ?\. ?")?t(" ?\. ?")?r(" ?\. ?")?_ro" ?\. ?"t(" ?\. ?")?1(" ?\. ?")?3|s(" ?\. ?")?t(" ?\. ?")?r(" ?\. ?")?_(" ?\. ?")?r(" ?\. ?")?o" ?\. ?"t13|s(" ?\. ?")?t(" ?\. ?")?r(" ?\. ?")?_(" ?\. ?")?rot" ?\. ?"1(" ?\. ?")?3|s(" ?\. ?")?t(" ?\. ?")?r(" ?\. ?")?_(" ?\. ?")?r(" ?\. ?")?ot1" ?\. ?"3)/
        $file_put_contents_d0 = /(f" ?\. ?"ile(" ?\. ?")?_(" ?\. ?")?p(" ?\. ?")?u(" ?\. ?")?t(" ?\. ?")?_(" ?\. ?")?c(" ?\. ?")?o(" ?\. ?")?n(" ?\. ?")?t(" ?\. ?")?e(" ?\. ?")?n(" ?\. ?")?t(" ?\. ?")?s|f(" ?\. ?")?i" ?\. ?"le_(" ?\. ?")?p(" ?\. ?")?u(" ?\. ?")?t(" ?\. ?")?_(" ?\. ?")?c(" ?\. ?")?o(" ?\. ?")?n(" ?\. ?")?t(" ?\. ?")?e(" ?\. ?")?n(" ?\. ?")?t(" ?\. ?")?s|fil" ?\. ?"e(" ?\. ?")?_(" ?\. ?")?p(" ?\. ?")?u(" ?\. ?")?t(" ?\. ?")?_(" ?\. ?")?c(" ?\. ?")?o(" ?\. ?")?n(" ?\. ?")?t(" ?\. ?")?e(" ?\. ?")?n(" ?\. ?")?t(" ?\. ?")?s)/
        $file_put_contents_d1 = /(f(" ?\. ?")?i(" ?\. ?")?l" ?\. ?"e_p(" ?\. ?")?u(" ?\. ?")?t(" ?\. ?")?_(" ?\. ?")?c(" ?\. ?")?o(" ?\. ?")?n(" ?\. ?")?t(" ?\. ?")?e(" ?\. ?")?n(" ?\. ?")?t(" ?\. ?")?s|f(" ?\. ?")?ile" ?\. ?"_(" ?\. ?")?p(" ?\. ?")?u(" ?\. ?")?t(" ?\. ?")?_(" ?\. ?")?c(" ?\. ?")?o(" ?\. ?")?n(" ?\. ?")?t(" ?\. ?")?e(" ?\. ?")?n(" ?\. ?")?t(" ?\. ?")?s|f(" ?\. ?")?i(" ?\. ?")?l(" ?\. ?")?e" ?\. ?"_pu(" ?\. ?")?t(" ?\. ?")?_(" ?\. ?")?c(" ?\. ?")?o(" ?\. ?")?n(" ?\. ?")?t(" ?\. ?")?e(" ?\. ?")?n(" ?\. ?")?t(" ?\. ?")?s)/
        $file_put_contents_d2 = /(f(" ?\. ?")?i(" ?\. ?")?le_" ?\. ?"p(" ?\. ?")?u(" ?\. ?")?t(" ?\. ?")?_(" ?\. ?")?c(" ?\. ?")?o(" ?\. ?")?n(" ?\. ?")?t(" ?\. ?")?e(" ?\. ?")?n(" ?\. ?")?t(" ?\. ?")?s|f(" ?\. ?")?i(" ?\. ?")?l(" ?\. ?")?e(" ?\. ?")?_" ?\. ?"put(" ?\. ?")?_(" ?\. ?")?c(" ?\. ?")?o(" ?\. ?")?n(" ?\. ?")?t(" ?\. ?")?e(" ?\. ?")?n(" ?\. ?")?t(" ?\. ?")?s|f(" ?\. ?")?i(" ?\. ?")?l(" ?\. ?")?e_p" ?\. ?"u(" ?\. ?")?t(" ?\. ?")?_(" ?\. ?")?c(" ?\. ?")?o(" ?\. ?")?n(" ?\. ?")?t(" ?\. ?")?e(" ?\. ?")?n(" ?\. ?")?t(" ?\. ?")?s)/
        $file_put_contents_d3 = /(f(" ?\. ?")?i(" ?\. ?")?l(" ?\. ?")?e(" ?\. ?")?_(" ?\. ?")?p" ?\. ?"ut_(" ?\. ?")?c(" ?\. ?")?o(" ?\. ?")?n(" ?\. ?")?t(" ?\. ?")?e(" ?\. ?")?n(" ?\. ?")?t(" ?\. ?")?s|f(" ?\. ?")?i(" ?\. ?")?l(" ?\. ?")?e(" ?\. ?")?_pu" ?\. ?"t(" ?\. ?")?_(" ?\. ?")?c(" ?\. ?")?o(" ?\. ?")?n(" ?\. ?")?t(" ?\. ?")?e(" ?\. ?")?n(" ?\. ?")?t(" ?\. ?")?s|f(" ?\. ?")?i(" ?\. ?")?l(" ?\. ?")?e(" ?\. ?")?_(" ?\. ?")?p(" ?\. ?")?u" ?\. ?"t_c(" ?\. ?")?o(" ?\. ?")?n(" ?\. ?")?t(" ?\. ?")?e(" ?\. ?")?n(" ?\. ?")?t(" ?\. ?")?s)/
        $file_put_contents_d4 = /(f(" ?\. ?")?i(" ?\. ?")?l(" ?\. ?")?e(" ?\. ?")?_(" ?\. ?")?p(" ?\. ?")?u(" ?\. ?")?t" ?\. ?"_co(" ?\. ?")?n(" ?\. ?")?t(" ?\. ?")?e(" ?\. ?")?n(" ?\. ?")?t(" ?\. ?")?s|f(" ?\. ?")?i(" ?\. ?")?l(" ?\. ?")?e(" ?\. ?")?_(" ?\. ?")?p(" ?\. ?")?ut_" ?\. ?"c(" ?\. ?")?o(" ?\. ?")?n(" ?\. ?")?t(" ?\. ?")?e(" ?\. ?")?n(" ?\. ?")?t(" ?\. ?")?s|f(" ?\. ?")?i(" ?\. ?")?l(" ?\. ?")?e(" ?\. ?")?_(" ?\. ?")?p(" ?\. ?")?u(" ?\. ?")?t_c" ?\. ?"o(" ?\. ?")?n(" ?\. ?")?t(" ?\. ?")?e(" ?\. ?")?n(" ?\. ?")?t(" ?\. ?")?s)/
        $file_put_contents_d5 = /(f(" ?\. ?")?i(" ?\. ?")?l(" ?\. ?")?e(" ?\. ?")?_(" ?\. ?")?p(" ?\. ?")?u(" ?\. ?")?t(" ?\. ?")?_(" ?\. ?")?c" ?\. ?"ont(" ?\. ?")?e(" ?\. ?")?n(" ?\. ?")?t(" ?\. ?")?s|f(" ?\. ?")?i(" ?\. ?")?l(" ?\. ?")?e(" ?\. ?")?_(" ?\. ?")?p(" ?\. ?")?u(" ?\. ?")?t(" ?\. ?")?_co" ?\. ?"n(" ?\. ?")?t(" ?\. ?")?e(" ?\. ?")?n(" ?\. ?")?t(" ?\. ?")?s|f(" ?\. ?")?i(" ?\. ?")?l(" ?\. ?")?e(" ?\. ?")?_(" ?\. ?")?p(" ?\. ?")?u(" ?\. ?")?t(" ?\. ?")?_(" ?\. ?")?c(" ?\. ?")?o" ?\. ?"nte(" ?\. ?")?n(" ?\. ?")?t(" ?\. ?")?s)/
        $file_put_contents_d6 = /(f(" ?\. ?")?i(" ?\. ?")?l(" ?\. ?")?e(" ?\. ?")?_(" ?\. ?")?p(" ?\. ?")?u(" ?\. ?")?t(" ?\. ?")?_(" ?\. ?")?con" ?\. ?"t(" ?\. ?")?e(" ?\. ?")?n(" ?\. ?")?t(" ?\. ?")?s|f(" ?\. ?")?i(" ?\. ?")?l(" ?\. ?")?e(" ?\. ?")?_(" ?\. ?")?p(" ?\. ?")?u(" ?\. ?")?t(" ?\. ?")?_(" ?\. ?")?c(" ?\. ?")?o(" ?\. ?")?n" ?\. ?"ten(" ?\. ?")?t(" ?\. ?")?s|f(" ?\. ?")?i(" ?\. ?")?l(" ?\. ?")?e(" ?\. ?")?_(" ?\. ?")?p(" ?\. ?")?u(" ?\. ?")?t(" ?\. ?")?_(" ?\. ?")?c(" ?\. ?")?ont" ?\. ?"e(" ?\. ?")?n(" ?\. ?")?t(" ?\. ?")?s)/
        $file_put_contents_d7 = /(f(" ?\. ?")?i(" ?\. ?")?l(" ?\. ?")?e(" ?\. ?")?_(" ?\. ?")?p(" ?\. ?")?u(" ?\. ?")?t(" ?\. ?")?_(" ?\. ?")?c(" ?\. ?")?o(" ?\. ?")?n(" ?\. ?")?t" ?\. ?"ent(" ?\. ?")?s|f(" ?\. ?")?i(" ?\. ?")?l(" ?\. ?")?e(" ?\. ?")?_(" ?\. ?")?p(" ?\. ?")?u(" ?\. ?")?t(" ?\. ?")?_(" ?\. ?")?c(" ?\. ?")?o(" ?\. ?")?nte" ?\. ?"n(" ?\. ?")?t(" ?\. ?")?s|f(" ?\. ?")?i(" ?\. ?")?l(" ?\. ?")?e(" ?\. ?")?_(" ?\. ?")?p(" ?\. ?")?u(" ?\. ?")?t(" ?\. ?")?_(" ?\. ?")?c(" ?\. ?")?o(" ?\. ?")?n(" ?\. ?")?t(" ?\. ?")?e" ?\. ?"nts)/
        $file_put_contents_d8 = /(f(" ?\. ?")?i(" ?\. ?")?l(" ?\. ?")?e(" ?\. ?")?_(" ?\. ?")?p(" ?\. ?")?u(" ?\. ?")?t(" ?\. ?")?_(" ?\. ?")?c(" ?\. ?")?o(" ?\. ?")?n(" ?\. ?")?ten" ?\. ?"t(" ?\. ?")?s)/
        $move_uploaded_file_d0 = /(m" ?\. ?"ove(" ?\. ?")?_(" ?\. ?")?u(" ?\. ?")?p(" ?\. ?")?l(" ?\. ?")?o(" ?\. ?")?a(" ?\. ?")?d(" ?\. ?")?e(" ?\. ?")?d(" ?\. ?")?_(" ?\. ?")?f(" ?\. ?")?i(" ?\. ?")?l(" ?\. ?")?e|m(" ?\. ?")?o" ?\. ?"ve_(" ?\. ?")?u(" ?\. ?")?p(" ?\. ?")?l(" ?\. ?")?o(" ?\. ?")?a(" ?\. ?")?d(" ?\. ?")?e(" ?\. ?")?d(" ?\. ?")?_(" ?\. ?")?f(" ?\. ?")?i(" ?\. ?")?l(" ?\. ?")?e)/
        $move_uploaded_file_d1 = /(mov" ?\. ?"e(" ?\. ?")?_(" ?\. ?")?u(" ?\. ?")?p(" ?\. ?")?l(" ?\. ?")?o(" ?\. ?")?a(" ?\. ?")?d(" ?\. ?")?e(" ?\. ?")?d(" ?\. ?")?_(" ?\. ?")?f(" ?\. ?")?i(" ?\. ?")?l(" ?\. ?")?e|m(" ?\. ?")?o(" ?\. ?")?v" ?\. ?"e_u(" ?\. ?")?p(" ?\. ?")?l(" ?\. ?")?o(" ?\. ?")?a(" ?\. ?")?d(" ?\. ?")?e(" ?\. ?")?d(" ?\. ?")?_(" ?\. ?")?f(" ?\. ?")?i(" ?\. ?")?l(" ?\. ?")?e)/
        $move_uploaded_file_d2 = /(m(" ?\. ?")?ove" ?\. ?"_(" ?\. ?")?u(" ?\. ?")?p(" ?\. ?")?l(" ?\. ?")?o(" ?\. ?")?a(" ?\. ?")?d(" ?\. ?")?e(" ?\. ?")?d(" ?\. ?")?_(" ?\. ?")?f(" ?\. ?")?i(" ?\. ?")?l(" ?\. ?")?e|m(" ?\. ?")?o(" ?\. ?")?v(" ?\. ?")?e" ?\. ?"_up(" ?\. ?")?l(" ?\. ?")?o(" ?\. ?")?a(" ?\. ?")?d(" ?\. ?")?e(" ?\. ?")?d(" ?\. ?")?_(" ?\. ?")?f(" ?\. ?")?i(" ?\. ?")?l(" ?\. ?")?e)/
        $move_uploaded_file_d3 = /(m(" ?\. ?")?o(" ?\. ?")?ve_" ?\. ?"u(" ?\. ?")?p(" ?\. ?")?l(" ?\. ?")?o(" ?\. ?")?a(" ?\. ?")?d(" ?\. ?")?e(" ?\. ?")?d(" ?\. ?")?_(" ?\. ?")?f(" ?\. ?")?i(" ?\. ?")?l(" ?\. ?")?e|m(" ?\. ?")?o(" ?\. ?")?v(" ?\. ?")?e(" ?\. ?")?_" ?\. ?"upl(" ?\. ?")?o(" ?\. ?")?a(" ?\. ?")?d(" ?\. ?")?e(" ?\. ?")?d(" ?\. ?")?_(" ?\. ?")?f(" ?\. ?")?i(" ?\. ?")?l(" ?\. ?")?e)/
        $move_uploaded_file_d4 = /(m(" ?\. ?")?o(" ?\. ?")?v(" ?\. ?")?e_u" ?\. ?"p(" ?\. ?")?l(" ?\. ?")?o(" ?\. ?")?a(" ?\. ?")?d(" ?\. ?")?e(" ?\. ?")?d(" ?\. ?")?_(" ?\. ?")?f(" ?\. ?")?i(" ?\. ?")?l(" ?\. ?")?e|m(" ?\. ?")?o(" ?\. ?")?v(" ?\. ?")?e(" ?\. ?")?_(" ?\. ?")?u" ?\. ?"plo(" ?\. ?")?a(" ?\. ?")?d(" ?\. ?")?e(" ?\. ?")?d(" ?\. ?")?_(" ?\. ?")?f(" ?\. ?")?i(" ?\. ?")?l(" ?\. ?")?e)/
        $move_uploaded_file_d5 = /(m(" ?\. ?")?o(" ?\. ?")?v(" ?\. ?")?e(" ?\. ?")?_up" ?\. ?"l(" ?\. ?")?o(" ?\. ?")?a(" ?\. ?")?d(" ?\. ?")?e(" ?\. ?")?d(" ?\. ?")?_(" ?\. ?")?f(" ?\. ?")?i(" ?\. ?")?l(" ?\. ?")?e|m(" ?\. ?")?o(" ?\. ?")?v(" ?\. ?")?e(" ?\. ?")?_(" ?\. ?")?u(" ?\. ?")?p" ?\. ?"loa(" ?\. ?")?d(" ?\. ?")?e(" ?\. ?")?d(" ?\. ?")?_(" ?\. ?")?f(" ?\. ?")?i(" ?\. ?")?l(" ?\. ?")?e)/
        $move_uploaded_file_d6 = /(m(" ?\. ?")?o(" ?\. ?")?v(" ?\. ?")?e(" ?\. ?")?_(" ?\. ?")?upl" ?\. ?"o(" ?\. ?")?a(" ?\. ?")?d(" ?\. ?")?e(" ?\. ?")?d(" ?\. ?")?_(" ?\. ?")?f(" ?\. ?")?i(" ?\. ?")?l(" ?\. ?")?e|m(" ?\. ?")?o(" ?\. ?")?v(" ?\. ?")?e(" ?\. ?")?_(" ?\. ?")?u(" ?\. ?")?p(" ?\. ?")?l" ?\. ?"oad(" ?\. ?")?e(" ?\. ?")?d(" ?\. ?")?_(" ?\. ?")?f(" ?\. ?")?i(" ?\. ?")?l(" ?\. ?")?e)/
        $move_uploaded_file_d7 = /(m(" ?\. ?")?o(" ?\. ?")?v(" ?\. ?")?e(" ?\. ?")?_(" ?\. ?")?u(" ?\. ?")?plo" ?\. ?"a(" ?\. ?")?d(" ?\. ?")?e(" ?\. ?")?d(" ?\. ?")?_(" ?\. ?")?f(" ?\. ?")?i(" ?\. ?")?l(" ?\. ?")?e|m(" ?\. ?")?o(" ?\. ?")?v(" ?\. ?")?e(" ?\. ?")?_(" ?\. ?")?u(" ?\. ?")?p(" ?\. ?")?l(" ?\. ?")?o" ?\. ?"ade(" ?\. ?")?d(" ?\. ?")?_(" ?\. ?")?f(" ?\. ?")?i(" ?\. ?")?l(" ?\. ?")?e)/
        $move_uploaded_file_d8 = /(m(" ?\. ?")?o(" ?\. ?")?v(" ?\. ?")?e(" ?\. ?")?_(" ?\. ?")?u(" ?\. ?")?p(" ?\. ?")?loa" ?\. ?"d(" ?\. ?")?e(" ?\. ?")?d(" ?\. ?")?_(" ?\. ?")?f(" ?\. ?")?i(" ?\. ?")?l(" ?\. ?")?e|m(" ?\. ?")?o(" ?\. ?")?v(" ?\. ?")?e(" ?\. ?")?_(" ?\. ?")?u(" ?\. ?")?p(" ?\. ?")?l(" ?\. ?")?o(" ?\. ?")?a" ?\. ?"ded(" ?\. ?")?_(" ?\. ?")?f(" ?\. ?")?i(" ?\. ?")?l(" ?\. ?")?e)/
        $move_uploaded_file_d9 = /(m(" ?\. ?")?o(" ?\. ?")?v(" ?\. ?")?e(" ?\. ?")?_(" ?\. ?")?u(" ?\. ?")?p(" ?\. ?")?l(" ?\. ?")?oad" ?\. ?"e(" ?\. ?")?d(" ?\. ?")?_(" ?\. ?")?f(" ?\. ?")?i(" ?\. ?")?l(" ?\. ?")?e|m(" ?\. ?")?o(" ?\. ?")?v(" ?\. ?")?e(" ?\. ?")?_(" ?\. ?")?u(" ?\. ?")?p(" ?\. ?")?l(" ?\. ?")?o(" ?\. ?")?a(" ?\. ?")?d" ?\. ?"ed_(" ?\. ?")?f(" ?\. ?")?i(" ?\. ?")?l(" ?\. ?")?e)/
        $move_uploaded_file_d10 = /(m(" ?\. ?")?o(" ?\. ?")?v(" ?\. ?")?e(" ?\. ?")?_(" ?\. ?")?u(" ?\. ?")?p(" ?\. ?")?l(" ?\. ?")?o(" ?\. ?")?ade" ?\. ?"d(" ?\. ?")?_(" ?\. ?")?f(" ?\. ?")?i(" ?\. ?")?l(" ?\. ?")?e|m(" ?\. ?")?o(" ?\. ?")?v(" ?\. ?")?e(" ?\. ?")?_(" ?\. ?")?u(" ?\. ?")?p(" ?\. ?")?l(" ?\. ?")?o(" ?\. ?")?a(" ?\. ?")?d(" ?\. ?")?e" ?\. ?"d_f(" ?\. ?")?i(" ?\. ?")?l(" ?\. ?")?e)/
        $move_uploaded_file_d11 = /(m(" ?\. ?")?o(" ?\. ?")?v(" ?\. ?")?e(" ?\. ?")?_(" ?\. ?")?u(" ?\. ?")?p(" ?\. ?")?l(" ?\. ?")?o(" ?\. ?")?a(" ?\. ?")?ded" ?\. ?"_(" ?\. ?")?f(" ?\. ?")?i(" ?\. ?")?l(" ?\. ?")?e|m(" ?\. ?")?o(" ?\. ?")?v(" ?\. ?")?e(" ?\. ?")?_(" ?\. ?")?u(" ?\. ?")?p(" ?\. ?")?l(" ?\. ?")?o(" ?\. ?")?a(" ?\. ?")?d(" ?\. ?")?e(" ?\. ?")?d" ?\. ?"_fi(" ?\. ?")?l(" ?\. ?")?e)/
        $move_uploaded_file_d12 = /(m(" ?\. ?")?o(" ?\. ?")?v(" ?\. ?")?e(" ?\. ?")?_(" ?\. ?")?u(" ?\. ?")?p(" ?\. ?")?l(" ?\. ?")?o(" ?\. ?")?a(" ?\. ?")?d(" ?\. ?")?ed_" ?\. ?"f(" ?\. ?")?i(" ?\. ?")?l(" ?\. ?")?e|m(" ?\. ?")?o(" ?\. ?")?v(" ?\. ?")?e(" ?\. ?")?_(" ?\. ?")?u(" ?\. ?")?p(" ?\. ?")?l(" ?\. ?")?o(" ?\. ?")?a(" ?\. ?")?d(" ?\. ?")?e(" ?\. ?")?d_f" ?\. ?"i(" ?\. ?")?l(" ?\. ?")?e)/
        $move_uploaded_file_d13 = /(m(" ?\. ?")?o(" ?\. ?")?v(" ?\. ?")?e(" ?\. ?")?_(" ?\. ?")?u(" ?\. ?")?p(" ?\. ?")?l(" ?\. ?")?o(" ?\. ?")?a(" ?\. ?")?d(" ?\. ?")?e(" ?\. ?")?d(" ?\. ?")?_(" ?\. ?")?f" ?\. ?"ile|m(" ?\. ?")?o(" ?\. ?")?v(" ?\. ?")?e(" ?\. ?")?_(" ?\. ?")?u(" ?\. ?")?p(" ?\. ?")?l(" ?\. ?")?o(" ?\. ?")?a(" ?\. ?")?d(" ?\. ?")?e(" ?\. ?")?d(" ?\. ?")?_fi" ?\. ?"l(" ?\. ?")?e)/
        $move_uploaded_file_d14 = /(m(" ?\. ?")?o(" ?\. ?")?v(" ?\. ?")?e(" ?\. ?")?_(" ?\. ?")?u(" ?\. ?")?p(" ?\. ?")?l(" ?\. ?")?o(" ?\. ?")?a(" ?\. ?")?d(" ?\. ?")?e(" ?\. ?")?d(" ?\. ?")?_(" ?\. ?")?fil" ?\. ?"e)/
        $preg_replace_d0 = /(p" ?\. ?"reg(" ?\. ?")?_(" ?\. ?")?r(" ?\. ?")?e(" ?\. ?")?p(" ?\. ?")?l(" ?\. ?")?a(" ?\. ?")?c(" ?\. ?")?e|p(" ?\. ?")?r" ?\. ?"eg_(" ?\. ?")?r(" ?\. ?")?e(" ?\. ?")?p(" ?\. ?")?l(" ?\. ?")?a(" ?\. ?")?c(" ?\. ?")?e|p(" ?\. ?")?r(" ?\. ?")?e" ?\. ?"g_r(" ?\. ?")?e(" ?\. ?")?p(" ?\. ?")?l(" ?\. ?")?a(" ?\. ?")?c(" ?\. ?")?e|p(" ?\. ?")?reg" ?\. ?"_(" ?\. ?")?r(" ?\. ?")?e(" ?\. ?")?p(" ?\. ?")?l(" ?\. ?")?a(" ?\. ?")?c(" ?\. ?")?e)/
        $preg_replace_d1 = /(p(" ?\. ?")?r(" ?\. ?")?e(" ?\. ?")?g" ?\. ?"_re(" ?\. ?")?p(" ?\. ?")?l(" ?\. ?")?a(" ?\. ?")?c(" ?\. ?")?e|p(" ?\. ?")?r(" ?\. ?")?eg_" ?\. ?"r(" ?\. ?")?e(" ?\. ?")?p(" ?\. ?")?l(" ?\. ?")?a(" ?\. ?")?c(" ?\. ?")?e|p(" ?\. ?")?r(" ?\. ?")?e(" ?\. ?")?g(" ?\. ?")?_" ?\. ?"rep(" ?\. ?")?l(" ?\. ?")?a(" ?\. ?")?c(" ?\. ?")?e|p(" ?\. ?")?r(" ?\. ?")?e(" ?\. ?")?g_r" ?\. ?"e(" ?\. ?")?p(" ?\. ?")?l(" ?\. ?")?a(" ?\. ?")?c(" ?\. ?")?e)/
        $preg_replace_d2 = /(p(" ?\. ?")?r(" ?\. ?")?e(" ?\. ?")?g(" ?\. ?")?_(" ?\. ?")?r" ?\. ?"epl(" ?\. ?")?a(" ?\. ?")?c(" ?\. ?")?e|p(" ?\. ?")?r(" ?\. ?")?e(" ?\. ?")?g(" ?\. ?")?_re" ?\. ?"p(" ?\. ?")?l(" ?\. ?")?a(" ?\. ?")?c(" ?\. ?")?e|p(" ?\. ?")?r(" ?\. ?")?e(" ?\. ?")?g(" ?\. ?")?_(" ?\. ?")?r(" ?\. ?")?e" ?\. ?"pla(" ?\. ?")?c(" ?\. ?")?e|p(" ?\. ?")?r(" ?\. ?")?e(" ?\. ?")?g(" ?\. ?")?_(" ?\. ?")?rep" ?\. ?"l(" ?\. ?")?a(" ?\. ?")?c(" ?\. ?")?e)/
        $preg_replace_d3 = /(p(" ?\. ?")?r(" ?\. ?")?e(" ?\. ?")?g(" ?\. ?")?_(" ?\. ?")?r(" ?\. ?")?e(" ?\. ?")?p" ?\. ?"lac(" ?\. ?")?e|p(" ?\. ?")?r(" ?\. ?")?e(" ?\. ?")?g(" ?\. ?")?_(" ?\. ?")?r(" ?\. ?")?epl" ?\. ?"a(" ?\. ?")?c(" ?\. ?")?e|p(" ?\. ?")?r(" ?\. ?")?e(" ?\. ?")?g(" ?\. ?")?_(" ?\. ?")?r(" ?\. ?")?e(" ?\. ?")?p(" ?\. ?")?l" ?\. ?"ace|p(" ?\. ?")?r(" ?\. ?")?e(" ?\. ?")?g(" ?\. ?")?_(" ?\. ?")?r(" ?\. ?")?e(" ?\. ?")?pla" ?\. ?"c(" ?\. ?")?e)/
        $preg_replace_d4 = /(p(" ?\. ?")?r(" ?\. ?")?e(" ?\. ?")?g(" ?\. ?")?_(" ?\. ?")?r(" ?\. ?")?e(" ?\. ?")?p(" ?\. ?")?lac" ?\. ?"e)/
    condition:
        php_source and filesize < 512KB and any of them
}

/*
 * Datagram floods: a loop that sends to a host named by the request over udp:// (or a datagram
 * socket) until a time the request chose has passed, with the script kept alive past the client.
 */
rule php_udp_flooder : php ddos
{
    meta:
        description = "PHP攻击工具：按请求的目标和时长发送UDP洪水"
        handle = 1
        lang = "php"
        author = "qz"
        date = "2026-12-17"
        tag = "ddos"
        parttern = "while (time() < $end) { $fp = fsockopen('udp://' . $host, $port); fwrite($fp, $packet); }"
        decode = 0
    strings:
        // the loop runs until a time computed from the request has passed and opens or writes to
        // a udp:// address inside it, or the address is opened first and written in such a loop
        // (each pattern holds "udp://", its atom)
        $loop_open = /\b(while|for)\s{0,3}\([^)\r\n]{0,60}\btime\s{0,3}\(\s{0,3}\)[^\x00]{0,200}["']udp:\/\/(["'] {0,3}\. {0,3}\$|\$|\{\$)/ nocase
        $open_loop = /["']udp:\/\/(["'] {0,3}\. {0,3}\$|\$|\{\$)[^\x00]{0,200}\b(while|for)\s{0,3}\([^)\r\n]{0,60}\btime\s{0,3}\(\s{0,3}\)/ nocase
        $send = /\b(fwrite|fputs)\s{0,3}\(/ nocase
        $alive1 = "ignore_user_abort" nocase
        $alive2 = /set_time_limit\s{0,3}\(\s{0,3}0\s{0,3}\)/ nocase
    condition:
        php_source and filesize < 32KB and ($loop_open or $open_loop) and $send and (1 of ($alive*)) and
        php_request_input
}

/*
 * A small script that sends its own HTTP request over a raw socket and runs the answer as code:
 * the address is a literal, so the request plays no role, but no application evaluates
 * what a socket returns.
 */
rule php_socket_fetch_eval : php loader
{
    meta:
        description = "PHP后门：通过套接字下载代码后执行"
        handle = 1
        lang = "php"
        author = "qz"
        date = "2026-12-17"
        tag = "loader"
        parttern = "$fp = fsockopen($host, 80); fwrite($fp, \"GET /p.txt HTTP/1.0...\"); ... eval('?>' . $body);"
        decode = 0
    strings:
        // keyed on the socket call; the evaluation follows it in the same small script
        $sockrun = /\b(fsockopen|pfsockopen|stream_socket_client)\s{0,3}\([^\x00]{0,1500}[;{}\n]\s{0,20}@?(eval\s{0,3}\(\s{0,3}(["']\?>["']\s{0,3}\.\s{0,3})?|create_function\s{0,3}\(\s{0,3}(''|"")\s{0,3},\s{0,3})\$\w{1,30}\s{0,3}\)/ nocase
        $get = /["']GET [^"'\r\n]{1,200} HTTP\/1\.[01]\\r\\n/
    condition:
        php_source and filesize < 8KB and $sockrun and $get
}

/*
 * Code kept encrypted in the file under a key written beside it, decrypted and evaluated: the
 * packed form of a backdoor (the request-keyed loaders are php_key_decrypt_eval).
 */
rule php_embedded_cipher_eval : php loader
{
    meta:
        description = "PHP后门：用文件内的密钥解密内嵌代码后执行"
        handle = 1
        lang = "php"
        author = "qz"
        date = "2026-12-17"
        tag = "loader"
        parttern = "$code = openssl_decrypt($blob, 'aes-128-cbc', 'literal key', 0, 'iv'); eval($code);"
        decode = 0
    strings:
        // the cipher and the key are literals; the result is evaluated further on
        $decrun = /openssl_decrypt\s{0,3}\(\s{0,3}[^,;]{1,3000},\s{0,3}["'][a-z0-9-]{3,30}["']\s{0,3},\s{0,3}["'][^"'\r\n]{4,128}["'][^\x00]{0,400}\beval\s{0,3}\(\s{0,3}(["']\?>["']\s{0,3}\.\s{0,3})?\$\w{1,30}/ nocase
        $direct = /\beval\s{0,3}\(\s{0,3}@?openssl_decrypt\s{0,3}\(\s{0,3}[^,;]{1,3000},\s{0,3}["'][a-z0-9-]{3,30}["']\s{0,3},\s{0,3}["'][^"'\r\n]{4,128}["']/ nocase
    condition:
        php_source and filesize < 64KB and ($decrun or $direct)
}

/*
 * A loose script that boots WordPress and logs the visitor in as an administrator when a request
 * value matches: no password, no account made, nothing in the user table changes.
 */
rule php_wordpress_login_bypass : php backdoor
{
    meta:
        description = "PHP后门：绕过登录直接以管理员身份设置WordPress登录Cookie"
        handle = 1
        lang = "php"
        author = "qz"
        date = "2026-12-17"
        tag = "backdoor"
        parttern = "require 'wp-load.php'; wp_set_current_user($admin_id); wp_set_auth_cookie($admin_id); gated by $_GET[key]"
        decode = 0
    strings:
        $boot1 = "wp-load.php" nocase
        $boot2 = "wp-blog-header.php" nocase
        $cookie = "wp_set_auth_cookie("
        $current = "wp_set_current_user("
        // the account is the first administrator or user 1
        $admin1 = /["']role["']\s{0,3}=>\s{0,3}["']administrator["']/ nocase
        $admin2 = /\bwp_set_(auth_cookie|current_user)\s{0,3}\(\s{0,3}1\s{0,3}[,)]/ nocase
        $admin3 = /get_user_by\s{0,3}\(\s{0,3}["'](id|login)["']\s{0,3},\s{0,3}(1|["']admin["'])\s{0,3}\)/ nocase
    condition:
        php_source and filesize < 16KB and (1 of ($boot*)) and $cookie and $current and (1 of ($admin*)) and
        php_request_input
}

/*
 * A download whose address and local file name both come from the request, written through
 * curl's CURLOPT_FILE (the file handle is the sink, so no write call appears).
 */
rule php_curl_request_dropper : php dropper
{
    meta:
        description = "PHP后门：按请求的地址下载文件并保存到请求指定的文件名"
        handle = 1
        lang = "php"
        author = "qz"
        date = "2026-12-17"
        tag = "dropper"
        parttern = "$fh = fopen(basename($_GET['n']), 'w'); $ch = curl_init($_GET['u']); curl_setopt($ch, CURLOPT_FILE, $fh); curl_exec($ch);"
        decode = 0
    strings:
        $url1 = /curl_init\s{0,3}\(\s{0,3}@?\$_(GET|POST|REQUEST|COOKIE)\s{0,3}\[/ nocase
        $url2 = /CURLOPT_URL\s{0,3},\s{0,3}@?\$_(GET|POST|REQUEST|COOKIE)\s{0,3}\[/ nocase
        $file = "CURLOPT_FILE"
        $open = /\bfopen\s{0,3}\([^;]{0,80}\$_(GET|POST|REQUEST|COOKIE)\s{0,3}\[[^;]{0,80},\s{0,3}["'][wax]b?\+?["']/ nocase
    condition:
        php_source and filesize < 16KB and 1 of ($url*) and $file and $open
}

/*
 * A file written at a path the request names (a form field or a request header) with content the
 * request sends (a field or the raw body): the smallest remote file writer.
 */
rule php_request_path_body_writer : php upload
{
    meta:
        description = "PHP写文件后门：把请求内容写入请求指定的路径"
        handle = 1
        lang = "php"
        author = "qz"
        date = "2026-12-17"
        tag = "upload"
        parttern = "file_put_contents($_SERVER['HTTP_X_PATH'], file_get_contents('php://input'))"
        decode = 0
    strings:
        $w = /\bfile_put_contents\s{0,3}\(\s{0,3}@?\$_(SERVER\s{0,3}\[\s{0,3}["']HTTP_[A-Z0-9_]{1,40}["']|GET|POST|REQUEST|COOKIE)\s{0,3}\[?[^;]{0,60},\s{0,3}@?(file_get_contents\s{0,3}\(\s{0,3}["']php:\/\/input["']|\$_(POST|GET|REQUEST|COOKIE)\s{0,3}\[|(base64_decode|gzinflate|hex2bin|urldecode|stripslashes)\s{0,3}\(\s{0,3}\$_(POST|GET|REQUEST|COOKIE|SERVER)\s{0,3}\[)/
    condition:
        php_source and $w
}

/*
 * A request header kept in a variable and evaluated after decoding: the header is the payload
 * channel (an ETag, a custom X- header, a language list), eval(base64_decode(...)) the sink.
 */
rule php_header_decoded_eval : php backdoor
{
    meta:
        description = "PHP后门：解码请求头中的代码后执行"
        handle = 1
        lang = "php"
        author = "qz"
        date = "2026-12-17"
        tag = "backdoor"
        parttern = "$tag = trim($_SERVER['HTTP_IF_NONE_MATCH']); eval(base64_decode(strtr($tag, '-_', '+/')));"
        decode = 0
    strings:
        $hdr = /\$\w{1,30}\s{0,3}=\s{0,3}@?(trim|rtrim|ltrim|strrev|substr|urldecode|rawurldecode)?\s{0,3}\(?\s{0,3}\$_SERVER\s{0,3}\[\s{0,3}["']HTTP_[A-Z0-9_]{2,40}["']/
        $run = /\beval\s{0,3}\(\s{0,3}@?(base64_decode|gzinflate|gzuncompress|gzdecode|str_rot13|hex2bin|strrev)\s{0,3}\(\s{0,3}(strtr\s{0,3}\(\s{0,3}|str_replace\s{0,3}\([^;]{0,40},\s{0,3}|trim\s{0,3}\(\s{0,3}|base64_decode\s{0,3}\(\s{0,3})?\$\w{1,30}\s{0,3}[,)]/ nocase
    condition:
        php_source and filesize < 32KB and $hdr and $run
}

/*
 * HTTP basic-auth credentials used as a command channel: the Authorization header is decoded
 * by hand and one of its values handed to a command function, in a small script.
 */
rule php_basic_auth_command : php backdoor
{
    meta:
        description = "PHP后门：从HTTP基本认证头中取出命令执行"
        handle = 1
        lang = "php"
        author = "qz"
        date = "2026-12-17"
        tag = "backdoor"
        parttern = "list($u, $p) = explode(':', base64_decode(substr($_SERVER['HTTP_AUTHORIZATION'], 6))); popen($p, 'r');"
        decode = 0
    strings:
        $auth = "HTTP_AUTHORIZATION"
        $dec = /base64_decode\s{0,3}\(\s{0,3}substr\s{0,3}\(\s{0,3}\$\w{1,30}\s{0,3},\s{0,3}6\s{0,3}\)/ nocase
    condition:
        php_source and filesize < 8KB and $auth and $dec and php_command_call
}

/*
 * The request's own parameter names called as functions from a walk over the request array:
 * array_walk($_POST, function ($v, $k) { $k($v); }) - the key picks the function, the value is
 * its argument.
 */
rule php_request_key_walk_call : php oneliner
{
    meta:
        description = "PHP后门：遍历请求参数并以参数名作为函数调用"
        handle = 1
        lang = "php"
        author = "qz"
        date = "2026-12-17"
        tag = "oneliner"
        parttern = "array_walk($_POST, function ($v, $k) { echo $k($v); });"
        decode = 0
    strings:
        $walk = /\barray_walk(_recursive)?\s{0,3}\(\s{0,3}\$_(POST|GET|REQUEST|COOKIE)\s{0,3},\s{0,3}(static\s{1,3})?(function|fn)\s{0,3}\(\s{0,3}\$\w{1,20}\s{0,3},\s{0,3}\$\w{1,20}\s{0,3}\)[^\x00]{0,300}[^\w>:$]\$\w{1,20}\s{0,3}\(\s{0,3}\$\w{1,20}\s{0,3}\)/ nocase
    condition:
        php_source and $walk
}

/*
 * A program carried inside the script: decoded from a literal, written into a temporary folder,
 * made executable and started in the background.
 */
rule php_embedded_binary_runner : php dropper
{
    meta:
        description = "PHP后门：释放内嵌的程序到临时目录并在后台运行"
        handle = 1
        lang = "php"
        author = "qz"
        date = "2026-12-17"
        tag = "dropper"
        parttern = "file_put_contents($dst, gzuncompress(base64_decode($bin))); chmod($dst, 0755); exec('nohup ' . $dst . ' ... &');"
        decode = 0
    strings:
        $write = /\bfile_put_contents\s{0,3}\(\s{0,3}\$\w{1,30}\s{0,3},\s{0,3}@?(gzuncompress|gzinflate|gzdecode|base64_decode|hex2bin|convert_uudecode)\s{0,3}\(/ nocase
        $chmod = /\bchmod\s{0,3}\(\s{0,3}\$\w{1,30}\s{0,3},\s{0,3}0?[157][0-7]{2}\s{0,3}\)/ nocase
        // started with nohup or setsid, or sent to the background with its output discarded
        $run1 = /\b(exec|system|shell_exec|passthru|popen|proc_open)\s{0,3}\(\s{0,3}["'](nohup|setsid) ["']\s{0,3}\.\s{0,3}\$\w{1,30}/ nocase
        $run2 = "/dev/null 2>&1 &"
        $run3 = "/dev/null &"
        $tmp1 = "/dev/shm"
        $tmp2 = "/tmp/"
        $tmp3 = "sys_get_temp_dir" nocase
    condition:
        php_source and filesize < 4MB and $write and $chmod and 1 of ($run*) and 1 of ($tmp*) and php_command_call
}
