/*
 * Cross-language rules: HTTP socket tunnels, server configuration that makes uploads executable,
 * script hidden in images, ColdFusion shells, Python/Node CGI runners. Black rules come first.
 */

rule common_http_tunnel : tunnel
{
    meta:
        description = "HTTP隧道代理后门：通过网页转发内网连接"
        handle = 1
        lang = "common"
        author = "qz"
        date = "2026-12-15"
        tag = "tunnel"
        parttern = "CONNECT/READ/FORWARD commands over an HTTP page with a raw socket"
        decode = 0
    strings:
        $c1 = /["']CONNECT["']/
        $c2 = /["']DISCONNECT["']/
        $c3 = /["']READ["']/
        $c4 = /["']FORWARD["']/
        $s1 = /SocketChannel|socket_create|fsockopen|stream_socket_client|new\s{1,3}Socket\s{0,3}\(|TcpClient|IPEndPoint|AddressFamily\.InterNetwork|socket\.socket/
        $h = /X-STATUS|X-CMD|X-ERROR|X-TARGET|X-PORT/ nocase
    condition:
        3 of ($c*) and $s1 and ($h or filesize < 32KB)
}

rule common_image_with_script : disguise
{
    meta:
        description = "图片木马：图片文件中夹带服务端脚本"
        handle = 1
        lang = "common"
        author = "qz"
        date = "2026-12-15"
        tag = "disguise"
        parttern = "GIF/PNG/JPEG header followed by <?php eval / <% execute"
        decode = 0
    strings:
        $php = /<\?(php|=)?\s{0,20}[^?]{0,200}\b(eval|assert|system|passthru|shell_exec)\s{0,5}\(\s{0,5}[^)]{0,40}(\$_POST|\$_GET|\$_REQUEST|\$_COOKIE)/ nocase
        $asp = /<%[^%]{0,200}\b(eval|execute)\s{0,5}\(?\s{0,5}request/ nocase
        $jsp = /<%[^%]{0,300}getRuntime\s{0,3}\(\s{0,3}\)\s{0,3}\.\s{0,3}exec\s{0,3}\(\s{0,3}request/
    condition:
        (uint32be(0) == 0x47494638 or uint32be(0) == 0x89504E47 or uint16be(0) == 0xFFD8 or uint16be(0) == 0x424D) and
        any of them
}

rule common_image_header_script : disguise
{
    meta:
        description = "疑似图片木马：图片文件头后紧跟服务端脚本"
        handle = 0
        lang = "common"
        author = "qz"
        date = "2026-12-15"
        tag = "disguise"
        parttern = "GIF89a/PNG/JPEG magic at offset 0 and a server-script opening within the first bytes"
        decode = 0
    strings:
        $gif = "gif8" nocase
        // "<?php" on its own: every PHP file has it, and a literal is cheaper to confirm than a pattern
        $php = "<?php" nocase
        $s1 = /<%@\s{0,3}(page|language)|<%\s{0,3}(eval|execute)|<script[^>]{0,40}runat\s{0,3}=/ nocase
    condition:
        filesize < 512KB and ($gif at 0 or uint32be(0) == 0x89504E47 or uint16be(0) == 0xFFD8) and ($php in (0..1024) or $s1 in (0..1024))
}

rule common_coldfusion_exec : cfm cmd
{
    meta:
        description = "ColdFusion命令执行后门"
        handle = 1
        lang = "cfm"
        author = "qz"
        date = "2026-12-15"
        tag = "cmd"
        parttern = "<cfexecute> with url/form input"
        decode = 0
    strings:
        $exec = /<cfexecute\b/ nocase
        $rt = /createObject\s{0,3}\(\s{0,3}["']java["']\s{0,3},\s{0,3}["']java\.lang\.Runtime["']/ nocase
        // "#url." / "url[" spelt as whole literals so the automaton keys on them, not on "url"
        $in = /(#url|#form)\.|(url|form)\s{0,3}\[|isdefined\s{0,3}\(\s{0,3}["'](form|url)\./ nocase
        $cff = /<cffile\b[^>]{0,100}action\s{0,3}=\s{0,3}["']?(upload|write|delete)/ nocase
        // the whole query, or a file or folder path, taken from the form
        $sql = /<cfquery\b[^>]{0,200}>\s{0,20}(#form|#url)\.\w{1,30}\s{0,3}#\s{0,20}<\/cfquery>/ nocase
        $path = /<cf(file|directory)\b[^>]{0,120}\b(file|directory)\s{0,3}=\s{0,3}["'](#form|#url)\.\w{1,30}\s{0,3}#["']/ nocase
    condition:
        $in and ($exec or $rt or $sql or $path or ($cff and filesize < 4KB))
}

rule common_python_cgi_command : python cmd
{
    meta:
        description = "Python CGI命令执行后门"
        handle = 1
        lang = "python"
        author = "qz"
        date = "2026-12-15"
        tag = "cmd"
        parttern = "cgi.FieldStorage value passed to os.popen/subprocess"
        decode = 0
    strings:
        $in = /cgi\.FieldStorage\s{0,3}\(/
        $x = /os\.(popen|system)\s{0,3}\(|subprocess\.(Popen|call|check_output|getoutput|run)\s{0,3}\(|commands\.getoutput/
        $out = /Content-type/ nocase
    condition:
        $in and $x and $out
}

rule common_htaccess_handler : config
{
    meta:
        description = "疑似后门配置：把图片或文本交给脚本解释器"
        handle = 0
        lang = "common"
        author = "qz"
        date = "2026-12-15"
        tag = "config"
        parttern = "AddType/AddHandler/SetHandler php for .jpg/.gif/.txt"
        decode = 0
    strings:
        $a = /(AddType|AddHandler)\s{1,10}(application\/x-httpd-php\w{0,5}|php\d?-script|application\/x-httpd-php-source)\s{1,10}[^\r\n]{0,60}\.(jpe?g|gif|png|txt|ico|bmp|htaccess)\b/ nocase
        $b = /SetHandler\s{1,10}application\/x-httpd-php/ nocase
        $c = /auto_(prepend|append)_file\s{1,10}[^\r\n]{0,40}(data:|php:\/\/input|\.(jpe?g|gif|png|txt|ico))/ nocase
        // the server's own mapping of PHP files to the interpreter
        $phpfiles = /<FilesMatch\s{1,10}[^>\r\n]{0,80}\.ph[^>\r\n]{0,40}>\s{0,20}SetHandler\s{1,10}application\/x-httpd-php/ nocase
    condition:
        filesize < 64KB and ($a or $c or #b > #phpfiles)
}

rule common_sql_outfile_script : sqli dropper
{
    meta:
        description = "SQL写马语句：把服务端脚本写入网站目录"
        handle = 1
        lang = "common"
        author = "qz"
        date = "2026-12-15"
        tag = "dropper"
        parttern = "select '<?php ...' into outfile '/var/www/...'"
        decode = 0
    strings:
        $q = /select\s{1,5}(["']\s{0,3}<(\?php|\?=|%)|0x3c3f706870|0x3c25)[^\r\n]{0,600}\binto\s{1,5}(out|dump)file\b/ nocase
    condition:
        filesize < 1MB and $q
}
