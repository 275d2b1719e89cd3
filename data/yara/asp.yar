/*
 * Classic ASP (VBScript / JScript) webshell rules.
 *
 * Encoded ASP (#@~^ script encoding) is decoded by the scanner before these rules see it, so the
 * rules are written against plain script text. Black rules come first.
 */

// Executables, archives, class files and runtime images are never script text, whatever strings they hold.
private rule asp_binary_file
{
    condition:
        uint32(0) == 0x464c457f or uint16(0) == 0x5a4d or uint32(0) == 0x04034b50 or uint16(0) == 0x8b1f or
        uint32be(0) == 0xcafebabe or uint32be(0) == 0xcafedada or uint32(0) == 0xfeedfacf
}

private rule asp_source
{
    strings:
        $tag = "<%"
        $runat = /runat\s{0,3}=\s{0,3}["']?server/ nocase
        // server-side script languages (a block in "javascript" is browser code)
        $lang = /language\s{0,3}=\s{0,3}["']?(vbscript|jscript)/ nocase
    condition:
        filesize < 8MB and not asp_binary_file and any of them
}

rule asp_eval_request : asp oneliner
{
    meta:
        description = "ASP一句话后门：执行请求参数中的代码"
        handle = 1
        lang = "asp"
        author = "qz"
        date = "2026-12-15"
        tag = "oneliner"
        parttern = "eval/execute request(...)"
        decode = 0
    strings:
        // the statement itself, not a function whose name begins with it: executeConstant(request.form("x"))
        $e1 = /[^.\w](eval|execute|executeglobal)\b\s{0,10}\(?\s{0,10}(\w{2,12}\s{0,3}\(\s{0,3}){0,3}request\s{0,5}(\.\s{0,5}(form|querystring|item|cookies)\s{0,5})?[\(\[]/ nocase
        $e2 = /[^.\w](eval|execute|executeglobal)\b\s{0,10}\(?\s{0,10}(\w{2,12}\s{0,3}\(\s{0,3}){0,3}request\s{0,3}\.\s{0,3}(form|querystring|item|cookies)\b/ nocase
        $e3 = /\beval\s{0,5}\([^;\r\n]{0,80}request[^;\r\n]{0,80}["']unsafe["']/ nocase
        $e4 = /[^.\w](execute|executeglobal|eval)\b\s{0,5}\(?\s{0,5}(unescape|decode|strreverse|lcase|ucase|trim)\s{0,3}\(\s{0,3}request/ nocase
    condition:
        asp_source and any of them
}

rule asp_execute_variable_small : asp oneliner
{
    meta:
        description = "ASP一句话后门：请求参数经变量后执行"
        handle = 1
        lang = "asp"
        author = "qz"
        date = "2026-12-15"
        tag = "oneliner"
        parttern = "x=request(...): execute(x)"
        decode = 0
    strings:
        $req = /\w{1,20}\s{0,5}=\s{0,5}(\w{2,12}\s{0,3}\(\s{0,3}){0,2}request\s{0,5}(\.\s{0,5}(form|querystring|item)\s{0,5})?[\(\[]/ nocase
        $exec = /[^.\w](execute|executeglobal)\s{0,5}[\( ]\s{0,5}\(?\s{0,5}\w{1,20}\s{0,5}\)?/ nocase
        // the word on a comment line ("' Execute the command.") is no statement
        $execc = /'[^\r\n"']{0,80}[^.\w](execute|executeglobal)\s{0,5}[\( ]\s{0,5}\(?\s{0,5}\w{1,20}/ nocase
        $eval = /[^.\w]eval\s{0,5}[\( ]\s{0,5}\(?\s{0,5}\w{1,20}\s{0,5}\)?/ nocase
        // ASP.NET data binding (<%# Eval(Container.DataItem, "Field") %>) evaluates a field, not code
        $bind = "<%#"
    condition:
        asp_source and filesize < 4KB and $req and (#exec > #execc or ($eval and not $bind))
}

rule asp_command_shell : asp cmd
{
    meta:
        description = "ASP命令执行后门"
        handle = 1
        lang = "asp"
        author = "qz"
        date = "2026-12-15"
        tag = "cmd"
        parttern = "WScript.Shell exec of request input"
        decode = 0
    strings:
        $shell = /wscript\.shell|shell\.application|72C24DD5-D70A-438B-8A42-98424B88AFB8|13709620-C279-11CE-A49E-444553540000/ nocase
        $run = /\.(exec|run|shellexecute)\s{0,5}\(/ nocase
        $cmd = /cmd(\.exe)?\s{0,3}\/c|command\.com/ nocase
        $req = /request\s{0,5}(\.\s{0,5}(form|querystring|item)\s{0,5})?[\(\[\.]/ nocase
        $out = /\.stdout\.readall|\.stdout\.readline/ nocase
        // request input given straight to the shell object's Run/Exec
        $direct = /\.(exec|run|shellexecute)\s{0,5}\(?\s{0,5}request\s{0,5}(\.\s{0,5}(form|querystring|item)\s{0,5})?[\(\[]/ nocase
        // the shell object run on a variable (not a fixed command line)
        $runvar = /\.(exec|run|shellexecute)\s{0,3}[\( ]\s{0,3}\(?\s{0,3}[a-z_]\w{0,30}\s{0,3}[,)\r\n]/ nocase
        // a call whose whole command line is one quoted literal: an admin page running its own fixed job
        // ("cmd /c C:\Scripts\backup.bat") while it reads a form button is no request-fed command
        $runlit = /\.(exec|run|shellexecute)\s{0,5}\(\s{0,3}"[^"\r\n]{0,200}"\s{0,3}[,)]/ nocase
    condition:
        asp_source and $shell and (($run and $req and ($cmd or $out) and #run > #runlit) or $direct or ($runvar and $req and filesize < 4KB))
}

rule asp_filemanager_structure : asp fullshell
{
    meta:
        description = "ASP大马：文件管理与命令执行界面"
        handle = 1
        lang = "asp"
        author = "qz"
        date = "2026-12-15"
        tag = "fullshell"
        parttern = "FSO + Stream + shell/registry/database in one page"
        decode = 0
    strings:
        $fso = /scripting\.filesystemobject|0D43FE01-F093-11CF-8940-00A0C9054228/ nocase
        $req = /request\s{0,5}(\.\s{0,5}(form|querystring|item)\s{0,5})?[\(\[\.]/ nocase
        $a1 = /wscript\.shell|shell\.application|72C24DD5-D70A-438B-8A42-98424B88AFB8|13709620-C279-11CE-A49E-444553540000/ nocase
        $a2 = /adodb\.stream/ nocase
        $a3 = /adodb\.connection|adox\.catalog/ nocase
        $a4 = /\.(deletefile|deletefolder|copyfile|movefile|createtextfile)\b/ nocase
        $a5 = /\.(getfolder|getfile|drives)\b/ nocase
        $a6 = /serv-u|wscript\.network|\.regread|\.regwrite/ nocase
        $a7 = /\bsavetofile\b/ nocase
        $a8 = /cmd(\.exe)?\s{0,3}\/c/ nocase
    condition:
        asp_source and $fso and $req and 5 of ($a*)
}

rule asp_upload_write : asp upload
{
    meta:
        description = "ASP写文件后门：把请求内容写入文件"
        handle = 1
        lang = "asp"
        author = "qz"
        date = "2026-12-15"
        tag = "upload"
        parttern = "createtextfile(request(...)).write request(...)"
        decode = 0
    strings:
        $w1 = /createtextfile\s{0,5}\(\s{0,5}(server\.mappath\s{0,3}\(\s{0,3})?request[^\r\n]{0,100}\.write(line)?\s{0,5}\(?\s{0,5}request/ nocase
        $w2 = /\.(write|writeline|writetext)\s{0,5}\(?\s{0,5}request\s{0,5}(\.\s{0,5}(form|item)\s{0,5})?[\(\[]/ nocase
        $s1 = /\.savetofile\s{0,5}\(?\s{0,5}(server\.mappath\s{0,3}\(\s{0,3})?request/ nocase
        $fso = /scripting\.filesystemobject|adodb\.stream/ nocase
        // the file named by the request and the request's text written: in either order, any wrapping
        $p1 = /\.(savetofile|createtextfile|opentextfile)\s{0,3}[\( ][^\r\n:%]{0,80}\brequest\s{0,3}(\.\s{0,3}(form|querystring|item)\s{0,3})?\(/ nocase
    condition:
        asp_source and ($w1 or $s1 or ($w2 and $fso and filesize < 8KB) or ($p1 and $w2 and $fso and filesize < 64KB))
}

rule asp_small_execute : asp oneliner
{
    meta:
        description = "ASP一句话后门：小文件中动态执行请求或会话内容"
        handle = 1
        lang = "asp"
        author = "qz"
        date = "2026-12-15"
        tag = "oneliner"
        parttern = "tiny page: request/session + execute/eval"
        decode = 0
    strings:
        // the Request object, not a helper whose name ends in it (aspl.getRequest("event"))
        $in1 = /[^\w]request\s{0,3}(\.\s{0,3}(form|querystring|item|cookies|binaryread)\s{0,3})?[\(\[]/ nocase
        $in2 = /session\s{0,3}\(/ nocase
        // a header the client makes up (X-...), its cookies or the raw query: not the host name
        $in3 = /request\s{0,3}\.\s{0,3}servervariables\s{0,3}\(\s{0,3}["'](http_x_|http_cookie|all_raw|query_string|http_user_agent|http_referer)/ nocase
        $x = /[^.\w](execute|executeglobal)[\s\(]/ nocase
        // the word on a comment line ("' Execute the command.") is no statement
        $xc = /'[^\r\n"']{0,80}[^.\w](execute|executeglobal)[\s\(]/ nocase
        $ev = /[^.\w]eval[\s\(]/ nocase
        // server-side JScript parsing JSON the old way: eval("(" + text + ")")
        $json = /eval\(\s?["']\(["']/ nocase
        // ASP.NET data binding (<%# Eval("Field") %>) evaluates a field name, not code
        $bind = "<%#"
    condition:
        asp_source and filesize < 3KB and (1 of ($in*)) and (#x > #xc or ($ev and not $bind and #ev > #json))
}

rule asp_binary_xor_execute : asp loader
{
    meta:
        description = "ASP加密通信后门：解密请求体后执行"
        handle = 1
        lang = "asp"
        author = "qz"
        date = "2026-12-15"
        tag = "loader"
        parttern = "Request.BinaryRead + Xor + Execute"
        decode = 0
    strings:
        $in = /request\s{0,3}\.\s{0,3}binaryread/ nocase
        $xor = /\bxor\b/ nocase
        $x = /[^.\w](execute|executeglobal)[\s\(]/ nocase
    condition:
        asp_source and $in and $xor and $x
}

rule asp_jscript_unsafe_eval : asp oneliner
{
    meta:
        description = "ASP后门：JScript以unsafe模式执行动态代码"
        handle = 1
        lang = "asp"
        author = "qz"
        date = "2026-12-15"
        tag = "oneliner"
        parttern = "eval(x, \"unsafe\") or the word assembled from pieces"
        decode = 0
    strings:
        $u1 = /\beval\s{0,5}\([^;\r\n]{0,200}["']unsafe["']/ nocase
        $u2 = /("u"\s?\+\s?"n"|'u'\s?\+\s?'n')/ nocase
        $u3 = /('u'|"u")\s{0,3}\+\s{0,3}('nsafe'|"nsafe")|('uns'|"uns")\s{0,3}\+\s{0,3}('afe'|"afe")|('unsa'|"unsa")\s{0,3}\+\s{0,3}('fe'|"fe")|('ns'|"ns")\s{0,3}\+\s{0,3}\w{1,10}/ nocase
        $e = /("e"\s?\+\s?"v"|'e'\s?\+\s?'v')/ nocase
        $ev = /\beval\s{0,5}\(/ nocase
    condition:
        asp_source and ($u1 or (($u2 or $u3 or $e) and $ev))
}

private rule asp_request_named
{
    strings:
        // the request collections an attacker fills; server variables such as the host name are not
        // input. Plain texts: every page of any language says "request", so these must stay cheap.
        $r1 = "request(" nocase
        $r2 = "request.form" nocase
        $r3 = "request.querystring" nocase
        $r4 = "request.item" nocase
        $r5 = "request.cookies" nocase
    condition:
        any of them
}

// the raw body, as an upload form posts it
private rule asp_request_raw
{
    strings:
        $r6 = "request.binaryread" nocase
        $r7 = "request.totalbytes" nocase
    condition:
        any of them
}

private rule asp_request_input
{
    condition:
        asp_request_named or asp_request_raw
}

rule asp_script_control : asp loader
{
    meta:
        description = "ASP后门：脚本控件执行注入的请求对象"
        handle = 1
        lang = "asp"
        author = "qz"
        date = "2026-12-15"
        tag = "loader"
        parttern = "ScriptControl.AddObject request + ExecuteStatement/AddCode"
        decode = 0
    strings:
        $add = /\.AddObject\s{1,5}[^\r\n]{1,60},\s{0,5}request/ nocase
        $run = /\.(ExecuteStatement|AddCode|Eval|Run)\b/ nocase
        $sc = /ScriptControl|\b(sCr'|sCr")|(chr\(|chr \()\s{0,3}1\d\d\s{0,3}\)/ nocase
        // the control handed request text as code
        $direct = /\.(ExecuteStatement|AddCode|Eval|Run)\s{0,3}[\( ]\s{0,3}\(?\s{0,3}(\w{2,12}\s{0,3}\(\s{0,3})?request\s{0,3}(\.\s{0,3}(form|querystring|item|cookies)\s{0,3})?\(/ nocase
        // the control created by its full ProgID in a small page that reads the request and runs code
        // through it (the code held in a variable filled from the request a line earlier): pages have
        // no business compiling script text at run time
        $progid = "MSScriptControl.ScriptControl" nocase
    condition:
        asp_source and $sc and (($add and $run) or $direct or
        ($progid and $run and asp_request_input and filesize < 32KB))
}

rule asp_utf7_codepage : asp encoder
{
    meta:
        description = "ASP加密后门：UTF-7代码页隐藏脚本"
        handle = 1
        lang = "asp"
        author = "qz"
        date = "2026-12-15"
        tag = "encoder"
        parttern = "<%@codepage=65000%> with +A...- encoded body"
        decode = 0
    strings:
        $cp = /<%@\s{0,5}codepage\s{0,3}=\s{0,3}["']?65000/ nocase
        $u7 = /\+A[A-Za-z0-9+\/]{20}/
    condition:
        filesize < 8MB and not asp_binary_file and $cp and $u7
}

rule asp_dropper : asp dropper
{
    meta:
        description = "ASP后门：下载或写出程序并运行"
        handle = 1
        lang = "asp"
        author = "qz"
        date = "2026-12-15"
        tag = "dropper"
        parttern = "CreateTextFile/XMLHTTP + ADODB.Stream + WScript.Shell.Run"
        decode = 0
    strings:
        $sh = /wscript\.shell/ nocase
        $run = /\.run\s{0,5}[\("]/ nocase
        $w1 = /\.createtextfile\s{0,3}\(/ nocase
        $w2 = /\.savetofile\b/ nocase
        $dl = /(msxml2|microsoft)\.(server)?xmlhttp/ nocase
        $script = /\.savetofile\s{0,3}\(?\s{0,3}(server\.mappath\s{0,3}\(\s{0,3})?["'][^"'\r\n]{1,120}\.(asp|aspx|asa|cer|cdx|php|jsp)["']/ nocase
        $body = /responsebody/ nocase
    condition:
        filesize < 8MB and not asp_binary_file and
        (($sh and $run and (($w1 and ($w2 or $dl)) or ($w2 and $dl))) or ($dl and $body and $script))
}

// An upload handler of an application: the file goes under a folder named by a literal and its type is
// checked against a fixed list of document or image extensions first.
private rule asp_fixed_folder_upload
{
    strings:
        $dir = /server\.mappath\s{0,3}\(\s{0,3}"[^"\r\n]{1,80}"\s{0,3}\)\s{0,3}&/ nocase
        // the lower-cased type compared with a literal: ext <> "jpg", ext = "png"
        $allow1 = "= \"jpg\""
        $allow2 = "<> \"jpg\""
        $allow3 = "= \"jpeg\""
        $allow4 = "<> \"jpeg\""
        $allow5 = "= \"png\""
        $allow6 = "<> \"png\""
        $allow7 = "= \"gif\""
        $allow8 = "<> \"gif\""
        $allow9 = "= \"pdf\""
        $allow10 = "<> \"pdf\""
        $allow11 = "= \"doc\""
        $allow12 = "<> \"doc\""
        $allow13 = "= \"docx\""
        $allow14 = "<> \"docx\""
        $allow15 = "= \"xls\""
        $allow16 = "<> \"xls\""
        $allow17 = "= \"xlsx\""
        $allow18 = "<> \"xlsx\""
        $allow19 = "= \"txt\""
        $allow20 = "<> \"txt\""
        $allow21 = "= \"csv\""
        $allow22 = "<> \"csv\""
    condition:
        $dir and 1 of ($allow*)
}

// The page decides by the file's type what it may write: select case on the extension, with cases
// for harmless types only (an editor for a site's style sheets and scripts refuses anything else).
private rule asp_typed_file_check
{
    strings:
        $sel = /select case lcase\s{0,3}\([^\r\n]{0,40}ext/ nocase
        $case = /case "(js|css|html?|txt|xml|jpe?g|png|gif|pdf|docx?|xlsx?|csv)"/ nocase
    condition:
        $sel and $case
}

rule asp_upload_small : asp upload
{
    meta:
        description = "ASP上传后门：把请求内容保存为文件"
        handle = 1
        lang = "asp"
        author = "qz"
        date = "2026-12-15"
        tag = "upload"
        parttern = "small page: request -> CreateTextFile/SaveToFile"
        decode = 0
    strings:
        $obj = /scripting\.filesystemobject|adodb\.stream/ nocase
        // ... not on a line commented out (a payment notice page keeps its debug log that way)
        // (a statement behind a comment quote: 'set fs = createobject("scripting.filesystemobject");
        // the scanner also matches the script text with its line ends removed, so no line start is asked)
        $objc = /'\s{0,3}set\s{1,3}\w{1,20}\s{0,3}=\s{0,3}(server\s{0,3}\.\s{0,3})?createobject\s{0,3}\(\s{0,3}["'](scripting\.filesystemobject|adodb\.stream)/ nocase
        $w = /(\.createtextfile|\.savetofile|\.opentextfile)\b/ nocase
        $wr = /\.write(line)?\b/ nocase
        // a viewer that refuses ".." in the name and writes only to the page (Response.Write) stays in its folder
        $rw = /response\.write(line)?\b/ nocase
        $dots = /instr\s{0,3}\(\s{0,3}(1\s{0,3},\s{0,3})?\w{1,30}\s{0,3},\s{0,3}"\.\."/ nocase
        // output to the page is no write to a file, except in a page that stands alone: a file viewer
        // dropped on its own shows what it opened, while an application's page includes the application's files
        $inc = /#include\s{1,3}(file|virtual)\s{0,3}=/ nocase
        $in = /request\s{0,3}(\.\s{0,3}(form|querystring|item|binaryread|totalbytes)\s{0,3})?[\(\[]/ nocase
        $path = /server\.mappath|\.path\b|request\s{0,3}\.\s{0,3}servervariables/ nocase
    condition:
        asp_source and filesize < 6KB and #obj > #objc and $w and $wr and (#wr > #rw or not $inc) and $in and $path and
        not asp_fixed_folder_upload and not asp_typed_file_check and not ($dots and #wr <= #rw)
}

rule asp_xslt_script : asp cmd
{
    meta:
        description = "ASP后门：XSLT内嵌脚本执行命令"
        handle = 1
        lang = "asp"
        author = "qz"
        date = "2026-12-15"
        tag = "cmd"
        parttern = "msxsl:script with ActiveXObject wscript.shell, transformed by the page"
        decode = 0
    strings:
        $s = /msxsl:script/ nocase
        $x = /wscript\.shell|\.Exec\s{0,3}\(|\.Run\s{0,3}\(|eval\s{0,3}\(/ nocase
        $t = /transformnode|\.transform\s{0,3}\(/ nocase
    condition:
        filesize < 8MB and not asp_binary_file and $s and $x and $t
}

rule asp_custom_decoder_execute : asp encoder
{
    meta:
        description = "ASP加密后门：自定义解码函数结果交给Execute"
        handle = 1
        lang = "asp"
        author = "qz"
        date = "2026-12-15"
        tag = "encoder"
        parttern = "Execute f(\"hex...\", key) / Execute StrReverse-based decoder"
        decode = 0
    strings:
        $x = /[^.\w](execute|executeglobal)\s{0,5}\(?\s{0,5}\w{1,30}\s{0,3}\(\s{0,3}["'][^"'\r\n]{16,}["']/ nocase
        // a page run piece by piece, each piece a literal passed through the decoder
        $xr = /[^.\w](execute|executeglobal)\s{0,5}\(?\s{0,5}\w{1,30}\s{0,3}\(\s{0,3}"[^"\r\n]{40}/ nocase
        // the decoder takes the text apart character by character or swaps characters
        $d = /\b(chr|chrw|chrb)\s{0,3}\(|\b(midb?|asc[wb]?)\(|strreverse\s{0,3}\(|replace\s{0,3}\(/ nocase
        $f = /\bfunction\s{1,5}\w{1,30}\s{0,3}\(/ nocase
    condition:
        asp_source and ((filesize < 16KB and $x and $d and $f) or (#xr >= 3 and $f))
}

rule asp_split_progid : asp encoder
{
    meta:
        description = "ASP后门：拆分拼接组件名以躲避检测"
        handle = 1
        lang = "asp"
        author = "qz"
        date = "2026-12-15"
        tag = "encoder"
        parttern = "CreateObject(\"Scri\"&\"pting.FileSyste\"&\"mObject\")"
        decode = 0
    strings:
        $c = /createobject\s{0,3}\(\s{0,3}["'][^"'\r\n]{1,20}["']\s{0,3}[&+]\s{0,3}(["']|chr)/ nocase
        $in = /\brequest\b/ nocase
    condition:
        asp_source and $c and $in
}

rule asp_timestomp : asp filemanager
{
    meta:
        description = "ASP后门：按请求修改文件时间或属性以隐藏痕迹"
        handle = 1
        lang = "asp"
        author = "qz"
        date = "2026-12-15"
        tag = "filemanager"
        parttern = "Shell.Application ParseName().ModifyDate / FSO attributes from request"
        decode = 0
    strings:
        $sh = /shell\.application/ nocase
        $m = /\.modifydate\s{0,3}=|\.attributes\s{0,3}=\s{0,3}\w/ nocase
        $in = /request\s{0,3}(\.\s{0,3}(form|querystring|item)\s{0,3})?\(/ nocase
    condition:
        asp_source and $sh and $m and $in
}

rule asp_jscript_eval_alias : asp oneliner
{
    meta:
        description = "ASP一句话后门：JScript把eval存为别名后执行请求内容"
        handle = 1
        lang = "asp"
        author = "qz"
        date = "2026-12-15"
        tag = "oneliner"
        parttern = "var F = {'E': eval} / var f = eval; with Request input in a server-side JScript page"
        decode = 0
    strings:
        $alias1 = /\{\s{0,3}['"]?\w{1,20}['"]?\s{0,3}:\s{0,3}eval\s{0,3}[,}]/
        $alias2 = /\bvar\s{1,3}\w{1,20}\s{0,3}=\s{0,3}eval\s{0,3};/
        // server-side JScript only: a page language directive or a script block run at the server
        $js = /<%@\s{0,3}language\s{0,3}=\s{0,3}["']?(jscript|javascript)|<script\b[^>]{0,60}runat\s{0,3}=\s{0,3}["']?server/ nocase
        $req = /Request\s{0,3}(\.\s{0,3}(form|querystring|item)\s{0,3})?\(/ nocase
    condition:
        asp_source and $js and $req and ($alias1 or $alias2)
}

rule asp_fso_drive_browser : asp filemanager
{
    meta:
        description = "ASP文件管理后门：遍历服务器所有磁盘并按请求路径操作文件"
        handle = 1
        lang = "asp"
        author = "qz"
        date = "2026-12-15"
        tag = "filemanager"
        parttern = "FSO .Drives listing + GetFolder + copy/delete/create/write on a path taken from the request"
        decode = 0
    strings:
        $fso = /scripting\.filesystemobject|0D43FE01-F093-11CF-8940-00A0C9054228/ nocase
        $drives = /\.Drives\b/ nocase
        $folder = /\.GetFolder\s{0,3}\(/ nocase
        $op1 = /(\.CopyFile|\.CopyFolder|\.DeleteFile|\.DeleteFolder|\.MoveFile|\.MoveFolder|\.CreateTextFile|\.OpenTextFile|\.CreateFolder)\s{0,3}\(?\s{0,3}(Server\.MapPath\s{0,3}\(\s{0,3})?Request\s{0,3}(\.\s{0,3}(QueryString|Form|Item)\s{0,3})?\(/ nocase
        $op2 = /(\.CopyFile|\.CopyFolder|\.DeleteFile|\.DeleteFolder|\.MoveFile|\.MoveFolder|\.CreateTextFile|\.OpenTextFile|\.CreateFolder)\b/ nocase
        $req = /Request\s{0,3}\.\s{0,3}(QueryString|Form)\s{0,3}\(/ nocase
    condition:
        asp_source and filesize < 512KB and $fso and $drives and $folder and $req and ($op1 or #op2 >= 4)
}

rule asp_session_decoded_execute : asp encoder
{
    meta:
        description = "ASP加密后门：解码后的代码存入会话再执行"
        handle = 1
        lang = "asp"
        author = "qz"
        date = "2026-12-15"
        tag = "encoder"
        parttern = "session(\"k\")=decode(blob) ... execute session(\"k\")"
        decode = 0
    strings:
        $set = /session\s{0,3}\(\s{0,3}["']\w{1,20}["']\s{0,3}\)\s{0,3}=\s{0,3}\w{1,20}\s{0,3}\(\s{0,3}\w{1,20}\s{0,3}\)/ nocase
        $run = /\w{1,20}\s{0,3}=\s{0,3}session\s{0,3}\(\s{0,3}["']\w{1,20}["']\s{0,3}\)\s{0,3}(:|\r?\n)\s{0,3}execute(global)?\s{0,3}\(?\s{0,3}\w{1,20}/ nocase
        $run2 = /[^.\w]execute(global)?\s{0,3}\(?\s{0,3}session\s{0,3}\(\s{0,3}["']\w{1,20}["']\s{0,3}\)/ nocase
    condition:
        asp_source and (($set and $run) or $run2)
}

rule asp_sql_cmdshell : asp dbmanager
{
    meta:
        description = "ASP数据库后门：经SQL Server的xp_cmdshell执行表单中的命令"
        handle = 1
        lang = "asp"
        author = "qz"
        date = "2026-12-15"
        tag = "dbmanager"
        parttern = "\"exec master..xp_cmdshell '\" & formField & \"'\" run through an ADODB connection"
        decode = 0
    strings:
        $x = /xp_cmdshell\s{1,3}'["']\s{0,3}&/ nocase
        $conn = /adodb\.connection/ nocase
        $req = /request\s{0,3}(\.\s{0,3}(form|querystring|item)\s{0,3})?\(/ nocase
    condition:
        asp_source and $x and $conn and $req
}

rule asp_script_encoded : asp encoder
{
    meta:
        description = "疑似ASP加密脚本：脚本编码隐藏源代码"
        handle = 0
        lang = "asp"
        author = "qz"
        date = "2026-12-15"
        tag = "encoder"
        parttern = "#@~^....== ... ^#~@ script-encoded block"
        decode = 0
    strings:
        $enc = /#@~\^[A-Za-z0-9+\/]{6}==/
        $lang = /(vbscript|jscript)\.encode/ nocase
    condition:
        $enc and $lang
}

rule asp_obfuscated_execute : asp encoder
{
    meta:
        description = "疑似ASP加密后门：动态拼接后执行"
        handle = 0
        lang = "asp"
        author = "qz"
        date = "2026-12-15"
        tag = "encoder"
        parttern = "execute(chr(...)&chr(...)) / execute of decoded text"
        decode = 0
    strings:
        $x1 = /[^.\w](execute|executeglobal|eval)\s{0,5}\(?\s{0,5}(chr|chrw|chrb)\s{0,3}\(\s{0,3}\d{1,3}\s{0,3}\)\s{0,3}&/ nocase
        $x2 = /[^.\w](execute|executeglobal)\s{0,5}\(?\s{0,5}\w{1,30}\s{0,3}\(\s{0,3}["'][0-9a-fA-F%&\\^#@!~\*]{60}/ nocase
        $x3 = /[^.\w](execute|executeglobal)\s{0,5}\(?\s{0,5}(unescape|strreverse|decode\w{0,10}|\w{0,10}decrypt\w{0,10})\s{0,3}\(/ nocase
        $x4 = /[^.\w]execute\s{0,3}\(?\s{0,3}\w{1,30}\s{0,3}\(\s{0,3}\w{1,30}\s{0,3}\)\s{0,3}\)?/ nocase
        $req = /request/ nocase
    condition:
        asp_source and (($x1 or $x2 or $x3) or ($x4 and $req and filesize < 16KB))
}

rule asp_cmd_form_identity : asp cmd
{
    meta:
        description = "疑似ASP命令执行后门：命令输入框与服务器账户信息"
        handle = 0
        lang = "asp"
        author = "qz"
        date = "2026-12-15"
        tag = "cmd"
        parttern = "form field named cmd echoed back + \\\\ComputerName\\UserName of the network object"
        decode = 0
    strings:
        $id = /["']\\\\\s{0,3}["']\s{0,3}&\s{0,3}\w{1,30}\s{0,3}\.\s{0,3}ComputerName\s{0,3}&[^&\r\n]{0,12}&\s{0,3}\w{1,30}\s{0,3}\.\s{0,3}UserName/ nocase
        $cmd = /<input\b[^>]{0,80}\bname\s{0,3}=\s{0,3}["']?\.?cmd\b/ nocase
    condition:
        asp_source and filesize < 16KB and $id and $cmd
}

rule asp_include_text_file : asp include
{
    meta:
        description = "疑似ASP文件包含后门：页面只包含一个非脚本文件"
        handle = 0
        lang = "asp"
        author = "qz"
        date = "2026-12-15"
        tag = "include"
        parttern = "tiny page that is nothing but <!--#include file=\"x.txt/.jpg/...\"-->, so the included data runs as script"
        decode = 0
    strings:
        $inc = /^\s{0,8}<!--\s{0,3}#include\s{1,3}(file|virtual)\s{0,3}=\s{0,3}["'][^"'\r\n]{1,100}\.(txt|jpg|jpeg|gif|png|bmp|ico|log|dat|mdb|rar|zip|doc|xls|css|js)["']\s{0,3}-->\s{0,8}$/ nocase
    condition:
        filesize < 256 and $inc
}

rule asp_request_include : asp include
{
    meta:
        description = "疑似ASP文件包含后门：小页面执行请求指定的文件"
        handle = 0
        lang = "asp"
        author = "qz"
        date = "2026-12-16"
        tag = "include"
        parttern = "Server.Execute(Request(\"page\")) / Server.Transfer Request.Form(..) in a tiny page"
        decode = 0
    strings:
        $x = /server\.(execute|transfer)\s{0,3}\(?\s{0,3}(trim\s{0,3}\(\s{0,3})?request\s{0,3}(\.\s{0,3}(form|querystring|item|cookies)\s{0,3})?\(/ nocase
    condition:
        asp_source and filesize < 2KB and $x
}

rule asp_db_dump_page : asp dbmanager
{
    meta:
        description = "疑似ASP脱库脚本：无超时地逐行输出整张数据表"
        handle = 0
        lang = "asp"
        author = "qz"
        date = "2026-12-15"
        tag = "dbmanager"
        parttern = "ScriptTimeout set huge + SELECT * + loop over every field of every row written out with periodic Response.Flush"
        decode = 0
    strings:
        // some copies carry no-break spaces (C2 A0) where the script has blanks
        $to = /ScriptTimeout[\s\xc2\xa0]{0,12}=[\s\xc2\xa0]{0,12}\d{6,}/ nocase
        $sel = /["']SELECT[\s\xc2\xa0]{1,12}\*[\s\xc2\xa0]{1,12}FROM\b/ nocase
        $conn = /adodb\.connection/ nocase
        $fields = /\.Fields\.Count\b/ nocase
        $flush = /Response\.Flush\b/ nocase
        $out = /Response\.Write[\s\xc2\xa0\(]{1,12}\w{1,20}\s{0,3}\(\s{0,3}\w{1,10}\s{0,3}\)/ nocase
    condition:
        asp_source and filesize < 8KB and $to and $sel and $conn and $fields and $flush and $out
}

rule asp_writable_dir_probe : asp recon
{
    meta:
        description = "疑似ASP探测脚本：逐个目录写入测试文件查找可写目录"
        handle = 0
        lang = "asp"
        author = "qz"
        date = "2026-12-15"
        tag = "recon"
        parttern = "CreateTextFile of a GetTempName file in each folder, DeleteFile, Err.Number checked, SubFolders walk"
        decode = 0
    strings:
        $tmp = /\.GetTempName\b/ nocase
        $create = /\.CreateTextFile\s{0,3}\(/ nocase
        $delete = /\.DeleteFile\b/ nocase
        $err = /Err\.Number\b/ nocase
        $sub = /\.SubFolders\b/ nocase
    condition:
        asp_source and filesize < 32KB and $tmp and $create and $delete and $err and $sub
}

rule asp_upload_to_typed_folder : asp upload
{
    meta:
        description = "疑似ASP上传后门：上传文件写入客户端填写的任意目录"
        handle = 0
        lang = "asp"
        author = "qz"
        date = "2026-12-15"
        tag = "upload"
        parttern = "Request.BinaryRead multipart parse + CreateTextFile/SaveToFile of path field & client file name; path field preset to a drive root"
        decode = 0
    strings:
        $bin = /Request\s{0,3}\.\s{0,3}BinaryRead\s{0,3}\(/ nocase
        $w = /\.(CreateTextFile|SaveToFile)\s{0,3}\(?\s{0,3}\w{1,30}\s{0,3}[\),\r\n]/ nocase
        $root = /<input\b[^>]{0,80}\bname\s{0,3}=\s{0,3}["']?\w{0,10}(path|dir|folder)\w{0,10}["']?[^>]{0,40}\bvalue\s{0,3}=\s{0,3}["']?([a-z]:\\|\/)["'\s>]/ nocase
    condition:
        asp_source and filesize < 16KB and $bin and $w and $root
}

/*
 * Families rather than samples: request input that reaches a code or command sink through any
 * chain of wrappers and concatenation, code assembled from character codes, and pages that bring
 * several server powers together. Each power is a private rule; a page is judged by how many of
 * them it combines with request input.
 */

private rule asp_cap_shell
{
    strings:
        $o = /wscript\.shell|shell\.application|72C24DD5-D70A-438B-8A42-98424B88AFB8|13709620-C279-11CE-A49E-444553540000/ nocase
    condition:
        $o
}

private rule asp_cap_file_write
{
    strings:
        $w1 = /\.(createtextfile|savetofile)\s{0,3}[\( ]/ nocase
        $w2 = /\.opentextfile\s{0,3}\([^\r\n)]{1,80},\s{0,3}(2|8|forwriting|forappending)\b/ nocase
    condition:
        any of them
}

private rule asp_cap_file_browse
{
    strings:
        $b = /\.(getfolder\s{0,3}\(|subfolders\b|drives\b)/ nocase
    condition:
        $b
}

private rule asp_cap_file_change
{
    strings:
        $c = /\.(deletefile|deletefolder|copyfile|copyfolder|movefile|movefolder)\b/ nocase
    condition:
        $c
}

private rule asp_cap_database
{
    strings:
        $d = /adodb\.connection|adox\.catalog|provider\s{0,3}=\s{0,3}(microsoft\.jet|sqloledb)/ nocase
    condition:
        $d
}

private rule asp_cap_fetch
{
    strings:
        $n = /(msxml2|microsoft)\.(server)?xmlhttp|winhttp\.winhttprequest/ nocase
    condition:
        $n
}

private rule asp_cap_mail
{
    strings:
        $m = /cdo\.message|cdonts\.newmail|jmail\.(message|smtpmail)|persits\.mailsender/ nocase
    condition:
        $m
}

private rule asp_cap_host_info
{
    strings:
        $i = /wscript\.network|\.regread\s{0,3}[\( ]|\.regwrite\s{0,3}[\( ]|xp_cmdshell|sp_oacreate|serv-u/ nocase
    condition:
        $i
}

private rule asp_cap_run_code
{
    strings:
        // the Execute statement (not a connection's .Execute method) on anything but a literal
        $x = /[^.\w"'>](execute|executeglobal)\s{0,3}[\( ]\s{0,3}\(?\s{0,3}[a-z_]/ nocase
        // ... but not the word in a comment ("' stop execute further lines")
        $xc = /'[^\r\n"']{0,80}[^.\w"'>](execute|executeglobal)\s{0,3}[\( ]\s{0,3}\(?\s{0,3}[a-z_]/ nocase
    condition:
        #x > #xc
}

rule asp_request_reaches_sink : asp oneliner
{
    meta:
        description = "ASP一句话后门：请求参数经函数包装或拼接后交给代码或命令执行"
        handle = 1
        lang = "asp"
        author = "qz"
        date = "2026-12-16"
        tag = "oneliner"
        parttern = "execute(f(\"\" & request(...))) / eval(g(request.form(...))) / shell.run(\"cmd /c \" & request(...)) on one statement"
        decode = 0
    strings:
        // the sink and the request on one statement: no line end, no colon, no end of script block between
        // (nor, in server-side JScript, a semicolon; a quoted word 'execute' is a string, no sink; the
        // scanner also matches the script text with its line ends removed)
        $code = /[^.\w"'](execute|executeglobal)\b[^\r\n:%>;]{0,80}\brequest\s{0,3}(\.\s{0,3}(form|querystring|item|cookies)\s{0,3})?\(/ nocase
        $eval = /[^.\w#]eval\s{0,3}\([^\r\n:%>]{0,60}\brequest\s{0,3}(\.\s{0,3}(form|querystring|item|cookies)\s{0,3})?\(/ nocase
        $run = /\.(run|exec|shellexecute)\s{0,3}[\( ][^\r\n:%>]{0,40}\brequest\s{0,3}(\.\s{0,3}(form|querystring|item)\s{0,3})?\(/ nocase
        // ASP.NET data binding evaluates a field name, not code
        $bind = "<%#"
    condition:
        asp_source and filesize < 1MB and ($code or ($eval and not $bind) or ($run and asp_cap_shell))
}

rule asp_char_code_assembly : asp encoder
{
    meta:
        description = "ASP加密后门：用字符编码逐字拼出代码后执行"
        handle = 1
        lang = "asp"
        author = "qz"
        date = "2026-12-16"
        tag = "encoder"
        parttern = "x = chr(101)&chr(118)&chr(97)&... : execute x"
        decode = 0
    strings:
        // printable letters and digits as character codes, chained: line ends (10, 13) and quotes do not count
        $c = /chrw?\s{0,2}\(\s{0,2}(4[89]|[5-9]\d|1[01]\d|12[0-2])\s{0,2}\)\s{0,2}[&+]\s{0,2}chrw?\s{0,2}\(\s{0,2}(4[89]|[5-9]\d|1[01]\d|12[0-2])\s{0,2}\)/ nocase
        $x = /[^.\w"'>$](execute|executeglobal|eval)\s{0,3}[\( ]/ nocase
        // the codes passed through a one-line wrapper: Function q(n) : q = ChrW(n) : End Function, then q(82) & q(101) & ..
        // (the function's name is given the character of its argument and nothing else)
        $wrap = /(= Chr\(|=Chr\(|= ChrW\(|=ChrW\(|= ChrB\(|= chrw\(|=chrw\(|= CHR\(|= CHRW\()\s{0,3}\w{1,20}\s{0,3}([-+] ?\w{1,20}|[Xx]or \w{1,20})?\)\s{0,3}(:|\r?\n)\s{0,3}[Ee]nd [Ff]unction/
    condition:
        asp_source and filesize < 256KB and $x and (#c >= 8 or (#c >= 4 and filesize < 8KB) or ($wrap and filesize < 16KB))
}

rule asp_transformed_literal_execute : asp encoder
{
    meta:
        description = "ASP加密后门：字符串字面量经反转、替换或截取还原后交给Execute执行"
        handle = 1
        lang = "asp"
        author = "qz"
        date = "2026-12-16"
        tag = "encoder"
        parttern = "s = StrReverse(\")\"\"x\"\"(tseuqer lave\") : Execute s / ExecuteGlobal Replace(\"e#v#a#l ...\", \"#\", \"\")"
        decode = 0
    strings:
        // a literal turned back into code by a string function, kept in a variable
        $keep = /\b\w{1,30}\s{0,3}=\s{0,3}(strreverse|unescape|replace|join)\(["']/ nocase
        // ... and the Execute statement (not a connection's .Execute) run on a bare variable
        $run = /[^.\w"'>](execute|executeglobal|eval)\s{0,3}[\( ]\s{0,3}\(?\s{0,3}[a-z_]\w{0,30}\s{0,3}\)?\s{0,3}(\r|\n|:|%>)/ nocase
        // or the restored literal executed in the same statement
        $direct = /[^.\w"'>](execute|executeglobal|eval)\s{0,3}[\( ]\s{0,3}\(?\s{0,3}(strreverse|unescape|replace)\s{0,3}\(\s{0,3}["']/ nocase
        // include helpers read script text from disk, strip its tags with Replace and run it
        $disk = /\.readall\b|\.opentextfile\s{0,3}\(/ nocase
    condition:
        asp_source and filesize < 16KB and (($keep and $run and not $disk) or $direct)
}

rule asp_tiny_execute_variable : asp oneliner
{
    meta:
        description = "ASP一句话后门：极小页面用Execute语句执行运行时拼出的变量"
        handle = 1
        lang = "asp"
        author = "qz"
        date = "2026-12-16"
        tag = "oneliner"
        parttern = "k = \"Re\" & \"quest\" : v = Eval(k & ..) : Execute v, in a page of a few lines"
        decode = 0
    strings:
        // the statement (not a connection's .Execute method) on a bare variable
        $run = /[^.\w"'>](execute|executeglobal)\s{0,3}[\( ]\s{0,3}\(?\s{0,3}[a-z_]\w{0,30}\s{0,3}\)?\s{0,3}(\r|\n|:|%>)/ nocase
        // include helpers read script text from disk and run it
        $disk = /\.readall\b|\.opentextfile\s{0,3}\(|\.readtext\b/ nocase
    condition:
        asp_source and filesize < 1KB and $run and not $disk
}

rule asp_jscript_computed_call : asp oneliner
{
    meta:
        description = "ASP一句话后门：服务器端JScript用解码出的名字取得eval或函数构造器执行请求内容"
        handle = 1
        lang = "asp"
        author = "qz"
        date = "2026-12-16"
        tag = "oneliner"
        parttern = "this[unescape(\"%65%76%61%6c\")](Request.Form(..)) / new Function(Request(..)) / [].constructor.constructor(code) / eval(String.fromCharCode(..)) / g[\"ev\" + \"al\"](code) / this[f](code)"
        decode = 0
    strings:
        $js = /<%@\s{0,3}[lp](anguage|age\s{1,3}language)\s{0,3}=\s{0,3}["']?(jscript|javascript)|<script\b[^>]{0,60}runat\s{0,3}=\s{0,3}["']?server/ nocase
        // a member looked up by a name that is decoded at run time
        $name = /\[\s?(unescape|decodeURI\w{0,9}|String\.fromCharCode)\s?\(/
        $fn = /\bFunction\s{0,3}\([^)\r\n]{0,60}\bRequest\s{0,3}(\.\s{0,3}(Form|QueryString|Item|Cookies)\s{0,3})?[\(\[]/
        // the body of a new Function a variable, not a literal: new Function("Response", body)
        $fnv = /new\s{1,3}Function\s{0,3}\(([^)\r\n]{0,80},)?\s{0,3}[a-z_]\w{0,30}\s{0,3}\)/
        $dec = /[^.\w]eval\s{0,3}\(\s{0,3}(String\.fromCharCode|unescape|decodeURIComponent)\s{0,3}\(/
        // the function constructor reached through an object's constructor chain: [].constructor.constructor(code),
        // (function(){}).constructor(code)
        $ctor1 = ".constructor.constructor"
        $ctor2 = ".constructor[\"constructor\"]"
        $ctor3 = ".constructor['constructor']"
        $ctor4 = "}).constructor("
        // the decoded name kept in a variable first: f = unescape("%65%76%61%6c"); this[f](Request(..))
        $keep = /(= unescape\(|=unescape\(|= decodeURI|=decodeURI|= String\.fromCharCode\(|=String\.fromCharCode\()/
        $call = /\w(\]\(Request|\] \(Request|\]\( Request|\]\(String\(Request)(\.(Form|QueryString|Item|Cookies))?[\(\[]/
        // eval's name glued from literal pieces ("ev" + "al", "e" + "val", "eva" + "l")
        $glue1 = "\"ev\" + \"al\""
        $glue2 = "\"ev\"+\"al\""
        $glue3 = "'ev' + 'al'"
        $glue4 = "'ev'+'al'"
        $glue5 = "\"e\" + \"val\""
        $glue6 = "\"e\"+\"val\""
        $glue7 = "'e' + 'val'"
        $glue8 = "'e'+'val'"
        $glue9 = "\"eva\" + \"l\""
        $glue10 = "\"eva\"+\"l\""
        $glue11 = "'eva' + 'l'"
        $glue12 = "'eva'+'l'"
        // the global object indexed by a variable and called with an argument: this[f](code)
        $global = /\bthis\[[A-Za-z_]\w{0,20}\]\s{0,3}\(\s{0,3}[A-Za-z_]/
        // a request header read through the server variables as the input of a small page
        // (written without spaces, so that the atom is the "(" after the collection's name)
        $hdr = /ServerVariables\(["']HTTP_[A-Za-z0-9_]{1,30}["']\)/
    condition:
        asp_source and $js and filesize < 64KB and
        ((asp_request_input and ($name or $fn or $dec or ($keep and $call) or $fnv or 1 of ($ctor*))) or
         // a small page whose eval hides behind a glued name or a lookup on the global object
         ((asp_request_input or $hdr) and filesize < 8KB and (1 of ($glue*) or $global)))
}

rule asp_capability_panel : asp fullshell
{
    meta:
        description = "ASP大马：一个请求驱动的页面集多种服务器操作能力于一身"
        handle = 1
        lang = "asp"
        author = "qz"
        date = "2026-12-16"
        tag = "fullshell"
        parttern = "request input + five of: shell object, file write, folder browse, file change, database, fetch, mail, host info, Execute"
        decode = 0
    condition:
        asp_source and filesize < 2MB and asp_request_input and
        5 of (asp_cap_shell, asp_cap_file_write, asp_cap_file_browse, asp_cap_file_change, asp_cap_database,
              asp_cap_fetch, asp_cap_mail, asp_cap_host_info, asp_cap_run_code)
}

rule asp_obfuscated_sink : asp encoder
{
    meta:
        description = "疑似ASP加密后门：反转、解码或截取后的字符串交给Execute执行"
        handle = 0
        lang = "asp"
        author = "qz"
        date = "2026-12-16"
        tag = "encoder"
        parttern = "execute(strreverse(...)) / execute(replace(mid(...))) / eval(unescape(...))"
        decode = 0
    strings:
        $x = /[^.\w"'](execute|executeglobal|eval)\s{0,3}[\( ]\s{0,3}\(?\s{0,3}(strreverse|unescape|replace|mid|chrw?|join|escape|hex\w{0,10}|\w{0,12}decode\w{0,10}|\w{0,12}decrypt\w{0,10}|base64\w{0,10})\s{0,3}\(/ nocase
        $bind = "<%#"
    condition:
        asp_source and filesize < 1MB and $x and not $bind
}

rule asp_capability_tool : asp fullshell
{
    meta:
        description = "疑似ASP后门：请求驱动的小页面同时具备多种服务器操作能力"
        handle = 0
        lang = "asp"
        author = "qz"
        date = "2026-12-16"
        tag = "fullshell"
        parttern = "small page: request input + a shell or host-info power + two more powers, or Execute + three more"
        decode = 0
    condition:
        asp_source and filesize < 64KB and asp_request_input and
        ((asp_cap_shell or asp_cap_host_info) and
         3 of (asp_cap_shell, asp_cap_file_write, asp_cap_file_browse, asp_cap_file_change, asp_cap_database,
               asp_cap_fetch, asp_cap_mail, asp_cap_host_info, asp_cap_run_code) or
         // Execute is also how ASP frameworks include their files and run scripts an administrator
         // stored: as the only strong power it needs three more beside it
         asp_cap_run_code and
         4 of (asp_cap_shell, asp_cap_file_write, asp_cap_file_browse, asp_cap_file_change, asp_cap_database,
               asp_cap_fetch, asp_cap_mail, asp_cap_host_info, asp_cap_run_code))
}

rule asp_file_manager : asp filemanager
{
    meta:
        description = "疑似ASP文件管理后门：按请求浏览、删改并写入服务器文件"
        handle = 0
        lang = "asp"
        author = "qz"
        date = "2026-12-16"
        tag = "filemanager"
        parttern = "request input + FSO GetFolder/SubFolders + DeleteFile/MoveFile + CreateTextFile/SaveToFile"
        decode = 0
    condition:
        asp_source and filesize < 256KB and asp_request_input and asp_cap_file_browse and asp_cap_file_change and
        asp_cap_file_write
}

rule asp_small_writer : asp upload
{
    meta:
        description = "疑似ASP写文件后门：小页面把请求内容写入请求指定的文件"
        handle = 0
        lang = "asp"
        author = "qz"
        date = "2026-12-16"
        tag = "upload"
        parttern = "tiny page: request -> file object (CreateTextFile/OpenTextFile/SaveToFile) -> Write"
        decode = 0
    strings:
        $w = /\.write(line)?\s{0,3}[\( ]/ nocase
        $o = /scripting\.filesystemobject|adodb\.stream/ nocase
        // ... not on a line commented out
        $oc = /'\s{0,3}set\s{1,3}\w{1,20}\s{0,3}=\s{0,3}(server\s{0,3}\.\s{0,3})?createobject\s{0,3}\(\s{0,3}["'](scripting\.filesystemobject|adodb\.stream)/ nocase
    condition:
        // a named request value (a path or a text), not only the raw body an upload form posts
        asp_source and filesize < 4KB and asp_request_named and asp_cap_file_write and $w and #o > #oc and not asp_fixed_folder_upload and
        not asp_typed_file_check
}

rule asp_request_mailer : asp mailer
{
    meta:
        description = "疑似ASP发信脚本：收件人与正文都来自请求"
        handle = 0
        lang = "asp"
        author = "qz"
        date = "2026-12-16"
        tag = "mailer"
        parttern = "mail object .To / .Body (or .TextBody/.HTMLBody) assigned from request(...) in one page"
        decode = 0
    strings:
        $to = /\.(to|recipient|addrecipient|addaddress)\s{0,3}[=\( ]\s{0,3}\(?\s{0,3}(trim\s{0,3}\(\s{0,3})?request\s{0,3}(\.\s{0,3}(form|querystring|item)\s{0,3})?\(/ nocase
        $body = /(\.body|\.textbody|\.htmlbody)\s{0,3}=\s{0,3}(trim\s{0,3}\(\s{0,3})?request\s{0,3}(\.\s{0,3}(form|querystring|item)\s{0,3})?\(/ nocase
    condition:
        asp_source and filesize < 64KB and asp_cap_mail and $to and $body
}

rule asp_sql_console : asp dbmanager
{
    meta:
        description = "疑似ASP数据库管理后门：网页执行表单提交的任意SQL"
        handle = 0
        lang = "asp"
        author = "qz"
        date = "2026-12-16"
        tag = "dbmanager"
        parttern = "ADODB connection + a form field for SQL text or a connection string from the request + catalogue listing or Execute of the posted text"
        decode = 0
    strings:
        $field1 = /<textarea\b[^>]{0,80}\bname\s{0,3}=\s{0,3}["']?\w{0,10}(sql|query|cmd)\w{0,10}\b/ nocase
        $field2 = /request\s{0,3}(\.\s{0,3}(form|querystring|item)\s{0,3})?\(\s{0,3}["']\w{0,10}(sql|query|connstr|conn_?str|dbpath|dbstr)\w{0,10}["']\s{0,3}\)/ nocase
        $connreq = /(provider|driver|data\s{1,3}source|server|dsn)\s{0,3}=[^"\r\n]{0,60}["']\s{0,3}&\s{0,3}(trim\s{0,3}\(\s{0,3})?request\s{0,3}(\.\s{0,3}(form|querystring|item)\s{0,3})?\(/ nocase
        $cat = /\.openschema\s{0,3}\(|\bsysobjects\b|\bmsysobjects\b|information_schema\.|\bsp_tables\b|\bsp_columns\b/ nocase
        $exec = /\.execute\s{0,3}\(?\s{0,3}(trim\s{0,3}\(\s{0,3})?(request\s{0,3}(\.\s{0,3}(form|querystring|item)\s{0,3})?\(|\w{1,20}\s{0,3}\)?\s{0,3}[\r\n:%])/ nocase
        // the whole statement, or the whole connection string, is the request value
        $reqsql = /\.(execute|open)\s{0,3}\(?\s{0,3}(trim\s{0,3}\(\s{0,3})?request\s{0,3}(\.\s{0,3}(form|querystring|item)\s{0,3})?\(\s{0,3}["']\w{1,30}["']\s{0,3}\)\s{0,3}\)?\s{0,3}(,|\r|\n|:|%>)/ nocase
    condition:
        asp_source and filesize < 512KB and asp_cap_database and (($field1 or $field2) and ($cat or $exec) or ($connreq and $exec) or #reqsql >= 2)
}

rule asp_literal_command : asp cmd
{
    meta:
        description = "疑似ASP后门：页面用命令行对象运行写死的系统命令"
        handle = 0
        lang = "asp"
        author = "qz"
        date = "2026-12-16"
        tag = "cmd"
        parttern = "WScript.Shell .Exec/.Run(\"cmd /c net user ...\") with the output written to the page"
        decode = 0
    strings:
        $run = /\.(exec|run)\s{0,3}\(?\s{0,3}["'][^"'\r\n]{0,40}(cmd(\.exe)?\s{1,3}\/[ck]|net\s{1,3}(user|localgroup)|whoami|ipconfig|systeminfo|tasklist|netstat)/ nocase
        $out = /\.stdout\.read(all|line)|response\.write/ nocase
        // a fixed batch file of the site's own run through the interpreter is a scheduled job, not recon
        $batch = /\.(exec|run)\s{0,3}\(?\s{0,3}["']cmd(\.exe)?\s{1,3}\/c\s{1,3}[^"'\r\n&|<>]{1,120}\.(bat|cmd)["']/ nocase
    condition:
        asp_source and filesize < 64KB and asp_cap_shell and $run and $out and #run > #batch
}

rule asp_hidden_progid_shell : asp cmd
{
    meta:
        description = "ASP命令执行后门：组件名在运行时拼出，再用它运行请求中的命令"
        handle = 1
        lang = "asp"
        author = "qz"
        date = "2026-12-16"
        tag = "cmd"
        parttern = "p = \"WScript.\" & p : Set o = CreateObject(p) / CreateObject(Replace(\"WS~cript.Sh~ell\", \"~\", \"\")) + o.Exec(\"%ComSpec% /c \" & request value)"
        decode = 0
    strings:
        // a command interpreter started through a shell object
        $cmd = /cmd(\.exe)?\s{0,3}\/c|["' ]\/c ["']|%comspec%|\.stdout\.read/ nocase
        // the shell object's own methods (an ASP.NET page starts processes with Process.Start instead)
        $run = /(\.exec\(|\.exec \(|\.run "|\.run\(|\.run \(|\.run \w|\.shellexecute )/ nocase
    condition:
        // ... whose ProgID appears nowhere as a literal: the object was created from a name made at run time
        asp_source and filesize < 64KB and asp_request_input and $cmd and $run and not asp_cap_shell
}

rule asp_component_upload_request_path : asp upload
{
    meta:
        description = "ASP上传后门：上传组件把文件保存到请求指定的目录"
        handle = 1
        lang = "asp"
        author = "qz"
        date = "2026-12-16"
        tag = "upload"
        parttern = "Persits.Upload / SmartUpload / FileUp .Save(Server.MapPath(..) & Request(..))"
        decode = 0
    strings:
        // the upload components sold for classic ASP, by ProgID
        $c1 = "Persits.Upload" nocase
        $c2 = "aspSmartUpload.SmartUpload" nocase
        $c3 = "SoftArtisans.FileUp" nocase
        $c4 = "Dundas.Upload" nocase
        $c5 = "LyfUpload.UploadFile" nocase
        // the save (of the whole post or of one file) with the request in its folder argument
        // (spelled in the usual casings: a case-blind ".save" is keyed on an atom found in every script language)
        $save = /\.(Save|save|SAVE)(As|as|AS|Virtual|InVirtual)?[ (][^\r\n:]{0,100}\b(Request|request|REQUEST)\s{0,3}(\.\s{0,3}(form|querystring|item|Form|QueryString|Item)\s{0,3})?\(/
    condition:
        asp_source and filesize < 64KB and 1 of ($c*) and $save
}

rule asp_wmi_process_create : asp cmd
{
    meta:
        description = "ASP命令执行后门：经WMI的Win32_Process.Create运行请求中的命令"
        handle = 1
        lang = "asp"
        author = "qz"
        date = "2026-12-16"
        tag = "cmd"
        parttern = "GetObject(\"winmgmts:..\").Get(\"Win32_Process\").Create(\"cmd /c \" & Request(..))"
        decode = 0
    strings:
        $wmi = /winmgmts:|WbemScripting\.SWbemLocator/ nocase
        $cls = /Win32_Process["':]/ nocase
        // the class's Create method: a process started without WScript.Shell
        $create = /\.Create\s{0,3}[\( ]/ nocase
    condition:
        asp_source and filesize < 256KB and asp_request_input and $wmi and $cls and $create
}

rule asp_remote_scriptlet : asp loader
{
    meta:
        description = "ASP后门：用GetObject(\"script:..\")加载并运行远程或请求指定的脚本组件"
        handle = 1
        lang = "asp"
        author = "qz"
        date = "2026-12-16"
        tag = "loader"
        parttern = "GetObject(\"script:\" & Request(..)) / GetObject(\"script:http://host/x.sct\")"
        decode = 0
    strings:
        // the scriptlet moniker: the component's code is fetched from the named place and run in
        // the page's process; pages create their own components by ProgID instead
        $m = /GetObject\s{0,3}\(\s{0,3}["']script:/ nocase
    condition:
        asp_source and filesize < 1MB and $m
}

rule asp_registry_write_request : asp backdoor
{
    meta:
        description = "ASP后门：把请求内容写入注册表（映像劫持、启动项）"
        handle = 1
        lang = "asp"
        author = "qz"
        date = "2026-12-16"
        tag = "backdoor"
        parttern = "WScript.Shell.RegWrite key, Request(..) / a RegWrite under Image File Execution Options with a request-chosen program"
        decode = 0
    strings:
        $rw = "RegWrite" nocase
        // the value or the key read from the request on the RegWrite line itself
        $rwreq = /RegWrite\s{0,3}\(?[^\r\n]{0,200}Request\s{0,3}[.(]/ nocase
        // the debugger hook that replaces a system program (sticky keys and the like)
        $ifeo = "Execution Options\\" nocase
    condition:
        asp_source and filesize < 256KB and ($rwreq or ($rw and $ifeo and asp_request_input))
}

rule asp_request_file_download : asp filemanager
{
    meta:
        description = "疑似ASP后门：按请求给出的任意路径读取文件并发送给客户端"
        handle = 0
        lang = "asp"
        author = "qz"
        date = "2026-12-17"
        tag = "filemanager"
        parttern = "ADODB.Stream.LoadFromFile Request(..) (or a bare variable in a small page reading the request, no MapPath) -> Response.BinaryWrite"
        decode = 0
    strings:
        $lfr = /\.LoadFromFile\s{0,3}\(?\s{0,3}(Trim\s{0,3}\(\s{0,3})?Request\s{0,3}(\.\s{0,3}(Form|QueryString|Item)\s{0,3})?\(/ nocase
        // the path a bare variable, in a small page that reads the request and never maps a
        // virtual path (download pages resolve names under their own folder with Server.MapPath)
        $lfv = /\.LoadFromFile\s{0,3}\(?\s{0,3}[a-z_]\w{0,30}\s{0,3}(\)|\r?\n|:)/ nocase
        $map1 = "MapPath"
        $map2 = "mappath"
        $bw = "Response.BinaryWrite" nocase
    condition:
        asp_source and filesize < 64KB and $bw and ($lfr or (filesize < 8KB and $lfv and asp_request_input and not 1 of ($map*)))
}

rule asp_request_url_relay : asp tunnel
{
    meta:
        description = "疑似ASP后门：小页面按请求给出的地址发起服务器端请求并把响应原样返回"
        handle = 0
        lang = "asp"
        author = "qz"
        date = "2026-12-17"
        tag = "tunnel"
        parttern = "ServerXMLHTTP.open method, Request(\"u\") or a bare variable -> Response.BinaryWrite x.responseBody, small page reading the request"
        decode = 0
    strings:
        $http = /(Msxml2\.ServerXMLHTTP|Microsoft\.XMLHTTP|Msxml2\.XMLHTTP|WinHttp\.WinHttpRequest)/ nocase
        // the address the request's own value or a bare variable (not a literal or a built address),
        // in a small page that reads the request
        $open = /\.open\s{0,3}\(?\s{0,3}[^,\r\n]{1,30},\s{0,3}(Request\b|[a-z_]\w{0,30}\s{0,3}(,|\)|\r?\n))/ nocase
        // the remote answer handed back to the client as it came
        $echo = /Response\.(BinaryWrite|Write)\s{0,3}\(?\s{0,3}[a-z_]\w{0,30}\s{0,3}\.\s{0,3}(responseBody|responseText)/ nocase
    condition:
        asp_source and filesize < 4KB and $http and $echo and $open and asp_request_input
}
