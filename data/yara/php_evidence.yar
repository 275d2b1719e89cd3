/*
 * Rules on the evidence lines of the deep decoder (decode = 1 throughout).
 *
 * The decoder runs a PHP file with every route of request input (GET, POST, cookies, $_REQUEST,
 * uploads, request headers, the request body) replaced by placeholder texts such as $_POST["c"],
 * keeps every value computed from them marked as request-derived, and prints one line per sink
 * reached: commands, file writes, includes, mail, network, callbacks given by name, and calls of
 * unknown functions and classes (stand-ins). A line has the form
 *
 *     name("arg", 5, array(...));
 *
 * at the start of a line (the first line follows the "<?php " the scanner puts in front of the
 * decoded text); a request-derived string argument is written $_REQ"...", content fetched from a
 * URL reads as $_URL["http://..."], the request body as $_INPUT["php://input"].
 *
 * Black rules (handle 1) need request input to reach a sink whole or as the code, command or
 * target, or a payload that is itself a backdoor. Suspicious rules (handle 0, "疑似") cover request
 * input that only takes part in a sink call, which upload handlers and mail forms of real
 * applications also do.
 */

rule php_evidence_request_command : php decoded
{
    meta:
        description = "PHP后门（解码后）：请求参数直接作为系统命令执行"
        handle = 1
        lang = "php"
        author = "qz"
        date = "2026-12-16"
        tag = "decoded"
        parttern = "decoder line system($_REQ\"$_POST[\\\"c\\\"]...\");"
        decode = 1
    strings:
        // the command is request input (after an optional "cd dir;"), or bytes decoded from it
        $cmd = /(^|\n|<\?php )(system|exec|passthru|shell_exec|popen|proc_open|pcntl_exec|expect_popen)\(\$_REQ"(cd ([^"\\\r\n]|\\.){1,200}(;|&&) ?)?(\$_(POST|GET|COOKIE|REQUEST|FILES|INPUT|SERVER\[\\"(HTTP_|QUERY_STRING|REQUEST_URI|PATH_INFO|PHP_AUTH_))|[^"\\\r\n]{0,8}\\x[0-9a-f]{2})/
        // a dropped interpreter or binary run with request arguments (back-connect helpers)
        $helper = /(^|\n|<\?php )(system|exec|passthru|shell_exec|popen|proc_open)\(\$_REQ"(perl|python[23]?|php|sh|bash|\.?\/tmp\/)[^"\\\r\n]{0,60} (\$_POST|\$_GET|\$_COOKIE|\$_REQUEST)\[/
        // a command built by a stand-in shell object (COM/WScript) from request input
        $com = /(^|\n|<\?php )[A-Za-z_\\]{2,40}->(exec|run|shellexecute)\(\$_REQ"/ nocase
    condition:
        any of them
}

rule php_evidence_request_code : php decoded
{
    meta:
        description = "PHP后门（解码后）：包含或回调执行请求指定的代码"
        handle = 1
        lang = "php"
        author = "qz"
        date = "2026-12-16"
        tag = "decoded"
        parttern = "decoder line include($_REQ\"$_GET[\\\"f\\\"]\"); / call_user_func($_REQ\"...\", ...);"
        decode = 1
    strings:
        // the included path is exactly a request value (or an uploaded file)
        $include = /(^|\n|<\?php )(include|require)(_once)?\(\$_REQ"(\$_POST|\$_GET|\$_COOKIE|\$_REQUEST|\$_FILES|\$_INPUT)\[\\"[^"\\\r\n]{0,40}\\"\](\[\\"tmp_name\\"\])?"\);/
        // a callback whose name comes from the request
        $callback = /(^|\n|<\?php )(call_user_func|call_user_func_array|forward_static_call|forward_static_call_array|array_map|register_shutdown_function|register_tick_function|ob_start|set_error_handler|set_exception_handler|header_register_callback)\(\$_REQ"/
        $callback2 = /(^|\n|<\?php )(array_filter|array_walk|array_walk_recursive|array_reduce|usort|uasort|uksort|iterator_apply|preg_replace_callback)\((\$_REQ)?("([^"\\\r\n]|\\.){0,300}"|array\([^\r\n]{0,300}\)|[a-z]{1,10}\([^\r\n]{0,40}\)), \$_REQ"/
        // a replacement run as code (the "e" option of the multibyte regex functions) that the request supplies
        $ereg_e = /(^|\n|<\?php )(mb_ereg_replace|mb_eregi_replace)\("([^"\\\r\n]|\\.){0,300}", \$_REQ"[^\r\n]{0,600}, "[imsxpr]{0,5}e[imsxpr]{0,5}"\);/
    condition:
        any of them
}

rule php_evidence_remote_code : php decoded
{
    meta:
        description = "PHP后门（解码后）：从网址获取代码后执行或包含"
        handle = 1
        lang = "php"
        author = "qz"
        date = "2026-12-16"
        tag = "decoded"
        parttern = "decoder lines file_get_contents(\"http://...\"); then eval($_URL[\"http://...\"]);"
        decode = 1
    strings:
        // eval or assert of content fetched from a URL (file_get_contents, fopen, curl)
        $eval_url = /(^|\n|<\?php )(eval|assert)\([^\r\n]{0,200}(\$_URL\["(https?|ftps?):\/\/|curl_exec\(\))/
        // an include of a remote or data: URL
        $include_url = /(^|\n|<\?php )(include|require)(_once)?\((\$_REQ)?"((https?|ftps?):\/\/|data:)/
    condition:
        any of them
}

rule php_evidence_write_script : php decoded
{
    meta:
        description = "PHP后门（解码后）：把请求内容或后门代码写入脚本文件"
        handle = 1
        lang = "php"
        author = "qz"
        date = "2026-12-16"
        tag = "decoded"
        parttern = "decoder line file_put_contents(\"x.php\", $_REQ\"...\"); / fwrite(..., \"<?php eval($_POST...\");"
        decode = 1
    strings:
        // request content written into a script file named by the script itself; when the content is
        // PHP code, a request value in it must be code, not a quoted literal (an installer writes its
        // configuration as 'host' => '$_POST["db_host"]')
        $req_to_script = /(^|\n|<\?php )(file_put_contents|fwrite|fputs)\("[^"\r\n]{0,300}\.(php[3-7s]?|phtml|pht|inc|asp|aspx|ashx|asmx|cer|jsp|jspx)", \$_REQ"([^<]|<[^?])/ nocase
        // a PHP archive: request content, but not one downloaded from a fixed address (tool set-up
        // scripts fetch their test runner or package manager as a .phar)
        $req_to_phar = /(^|\n|<\?php )(file_put_contents|fwrite|fputs)\("[^"\r\n]{0,300}\.phar", \$_REQ"([^<$]|<[^?]|\$[^_]|\$_[^U])/ nocase
        $req_code_to_script = /(^|\n|<\?php )(file_put_contents|fwrite|fputs)\("[^"\r\n]{0,300}\.(php[3-7s]?|phtml|pht|phar|inc)", \$_REQ"<\?[^\r\n]{0,600}[^'\\]\$_(POST|GET|REQUEST|COOKIE|INPUT)\[/ nocase
        // an uploaded or request-named file copied onto a script file name
        $upload_to_script = /(^|\n|<\?php )(move_uploaded_file|copy|rename)\(\$_REQ"[^\r\n]{0,300}", "[^"\r\n]{0,300}\.(php[3-7s]?|phtml|pht|phar|asp|aspx|ashx|jsp|jspx)"\);/ nocase
        // written content that is itself a backdoor: script code running request input or code
        $payload = /(^|\n|<\?php )(file_put_contents|fwrite|fputs)\([^\r\n]{0,400}, (\$_REQ)?"(\\xef\\xbb\\xbf)?(<\?php|<\?=|<\?\s|<%)[^\r\n]{0,600}(eval|assert|system|passthru|shell_exec|create_function|base64_decode|gzinflate|str_rot13)\s{0,3}\([^\r\n]{0,300}(\$_POST|\$_GET|\$_REQUEST|\$_COOKIE|\$_FILES|\$_SERVER)/ nocase
        // an executable (ELF or PE) dropped
        $binary = /(^|\n|<\?php )(file_put_contents|fwrite|fputs)\([^\r\n]{0,400}, (\$_REQ)?"(\\x7fELF\\x0[12]|MZ\\x90\\x00\\x03\\x00|MZP\\x00\\x02\\x00)/
    condition:
        any of them
}

rule php_evidence_com_shell : php decoded
{
    meta:
        description = "PHP后门（解码后）：创建WScript.Shell等命令执行对象"
        handle = 1
        lang = "php"
        author = "qz"
        date = "2026-12-16"
        tag = "decoded"
        parttern = "decoder lines new COM(\"WScript.Shell\"); COM->exec(...);"
        decode = 1
    strings:
        $shell = /(^|\n|<\?php )new (com|variant|dotnet)\((\$_REQ)?"(wscript\.shell|shell\.application)(\.1)?"/ nocase
        $run = /(^|\n|<\?php )(com->|variant->|dotnet->)(exec|run|shellexecute)\(/ nocase
    condition:
        $shell and $run
}

rule php_evidence_request_mailer : php decoded
{
    meta:
        description = "PHP群发邮件后门（解码后）：收件人、主题和正文全由请求指定"
        handle = 1
        lang = "php"
        author = "qz"
        date = "2026-12-16"
        tag = "decoded"
        parttern = "decoder line mail($_REQ\"$_POST[\\\"to\\\"]\", $_REQ\"$_POST[...]\", $_REQ\"$_POST[...]\");"
        decode = 1
    strings:
        $mail = /(^|\n|<\?php )(mail|mb_send_mail|imap_mail)\(\$_REQ"(\$_POST|\$_GET|\$_REQUEST)\[\\"[^"\\\r\n]{0,40}\\"\]", \$_REQ"(\$_POST|\$_GET|\$_REQUEST)\[\\"[^"\\\r\n]{0,40}\\"\]", \$_REQ"(\$_POST|\$_GET|\$_REQUEST)\[\\"[^"\\\r\n]{0,40}\\"\]"/
    condition:
        $mail
}

rule php_evidence_write_request_path : php decoded
{
    meta:
        description = "疑似PHP上传或写文件后门（解码后）：按请求指定的路径写入请求内容"
        handle = 0
        lang = "php"
        author = "qz"
        date = "2026-12-16"
        tag = "decoded"
        parttern = "decoder line file_put_contents($_REQ\"...\", $_REQ\"...\"); / ZipArchive->extractTo($_REQ\"...\");"
        decode = 1
    strings:
        // the path holds a request value as sent (a digest of one, as a cache names its files, is not
        // a path the request chooses)
        $write = /(^|\n|<\?php )(file_put_contents|fwrite|fputs)\(\$_REQ"[^"\r\n]{0,200}\$_(POST|GET|REQUEST|COOKIE|FILES|INPUT|SERVER)\[[^\r\n]{0,400}", \$_REQ"/
        $upload = /(^|\n|<\?php )(move_uploaded_file|copy)\(\$_REQ"\$_FILES\[[^\r\n]{0,300}", \$_REQ"[^"\r\n]{0,200}(\$_FILES|\$_POST|\$_GET|\$_REQUEST)\[/
        // a file opened for writing at exactly the path the request names (editors, defacers)
        $open = /(^|\n|<\?php )fopen\(\$_REQ"(\$_POST|\$_GET|\$_REQUEST|\$_COOKIE)\[\\"[^"\\\r\n]{0,40}\\"\]", "[wax]/
        // error_log() with message type 3 appends its message to the file named third: request content
        // appended to a path the request names
        $elog = /(^|\n|<\?php )error_log\(\$_REQ"[^"\r\n]{0,200}\$_(POST|GET|REQUEST|COOKIE|FILES|INPUT|SERVER)\[[^\r\n]{0,400}", 3, \$_REQ"[^"\r\n]{0,200}\$_(POST|GET|REQUEST|COOKIE)\[/
        // an archive unpacked into a folder the request names (the decoder opens any upload as one)
        $unpack = /(^|\n|<\?php )(ZipArchive|PharData|Phar)->extractTo\(\$_REQ"[^"\r\n]{0,200}\$_(POST|GET|REQUEST|COOKIE)\[/
    condition:
        any of them
}

rule php_evidence_request_in_command : php decoded
{
    meta:
        description = "疑似PHP后门（解码后）：请求参数拼入系统命令"
        handle = 0
        lang = "php"
        author = "qz"
        date = "2026-12-16"
        tag = "decoded"
        parttern = "decoder line exec($_REQ\"ping $_GET[...]\");"
        decode = 1
    strings:
        $cmd = /(^|\n|<\?php )(system|exec|passthru|shell_exec|popen|proc_open|pcntl_exec)\(\$_REQ"/
    condition:
        $cmd
}

rule php_evidence_request_mail : php decoded
{
    meta:
        description = "疑似PHP发信后门（解码后）：向请求指定的地址发信"
        handle = 0
        lang = "php"
        author = "qz"
        date = "2026-12-16"
        tag = "decoded"
        parttern = "decoder line mail($_REQ\"$_POST[\\\"to\\\"]\", ...);"
        decode = 1
    strings:
        $mail = /(^|\n|<\?php )(mail|mb_send_mail|imap_mail)\(\$_REQ"(\$_POST|\$_GET|\$_REQUEST)\[\\"[^"\\\r\n]{0,40}\\"\]",/
    condition:
        $mail
}

rule php_evidence_request_eval : php decoded
{
    meta:
        description = "PHP后门（解码后）：执行请求传入的代码"
        handle = 1
        lang = "php"
        author = "qz"
        date = "2026-12-16"
        tag = "decoded"
        parttern = "decoder line eval($_REQUEST[\"x\"]); / eval($_REQ\"<decoded request bytes>\");"
        decode = 1
    strings:
        // the evaluated code is a request value as it stands (an upload's content or metadata too)
        $value = /(^|\n|<\?php )(eval|assert)\(@?(\$_POST|\$_GET|\$_COOKIE|\$_REQUEST|\$_INPUT|\$_FILES)\[("[^"\r\n]{0,40}"|\d{1,6}|\*)\]/
        $header = /(^|\n|<\?php )(eval|assert)\(@?\$_SERVER\["(HTTP_[A-Z0-9_]{1,40}|QUERY_STRING|REQUEST_URI|PATH_INFO)"\]/
        // bytes decoded from request input that are code only once a request brings them
        $decoded = /(^|\n|<\?php )(eval|assert)\(\$_REQ"/
    condition:
        // decoded output starts with the "<?php " the scanner puts before it
        uint32be(0) == 0x3C3F7068 and any of them
}

rule php_evidence_db_code : php decoded
{
    meta:
        description = "疑似PHP后门（解码后）：执行数据库中保存的代码"
        handle = 0
        lang = "php"
        author = "qz"
        date = "2026-12-16"
        tag = "decoded"
        parttern = "decoder line eval($_DB[\"body\"]);"
        decode = 1
    strings:
        // the decoder's first fetch of a database interface gives a row whose fields read $_DB["name"]
        $eval = /(^|\n|<\?php )(eval|assert)\(\$_DB\[("[^"\r\n]{0,40}"|\d{1,6})\]/
    condition:
        uint32be(0) == 0x3C3F7068 and $eval
}

rule php_evidence_request_sql : php decoded
{
    meta:
        description = "疑似PHP数据库管理后门（解码后）：执行请求传入的整条SQL语句"
        handle = 0
        lang = "php"
        author = "qz"
        date = "2026-12-16"
        tag = "decoded"
        parttern = "decoder line mysql_query($_REQ\"$_POST[\\\"sql\\\"]\");"
        decode = 1
    strings:
        $query = /(^|\n|<\?php )(mysql_query|mysql_db_query|mysql_unbuffered_query|mysqli_query|mysqli_real_query|mysqli_multi_query|pg_query|pg_send_query|mssql_query|sqlsrv_query|odbc_exec|oci_parse|sqlite_query|[A-Za-z_]{2,30}->(query|exec|multi_query|real_query))\(("[^"\r\n]{0,80}", )?\$_REQ"(\$_POST|\$_GET|\$_REQUEST|\$_COOKIE)\[\\"[^"\\\r\n]{0,40}\\"\]"[,)]/
    condition:
        $query
}

rule php_evidence_request_db_console : php decoded
{
    meta:
        description = "PHP数据库管理后门（解码后）：请求传入连接账号并执行请求传入的整条SQL语句"
        handle = 1
        lang = "php"
        author = "qz"
        date = "2026-12-16"
        tag = "decoded"
        parttern = "decoder lines new mysqli(\"localhost\", $_REQ\"$_POST[\\\"u\\\"]\", ..); mysqli->query($_REQ\"$_POST[\\\"sql\\\"]\");"
        decode = 1
    strings:
        // a connection opened with a request value among its first arguments (host, account,
        // password or connection string) ...
        $conn = /(^|\n|<\?php )(new (mysqli|PDO|SQLite3)|mysql_connect|mysql_pconnect|mysqli_connect|pg_connect|mssql_connect|sqlsrv_connect|oci_connect)\(([^\r\n]{0,80}, )?\$_REQ"(\$_POST|\$_GET|\$_REQUEST|\$_COOKIE)\[/
        // ... and a statement that is a request value whole
        $query = /(^|\n|<\?php )(mysql_query|mysql_db_query|mysql_unbuffered_query|mysqli_query|mysqli_real_query|mysqli_multi_query|pg_query|mssql_query|sqlsrv_query|[A-Za-z_]{2,30}->(query|exec|multi_query|real_query|prepare))\(("[^"\r\n]{0,80}", |\$_REQ"[^"\r\n]{0,80}", )?\$_REQ"(\$_POST|\$_GET|\$_REQUEST|\$_COOKIE)\[\\"[^"\\\r\n]{0,40}\\"\]"[,)]/
    condition:
        // an application's installer connects with the posted account but runs its own schema;
        // a console runs whatever text it is sent on whatever server it is pointed at
        $conn and $query
}

rule php_evidence_fetch_run : php decoded
{
    meta:
        description = "PHP后门（解码后）：下载内容写入临时目录并作为程序运行"
        handle = 1
        lang = "php"
        author = "qz"
        date = "2026-12-16"
        tag = "decoded"
        parttern = "decoder lines file_put_contents(\"/tmp/.x\", $_REQ\"$_URL[\\\"http://..\\\"]\"); chmod(\"/tmp/.x\", 493); exec(\"nohup /tmp/.x &\");"
        decode = 1
    strings:
        // what a URL answered, written into a temporary folder
        $drop = /(^|\n|<\?php )(file_put_contents|fwrite|fputs|copy)\("\/(tmp|var\/tmp|dev\/shm)\/[^"\r\n]{1,60}", \$_REQ"\$_URL\[\\"/
        // made executable (0700..0777 print as 448..511)
        $chmod = /(^|\n|<\?php )chmod\("\/(tmp|var\/tmp|dev\/shm)\/[^"\r\n]{1,60}", (4[4-9]\d|50\d|51[01])\)/
        // a command that starts a program from a temporary folder
        $run = /(^|\n|<\?php )(system|exec|shell_exec|passthru|popen|proc_open|pcntl_exec)\((\$_REQ)?"[^"\r\n]{0,40}\/(tmp|var\/tmp|dev\/shm)\//
        // the same download as two streams, a URL opened for reading and a temporary file for
        // writing, joined by stream_copy_to_stream (which prints no line of its own)
        $urlopen = /(^|\n|<\?php )fopen\((\$_REQ)?"(https?|ftp):\/\/[^"\r\n]{1,200}", "r/
        $tmpopen = /(^|\n|<\?php )fopen\("\/(tmp|var\/tmp|dev\/shm)\/[^"\r\n]{1,60}", "[wax]/
    condition:
        ($drop or ($urlopen and $tmpopen)) and $chmod and $run
}

rule php_evidence_request_smtp_relay : php decoded
{
    meta:
        description = "PHP群发邮件后门（解码后）：套接字SMTP对话的发件人和收件人都来自请求"
        handle = 1
        lang = "php"
        author = "qz"
        date = "2026-12-16"
        tag = "decoded"
        parttern = "decoder lines fputs(.., $_REQ\"MAIL FROM:<$_POST[..]>\"); fputs(.., $_REQ\"RCPT TO:<$_POST[..]>\");"
        decode = 1
    strings:
        // a contact form's own SMTP client sends to a fixed address; a relay takes both ends of
        // the envelope from whoever posts
        $from = /(^|\n|<\?php )(fputs|fwrite|socket_write|stream_socket_sendto)\([^\r\n]{0,200}, \$_REQ"MAIL FROM:\s{0,3}<?\$_(POST|GET|REQUEST|COOKIE|INPUT)\[/ nocase
        $rcpt = /(^|\n|<\?php )(fputs|fwrite|socket_write|stream_socket_sendto)\([^\r\n]{0,200}, \$_REQ"RCPT TO:\s{0,3}<?\$_(POST|GET|REQUEST|COOKIE|INPUT|FILES)\[/ nocase
    condition:
        $from and $rcpt
}

rule php_evidence_request_element_call : php decoded
{
    meta:
        description = "PHP后门（解码后）：请求数组的元素作为函数名调用，参数也来自请求"
        handle = 1
        lang = "php"
        author = "qz"
        date = "2026-12-17"
        tag = "decoded"
        parttern = "decoder line $_POST[\"job\"][0]($_REQ\"$_POST[\\\"job\\\"][1]\");"
        decode = 1
    strings:
        // the function is an element inside a request value (the client sends an array) and its
        // argument is request input too: the client picks both the function and what it gets
        $call = /(^|\n|<\?php )\$_(POST|GET|COOKIE|REQUEST)\["[^"\r\n]{0,60}"\](\[("[^"\r\n]{0,60}"|\d{1,10})\]){1,3}\(\$_REQ"\$_(POST|GET|COOKIE|REQUEST|INPUT)\[/
    condition:
        $call
}

rule php_evidence_dns_code : php decoded
{
    meta:
        description = "PHP后门（解码后）：执行从DNS TXT记录取回的代码"
        handle = 1
        lang = "php"
        author = "qz"
        date = "2026-12-17"
        tag = "decoded"
        parttern = "decoder lines dns_get_record(..., DNS_TXT) then eval($_URL[\"dns://host\"]);"
        decode = 1
    strings:
        // the interpreter gives a TXT record's text the placeholder $_URL["dns://host"]
        $eval_dns = /(^|\n|<\?php )(eval|assert)\([^\r\n]{0,200}\$_URL\["dns:\/\//
    condition:
        $eval_dns
}

rule php_evidence_session_code : php decoded
{
    meta:
        description = "PHP后门（解码后）：执行上一次请求存入会话的代码"
        handle = 1
        lang = "php"
        author = "qz"
        date = "2026-12-17"
        tag = "decoded"
        parttern = "decoder line eval($_SESSION[\"payload\"]);"
        decode = 1
    strings:
        // the interpreter reads a session value the script did not store in the run as the
        // placeholder $_SESSION["name"]: code kept there by an earlier request and run now
        $eval_session = /(^|\n|<\?php )(eval|assert)\((\$_REQ")?\$_SESSION\[/
    condition:
        $eval_session
}

rule php_evidence_request_shell_argv : php decoded
{
    meta:
        description = "PHP后门（解码后）：请求参数作为shell -c的命令参数执行"
        handle = 1
        lang = "php"
        author = "qz"
        date = "2026-12-17"
        tag = "decoded"
        parttern = "decoder line proc_open(array(\"/bin/sh\", \"-c\", $_REQ\"$_SERVER[\\\"HTTP_X_..\\\"]\"), ...);"
        decode = 1
    strings:
        // the list form of proc_open (PHP 7.4+) and pcntl_exec name the shell and pass the request
        // value as the script of its -c option
        $argv = /(^|\n|<\?php )(proc_open|pcntl_exec)\((array\()?"[^"\r\n]{0,40}\b(sh|bash|dash|zsh|ksh)", (array\()?"-c", \$_REQ"(\$_(POST|GET|COOKIE|REQUEST|FILES|INPUT|SERVER\[\\"(HTTP_|QUERY_STRING|REQUEST_URI|PATH_INFO|PHP_AUTH_))|[^"\\\r\n]{0,8}\\x[0-9a-f]{2})/
    condition:
        $argv
}

rule php_evidence_request_udp_flood : php decoded
{
    meta:
        description = "PHP攻击工具（解码后）：向请求指定的主机反复发送UDP数据"
        handle = 1
        lang = "php"
        author = "qz"
        date = "2026-12-17"
        tag = "decoded"
        parttern = "decoder lines fsockopen($_REQ\"udp://$_GET[\\\"host\\\"]\", ...); fwrite(...) repeated"
        decode = 1
    strings:
        $open = /(^|\n|<\?php )(fsockopen|pfsockopen|stream_socket_client)\(\$_REQ"udp:\/\/\$_(POST|GET|REQUEST|COOKIE)\[/
        $send = /(^|\n|<\?php )(fwrite|fputs)\(\$_REQ"udp:\/\/\$_(POST|GET|REQUEST|COOKIE)\[/
    condition:
        #open >= 3 and #send >= 3
}

rule php_evidence_request_download : php decoded
{
    meta:
        description = "PHP后门（解码后）：下载请求指定的地址并写入请求指定的文件"
        handle = 1
        lang = "php"
        author = "qz"
        date = "2026-12-17"
        tag = "decoded"
        parttern = "decoder lines fopen($_REQ\"dir/$_GET[\\\"n\\\"]\", \"w\"); curl_init($_REQ\"$_GET[\\\"u\\\"]\");"
        decode = 1
    strings:
        // curl writes through the opened handle (CURLOPT_FILE), so the pair is the download
        $open = /(^|\n|<\?php )fopen\(\$_REQ"[^"\r\n]{0,200}\$_(POST|GET|REQUEST|COOKIE)\[[^\r\n]{0,60}", "[wax]/
        $url = /(^|\n|<\?php )curl_init\(\$_REQ"\$_(POST|GET|REQUEST|COOKIE)\[/
    condition:
        $open and $url
}
