/*
 * Cross-language rules: HTTP socket tunnels, server configuration that makes uploads executable,
 * script hidden in images, ColdFusion shells, Python/Node CGI runners, Python socket shells and CGI
 * file managers. Black rules come first.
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
        // a program started whose name, or whole command line after /c, is a variable or the request;
        // a spell checker runs cmd.exe /c type "#tempfile#" | aspell on a file it wrote itself
        $exec = /<cfexecute\b[^>]{0,300}(name\s{0,3}=\s{0,3}["']\s{0,3}#|arguments\s{0,3}=\s{0,3}["']\s{0,3}\/[ck]\s{1,3}#|#(url|form)\.)/ nocase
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
        parttern = "cgi.FieldStorage / QUERY_STRING / posted body passed to os.popen, a shell command line or exec of decoded text"
        decode = 0
    strings:
        $in = /cgi\.FieldStorage\s{0,3}\(/
        // the query string or the posted body read by hand
        $in2 = /environ(\.get)?\s{0,3}[\[(]\s{0,3}["'](QUERY_STRING|CONTENT_LENGTH|HTTP_X_\w{1,30})["']/
        $x = /os\.(popen|system)\s{0,3}\(|commands\.getoutput/
        // subprocess run on a command line, not on an argument list (a list runs no shell)
        $x2 = /subprocess\.(Popen|call|check_call|check_output|getoutput|getstatusoutput|run)\s{0,3}\(\s{0,3}[^\[\s]/
        $x3 = /subprocess\.(Popen|call|check_call|check_output|run)\s{0,3}\([^)\r\n]{0,120}shell\s{0,3}=\s{0,3}True/
        // code decoded and run
        $x4 = /\b(exec|eval)\s{0,3}\(\s{0,3}(compile\s{0,3}\(\s{0,3})?(base64\.b64decode|base64\.decodebytes|zlib\.decompress|codecs\.decode|bytes\.fromhex|marshal\.loads)\s{0,3}\(/
        // decoded text compiled into a code object (run later through a variable)
        // a code object unmarshalled from decoded text and run through a variable
        $x6 = /marshal\.loads\s{0,3}\(\s{0,3}(zlib\.decompress|base64\.b64decode|base64\.decodebytes|codecs\.decode|bytes\.fromhex)\s{0,3}\(/
        $xv = /\bexec\s{0,3}\(?\s{0,3}[a-z_]\w{0,30}\s{0,3}(\)|\r?\n)/
        $x5 = /\bcompile\s{0,3}\(\s{0,3}(base64\.b64decode|base64\.decodebytes|zlib\.decompress|codecs\.decode|bytes\.fromhex)\s{0,3}\([^)\r\n]{0,60}\)\s{0,3},\s{0,3}["'][^"'\r\n]{0,40}["']\s{0,3},\s{0,3}["']exec["']/
        // the C library's system() reached through ctypes, or an interactive interpreter fed the source
        $lib = /ctypes\.(CDLL|cdll\.LoadLibrary)\s{0,3}\(/
        $libsys = /\.system\s{0,3}\(/
        $repl = /code\.Interactive(Interpreter|Console)\s{0,3}\(/
        $replrun1 = ".runsource("
        $replrun2 = ".runcode("
        $out = /Content-type/ nocase
    condition:
        filesize < 1MB and ($in or $in2) and ($x or $x2 or $x3 or $x4 or $x5 or ($x6 and $xv) or ($lib and $libsys) or ($repl and 1 of ($replrun*))) and $out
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
        $a = /(AddType|AddHandler)\s{1,10}(application\/x-httpd-php\w{0,5}|php\d?-script|application\/x-httpd-php-source|cgi-script)\s{1,10}[^\r\n]{0,60}\.(jpe?g|gif|png|txt|ico|bmp|htaccess)\b/ nocase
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

rule common_config_script_mapping : config
{
    meta:
        description = "疑似后门配置：web.config把图片、文本或配置文件交给页面或脚本处理程序执行"
        handle = 0
        lang = "common"
        author = "qz"
        date = "2026-12-16"
        tag = "config"
        parttern = "<buildProviders><add extension=\".jpg\" type=\"PageBuildProvider\"/> / <add path=\"*.txt\" type=\"PageHandlerFactory\"/> / scriptProcessor=\"asp.dll\" for *.config"
        decode = 0
    strings:
        // the extension first, then the handler that compiles or runs it (or the other way round); spelt as
        // web.config writes the attributes, so the automaton keys on them and not on "path"
        $a = /(extension="\.|path="\*\.)(jpe?g|gif|png|bmp|ico|txt|log|css|js|config|xml|html?)"[^>]{0,200}(PageBuildProvider|PageHandlerFactory|SimpleHandlerFactory|WebServiceHandlerFactory|asp\.dll|aspnet_isapi\.dll)/
        $b = /(PageBuildProvider|PageHandlerFactory|SimpleHandlerFactory|WebServiceHandlerFactory|asp\.dll|aspnet_isapi\.dll)"[^>]{0,200}\s(extension="\.|path="\*\.)(jpe?g|gif|png|bmp|ico|txt|log|css|js|config|xml|html?)"/
    condition:
        filesize < 256KB and ($a or $b)
}

// Executables, archives, class files and compiled Python are never script text, whatever strings they hold.
private rule common_binary_file
{
    condition:
        uint32(0) == 0x464c457f or uint16(0) == 0x5a4d or uint32(0) == 0x04034b50 or uint16(0) == 0x8b1f or
        uint32be(0) == 0xcafebabe or uint32be(0) == 0xcafedada or uint32(0) == 0xfeedfacf or
        uint16(2) == 0x0a0d
}

rule common_python_socket_shell : python backconnect
{
    meta:
        description = "Python反弹或绑定Shell：套接字接到命令解释器的标准输入输出"
        handle = 1
        lang = "python"
        author = "qz"
        date = "2026-12-16"
        tag = "backconnect"
        parttern = "socket.socket + connect (or bind/listen/accept) + os.dup2(s.fileno(), 0..2) or Popen(stdin=s.fileno()) + pty.spawn / /bin/sh"
        decode = 0
    strings:
        $sock = "socket.socket("
        $conn = /\.connect\s{0,3}\(\s{0,3}\(/
        $bind = /\.bind\s{0,3}\(\s{0,3}\(/
        $acc = /\.accept\s{0,3}\(\s{0,3}\)/
        // the standard streams put on the socket: dup2 of its descriptor, or a child process given it
        $dup = /os\.dup2\s{0,3}\(\s{0,3}\w{1,20}\.fileno\s{0,3}\(\s{0,3}\)\s{0,3},\s{0,3}([012]|[a-z_]\w{0,5})\s{0,3}\)/
        // ... or once in a loop over the three standard descriptors
        $std1 = "(0,1,2)"
        $std2 = "(0, 1, 2)"
        $std3 = "[0,1,2]"
        $std4 = "[0, 1, 2]"
        $std5 = "in range(3)"
        $fdarg = /std(in|out|err)\s{0,3}=\s{0,3}\w{1,20}\.fileno\s{0,3}\(\s{0,3}\)/
        $sh = /pty\.spawn\s{0,3}\(|["']\/bin\/(ba|z|da)?sh["']|["']cmd(\.exe)?["']|os\.exec[lv]p?e?\s{0,3}\(/
    condition:
        filesize < 256KB and not common_binary_file and $sock and (#dup >= 2 or ($dup and 1 of ($std*)) or #fdarg >= 2) and $sh and ($conn or ($bind and $acc))
}

rule common_python_asyncio_shell : python backconnect
{
    meta:
        description = "Python反弹或绑定Shell：异步连接读到的每一行交给命令解释器，输出写回连接"
        handle = 1
        lang = "python"
        author = "qz"
        date = "2026-12-17"
        tag = "backconnect"
        parttern = "asyncio.open_connection/start_server + reader.readline() -> create_subprocess_shell(line) -> writer.write(output)"
        decode = 0
    strings:
        $conn = "asyncio.open_connection("
        $serv = "asyncio.start_server("
        $read1 = "readline("
        $read2 = "readuntil("
        // the line read from the peer is the command, run by /bin/sh
        $sh = /create_subprocess_shell\s{0,3}\(\s{0,12}[a-z_]\w{0,30}(\s{0,3}\.\s{0,3}(decode|strip|rstrip)\s{0,3}\([^)\r\n]{0,20}\)){0,2}\s{0,3}[),]/
        $back = /\.write\s{0,3}\(/
    condition:
        filesize < 64KB and not common_binary_file and ($conn or $serv) and 1 of ($read*) and $sh and $back
}

rule common_python_cgi_file_manager : python filemanager
{
    meta:
        description = "Python CGI文件管理后门：按表单路径列目录、删除并写入文件"
        handle = 1
        lang = "python"
        author = "qz"
        date = "2026-12-16"
        tag = "filemanager"
        parttern = "cgi.FieldStorage + os.listdir + os.remove/rename/shutil.rmtree + open(.., 'wb'), a file operation handed the form value itself"
        decode = 0
    strings:
        $in = /cgi\.FieldStorage\s{0,3}\(/
        $ls1 = "os.listdir("
        $ls2 = "os.scandir("
        $ls3 = "os.walk("
        $rm1 = "os.remove("
        $rm2 = "os.unlink("
        $rm3 = "os.rmdir("
        $rm4 = "os.rename("
        $rm5 = "shutil.rmtree("
        $rm6 = "shutil.move("
        // a file opened for writing (the mode literal closing the open() call)
        $wr1 = "\"w\")"
        $wr2 = "'w')"
        $wr3 = "\"wb\")"
        $wr4 = "'wb')"
        $wr5 = "\"ab\")"
        $wr6 = "'ab')"
        // a path straight from the form: os.remove(form.getfirst("f")), os.listdir(form.getvalue("d"))
        $direct1 = /(os\.(remove|unlink|rmdir|listdir|chdir|rename)|shutil\.rmtree|open)\s{0,3}\(\s{0,3}(os\.path\.join\s{0,3}\(\s{0,3})?[a-z_]{1,20}\.getvalue\(/
        $direct2 = /(os\.(remove|unlink|rmdir|listdir|chdir|rename)|shutil\.rmtree|open)\s{0,3}\(\s{0,3}(os\.path\.join\s{0,3}\(\s{0,3})?[a-z_]{1,20}\.getfirst\(/
        $out = /Content-type/ nocase
    condition:
        filesize < 128KB and not common_binary_file and $in and 1 of ($ls*) and 1 of ($rm*) and 1 of ($wr*) and 1 of ($direct*) and $out
}


rule common_python_http_handler_command : python cmd
{
    meta:
        description = "Python网页后门：自带HTTP服务，把请求路径或内容当作命令执行"
        handle = 1
        lang = "python"
        author = "qz"
        date = "2026-12-16"
        tag = "cmd"
        parttern = "BaseHTTPRequestHandler.do_GET/do_POST: os.popen(unquote(self.path[1:])) / subprocess(.., shell=True) on the body or on a line a socketserver handler read"
        decode = 0
    strings:
        $h1 = "BaseHTTPRequestHandler)"
        $h2 = "SimpleHTTPRequestHandler)"
        $h3 = "StreamRequestHandler)"
        $do1 = "def do_GET(self"
        $do2 = "def do_POST(self"
        $do3 = "def do_PUT(self"
        // a socketserver handler: its one method serves the whole connection
        $do4 = "def handle(self"
        // the request line's path, a header or the body taken as the command (a socketserver handler
        // reads lines from the client's stream)
        $in = /(unquote(_plus)?\s{0,3}\(\s{0,3}self\.path|self\.path\s{0,3}\[|self\.headers\s{0,3}[\[.]|self\.rfile\.read(line)?\s{0,3}\()/
        // the client's lines iterated: for line in self.rfile:
        $in2 = ".rfile:"
        $x1 = "os.popen("
        $x2 = "os.system("
        $x3 = "commands.getoutput("
        $x4 = "subprocess.getoutput("
        $x5 = "subprocess.getstatusoutput("
        // (the command may be a call of its own: subprocess.run(line.decode(), shell=True))
        $xs = /subprocess\.(Popen|call|check_call|check_output|run)\s{0,3}\([^\r\n]{0,120}shell\s{0,3}=\s{0,3}True/
    condition:
        filesize < 32KB and not common_binary_file and 1 of ($h*) and 1 of ($do*) and ($in or $in2) and 1 of ($x*)
}

rule common_python_request_unpickle : python loader
{
    meta:
        description = "疑似Python网页后门：反序列化请求中的pickle/marshal数据"
        handle = 0
        lang = "python"
        author = "qz"
        date = "2026-12-16"
        tag = "loader"
        parttern = "CGI/WSGI: pickle.loads(base64 of a cookie, form field or query string)"
        decode = 0
    strings:
        $in1 = /cgi\.FieldStorage\s{0,3}\(/
        $in2 = /environ(\.get)?\s{0,3}[\[(]\s{0,3}["'](QUERY_STRING|HTTP_COOKIE|HTTP_X_\w{1,30}|wsgi\.input)["']/
        // unpickling runs whatever the data names; marshal gives a code object
        $ld = /(pickle|Pickle|marshal|dill)\.loads\(\s{0,3}(base64\.\w{3,15}|zlib\.decompress|bytes\.fromhex|codecs\.decode|binascii\.\w{5,12})\s{0,3}\(/
        // YAML loaders that build any Python object (unsafe_load, or load with the full-object loader),
        // and jsonpickle, fed a variable or the request
        $ly = /yaml\.(unsafe_load(_all)?\s{0,3}\(|load(_all)?\s{0,3}\([^\r\n]{1,80}Loader\s{0,3}=\s{0,3}(yaml\.)?(Unsafe)?Loader\b)/
        $lj = /jsonpickle\.decode\s{0,3}\(\s{0,3}[a-z_]\w{0,30}\s{0,3}\)/
        // a framework application may decode what it stored itself (its session) and read request
        // fields elsewhere: there only jsonpickle fed the request itself counts
        $ljr = /jsonpickle\.decode\s{0,3}\(\s{0,3}(flask\.)?request\.(form|args|values|data|get_data|files|body|GET|POST|COOKIES|cookies|headers)\b/
        // the body of a CGI request, or a framework request's fields
        $in3 = /sys\.stdin(\.buffer)?\.read\s{0,3}\(/
        $in4 = "CONTENT_LENGTH"
        $in5 = /request\.(form|args|values|data|get_data|files|body|GET|POST)\b/
    condition:
        filesize < 64KB and not common_binary_file and (($ld and ($in1 or $in2)) or (($ly or $lj) and ($in1 or $in2 or ($in3 and $in4))) or (($ly or $ljr) and $in5))
}

rule common_python_cgi_upload_request_folder : python upload
{
    meta:
        description = "疑似Python上传后门：上传文件保存到表单指定的目录"
        handle = 0
        lang = "python"
        author = "qz"
        date = "2026-12-16"
        tag = "upload"
        parttern = "cgi.FieldStorage: open(os.path.join(form.getvalue('dir'), name), 'wb').write(form['f'].file.read())"
        decode = 0
    strings:
        $in = /cgi\.FieldStorage\s{0,3}\(/
        // the folder is a form value; the content is the uploaded file's stream
        $dir = /os\.path\.join\s{0,3}\(\s{0,3}[a-z_]{1,20}\.(getvalue|getfirst)\s{0,3}\(/
        $file = /\.file\.read\s{0,3}\(|shutil\.copyfileobj\s{0,3}\(\s{0,3}[a-z_]{1,20}\[/
        $wb1 = "\"wb\")"
        $wb2 = "'wb')"
    condition:
        filesize < 32KB and not common_binary_file and $in and $dir and $file and 1 of ($wb*)
}

rule common_python_web_request_exec : python oneliner
{
    meta:
        description = "Python网页后门：Web框架的请求参数交给exec/eval执行"
        handle = 1
        lang = "python"
        author = "qz"
        date = "2026-12-16"
        tag = "oneliner"
        parttern = "exec(request.form.get('code')) / eval(request.args['c']) / exec(b64decode(request.GET['x'])) in a Flask, Django or Bottle view"
        decode = 0
    strings:
        // the framework's request object, read in the call itself or through up to two wrappers
        // (no spaces inside "request.": the atom is then "est." and not "requ")
        $x = /\b(exec|eval)\s{0,3}\(\s{0,3}([\w.]{1,30}\s{0,3}\(\s{0,3}){0,2}(flask\.|bottle\.)?request\.(form|args|values|data|json|cookies|headers|get_data|get_json|GET|POST|COOKIES|META|body|forms|query|params)\b/
        // in a small view: a request value kept in a variable, and exec of a variable with its own globals
        // (the console idiom: exec(src, {"__name__": ..}) or exec(code, scope))
        $vin = /\b[a-z_]\w{0,30}\s{0,3}=\s{0,3}(flask\.|bottle\.)?request\.(form|args|values|GET|POST|COOKIES|json)\s{0,3}(\.\s{0,3}get\s{0,3}\(|\[)/
        $xv = /\bexec\s{0,3}\(\s{0,3}[a-z_]\w{0,30}\s{0,3},\s{0,3}(\{|[a-z_]\w{0,30}\s{0,3}\))/
    condition:
        filesize < 1MB and not common_binary_file and ($x or (filesize < 8KB and $vin and $xv))
}

rule common_adsi_admin_account : backdoor
{
    meta:
        description = "网页后门：通过ADSI创建系统账号并加入管理员组"
        handle = 1
        lang = "common"
        author = "qz"
        date = "2026-12-16"
        tag = "backdoor"
        parttern = "GetObject(\"WinNT://host\").Create(\"user\", Request(..)) / DirectoryEntry(\"WinNT://..\").Children.Add(u, \"user\") + SetPassword + Administrators group Add, or UserPrincipal + GroupPrincipal.FindByIdentity(.., \"Administrators\").Members.Add"
        decode = 0
    strings:
        $winnt = "WinNT://" nocase
        // an account made: the ASP object's Create or the .NET entry's Children.Add
        $c1 = /\.Create\s{0,3}\(\s{0,3}"user"/ nocase
        $c2 = /Children\s{0,3}\.\s{0,3}Add\s{0,3}\([^;\r\n]{0,80}"user"/ nocase
        $pw = "SetPassword" nocase
        // the same through System.DirectoryServices.AccountManagement: a UserPrincipal saved into a group's members
        $am1 = "UserPrincipal("
        $am2 = "GroupPrincipal.FindByIdentity("
        $am3 = /\.Members\s{0,3}\.\s{0,3}Add\s{0,3}\(/
        // the group named as the provider path spells it ("WinNT://host/Administrators,group") or as a quoted name
        // (plain texts, so that the atoms come from the whole name and not from "/adm" of every admin URL)
        $admin1 = "Administrators,group" nocase
        $admin2 = "\"Administrators\"" nocase
        $admin3 = "Administradores,group" nocase
        $admin4 = "Administrateurs,group" nocase
        // a server page (whether the names come from the request or are written in, a page that makes an
        // administrator account is a backdoor)
        $page1 = "<%"
        $page2 = /runat\s{0,3}=\s{0,3}["']?server/ nocase
    condition:
        filesize < 256KB and not common_binary_file and (($winnt and 1 of ($c*)) or ($am1 and $am2 and $am3)) and $pw and 1 of ($admin*) and
        1 of ($page*)
}

rule common_python_split_import : python encoder
{
    meta:
        description = "Python网页后门：拆开的模块名或函数名再取出执行请求内容"
        handle = 1
        lang = "python"
        author = "qz"
        date = "2026-12-16"
        tag = "encoder"
        parttern = "getattr(__import__('o'+'s'), 'po'+'pen')(form.getfirst('c'))"
        decode = 0
    strings:
        // a module or attribute name glued from short pieces, so that no "os.popen" stands in the text
        $imp = /(__import__|import_module)\s{0,3}\(\s{0,3}["'][a-z_]{1,5}["']\s{0,3}\+\s{0,3}["']/
        $ga = /getattr\s{0,3}\([^,\r\n]{1,60},\s{0,3}["'][a-z_]{1,8}["']\s{0,3}\+\s{0,3}["']/
        // the built-ins table indexed by a name joined or reversed at run time: __builtins__["".join(["e","x","e","c"])]
        $bi = "__builtins__"
        $bj = /\[\s{0,3}(""|'')\s{0,3}\.\s{0,3}join\s{0,3}\(/
        $brev = /\[\s{0,3}["'][a-z_]{3,8}["']\s{0,3}\[::-1\]\s{0,3}\]/
        // request input of a CGI script or a web framework
        $in1 = /cgi\.FieldStorage\s{0,3}\(/
        $in2 = /environ(\.get)?\s{0,3}[\[(]\s{0,3}["'](QUERY_STRING|HTTP_COOKIE|HTTP_X_\w{1,30})["']/
        $in3 = /request\.(form|args|values|GET|POST|COOKIES|params|forms|query)\b/
    condition:
        filesize < 64KB and not common_binary_file and ($imp or $ga or ($bi and ($bj or $brev))) and 1 of ($in*)
}

rule common_python_framework_command : python cmd
{
    meta:
        description = "Python网页后门：Web框架路由把请求参数当作命令执行"
        handle = 1
        lang = "python"
        author = "qz"
        date = "2026-12-16"
        tag = "cmd"
        parttern = "@route: subprocess.getoutput(request.params.get('c')) / tornado handler os.popen(self.get_argument('cmd')) / aiohttp create_subprocess_shell(await request.post()) / FastAPI Form() parameter"
        decode = 0
    strings:
        // the framework named (its bare name: "from bottle"/"import bottle" would key on "from" and "impo")
        $fw1 = "bottle"
        $fw2 = "flask"
        $fw3 = "tornado"
        $fw4 = "cherrypy"
        $fw5 = "aiohttp"
        $fw6 = "fastapi"
        $fw7 = "falcon"
        $fw8 = "pyramid"
        // a request value kept in a variable
        $in = /=\s{0,3}(bottle\.|flask\.)?(request\.(params|forms|query|args|form|values|GET|POST)\s{0,3}(\.\s{0,3}get\s{0,3}\(|\[)|self\.get_(argument|body_argument|query_argument)\s{0,3}\()/
        // an asynchronous handler's form or body (aiohttp), or a route parameter declared as a form,
        // query, header or cookie field (FastAPI)
        $in2a = "= await request.post()"
        $in2b = "= await request.text()"
        $in2c = "= await request.json()"
        $in2d = "= await request.read()"
        $in2e = "= request.query.get("
        $in2f = "= request.query["
        $in2g = "= request.match_info"
        $in3a = "= Form("
        $in3b = "= Query("
        $in3c = "= Body("
        $in3d = "= Header("
        $in3e = "= Cookie("
        // a shell run on a variable, not on a literal or an argument list
        $x1 = /(os\.popen|os\.system|subprocess\.getoutput|subprocess\.getstatusoutput|commands\.getoutput)\s{0,3}\(\s{0,3}[a-z_]\w{0,30}\s{0,3}[),]/
        $x2 = /subprocess\.(Popen|call|check_call|check_output|run)\s{0,3}\(\s{0,3}[a-z_]\w{0,30}\s{0,3},[^)\r\n]{0,100}shell\s{0,3}=\s{0,3}True/
        // the asyncio shell: a command line run by /bin/sh whatever its layout
        $x3 = /create_subprocess_shell\s{0,3}\(\s{0,12}[a-z_]\w{0,30}\s{0,3}[),]/
    condition:
        filesize < 16KB and not common_binary_file and 1 of ($fw*) and 1 of ($in*) and 1 of ($x*)
}

rule common_shell_cgi_eval : cmd
{
    meta:
        description = "疑似Shell CGI后门：把查询串交给eval执行"
        handle = 0
        lang = "common"
        author = "qz"
        date = "2026-12-16"
        tag = "cmd"
        parttern = "#!/bin/sh CGI: CMD=$(echo \"$QUERY_STRING\" | sed ..); eval \"$CMD\""
        decode = 0
    strings:
        $sh = /#![ \t]{0,3}\/(usr\/)?bin\/(env[ \t]{1,3})?(ba|da|k|z)?sh\b/
        $qs = "QUERY_STRING"
        $ct = "Content-type" nocase
        $ev = /\beval\s{1,3}["']?\$/
    condition:
        $sh at 0 and filesize < 16KB and $qs and $ct and $ev
}

rule common_ssi_exec_request : cmd
{
    meta:
        description = "SSI后门：服务器端包含的exec命令取自请求（查询串或请求头）"
        handle = 1
        lang = "common"
        author = "qz"
        date = "2026-12-17"
        tag = "cmd"
        parttern = "<!--#exec cmd=\"$QUERY_STRING_UNESCAPED\" --> / <!--#set var=\"c\" value=\"$HTTP_ACCEPT\" --><!--#exec cmd=\"$c\" -->"
        decode = 0
    strings:
        // the shell given a variable the client controls: the query string, a request header, the path
        // (up to the directive's end: the command may quote the variable with escaped quotes)
        $x = /<!--#exec\s{1,5}cmd\s{0,3}=\s{0,3}["'][^\r\n>]{0,200}\$\{?(QUERY_STRING|HTTP_[A-Z]|REQUEST_URI|PATH_INFO|PATH_TRANSLATED|DOCUMENT_ARGS)/ nocase
        // ... or a variable set from one first, then run
        $set = /<!--#set\s{1,5}var\s{0,3}=\s{0,3}["']?\w{1,30}["']?\s{1,5}value\s{0,3}=\s{0,3}["'][^"'\r\n]{0,100}\$\{?(QUERY_STRING|HTTP_[A-Z]|REQUEST_URI|PATH_INFO|DOCUMENT_ARGS)/ nocase
        $exv = /<!--#exec\s{1,5}cmd\s{0,3}=\s{0,3}["'][^\r\n>]{0,40}\$\{?\w/ nocase
    condition:
        filesize < 256KB and not common_binary_file and ($x or ($set and $exv))
}

rule common_htaccess_self_script : config
{
    meta:
        description = "配置后门：.htaccess把自己交给CGI或脚本处理程序执行"
        handle = 1
        lang = "common"
        author = "qz"
        date = "2026-12-17"
        tag = "config"
        parttern = "#!/bin/sh + AddHandler cgi-script .htaccess + <Files ~ \"^\\.ht\"> Require all granted, code hidden in a skipped <IfModule>"
        decode = 0
    strings:
        // the handler mapping names the configuration file itself
        $self = /(AddHandler|AddType)\s{1,10}[^\r\n]{0,80}\.htaccess\b/ nocase
        // the server's own refusal to serve .ht* files lifted
        $grant = /<Files\s{1,5}~?\s{0,3}["']?\^?\\?\.ht(access)?["']?\s{0,3}>\s{0,20}(Require\s{1,3}all\s{1,3}granted|Allow\s{1,3}from\s{1,3}all|Order\s{1,3}allow)/ nocase
    condition:
        // a script's "#!/" line at the start (read from the header, no string needed) or the .ht files served
        filesize < 64KB and not common_binary_file and $self and ((uint16be(0) == 0x2321 and uint8(2) == 0x2f) or $grant)
}

rule common_python_request_template : python oneliner
{
    meta:
        description = "Python网页后门：把请求给出的文本当作Jinja2/Mako模板渲染（模板可执行代码）"
        handle = 1
        lang = "python"
        author = "qz"
        date = "2026-12-17"
        tag = "oneliner"
        parttern = "render_template_string(request.args['t']) / src = request.form.get('body'); env.from_string(src).render()"
        decode = 0
    strings:
        $direct = /render_template_string\s{0,3}\(\s{0,3}(flask\.)?request\.(form|args|values|data|json|cookies|headers|get_data)\b/
        $vin = /\b[a-z_]\w{0,30}\s{0,3}=\s{0,3}(flask\.|bottle\.)?request\.(form|args|values|GET|POST|COOKIES|json|forms|query|params|headers|data)\s{0,3}(\.\s{0,3}get\s{0,3}\(|\[|\.get_data\s{0,3}\()/
        // a template built from a variable and rendered at once
        $fs = /(\.from_string|render_template_string|\bTemplate)\s{0,3}\(\s{0,3}[a-z_]\w{0,30}\s{0,3}\)(\s{0,3}\.\s{0,3}render\s{0,3}\()?/
        $jinja = /\b(jinja2|flask|mako)\b/
    condition:
        filesize < 1MB and not common_binary_file and ($direct or (filesize < 8KB and $jinja and $vin and $fs))
}

rule common_ssi_exec_recon : cmd
{
    meta:
        description = "疑似SSI后门：服务器端包含的exec命令是侦察、下载或交互命令"
        handle = 0
        lang = "common"
        author = "qz"
        date = "2026-12-17"
        tag = "cmd"
        parttern = "<!--#exec cmd=\"cat /etc/passwd\" --> / <!--#exec cmd=\"wget -O /tmp/x http://..\" -->"
        decode = 0
    strings:
        // a page's exec that reads the account list, opens a shell or a connection, fetches a file or
        // lists users and processes; a page's own exec prints a date, a counter or a fixed script's output
        $x = /<!--#exec\s{1,5}cmd\s{0,3}=\s{0,3}["']\s{0,3}(cat\s{1,3}\/etc\/(passwd|shadow)|\/bin\/(ba)?sh\b|nc\s|ncat\s|wget\s|curl\s|id["';\s]|uname\s{1,3}-a|whoami|ls\s{1,3}-[a-z]{1,4}\s{0,3}\/|dir\s{1,3}[a-z]:|cmd(\.exe)?\s{1,3}\/c|net\s{1,3}(user|localgroup)|ipconfig|ifconfig|ps\s{1,3}(aux|-ef))/ nocase
    condition:
        filesize < 256KB and not common_binary_file and $x
}
