/*
 * ASP.NET webshell rules (aspx, ashx, asmx, ascx, and C#/VB/JScript.NET code behind them).
 *
 * The in-memory loaders of modern management tools read the request body, decrypt it (AES or XOR
 * with a session key) and load the result as an assembly; the rules look for that structure
 * rather than any one tool's strings. Black rules come first.
 */

// Executables, archives, class files and runtime images are never script text, whatever strings they hold.
private rule aspx_binary_file
{
    condition:
        uint32(0) == 0x464c457f or uint16(0) == 0x5a4d or uint32(0) == 0x04034b50 or uint16(0) == 0x8b1f or
        uint32be(0) == 0xcafebabe or uint32be(0) == 0xcafedada or uint32(0) == 0xfeedfacf
}

private rule aspx_source
{
    strings:
        // the directive's first letter as a class, so the automaton keys on "<%@" and not on "page"
        $page = /<%@\s{0,5}[pwcais](age|ebhandler|ebservice|ontrol|ssembly|mport|erviceHost)/ nocase
        $runat = /runat\s{0,3}=\s{0,3}["']?server/ nocase
        $tag = "<%"
        $using = /using\s{1,3}System(\.[A-Za-z]{2,20}){0,3}\s{0,3};/
        // a Razor page: a code block or a namespace import at the start of a line
        $razor1 = "@using System"
        $razor2 = "@functions"
        $razor3 = "@{\r\n"
        $razor4 = "@{\n    "
        $razor5 = "@{\n\t"
        // a Razor page in Visual Basic (.vbhtml): a namespace import or a code block at the start of a line
        $razor6 = "@Imports System"
        $razor7 = "@Code\r\n"
        $razor8 = "@Code\n"
    condition:
        filesize < 8MB and not aspx_binary_file and any of them
}

private rule aspx_page
{
    strings:
        // a page, handler or service with code in it, not a C# library or a designer file
        $dir = /<%@\s{0,5}[pc](age|ontrol)\b/ nocase
        // a handler or service: its code follows the directive without script tags
        $handler = /<%@\s{0,5}w(ebhandler|ebservice)\b/ nocase
        // ... and a WCF service (.svc): the directive's name followed by one of its attributes (keyed on the
        // name, not on "<%@"; the C# class is written "new ServiceHost(")
        $svc = /ServiceHost\s{1,5}(Language|Service|Debug|Factory)\s{0,3}=/
        $code1 = /<script\b[^>]{0,80}runat\s{0,3}=\s{0,3}["']?server/ nocase
        $code2 = /<%[^@#=:\-]/
    condition:
        $handler or $svc or ($dir and ($code1 or $code2))
}

rule aspx_eval_request : aspx oneliner
{
    meta:
        description = "ASP.NET一句话后门：执行请求参数中的代码"
        handle = 1
        lang = "aspx"
        author = "qz"
        date = "2026-12-15"
        tag = "oneliner"
        parttern = "eval(Request.Item[...], \"unsafe\")"
        decode = 0
    strings:
        $e1 = /\beval\s{0,5}\([^;\r\n]{0,80}Request[^;\r\n]{0,120}["']unsafe["']/ nocase
        $e4 = /\beval\s{0,5}\(\s{0,5}(System\.Text\.)?Encoding\s{0,3}\.\s{0,3}\w{1,20}(\s{0,3}\(\s{0,3}\d{1,5}\s{0,3}\))?\s{0,3}\.\s{0,3}GetString\s{0,3}\(\s{0,3}(System\.)?Convert\s{0,3}\.\s{0,3}FromBase64String/ nocase
        $e2 = /\beval\s{0,5}\(\s{0,5}(\w{2,30}\.){0,4}\w{2,30}\s{0,3}\(\s{0,3}Request\s{0,3}(\.\s{0,3}(Item|Form|QueryString|Params)\s{0,3})?[\[\(]/ nocase
        $e3 = /\beval\s{0,5}\(\s{0,5}Request\s{0,3}(\.\s{0,3}(Item|Form|QueryString|Params)\s{0,3})?[\[\(]/ nocase
        $lang = /language\s{0,3}=\s{0,3}["']?(jscript|javascript|js)\b/ nocase
        // the JScript evaluator called from C# or VB code on text the page read
        $jse = /JScriptEvaluate\s{0,3}\(\s{0,3}[A-Za-z_]/
        $rq = /Request\s{0,3}(\.\s{0,3}(Form|QueryString|Item|Params|Cookies|Headers)\s{0,3})?[\[\(]|Request\s{0,3}\.\s{0,3}(BinaryRead|InputStream)/
    condition:
        aspx_source and ($e1 or $e4 or (($e2 or $e3) and $lang) or ($jse and $rq and filesize < 64KB))
}

rule aspx_assembly_loader : aspx loader
{
    meta:
        description = "ASP.NET内存加载后门：解密请求内容并加载程序集"
        handle = 1
        lang = "aspx"
        author = "qz"
        date = "2026-12-15"
        tag = "loader"
        parttern = "Assembly.Load(decrypt(Request.BinaryRead(...)))"
        decode = 0
    strings:
        $load = /Assembly\s{0,3}\.\s{0,3}Load(From|File)?\s{0,3}\(|AppDomain\.CurrentDomain\.Load\s{0,3}\(|\[\s{0,3}["']Load["']\s{0,3}\]|\.GetMethod\s{0,3}\(\s{0,3}["']Load["']/ nocase
        $load2 = /System\.Reflection\.Assembly/ nocase
        $in1 = /Request\s{0,3}\.\s{0,3}(BinaryRead|InputStream|Form|Item|Params|QueryString|Cookies)/ nocase
        $in2 = /Request\s{0,3}[\[\(]/ nocase
        $dec1 = /RijndaelManaged|AesManaged|Aes\.Create|AesCryptoServiceProvider|CreateDecryptor|TransformFinalBlock/ nocase
        $dec2 = /FromBase64String/ nocase
        $dec3 = /\^\s{0,3}\w{1,20}\s{0,3}\[\s{0,3}\w{1,10}\s{0,3}(\+\s{0,3}1\s{0,3})?(&15|& 15|&16|& 16|%15|% 15|%16|% 16|[&%]\s{0,3}\w{1,10}\.Length)/ nocase
        $dec4 = /GZipStream|DeflateStream/ nocase
        $use = /\.CreateInstance\s{0,3}\(|\.Invoke\s{0,3}\(|\.EntryPoint|Activator\.CreateInstance|\.Equals\s{0,3}\(\s{0,3}(this|Context|HttpContext)/ nocase
        $raw = /Request\s{0,3}\.\s{0,3}(BinaryRead|InputStream)\b/ nocase
        $ctx = /\.Equals\s{0,3}\(\s{0,3}(this|Context|HttpContext)\b/ nocase
        // an uploaded file saved (or its stream read) and loaded as an assembly by the same small page
        $files = "Request.Files"
        $fuse1 = ".SaveAs("
        $fuse2 = ".InputStream"
        $lfile = /Assembly\s{0,3}\.\s{0,3}(Load(From|File)?|UnsafeLoadFrom)\s{0,3}\(\s{0,3}[a-z_]\w{0,30}\s{0,3}\)|Assembly\s{0,3}\.\s{0,3}Load\s{0,3}\(\s{0,3}(System\.IO\.)?File\s{0,3}\.\s{0,3}ReadAllBytes/
    condition:
        // outside a page (a helper library loads plug-ins, reads the query string and encrypts cookies), the
        // body read raw or the loaded object handed the page's context
        aspx_source and ($load or $load2) and (1 of ($in*)) and (1 of ($dec*)) and $use and (aspx_page or $raw or $ctx) or
        // a page loading an assembly while reading the raw body needs no decoder to be one
        (aspx_source and aspx_page and $load and $raw and $use and filesize < 64KB) or
        (aspx_source and aspx_page and $files and 1 of ($fuse*) and $lfile and $use and filesize < 16KB)
}

rule aspx_command_shell : aspx cmd
{
    meta:
        description = "ASP.NET命令执行后门"
        handle = 1
        lang = "aspx"
        author = "qz"
        date = "2026-12-15"
        tag = "cmd"
        parttern = "Process.Start(cmd.exe, Request...)"
        decode = 0
    strings:
        $p1 = /ProcessStartInfo|Process\s{0,3}\.\s{0,3}Start\s{0,3}\(|new\s{1,3}Process\s{0,3}\(|\.StartInfo\b/ nocase
        // VB's Shell function (Interaction.Shell)
        $p3 = /\.Shell\s{0,3}\(\s{0,3}["'A-Za-z_]/
        $p2 = /WScript\.Shell|Shell\.Application/ nocase
        // the command interpreter by name, or through the environment variable that names it
        $cmd = /cmd(\.exe)?["'\s]|\/bin\/(ba)?sh|powershell(\.exe)?["'\s]|c:\\\\windows\\\\system32|["'%]ComSpec["'%]/ nocase
        // the interpreter's run-this switch joined to a value: the name itself may be assembled ("c" + "md")
        $cmd_c1 = "\"/c \" +"
        $cmd_c2 = "\"/c \"+"
        $cmd_c3 = "\"/c \" &"
        $cmd_c4 = "\"/k \" +"
        $req = /Request\s{0,3}(\.\s{0,3}(Form|QueryString|Item|Params|Cookies|Headers)\s{0,3})?[\[\(]|\.Text\b/ nocase
        $out = /StandardOutput|RedirectStandardOutput|\.StdOut\b/ nocase
        $stdin = /StandardInput\s{0,3}\.\s{0,3}WriteLine\s{0,3}\(\s{0,3}\w{1,30}\s{0,3}\)/ nocase
        // request input handed straight to Process.Start or to the arguments of a process
        $direct = /(Process\s{0,3}\.\s{0,3}Start\s{0,3}\(|\.(FileName|Arguments)\s{0,3}=)[^;\r\n]{0,80}Request\s{0,3}(\.\s{0,3}(Form|QueryString|Item|Params|Cookies|Headers)\s{0,3})?[\[\(]/ nocase
        // a web service method (ASMX or WCF operation) that hands its argument to a command interpreter
        $ws = /\[\s{0,3}(WebMethod|OperationContract)/ nocase
        // a PowerShell script (C# compiled with Add-Type, $control.Text properties) that opens
        // Shell.Application to unpack an archive runs no command for a page; WScript.Shell still counts
        $ps1 = "[CmdletBinding("
        $ps2 = "Set-StrictMode"
        $ps3 = "$PSScriptRoot"
        $ps4 = "$PSCmdlet"
        $wsh = "WScript.Shell" nocase
        // the COM shell object's Run/Exec, and those calls whose whole command line is one quoted literal
        // (an admin page running its own fixed job while it reads a form button)
        $wrun = /\.(exec|run)\s{0,5}\(/ nocase
        $wrunlit = /\.(exec|run)\s{0,5}\(\s{0,3}"[^"\r\n]{0,200}"\s{0,3}[,)]/ nocase
    condition:
        // a small page: a command interpreter started while reading the request, output shown or not
        (aspx_page and filesize < 4KB and ($p1 or $p3) and 1 of ($cmd*) and $req) or
        aspx_source and filesize < 2MB and (($p1 and 1 of ($cmd*) and $req and $out) or ($p2 and $req and 1 of ($cmd*) and ($wsh or not any of ($ps*)) and (#wrun == 0 or #wrun > #wrunlit)) or ($p1 and $req and $out and $stdin) or $direct or
        ($ws and $p1 and 1 of ($cmd*) and $out))
}

rule aspx_compile_request : aspx loader
{
    meta:
        description = "ASP.NET后门：编译并运行请求中的代码"
        handle = 1
        lang = "aspx"
        author = "qz"
        date = "2026-12-15"
        tag = "loader"
        parttern = "CSharpCodeProvider().CompileAssemblyFromSource(..., Request[...])"
        decode = 0
    strings:
        $compile = /CompileAssemblyFromSource\s{0,3}\(/ nocase
        $direct = /CompileAssemblyFromSource\s{0,3}\([^;\r\n]{0,80}Request\s{0,3}(\.\s{0,3}(Form|QueryString|Item|Params|Cookies|Headers)\s{0,3})?[\[\(]/ nocase
        $req = /Request\s{0,3}(\.\s{0,3}(Form|QueryString|Item|Params|Cookies|Headers)\s{0,3})?[\[\(]|Request\s{0,3}\.\s{0,3}(BinaryRead|InputStream)/ nocase
        $run = /CompiledAssembly\s{0,3}\.\s{0,3}(CreateInstance|EntryPoint|GetType)|\.Invoke\s{0,3}\(/ nocase
        // the compiler platform's scripting API compiles and runs a text in one call
        $script = /CSharpScript\s{0,3}\.\s{0,3}(EvaluateAsync|RunAsync|Evaluate|Run|Create)\s{0,3}[<(]/
        // request values read without validation (Request.Unvalidated["x"], Request.Unvalidated.Form["x"])
        $unval = "Request.Unvalidated"
    condition:
        aspx_source and ($direct or ($compile and $req and $run and filesize < 16KB) or
        ($script and ($req or $unval) and filesize < 16KB))
}

rule aspx_filemanager_structure : aspx fullshell
{
    meta:
        description = "ASP.NET大马：文件管理与命令执行界面"
        handle = 1
        lang = "aspx"
        author = "qz"
        date = "2026-12-15"
        tag = "fullshell"
        parttern = "file system + process + database + registry in one page"
        decode = 0
    strings:
        $req = /Request\s{0,3}(\.\s{0,3}(Form|QueryString|Item|Params|Cookies)\s{0,3})?[\[\(]/ nocase
        $a1 = /Directory\s{0,3}\.\s{0,3}(GetFiles|GetDirectories|Delete|CreateDirectory|Move)\b|DirectoryInfo/ nocase
        $a2 = /File\.\s{0,3}(Delete|Copy|Move|WriteAllText|WriteAllBytes|SetAttributes|SetCreationTime|SetLastWriteTime|GetLastWriteTime|OpenWrite|CreateText)\b|new\s{1,3}(System\.IO\.)?StreamWriter\b/ nocase
        $a3 = /DriveInfo|GetLogicalDrives/ nocase
        $a4 = /ProcessStartInfo|Process\s{0,3}\.\s{0,3}Start/ nocase
        $a5 = /SqlConnection|OleDbConnection|OdbcConnection|MySqlConnection/ nocase
        $a6 = /Registry(Key)?\s{0,3}\.\s{0,3}(LocalMachine|OpenSubKey|GetValue)/ nocase
        $a7 = /\.PostedFile|\.SaveAs\s{0,3}\(/ nocase
        $a8 = /TcpClient|Socket\s{0,3}\(|Dns\.Resolve|Dns\.GetHostEntry/ nocase
        $a9 = /cmd\.exe/ nocase
        $a10 = /HttpWebRequest|WebRequest\s{0,3}\.\s{0,3}Create|WebClient/ nocase
        $a11 = /Convert\s{0,3}\.\s{0,3}(FromBase64String|ToBase64String)/ nocase
    condition:
        aspx_source and $req and 5 of ($a*)
}

rule aspx_upload_write : aspx upload
{
    meta:
        description = "ASP.NET写文件后门：把请求内容写入文件"
        handle = 1
        lang = "aspx"
        author = "qz"
        date = "2026-12-15"
        tag = "upload"
        parttern = "File.WriteAll*(Request..., Request...)"
        decode = 0
    strings:
        $w1 = /File\.\s{0,3}(WriteAllText|WriteAllBytes|AppendAllText)\s{0,3}\([^;]{0,80}Request[^;]{0,120}Request/ nocase
        // the page's Request object read, not a web request variable's GetRequestStream()
        $w2 = /new\s{1,3}(System\.IO\.)?StreamWriter\s{0,3}\(\s{0,3}(Server\.MapPath\s{0,3}\(\s{0,3})?Request\s{0,3}(\.\s{0,3}(Form|QueryString|Item|Params|Files)\b|[\[\(])/ nocase
        $w3 = /\.SaveAs\s{0,3}\(\s{0,3}(Server\.MapPath\s{0,3}\(\s{0,3})?Request\s{0,3}(\.\s{0,3}(Form|QueryString|Item|Params|Files)\b|[\[\(])/ nocase
        // a text box's content written to a file whose path is another text box
        $w4 = /\.Write(Line)?\s{0,3}\(\s{0,3}(this\.)?\w{1,30}\.Text\s{0,3}\)/ nocase
        // the file named by a text box too (a style-sheet editor writes its box to a fixed file)
        $ct = /(CreateText|AppendText)\s{0,3}\(\s{0,3}(this\.)?\w{1,30}\.Text\b|new\s{1,3}(System\.IO\.)?(StreamWriter|FileInfo)\s{0,3}\(\s{0,3}(this\.)?\w{1,30}\.Text/ nocase
        // an upload stored under a name or folder the request chooses (the client's own file name is Request.Files)
        $w5 = /\.SaveAs\s{0,3}\([^;\r\n]{0,80}Request\s{0,3}(\.\s{0,3}(Form|QueryString|Item|Params|Headers)\s{0,3})?[\[\(]/
        // a tiny page writing one variable to the path held in another
        $rq = /Request\s{0,3}(\.\s{0,3}(Form|QueryString|Item|Params)\s{0,3})?[\[\(]/
        // a file fetched from a request address into a request path
        $w7 = /DownloadFile\s{0,3}\([^;\r\n]{0,80}Request\s{0,3}(\.\s{0,3}(Form|QueryString|Item|Params)\s{0,3})?[\[\(][^;\r\n]{0,120}Request\s{0,3}(\.\s{0,3}(Form|QueryString|Item|Params)\s{0,3})?[\[\(]/
        $w6 = /File\s{0,3}\.\s{0,3}(WriteAllText|WriteAllBytes|AppendAllText)\s{0,3}\(\s{0,3}[a-z_]\w{0,30}\s{0,3},\s{0,3}[a-z_]\w{0,30}\s{0,3}[,)]/
        // a small web service: the caller's arguments are the request, a method writes to the path it is given
        $svc = /<%@\s{0,5}WebService\b/ nocase
        $wm = /\[\s{0,3}WebMethod/
        $w8 = /File\.(WriteAllText|WriteAllBytes|AppendAllText)\s{0,3}\(\s{0,3}[a-z_]\w{0,30}\s{0,3},/
        // a service that stores documents keeps them in its own folder under their bare file name
        $own = /(Path\.GetFileName|Path\.Combine|MapPath)\s{0,3}\(/
        // ... but the site's root folder itself is where its pages run: a name given by the caller there makes a page
        $root = /MapPath\s{0,3}\(\s{0,3}["'](~\/?|\/|\.\/?|)["']\s{0,3}\)/
        $bare = "GetFileName"
        $w8r = /File\.(WriteAllText|WriteAllBytes|AppendAllText)\s{0,3}\(\s{0,3}(System\.IO\.)?Path\.Combine\s{0,3}\(\s{0,3}(Server\.|HttpContext\.Current\.Server\.)?MapPath\s{0,3}\(\s{0,3}["'](~\/?|\/|\.\/?|)["']\s{0,3}\)\s{0,3},\s{0,3}[a-z_]/
        // a small page or Razor view: the path read from the request into a variable, the content straight from the request
        $pathv = /\w\s?(= Request\.Form\[|= Request\.QueryString\[|= Request\[|= Request\.Params\[|=Request\.Form\[|=Request\.QueryString\[|=Request\[)/
        $w9 = /File\.(WriteAllText|WriteAllBytes|AppendAllText)\s{0,3}\(\s{0,3}[a-z_]\w{0,30}\s{0,3},[^;\r\n]{0,60}Request(\.Form|\.QueryString|\.Params)?\[/
    condition:
        aspx_source and (1 of ($w1, $w2, $w3) or ($w4 and $ct and filesize < 8KB) or ($w5 and filesize < 16KB) or $w7 or
        ($w6 and aspx_page and $rq and filesize < 3KB) or ($svc and $wm and (($w8 and (not $own or ($root and not $bare))) or ($w8r and not $bare)) and filesize < 16KB) or ($w9 and $pathv and filesize < 8KB))
}

rule aspx_write_script_file : aspx upload
{
    meta:
        description = "ASP.NET写文件后门：在网站目录写出新的脚本页面"
        handle = 1
        lang = "aspx"
        author = "qz"
        date = "2026-12-15"
        tag = "upload"
        parttern = "StreamWriter/WriteAllText/CreateText to MapPath(\"x.aspx\") or PhysicalPath+\".aspx\""
        decode = 0
    strings:
        $w = /StreamWriter|WriteAllText|CreateText|WriteAllBytes/ nocase
        // a page the server runs (global.asa is the application's own settings file, which ASP
        // frameworks rewrite when they install themselves)
        $p1 = /MapPath\s{0,3}\(\s{0,3}["'][^"']{0,60}\.(aspx|asp|ashx|asmx|php|jsp|cer)["']/ nocase
        $p2 = /PhysicalPath\s{0,3}\+\s{0,3}["']\.(aspx|asp|ashx)/ nocase
        $inc = /#include\s{1,3}file\s{0,3}=/ nocase
        // the Request object, not a method named ...Request( (BeginApplicationRequest(log))
        $req = /[^\w]Request\s{0,3}(\.\s{0,3}(Form|QueryString|Item|Params)\s{0,3})?[\[\(]/ nocase
        // the request written straight into the new page; also found in the HTML clients that post this code
        $wreq = /\.Write(Line)?\s{0,3}\(\s{0,3}Request\s{0,3}(\.\s{0,3}(Form|QueryString|Item|Params)\s{0,3})?[\[\(]/ nocase
    condition:
        (aspx_source and $w and ($p1 or $p2) and ($inc or $req or $p2 or filesize < 4KB)) or
        ($w and $p1 and $wreq and filesize < 64KB and not aspx_binary_file)
}

rule aspx_raw_sniffer : aspx sniffer
{
    meta:
        description = "ASP.NET网络嗅探工具：原始套接字接收全部数据包"
        handle = 1
        lang = "aspx"
        author = "qz"
        date = "2026-12-15"
        tag = "sniffer"
        parttern = "Socket(SocketType.Raw) + IOControl(ReceiveAll / SIO_RCVALL)"
        decode = 0
    strings:
        $raw = /SocketType\s{0,3}\.\s{0,3}Raw\b/
        $all = /IOControlCode\s{0,3}\.\s{0,3}ReceiveAll|SIO_RCVALL|0x98000001/ nocase
    condition:
        aspx_source and filesize < 512KB and $raw and $all
}

rule aspx_drive_browser : aspx filemanager
{
    meta:
        description = "ASP.NET文件管理后门：列出所有磁盘并下载任意文件"
        handle = 1
        lang = "aspx"
        author = "qz"
        date = "2026-12-15"
        tag = "filemanager"
        parttern = "GetLogicalDrives listing + directory from the request + Response.WriteFile/TransmitFile of a request path"
        decode = 0
    strings:
        $drives = /GetLogicalDrives\s{0,3}\(|DriveInfo\s{0,3}\.\s{0,3}GetDrives\s{0,3}\(/ nocase
        $send = /Response\s{0,3}\.\s{0,3}(WriteFile|TransmitFile)\s{0,3}\(/ nocase
        $req = /Request\s{0,3}(\.\s{0,3}(Params|QueryString|Form|Item)\s{0,3})?\[/ nocase
        $dir = /Directory\s{0,3}\.\s{0,3}(GetParent|GetFiles|GetDirectories|Exists)\s{0,3}\(|new\s{1,3}DirectoryInfo\s{0,3}\(/ nocase
    condition:
        aspx_source and filesize < 64KB and $drives and $send and $req and $dir
}

rule aspx_sql_console : aspx dbmanager
{
    meta:
        description = "疑似ASP.NET数据库管理后门：网页执行任意SQL"
        handle = 0
        lang = "aspx"
        author = "qz"
        date = "2026-12-15"
        tag = "dbmanager"
        parttern = "connection string and command text both taken from form fields"
        decode = 0
    strings:
        $conn = /new\s{1,3}(SqlConnection|OleDbConnection|OdbcConnection|MySqlConnection|OracleConnection)\s{0,3}\(\s{0,3}(\w{1,40}\.Text|Request)/ nocase
        $conn2 = /\.ConnectionString\s{0,3}=\s{0,3}(\w{1,40}\.Text|Request)/ nocase
        $cmd = /(CommandText\s{0,3}=\s{0,3}|new\s{1,3}(SqlCommand|OleDbCommand|OdbcCommand|MySqlCommand|OracleCommand)\s{0,3}\(\s{0,3})(\w{1,40}\.Text|Request)/ nocase
        $cmd2 = /xp_cmdshell|sp_oacreate|sp_makewebtask|xp_regwrite/ nocase
        // connection string assembled from text boxes; the command picked from a list on the page
        $conn3 = /\.ConnectionString\s{0,3}=\s{0,3}["'][^"'\r\n]{1,40}=["']\s{0,3}\+\s{0,3}\w{1,40}\.Text\b/ nocase
        $cmd3 = /new\s{1,3}(SqlCommand|OleDbCommand|OdbcCommand|MySqlCommand|OracleCommand)\s{0,3}\(\s{0,3}\w{1,40}\.(SelectedItem\.Value|SelectedValue|Text)\b/ nocase
        // a data adapter built on the command text of a text box or the request
        $cmd4 = /new\s{1,3}(SqlDataAdapter|OleDbDataAdapter|OdbcDataAdapter|MySqlDataAdapter|OracleDataAdapter)\s{0,3}\(\s{0,3}(\w{1,40}\.Text\b|Request)/ nocase
        // a web service method whose caller names both the database and the statement: the connection
        // and the command built on bare variables (the method's parameters), with no configured
        // connection string and no bound parameters
        $wm = "[WebMethod"
        $connv = /new\s{1,3}(SqlConnection|OleDbConnection|OdbcConnection|MySqlConnection|OracleConnection|NpgsqlConnection)\s{0,3}\(\s{0,3}[a-z_]\w{0,30}\s{0,3}\)/
        $cmdv = /new\s{1,3}(SqlCommand|OleDbCommand|OdbcCommand|MySqlCommand|OracleCommand|NpgsqlCommand|SqlDataAdapter|OleDbDataAdapter)\s{0,3}\(\s{0,3}[a-z_]\w{0,30}\s{0,3},/
        $cfg1 = "ConnectionStrings"
        $cfg2 = "ConfigurationManager"
        $cfg3 = "AppSettings"
        $bind = ".Parameters.Add"
    condition:
        aspx_source and ($conn or $conn2 or $conn3) and ($cmd or $cmd2 or $cmd3 or $cmd4) or
        (aspx_source and filesize < 32KB and $wm and $connv and $cmdv and not 1 of ($cfg*) and not $bind)
}

rule aspx_upload_any_path : aspx upload
{
    meta:
        description = "疑似ASP.NET上传后门：上传文件保存到任意路径"
        handle = 0
        lang = "aspx"
        author = "qz"
        date = "2026-12-15"
        tag = "upload"
        parttern = "PostedFile.SaveAs(path from a text box or the request)"
        decode = 0
    strings:
        $s1 = /PostedFile\s{0,3}\.\s{0,3}SaveAs\s{0,3}\([^;]{0,80}(\.Text\b|Request)/ nocase
        $s2 = /\.SaveAs\s{0,3}\(\s{0,3}(\w{1,40}\.Text|Request)/ nocase
        // a folder or path variable read from the request, and the upload saved under a variable folder
        $dirreq = /([dD]ir|[pP]ath|[fF]older|[lL]ocation|[tT]arget|[dD]est)\w{0,10} ?= ?Request(\.(Form|QueryString|Params|Item))?[\[\(]/
        $savev = /\.SaveAs\s{0,3}\(\s{0,3}((System\.IO\.)?Path\s{0,3}\.\s{0,3}Combine\s{0,3}\(\s{0,3})?[a-z_]\w{0,30}\s{0,3}[,+&]/
        // ... or the destination combined first from a variable folder and saved on the next line
        $comb = /=\s{0,3}(System\.IO\.)?Path\s{0,3}\.\s{0,3}Combine\s{0,3}\(\s{0,3}[a-z_]\w{0,30}\s{0,3},/
        $saveb = /\.SaveAs\s{0,3}\(\s{0,3}[a-z_]\w{0,30}\s{0,3}\)/
    condition:
        aspx_source and filesize < 64KB and ($s1 or $s2 or (filesize < 16KB and $dirreq and ($savev or ($comb and $saveb))))
}

rule aspx_utf16_script : aspx encoder
{
    meta:
        description = "疑似ASP.NET后门：UTF-16编码的脚本页面"
        handle = 0
        lang = "aspx"
        author = "qz"
        date = "2026-12-15"
        tag = "encoder"
        parttern = "UTF-16 page with Process/Request/File access"
        decode = 0
    strings:
        $page = "<%@" wide
        $req = "Request" wide
        $x1 = "Process" wide
        $x2 = "cmd.exe" wide nocase
        $x3 = "SqlConnection" wide
        $x4 = "Directory" wide
    condition:
        uint16(0) == 0xFEFF and $page and $req and 2 of ($x*)
}

rule aspx_reflection_request : aspx loader
{
    meta:
        description = "疑似ASP.NET后门：反射调用请求内容"
        handle = 0
        lang = "aspx"
        author = "qz"
        date = "2026-12-15"
        tag = "loader"
        parttern = "Assembly.Load / CompileAssemblyFromSource with Request"
        decode = 0
    strings:
        $c1 = /CompileAssemblyFromSource|CSharpCodeProvider|VBCodeProvider|JScriptCodeProvider|Microsoft\.JScript\.Eval/ nocase
        $c2 = /Assembly\s{0,3}\.\s{0,3}Load\s{0,3}\(/ nocase
        // the request read, not any mention of "Request." in resource text
        $req = /Request\s{0,3}(\.\s{0,3}(Form|QueryString|Item|Params|Cookies)\s{0,3})?[\[\(]|Request\s{0,3}\.\s{0,3}(BinaryRead|InputStream)\b/ nocase
        // a type named by the request created and its method, also named, invoked
        $t1 = /Type\s{0,3}\.\s{0,3}GetType\s{0,3}\(\s{0,3}[A-Za-z_]/
        $t2 = /\.GetMethod\s{0,3}\(\s{0,3}[A-Za-z_][^"\r\n]{0,40}\)\s{0,3}\.\s{0,3}Invoke\s{0,3}\(|\.InvokeMember\s{0,3}\(\s{0,3}[A-Za-z_]/
        $t3 = /Activator\s{0,3}\.\s{0,3}CreateInstance\s{0,3}\(/
        // the method looked up with its parameter types: GetMethod(m, new[] { typeof(string) }).Invoke(null, ..)
        $t4 = /\.GetMethod\s{0,3}\(\s{0,3}[A-Za-z_]\w{0,30}\s{0,3},\s{0,3}new[^;\r\n]{0,100}\)\s{0,3}\.\s{0,3}Invoke\s{0,3}\(/
        // ... or kept in a variable and invoked on a later line: MethodInfo mi = t.GetMethod(m, ..); mi.Invoke(..)
        $t5 = /=\s{0,3}[a-z_]\w{0,30}\s{0,3}\.\s{0,3}GetMethod\s{0,3}\(\s{0,3}([a-z_]\w{0,30}\s{0,3}[,)]|Request\s{0,3}(\.\s{0,3}(Form|QueryString|Item|Params)\s{0,3})?[\[\(])/
        $t6 = /\b[a-z_]\w{0,30}\s{0,3}\.\s{0,3}Invoke\s{0,3}\(\s{0,3}[a-z_]\w{0,30}\s{0,3},/
    condition:
        aspx_source and $req and ($c1 or ($c2 and filesize < 16KB and aspx_page)) or
        (aspx_page and filesize < 8KB and $req and $t1 and $t2 and $t3) or
        // a tiny page or view: nothing but a type and a method named by variables, invoked
        (aspx_source and filesize < 3KB and $req and $t1 and ($t2 or $t4 or ($t5 and $t6)))
}

rule aspx_upload_beside_page : aspx upload
{
    meta:
        description = "疑似ASP.NET上传后门：上传文件以原名保存到页面所在目录"
        handle = 0
        lang = "aspx"
        author = "qz"
        date = "2026-12-15"
        tag = "upload"
        parttern = "Request.Files -> FileStream/SaveAs at Path.Combine(dir of Request.PhysicalPath or MapPath(\".\"), client file name)"
        decode = 0
    strings:
        $files = /Request\s{0,3}\.\s{0,3}Files\s{0,3}\[/ nocase
        $name = /Path\s{0,3}\.\s{0,3}GetFileName\s{0,3}\(\s{0,3}\w{1,40}\s{0,3}\.\s{0,3}FileName\s{0,3}\)/ nocase
        $here1 = /new\s{1,3}FileInfo\s{0,3}\(\s{0,3}Request\.PhysicalPath\s{0,3}\)/ nocase
        $here2 = /MapPath\s{0,3}\(\s{0,3}["']\.?\/?["']\s{0,3}\)/ nocase
        $w = /FileMode\.\s{0,3}Create|\.SaveAs\s{0,3}\(|File\.\s{0,3}WriteAllBytes/ nocase
    condition:
        aspx_source and filesize < 16KB and $files and $name and ($here1 or $here2) and $w
}

rule aspx_writable_dir_probe : aspx recon
{
    meta:
        description = "疑似ASP.NET探测脚本：逐个目录写入测试文件查找可写目录"
        handle = 0
        lang = "aspx"
        author = "qz"
        date = "2026-12-15"
        tag = "recon"
        parttern = "recursive GetDirectories walk that creates and deletes a probe file in every folder"
        decode = 0
    strings:
        $walk = /\.GetDirectories\s{0,3}\(/ nocase
        $create = /File\.\s{0,3}(Create|WriteAllText|AppendAllText)\s{0,3}\(\s{0,3}\w{1,30}\s{0,3}\.\s{0,3}FullName\s{0,3}\+/ nocase
        $delete = /File\.\s{0,3}Delete\s{0,3}\(\s{0,3}\w{1,30}\s{0,3}\.\s{0,3}FullName\s{0,3}\+/ nocase
    condition:
        aspx_source and filesize < 16KB and $walk and $create and $delete
}

rule aspx_registry_path_probe : aspx recon
{
    meta:
        description = "疑似ASP.NET探测脚本：遍历整个注册表查找路径"
        handle = 0
        lang = "aspx"
        author = "qz"
        date = "2026-12-15"
        tag = "recon"
        parttern = "every registry hive pushed on a stack and all value names read, looking for folders"
        decode = 0
    strings:
        $h1 = /Registry\s{0,3}\.\s{0,3}ClassesRoot/
        $h2 = /Registry\s{0,3}\.\s{0,3}CurrentConfig/
        $h3 = /Registry\s{0,3}\.\s{0,3}CurrentUser/
        $h4 = /Registry\s{0,3}\.\s{0,3}LocalMachine/
        $h5 = /Registry\s{0,3}\.\s{0,3}Users/
        $push = /\.Push\s{0,3}\(\s{0,3}Registry\s{0,3}\./
        $names = /\.GetValueNames\s{0,3}\(/
        $sub = /\.GetSubKeyNames\s{0,3}\(/
    condition:
        aspx_source and filesize < 64KB and 4 of ($h*) and $push and $names and $sub
}

rule aspx_table_export : aspx dbmanager
{
    meta:
        description = "疑似ASP.NET脱库脚本：按页面填写的连接信息导出整张数据表"
        handle = 0
        lang = "aspx"
        author = "qz"
        date = "2026-12-15"
        tag = "dbmanager"
        parttern = "connection string from text boxes or table name from the request + \"select * from \" + table + StreamWriter"
        decode = 0
    strings:
        $sel = /["']select\s{1,3}\*\s{1,3}from\s{1,3}["']\s{0,3}\+\s{0,3}\w{1,30}/ nocase
        $sel2 = /["']select\s{1,3}\*\s{1,3}from\s{1,3}\[?["']\s{0,3}\+\s{0,3}Request\s{0,3}\.\s{0,3}(QueryString|Form|Params)\s{0,3}\[/ nocase
        $cs = /["'](server|data source)=["']\s{0,3}\+\s{0,3}\w{1,30}/ nocase
        $txt = /=\s{0,3}(this\.)?\w{1,30}\.Text\s{0,3};/
        $sw = /new\s{1,3}(System\.IO\.)?StreamWriter\s{0,3}\(/ nocase
    condition:
        aspx_source and filesize < 64KB and $sw and (($sel and $cs and #txt >= 3) or $sel2)
}

/*
 * Families rather than samples: request input reaching a process, compiler or loader on one
 * statement, assemblies carried inside the page, and pages that combine several server powers.
 * Each power is a private rule; a page is judged by how many it combines with request input.
 */


private rule aspx_request_input
{
    strings:
        // plain texts: every page of any language says "request", so these must stay cheap
        // C# indexes the Request object with its capital: PHP and script code index $request[...]
        $r1 = "Request["
        $r2 = "Request("
        $r3 = "Request.Form" nocase
        $r4 = "Request.QueryString" nocase
        $r5 = "Request.Item" nocase
        $r6 = "Request.Params" nocase
        $r7 = "Request.Cookies" nocase
        $r8 = "Request.Files" nocase
        $r9 = "Request.BinaryRead" nocase
        $r10 = "Request.InputStream" nocase
    condition:
        any of them
}

private rule aspx_cap_process
{
    strings:
        $p = /ProcessStartInfo|Process\.Start\s{0,3}\(|\.StartInfo\.|WScript\.Shell|wscript\.shell/
    condition:
        $p
}

private rule aspx_cap_file_write
{
    strings:
        $w = /File\.(WriteAllText|WriteAllBytes|AppendAllText|Create|CreateText|OpenWrite)\s{0,3}\(|new\s{1,3}(System\.IO\.)?(StreamWriter|FileStream)\s{0,3}\(|\.SaveAs\s{0,3}\(/
    condition:
        $w
}

private rule aspx_cap_browse
{
    strings:
        $b = /\.(GetFiles|GetDirectories|GetFileSystemInfos)\s{0,3}\(|GetLogicalDrives|DriveInfo\s{0,3}\.\s{0,3}GetDrives/
    condition:
        $b
}

private rule aspx_cap_file_change
{
    strings:
        $c = /(File|Directory)\.(Delete|Move|Copy|SetAttributes|SetCreationTime|SetLastWriteTime)\s{0,3}\(/
    condition:
        $c
}

private rule aspx_cap_database
{
    strings:
        $d = /new\s{1,3}(System\.Data\.\w{1,20}\.)?(SqlConnection|OleDbConnection|OdbcConnection|MySqlConnection|OracleConnection)\b/
    condition:
        $d
}

private rule aspx_cap_network
{
    strings:
        $n = /new\s{1,3}(System\.Net\.(Sockets\.)?)?(TcpClient|Socket|TcpListener|WebClient)\s{0,3}\(|WebRequest\s{0,3}\.\s{0,3}Create\s{0,3}\(/
    condition:
        $n
}

private rule aspx_cap_registry
{
    strings:
        $r = /Registry(Key)?\s{0,3}\.\s{0,3}(LocalMachine|OpenSubKey|OpenRemoteBaseKey)|["']WinNT:\/\/|["']IIS:\/\//
    condition:
        $r
}

private rule aspx_cap_loader
{
    strings:
        $l = /Assembly\s{0,3}\.\s{0,3}Load(From|File)?\s{0,3}\(|AppDomain\.CurrentDomain\.Load\s{0,3}\(|CompileAssemblyFromSource|Activator\s{0,3}\.\s{0,3}CreateInstance\s{0,3}\(|Microsoft\.JScript\.Eval/
    condition:
        $l
}

rule aspx_request_reaches_sink : aspx oneliner
{
    meta:
        description = "ASP.NET后门：请求参数在同一语句中交给进程、编译器或程序集加载执行"
        handle = 1
        lang = "aspx"
        author = "qz"
        date = "2026-12-16"
        tag = "oneliner"
        parttern = "Process.Start(.. Request[..] ..) / Assembly.Load(f(Request.BinaryRead(..))) / CompileAssemblyFromSource(.., Request.Form[..])"
        decode = 0
    strings:
        // C# names as written (case-sensitive): "process", "assembly" and "request" fill other code
        $s = /(Process\.Start|Assembly\.Load\w{0,4}|AppDomain\.CurrentDomain\.Load|CompileAssemblyFromSource|Activator\.CreateInstance|JScriptEvaluate)\s{0,3}\([^;\r\n%]{0,100}Request\s{0,3}(\.(Form|QueryString|Item|Params|Cookies|BinaryRead|InputStream)\s{0,3})?[\[\(\.]/
    condition:
        aspx_source and filesize < 1MB and $s
}

rule aspx_embedded_assembly : aspx loader
{
    meta:
        description = "ASP.NET内存加载后门：页面内嵌程序集字节并在内存中加载"
        handle = 1
        lang = "aspx"
        author = "qz"
        date = "2026-12-16"
        tag = "loader"
        parttern = "\"TVqQAAMAAAAEAAAA...\" (a PE file in base64) + Assembly.Load / CreateInstance"
        decode = 0
    strings:
        // the DOS header of an executable, base64 encoded, at the start of a string literal
        $pe = /["']TVqQAAMAAAAEAAAA[A-Za-z0-9+\/]{40}/
        $load = /Assembly\s{0,3}\.\s{0,3}Load\s{0,3}\(|\.CreateInstance\s{0,3}\(|\.Invoke\s{0,3}\(/ nocase
    condition:
        aspx_source and $pe and $load
}

rule aspx_capability_panel : aspx fullshell
{
    meta:
        description = "ASP.NET大马：一个请求驱动的页面集多种服务器操作能力于一身"
        handle = 1
        lang = "aspx"
        author = "qz"
        date = "2026-12-16"
        tag = "fullshell"
        parttern = "page with inline code + request input + process + four of: file write, browse, file change, database, network, registry, loader"
        decode = 0
    condition:
        aspx_page and filesize < 2MB and aspx_request_input and aspx_cap_process and
        4 of (aspx_cap_file_write, aspx_cap_browse, aspx_cap_file_change, aspx_cap_database, aspx_cap_network,
              aspx_cap_registry, aspx_cap_loader)
}

rule aspx_base64_assembly_load : aspx loader
{
    meta:
        description = "疑似ASP.NET内存加载后门：解码Base64后加载程序集"
        handle = 0
        lang = "aspx"
        author = "qz"
        date = "2026-12-16"
        tag = "loader"
        parttern = "Assembly.Load(Convert.FromBase64String(...)) in a page"
        decode = 0
    strings:
        $l = /Assembly\.Load\s{0,3}\(\s{0,3}(System\.)?Convert\.FromBase64String\s{0,3}\(/
    condition:
        aspx_source and filesize < 1MB and $l
}

rule aspx_capability_tool : aspx fullshell
{
    meta:
        description = "疑似ASP.NET后门：请求驱动的小页面同时具备多种服务器操作能力"
        handle = 0
        lang = "aspx"
        author = "qz"
        date = "2026-12-16"
        tag = "fullshell"
        parttern = "small page with inline code + request input + process or loader + two more powers"
        decode = 0
    condition:
        aspx_page and filesize < 64KB and aspx_request_input and (aspx_cap_process or aspx_cap_loader) and
        3 of (aspx_cap_process, aspx_cap_file_write, aspx_cap_browse, aspx_cap_file_change, aspx_cap_database,
              aspx_cap_network, aspx_cap_registry, aspx_cap_loader)
}

rule aspx_file_manager : aspx filemanager
{
    meta:
        description = "疑似ASP.NET文件管理后门：页面内联代码按请求浏览、删改和写入服务器文件"
        handle = 0
        lang = "aspx"
        author = "qz"
        date = "2026-12-16"
        tag = "filemanager"
        parttern = "inline page code: Request + Directory.GetFiles/GetDirectories + File.Delete/Move + SaveAs/File.Write*/WriteFile"
        decode = 0
    strings:
        $send = /Response\s{0,3}\.\s{0,3}(WriteFile|TransmitFile)\s{0,3}\(/
    condition:
        aspx_page and filesize < 64KB and aspx_request_input and aspx_cap_browse and aspx_cap_file_change and
        (aspx_cap_file_write or $send)
}

rule aspx_request_mailer : aspx mailer
{
    meta:
        description = "疑似ASP.NET发信脚本：收件人与正文都来自请求"
        handle = 0
        lang = "aspx"
        author = "qz"
        date = "2026-12-16"
        tag = "mailer"
        parttern = "new MailMessage(.., Request[..] ..) or .To.Add(Request..) with .Body = Request.."
        decode = 0
    strings:
        $m = /SmtpClient|SmtpMail/
        $to = /(new\s{1,3}(System\.Net\.Mail\.)?MailMessage\s{0,3}\(|\.To\.Add\s{0,3}\(|\.To\s{0,3}=)[^;\r\n]{0,80}Request\s{0,3}(\.(Form|QueryString|Item|Params)\s{0,3})?[\[\(]/
        $body = /\.Body\s{0,3}=\s{0,3}Request\s{0,3}(\.(Form|QueryString|Item|Params)\s{0,3})?[\[\(]/
    condition:
        aspx_page and filesize < 64KB and $m and $to and $body
}

rule aspx_literal_command : aspx cmd
{
    meta:
        description = "疑似ASP.NET后门：页面启动命令解释器运行写死的系统命令并回显"
        handle = 0
        lang = "aspx"
        author = "qz"
        date = "2026-12-16"
        tag = "cmd"
        parttern = "Process.Start / ProcessStartInfo of cmd.exe /c or powershell with literal commands, StandardOutput written to the page"
        decode = 0
    strings:
        $cmd = /(('cmd|"cmd|'powershell|"powershell)(\.exe)?|('\/bin\/|"\/bin\/)(ba)?sh)["']\s{0,3}[,;)]|('\/c|"\/c)\s{1,3}(net\s|whoami|ipconfig|systeminfo|tasklist|netstat|dir\s|type\s)/ nocase
        $out = "StandardOutput.ReadToEnd"
        // case-sensitive: script in other pages sets .text and .innerHTML all the time
        $write = /Response\.Write|\.Text\s{0,3}=|\.InnerHtml\s{0,3}=/
    condition:
        aspx_page and filesize < 64KB and aspx_cap_process and $cmd and $out and $write
}

rule aspx_reflection_hidden_names : aspx cmd
{
    meta:
        description = "ASP.NET后门：反射调用的类型名被拆成片段拼接，再按请求内容调用"
        handle = 1
        lang = "aspx"
        author = "qz"
        date = "2026-12-16"
        tag = "cmd"
        parttern = "Type.GetType(\"System.Diagnostics.\" + \"Pro\" + \"cess\") (or through a variable holding the glued name).GetMethod(\"Start\").Invoke(.., Request[..]) / GetTypeFromProgID(\"WScr\" + \"ipt.Shell\") + InvokeMember"
        decode = 0
    strings:
        // a type, COM class or member named by literals glued together: a name is only split to hide it
        $split = /(GetType|GetTypeFromProgID|GetTypeFromCLSID|GetMethod|GetProperty|InvokeMember)\s{0,3}\(\s{0,3}"[\w.]{1,40}"\s{0,3}\+\s{0,3}"/
        $call = /\.Invoke\s{0,3}\(|InvokeMember\s{0,3}\(|CreateInstance\s{0,3}\(/
        // the glued name kept in a variable that a few lines on names the type: t = "System.Diagnost" + "ics.Pro" + ..; Type.GetType(t)
        $splitv = /"[\w.]{2,40}"\s{0,3}\+\s{0,3}"[\w.]{1,40}"[^\x00]{0,300}Type\.GetType\s{0,3}\(\s{0,3}[A-Za-z_]\w{0,30}\s{0,3}[,)]/
    condition:
        aspx_source and filesize < 64KB and aspx_request_input and ($split or $splitv) and $call
}

rule aspx_wmi_process_create : aspx cmd
{
    meta:
        description = "ASP.NET命令执行后门：通过WMI的Win32_Process.Create启动请求中的命令"
        handle = 1
        lang = "aspx"
        author = "qz"
        date = "2026-12-16"
        tag = "cmd"
        parttern = "new ManagementClass(\"Win32_Process\") + InvokeMethod(\"Create\", {CommandLine = Request[..]})"
        decode = 0
    strings:
        $cls = /Win32_Process["':]/
        $create = /(InvokeMethod|GetMethodParameters)\s{0,3}\(\s{0,3}["']Create["']/
        // or a Web Forms text box whose value is read in the page's code
        $tb = /<asp:TextBox\b/ nocase
        $text = /[A-Za-z_]\w{0,30}\.Text\b/
    condition:
        aspx_source and filesize < 256KB and (aspx_request_input or ($tb and $text)) and $cls and $create
}

rule aspx_powershell_request : aspx cmd
{
    meta:
        description = "ASP.NET命令执行后门：在PowerShell运行空间中执行请求或文本框中的脚本"
        handle = 1
        lang = "aspx"
        author = "qz"
        date = "2026-12-16"
        tag = "cmd"
        parttern = "RunspaceFactory.CreateRunspace() / PowerShell.Create() + AddScript(variable or TextBox.Text) in a page reading the request"
        decode = 0
    strings:
        $ps = /RunspaceFactory\s{0,3}\.\s{0,3}CreateRunspace|PowerShell\s{0,3}\.\s{0,3}Create\s{0,3}\(|System\.Management\.Automation/
        // a script that is not a fixed literal
        $add = /(AddScript\(|AddCommand\()\s{0,3}[A-Za-z_]/
        // or a text box of the page
        $box = /AddScript\s{0,3}\(\s{0,3}(this\.)?\w{1,30}\.Text\s{0,3}[,)+]/
    condition:
        aspx_source and aspx_page and filesize < 256KB and $ps and $add and (aspx_request_input or $box)
}

rule aspx_script_xslt_request : aspx loader
{
    meta:
        description = "ASP.NET后门：开启脚本的XSLT转换加载请求中的样式表"
        handle = 1
        lang = "aspx"
        author = "qz"
        date = "2026-12-16"
        tag = "loader"
        parttern = "XslCompiledTransform.Load(reader over Request text, new XsltSettings(.., true)) : msxsl:script code from the client"
        decode = 0
    strings:
        // embedded script enabled in the transform settings
        $on = /XsltSettings\s{0,3}\(\s{0,3}(true|false)\s{0,3},\s{0,3}true\s{0,3}\)|EnableScript\s{0,3}=\s{0,3}true|XsltSettings\s{0,3}\.\s{0,3}TrustedXslt/
        // the style sheet read from a string or from the request, not from a file of the site
        $load = /\.Load\s{0,3}\(\s{0,3}((System\.Xml\.)?XmlReader\s{0,3}\.\s{0,3}Create\s{0,3}\(\s{0,3})?(new\s{1,3}(System\.IO\.)?StringReader\s{0,3}\(\s{0,3}[a-z_]\w{0,30}\s{0,3}\)|(new\s{1,3}\w{1,30}\s{0,3}\(\s{0,3})?\w{0,10}\.?Request\b)/
    condition:
        aspx_source and filesize < 64KB and aspx_request_input and $on and $load
}

rule aspx_service_assembly_load : aspx loader
{
    meta:
        description = "ASP.NET内存加载后门：Web服务方法把调用方传来的字节作为程序集加载"
        handle = 1
        lang = "aspx"
        author = "qz"
        date = "2026-12-16"
        tag = "loader"
        parttern = "[WebMethod] Run(byte[] image, ..) { Assembly.Load(image).CreateInstance(..) }"
        decode = 0
    strings:
        $svc = /<%@\s{0,5}WebService\b/ nocase
        $wm = /\[\s{0,3}WebMethod/
        $load = /Assembly\s{0,3}\.\s{0,3}Load\s{0,3}\(\s{0,3}[a-z_]\w{0,30}\s{0,3}\)/
        $use = /\.CreateInstance\s{0,3}\(|\.Invoke\s{0,3}\(|\.EntryPoint\b|Activator\s{0,3}\.\s{0,3}CreateInstance/
    condition:
        aspx_source and filesize < 64KB and $svc and $wm and $load and $use
}

rule aspx_request_deserialize : aspx loader
{
    meta:
        description = "疑似ASP.NET后门：页面用可执行类型的格式化器反序列化请求内容"
        handle = 0
        lang = "aspx"
        author = "qz"
        date = "2026-12-16"
        tag = "loader"
        parttern = "new LosFormatter/ObjectStateFormatter/BinaryFormatter/SoapFormatter().Deserialize(Request.. or a value read from it)"
        decode = 0
    strings:
        $fmt = /(LosFormatter|ObjectStateFormatter|BinaryFormatter|SoapFormatter|NetDataContractSerializer)\s{0,3}\(/
        $des = /\.(Deserialize|ReadObject)\s{0,3}\(\s{0,3}(\w{1,20}\.)?(Request\b|[a-z_]\w{0,30}(\.Value)?\s{0,3}\))/
        // the stream built in the call from the decoded text: Deserialize(new MemoryStream(Convert.FromBase64String(d)))
        $desm = /\.(Deserialize|ReadObject)\s{0,3}\(\s{0,3}new\s{1,3}(System\.IO\.)?MemoryStream\s{0,3}\(\s{0,3}(System\.)?(Convert\.FromBase64String\s{0,3}\(\s{0,3})?(Request\b|[a-z_]\w{0,30}(\.Value)?\s{0,3}\))/
        // a XAML text from the request parsed into objects (markup may construct any type and call its methods)
        $xaml = /XamlReader\s{0,3}\.\s{0,3}(Parse|Load)\s{0,3}\(\s{0,3}(Request\b|[a-z_]\w{0,30}\s{0,3}\))/
        // Json.NET told to honour "$type" names in the text (any type is built), reading it untyped,
        // and the JavaScriptSerializer with a type resolver ("__type" names)
        $tnh = /TypeNameHandling\s{0,3}=\s{0,3}(Newtonsoft\.Json\.)?TypeNameHandling\s{0,3}\.\s{0,3}(All|Auto|Objects|Arrays)\b/
        $jdes = /DeserializeObject\s{0,3}(<\s{0,3}(object|dynamic)\s{0,3}>\s{0,3})?\(\s{0,3}(Request\b|[a-z_]\w{0,30}\s{0,3}[,)])/
        $jss = /JavaScriptSerializer\s{0,3}\(\s{0,3}new\s{1,3}SimpleTypeResolver/
        $jssd = /\.(Deserialize|DeserializeObject)\s{0,3}\(\s{0,3}(Request\b|[a-z_]\w{0,30}\s{0,3}[,)])/
    condition:
        aspx_source and aspx_page and filesize < 16KB and aspx_request_input and (($fmt and ($des or $desm)) or $xaml or
        ($tnh and $jdes) or ($jss and $jssd))
}

rule aspx_session_socket_tunnel : aspx tunnel
{
    meta:
        description = "ASP.NET隧道后门：会话中保存的套接字在多次请求间转发请求体"
        handle = 1
        lang = "aspx"
        author = "qz"
        date = "2026-12-16"
        tag = "tunnel"
        parttern = "Socket / TcpClient opened by a page, kept in Session or Application, fetched back on the next request and fed the request body"
        decode = 0
    strings:
        $open = /[Nn]ew\s{1,3}(System\.Net\.Sockets\.)?(Socket|TcpClient)\s{0,3}\(/
        // the open connection fetched back from the session or the application on a later request
        $kept1 = /\(\s{0,3}(System\.Net\.Sockets\.)?(Socket|TcpClient|NetworkStream)\s{0,3}\)\s{0,3}(Session|Application)\s{0,3}[\[\(]/
        // C#: Session["t"] as TcpClient (the cast keyed on the type, the store on its indexer)
        $as1 = " as Socket;"
        $as2 = " as TcpClient;"
        $as3 = " as NetworkStream;"
        $as4 = " as System.Net.Sockets."
        $store1 = "Session["
        $store2 = "Application["
        $kept3 = /CType\s{0,3}\(\s{0,3}(Session|Application)\s{0,3}\([^)\r\n]{1,40}\)\s{0,3},\s{0,3}(System\.Net\.Sockets\.)?(Socket|TcpClient|NetworkStream)\s{0,3}\)/ nocase
        // the raw request body is what goes down the connection
        $body = /Request\s{0,3}\.\s{0,3}(InputStream|BinaryRead|GetBufferlessInputStream)\b/
    condition:
        aspx_source and filesize < 256KB and $open and $body and aspx_request_input and
        (1 of ($kept*) or (1 of ($as*) and 1 of ($store*)))
}

rule aspx_shellcode_runner : aspx loader
{
    meta:
        description = "ASP.NET后门：页面申请可执行内存并在新线程中运行传入的机器码"
        handle = 1
        lang = "aspx"
        author = "qz"
        date = "2026-12-16"
        tag = "loader"
        parttern = "[DllImport(kernel32)] VirtualAlloc + Marshal.Copy(bytes, .., mem, ..) + CreateThread / delegate over the memory"
        decode = 0
    strings:
        $alloc1 = "VirtualAlloc"
        $alloc2 = "VirtualProtect"
        $alloc3 = "NtAllocateVirtualMemory"
        $imp = /DllImport\s{0,3}\(\s{0,3}["']kernel32/ nocase
        $copy = /Marshal\s{0,3}\.\s{0,3}Copy\s{0,3}\(/
        // the copied bytes started: a thread at their address, or a delegate made from it
        $run1 = "CreateThread"
        $run2 = "GetDelegateForFunctionPointer"
        $run3 = "QueueUserAPC"
        $run4 = "CreateRemoteThread"
    condition:
        aspx_source and filesize < 256KB and $imp and 1 of ($alloc*) and $copy and 1 of ($run*)
}

rule aspx_runtime_handler_injection : aspx memshell
{
    meta:
        description = "ASP.NET内存马：页面在运行时注册虚拟路径提供程序或路由处理程序"
        handle = 1
        lang = "aspx"
        author = "qz"
        date = "2026-12-16"
        tag = "memshell"
        parttern = "a page registering a VirtualPathProvider (through the hosting internals) or inserting a route whose handler it defines"
        decode = 0
    strings:
        // the hosting environment's private registration, reached by reflection
        $priv1 = "RegisterVirtualPathProviderInternal"
        $priv2 = "_theHostingEnvironment"
        $vpp = /RegisterVirtualPathProvider\s{0,3}\(/
        $route = /RouteTable\s{0,3}\.\s{0,3}Routes\s{0,3}\.\s{0,3}(Add|Insert|MapPageRoute)\s{0,3}\(/
        $mod1 = "DynamicModuleUtility.RegisterModule"
        $mod2 = "HttpApplication.RegisterModule"
        // the handler, file or provider class defined in the same page
        $cls = /:\s{0,3}(VirtualPathProvider|VirtualFile|IRouteHandler|IHttpHandler|IHttpModule)\s{0,3}[,{\r\n]/
    condition:
        // a library reaching the hosting internals (a shutdown guard, a test simulator) defines no provider and reads no request
        aspx_source and filesize < 128KB and $cls and
        ((aspx_page and (1 of ($priv*) or $vpp or $route or 1 of ($mod*))) or (1 of ($priv*) and aspx_request_input))
}

rule aspx_request_fetch_dropper : aspx uploader
{
    meta:
        description = "ASP.NET下载落地后门：下载请求给出的地址并写入请求给出的路径"
        handle = 1
        lang = "aspx"
        author = "qz"
        date = "2026-12-16"
        tag = "uploader"
        parttern = "new WebClient().DownloadData(Request[..]) + File.WriteAllBytes(Server.MapPath(Request[..]), ..) / DownloadFile(url, path) with both from the request"
        decode = 0
    strings:
        $dl = /\.(DownloadData|DownloadFile)\s{0,3}\(/
        $dlfile = /\.DownloadFile\s{0,3}\(/
        // an address written in the page is the application's own feed, not the client's choice
        $fixed = /\.(DownloadData|DownloadFile)\s{0,3}\(\s{0,3}(new\s{1,3}Uri\s{0,3}\(\s{0,3})?@?["']/
        // the download's source and its target both read from the request (directly or a line earlier)
        // (literals that end in the quote, so the atoms are the bracket and quote, not "Request")
        $rq1 = "Request[\""
        $rq2 = "Request(\""
        $rq3 = "Request.QueryString[\""
        $rq4 = "Request.Form[\""
        $rq5 = "Request.Params[\""
        $rq6 = "Request.QueryString(\""
        $rq7 = "Request.Form(\""
    condition:
        aspx_source and aspx_page and filesize < 8KB and $dl and ($dlfile or aspx_cap_file_write) and not $fixed and
        #rq1 + #rq2 + #rq3 + #rq4 + #rq5 + #rq6 + #rq7 >= 2
}

rule aspx_request_path_write : aspx upload
{
    meta:
        description = "ASP.NET写文件后门：把请求内容写到请求指定的路径"
        handle = 1
        lang = "aspx"
        author = "qz"
        date = "2026-12-16"
        tag = "upload"
        parttern = "File.WriteAllText(Server.MapPath(Request[\"p\"] or a variable), Request[\"c\"]) in a page or Razor view"
        decode = 0
    strings:
        // the path is the request itself or a mapped non-literal, and the content is the request:
        // an upload form saves a posted file, a settings page writes a file it names
        $w = /File\.(WriteAllText|WriteAllBytes|AppendAllText)\s{0,3}\(\s{0,3}(Request\b|(Server\s{0,3}\.\s{0,3})?MapPath\s{0,3}\(\s{0,3}(Request\b|[A-Za-z_]\w{0,30}\s{0,3}\)))[^;\r\n]{0,80},\s{0,3}((System\.)?Convert\s{0,3}\.\s{0,3}FromBase64String\s{0,3}\(\s{0,3})?(\w{1,20}\.)?Request\b/
    condition:
        aspx_source and filesize < 64KB and $w
}

rule aspx_build_tool_request : aspx cmd
{
    meta:
        description = "ASP.NET命令执行后门：把请求内容写成文件，再交给系统自带的编译或脚本宿主程序运行"
        handle = 1
        lang = "aspx"
        author = "qz"
        date = "2026-12-16"
        tag = "cmd"
        parttern = "File.WriteAllText(tmp, Request.Form[..]); Process.Start(\"MSBuild.exe\" / \"InstallUtil.exe\" / \"mshta.exe\", tmp)"
        decode = 0
    strings:
        // Windows programs that compile or run the code of a file they are given
        $tool = /(MSBuild|InstallUtil|RegAsm|RegSvcs|csc|vbc|jsc|cscript|wscript|mshta|regsvr32|rundll32)\.exe/ nocase
        $start = /ProcessStartInfo\s{0,3}\(|Process\s{0,3}\.\s{0,3}Start\s{0,3}\(/
        // the request's text written to a file, or handed to the tool on its command line
        $wreq = /(WriteAllText|WriteAllBytes|AppendAllText)\s{0,3}\([^;\r\n]{0,80},\s{0,3}((System\.)?Convert\s{0,3}\.\s{0,3}FromBase64String\s{0,3}\(\s{0,3})?(\w{1,20}\.)?Request\b/
        $areq = /(MSBuild|InstallUtil|RegAsm|RegSvcs|csc|vbc|jsc|cscript|wscript|mshta|regsvr32|rundll32)\.exe[^;\r\n]{0,120}Request\s{0,3}(\.\s{0,3}(Form|QueryString|Item|Params|Headers)\s{0,3})?[\[\(]/ nocase
    condition:
        aspx_source and filesize < 64KB and $tool and $start and ($wreq or $areq)
}

rule aspx_written_page_run : aspx dropper
{
    meta:
        description = "ASP.NET后门：把请求内容写成新页面后立即转去执行"
        handle = 1
        lang = "aspx"
        author = "qz"
        date = "2026-12-16"
        tag = "dropper"
        parttern = "File.WriteAllText(Server.MapPath(\"~/x.aspx\"), Request.Form[..]); Server.Transfer(\"~/x.aspx\")"
        decode = 0
    strings:
        $w1 = "File.WriteAllText("
        $w2 = "File.WriteAllBytes("
        $w3 = "File.AppendAllText("
        $e1 = ".aspx\""
        $e2 = ".ashx\""
        $e3 = ".asmx\""
        $e4 = ".cshtml\""
        // the new page run in this request or compiled from its path
        $run1 = "Server.Transfer("
        $run2 = "Server.Execute("
        $run3 = "BuildManager.CreateInstanceFromVirtualPath("
        $run4 = "BuildManager.GetCompiledType("
    condition:
        aspx_source and filesize < 64KB and 1 of ($w*) and 1 of ($e*) and 1 of ($run*) and aspx_request_input
}

rule aspx_registry_write_request : aspx backdoor
{
    meta:
        description = "ASP.NET后门：把请求内容写入注册表（映像劫持、启动项）"
        handle = 1
        lang = "aspx"
        author = "qz"
        date = "2026-12-16"
        tag = "backdoor"
        parttern = "Registry.LocalMachine.CreateSubKey(..).SetValue(name, Request[..]) / Registry.SetValue(key + Request[..], ..)"
        decode = 0
    strings:
        $reg1 = "Registry.LocalMachine"
        $reg2 = "Registry.CurrentUser"
        $reg3 = "Registry.Users"
        $reg4 = "Registry.SetValue("
        $reg5 = "RegistryKey"
        // the key or the value read from the request in the write itself
        $set = /\.(SetValue|CreateSubKey)\s{0,3}\([^;\r\n]{0,160}Request\s{0,3}(\.\s{0,3}(Form|QueryString|Item|Params|Cookies|Headers)\s{0,3})?[\[(]/
    condition:
        aspx_source and filesize < 256KB and 1 of ($reg*) and $set
}
