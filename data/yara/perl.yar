/*
 * Perl / CGI webshell rules: command runners fed from the query string or form, back-connect
 * shells, IRC-controlled bots. Black rules come first.
 */

// Executables, archives, class files and runtime images are never script text, whatever strings they hold.
private rule perl_binary_file
{
    condition:
        uint32(0) == 0x464c457f or uint16(0) == 0x5a4d or uint32(0) == 0x04034b50 or uint16(0) == 0x8b1f or
        uint32be(0) == 0xcafebabe or uint32be(0) == 0xcafedada or uint32(0) == 0xfeedfacf
}

private rule perl_source
{
    strings:
        $she = /#!\s{0,3}\S{0,30}perl/
        $use = /\buse\s{1,3}(strict|CGI|Socket|IO::Socket|warnings|LWP::|HTTP::|Getopt::|File::|Net::|FileHandle|POSIX)\b/
        // console input read into a variable: the client side of a backdoor, or an exploit prompt
        $stdin = /\bchomp\s{0,3}\(\s{0,3}\$\w{1,30}\s{0,3}=\s{0,3}<STDIN>/
        $my = /\bmy\s{1,3}[\$@%][A-Za-z_]/
        $sub = /\bsub\s{1,3}[A-Za-z_]{1,40}\s{0,3}\{/
        $env = /\$ENV\s{0,3}\{\s{0,3}['"]?(QUERY_STRING|REQUEST_METHOD|CONTENT_LENGTH)/
        // a script for another interpreter (a shell wrapper may carry a line of Perl) is not Perl
        $other = /#![ \t]{0,3}\/\S{0,30}\/(env[ \t]{1,3})?(ba|da|k|z)?(sh|python\d?(\.\d{1,2})?|ruby|node|php)\b/
    condition:
        filesize < 8MB and not perl_binary_file and not $other at 0 and
        any of ($she, $use, $stdin, $my, $sub, $env)
}

// a command started on a variable (shared by the reverse-shell and panel rules)
private rule perl_cap_command
{
    strings:
        $c = /\bsystem\s{0,3}\(\s{0,3}\$|`\$\w|\bqx\s{0,3}[\(\{\/]\s{0,3}\$|\bexec\s{0,3}\(?\s{0,3}\$\w|\bopen\s{0,3}\(\s{0,3}\w{1,20}\s{0,3},\s{0,3}["'][^"'\r\n]{0,40}\$\w{1,30}[^"'\r\n]{0,40}\|["']/
    condition:
        $c
}

rule perl_cgi_command : perl cmd
{
    meta:
        description = "Perl CGI命令执行后门"
        handle = 1
        lang = "pl"
        author = "qz"
        date = "2026-12-15"
        tag = "cmd"
        parttern = "CGI input passed to system/exec/backticks/open pipe"
        decode = 0
    strings:
        // the CGI environment read ($ENV{'QUERY_STRING'} =~ ..., eq, as an argument); a web server that
        // starts CGI programs assigns it instead ($ENV{"QUERY_STRING"} = $querystring)
        $in1 = /\$ENV\s{0,3}\{\s{0,3}['"]?(QUERY_STRING|CONTENT_LENGTH|REQUEST_METHOD)['"]?\s{0,3}\}\s{0,3}([^=\s]|=[=~])/
        // a named parameter, every parameter name (param()) or each in turn (param($_))
        $in2 = /\bparam\s{0,3}\(\s{0,3}(['"]\w{1,20}['"]|\$_)?\s{0,3}\)|->param\s{0,3}\(/
        $in3 = /read\s{0,3}\(\s{0,3}STDIN\s{0,3},/
        // all parameters at once: $q->Vars / CGI::Vars / cgi-lib's ReadParse
        $in4 = /->\s{0,3}Vars\b|\bCGI::Vars\b|&?\bReadParse\s{0,3}\(/
        // a made-up request header (X-...): only a client that knows the page sends it
        $in5 = /\$ENV\s{0,3}\{\s{0,3}['"]?HTTP_X_/
        // any other request header, counted only in a tiny script: a command hidden in the User-Agent or Referer
        $hdr = /\$ENV\s{0,3}\{\s{0,3}['"]?HTTP_(USER_AGENT|REFERER|ACCEPT\w{0,10}|AUTHORIZATION|FROM|VIA)['"]?\s{0,3}\}/
        // a route of a Perl web framework (Dancer, Mojolicious, Kelp) reading the request's fields (counted
        // only in a file that uses the framework)
        $fina = "body_parameters->get("
        $finb = "query_parameters->get("
        $finc = "route_parameters->get("
        $find = "->body_params("
        $fine = "->query_params("
        $finf = "->every_param("
        $fing = "params->{"
        $x1 = /\bsystem\s{0,3}\(?\s{0,3}["']?\$\w{1,30}/
        $x2 = /`\$\w{1,30}/
        $x3 = /\bopen\s{0,3}\(\s{0,3}["']?\w{1,20}["']?\s{0,3},\s{0,3}["']\s{0,3}\$\w{1,30}[^"'\r\n;|]{0,40}\|\s{0,3}["']/
        // (not an element of a sub's argument list: exec($_[0]) in a fork-and-pipe helper)
        $x4 = /\bexec\s{0,3}\(?\s{0,3}\$\w{1,30}[^\[\w]/
        $x5 = /\bqx\s{0,3}[\(\{\/]\s{0,3}\$\w{1,30}/
        $x6 = /\bopen\s{0,3}\(\s{0,3}\w{1,20}\s{0,3},\s{0,3}["']\s{0,3}(-)?\|\s{0,3}\$\w{1,30}/
        // pipe-open of a command string that interpolates a variable: open(FH, "cd $dir && $cmd |")
        $x7 = /\bopen\s{0,3}\(?\s{0,3}(my\s{1,3})?\$?\w{1,20}\s{0,3},\s{0,3}["'][^"'\r\n]{0,80}\$[^"'\r\n]{0,80}\|\s{0,3}["']/
        // three-argument pipe-open of one command line (run by the shell) that interpolates a variable:
        // open(my $fh, '-|', "sh -c '$job'"); the list form with separate arguments runs no shell
        $x19 = /('-\|'|"-\|"|'\|-'|"\|-")\s{0,3},\s{0,3}"[^"\r\n]{0,80}\$\w[^"\r\n]{0,80}"\s{0,3}\)/
        // request parameters given to a command or code sink without a variable in between
        $x8 = /\b(system|exec|eval|qx)\s{0,3}[\(\{]?\s{0,3}(\$\w{1,30}\s{0,3}->\s{0,3})?param\s{0,3}\(/
        $x9 = /\bopen\s{0,3}\(\s{0,3}(my\s{1,3})?\$?\w{1,20}\s{0,3},[^;\r\n]{0,60}param\s{0,3}\([^;\r\n]{0,60}\|\s{0,3}["']/
        $x10 = /`[^`\r\n]{0,40}(\$\w{1,30}\s{0,3}->\s{0,3})?param\s{0,3}\(/
        // a shell handed the command as a list argument: system("sh", "-c", $line) / open($fh, "-|", "/bin/sh", "-c", $line)
        // (a configured program given in list form, open($fh, "-|", $virus_scanner, ..), runs no shell)
        $x12 = /["'](\/bin\/)?(ba|da)?sh["']\s{0,3},\s{0,3}["']-c["']\s{0,3},\s{0,3}\$\w{1,30}/
        // a shell opened for writing, fed what the request says
        $x16 = /["'](\|\s?|\|-["'],\s?["'])\/bin\/(ba|da)?sh["']/
        // backticks spelled as a function
        $x15 = /\breadpipe\s{0,3}\(?\s{0,3}\$\w{1,30}/
        // command-running modules given one command line (run by the shell): IPC::Cmd's run(command => $line),
        // run_forked($line), IPC::System::Simple's capture($line); an array reference of arguments runs no shell
        // (each alternative spelt from a literal of its own, so that none is keyed on the word "command")
        $x21 = /\b(run\(command\s{0,3}=>|run\( command\s{0,3}=>|run_forked\(|capture\(\s{0,3}(EXIT_ANY\s{0,3},\s{0,3})?)\s{0,3}(\$\w{1,30}\s{0,3}[,)]|(\$\w{1,30}\s{0,3}->\s{0,3})?param\s{0,3}\()/
        // code from the request: eval of a variable in a small script (a block eval { .. } is error
        // handling; large programs eval data they wrote themselves, such as dumped structures)
        $evr = /\beval( \$\w{1,30};|\(\$\w{1,30}\);)/
        // code decoded from a variable or a parsed parameter and evaluated: eval(decode_base64($in{'e'}))
        $x17 = /\beval\s{0,3}\(?\s{0,3}(MIME::Base64::)?decode_base64\s{0,3}\(\s{0,3}\$\w{1,30}/
        // or a packed, reversed or otherwise decoded text: eval pack('H*', $h) / eval(MIME::Base64::decode($k))
        $x20 = /(eval pack\(|eval\(pack\(|eval unpack\(|eval\(unpack\(|eval\(MIME::Base64::decode\(|eval MIME::Base64::decode\(|eval\(decode\(|eval\(reverse\(|eval reverse )\s{0,3}(['"][A-Za-z*]{1,4}['"]\s{0,3},\s{0,3})?\$\w{1,30}/
        // a value of the hash the query string was parsed into, evaluated as it is
        $x18 = /\beval\s{0,3}\(?\s{0,3}\$\w{1,30}\s{0,3}\{\s{0,3}['"]?\w{1,30}['"]?\s{0,3}\}\s{0,3}\)?\s{0,3};/
        $html = /Content-type:\s{0,3}text\/(html|plain)|print\s{1,3}header|\$\w{1,20}\s{0,3}->\s{0,3}header|CGI::header/ nocase
        $cookie = /\$ENV\s{0,3}\{\s{0,3}['"]?HTTP_COOKIE/
        // a page of a CGI application loads the application's library (require './software-lib.pl'),
        // which prints its headers and pages
        $applib = /\brequire\s{1,3}['"]\.\/[\w-]{1,40}-lib\.pl['"]/
        // a mod_perl handler: the request object's query string or body is its input, and it
        // sets the content type on the request object instead of printing a header
        $mp = /\bApache2?::(RequestRec|RequestIO|Request)\b/
        $mpin1 = "$r->args"
        $mpin2 = "$r->content"
        $mpct = "$r->content_type("
        // a framework application: the framework writes the response, no header is printed
        $fwk = /\buse\s{1,3}(Dancer2?|Mojolicious::Lite|Kelp)\b/
    condition:
        // a blind runner prints no header: only tiny scripts count without one
        perl_source and ((1 of ($in*) or ($mp and 1 of ($mpin*)) or ($fwk and 1 of ($fin*)) or ($hdr and filesize < 2KB)) and (1 of ($x*) or ($evr and filesize < 8KB)) or ($cookie and ($x17 or $x18 or $x20) and filesize < 8KB)) and
        ($html or ($mp and $mpct) or ($fwk and 1 of ($fin*)) or (filesize < 1KB and not $applib))
}

rule perl_reverse_shell : perl backconnect
{
    meta:
        description = "Perl反弹Shell"
        handle = 1
        lang = "pl"
        author = "qz"
        date = "2026-12-15"
        tag = "backconnect"
        parttern = "socket + dup STDIN/STDOUT + exec /bin/sh"
        decode = 0
    strings:
        $sock1 = /\bsocket\s{0,3}\(\s{0,3}\w{1,20}\s{0,3},\s{0,3}PF_INET/
        $sock2 = /IO::Socket::INET\s{0,3}->\s{0,3}new/
        $sock3 = /\bconnect\s{0,3}\(\s{0,3}\w{1,20}\s{0,3},/
        // both standard streams duplicated onto another handle (the socket)
        $din = /open\s{0,3}\(?\s{0,3}STDIN\s{0,3},\s{0,3}["']?[>+<]{0,2}&/
        $dout = /open\s{0,3}\(?\s{0,3}STDOUT\s{0,3},\s{0,3}["']?[>+<]{0,2}&/
        // Perl's own dup2 (POSIX), not a method of another language's module embedded in a wrapper
        $d2 = /[^.\w]dup2\s{0,3}\(|->fdopen\s{0,3}\(/
        $sh = /\/bin\/(ba)?sh|cmd\.exe/ nocase
        $run = /\b(exec|system)\b/
        // standard input re-opened on the socket: every line read then run (system $_ while <>)
        $fd = /\bSTDIN\s{0,3}->\s{0,3}fdopen\s{0,3}\(/
        // a bind shell: a listening socket whose clients' lines are run one by one
        $acc = /(->accept\(|->accept \(|\baccept\(\w{1,20},|\baccept \(\w{1,20},)/
        $rdc = /\bwhile\s{0,3}\(\s{0,3}(defined\s{0,3}\(\s{0,3})?(my\s{1,3})?(\$\w{1,20}\s{0,3}=\s{0,3})?<\s{0,3}\$?\w{1,20}\s{0,3}>/
        $lr = /(`\$_ |`\$_`|`\$_\t|system\(\$_\b|system \$_\b|qx\(\$_\b|qx\{\$_\b|qx\/\$_\b|exec\(\$_\b|exec \$_\b)/
        // a client connection: lines read from it in a loop, run, and the output printed back to a handle
        $peer = /(PeerAddr|PeerHost)\s{0,3}=>/
        $back = /(print \$|print \{\$)\w{1,20}\}? {1,3}(\$\w|qx|`)/
    condition:
        // a socket first ($sh, the shell's path, is no socket)
        perl_source and filesize < 64KB and (1 of ($sock*)) and
        ((($din and $dout) or ($d2 and ($sock1 or $sock2))) and $sh and $run or ($fd and $run) or ($acc and $lr and $rdc) or
         // (a client of this kind is a few lines; large modules open test sockets and run programs apart)
         (filesize < 8KB and ($peer or $sock1 or $sock3) and $rdc and ($lr or perl_cap_command) and $back))
}

rule perl_irc_bot : perl bot
{
    meta:
        description = "Perl IRC控制后门"
        handle = 1
        lang = "pl"
        author = "qz"
        date = "2026-12-15"
        tag = "bot"
        parttern = "IRC PRIVMSG loop running shell commands"
        decode = 0
    strings:
        $irc1 = /PRIVMSG/
        $irc2 = /\bNICK\s/
        $irc3 = /\bJOIN\s/
        $irc4 = /\bPING\b/
        $run = /\bsystem\s{0,3}\(|`\$|\bexec\s{0,3}\(|\bqx\s{0,3}[\(\{\/]|\bopen\s{0,3}\([^;]{0,60}\|["']/
        $sock = /IO::Socket|\bsocket\s{0,3}\(/
    condition:
        perl_source and 3 of ($irc*) and $run and $sock
}

rule perl_mass_defacer : perl defacer
{
    meta:
        description = "Perl批量篡改网页工具"
        handle = 1
        lang = "pl"
        author = "qz"
        date = "2026-12-15"
        tag = "defacer"
        parttern = "list of index file names + directory walk + overwrite, with defacement vocabulary"
        decode = 0
    strings:
        $idx = /["']index\.html?["']\s{0,3},\s{0,3}["']index\.(html?|php|asp)["']/ nocase
        $w = /\bopen\s{0,3}\(?\s{0,3}\w{1,20}\s{0,3},\s{0,3}["']?\s{0,3}>/
        // File::Copy of the prepared page over each index file
        $cp = /\b(cp|copy)\s{0,3}\(\s{0,3}\$\w{1,20}(\{\w{1,20}\})?\s{0,3},\s{0,3}["$]/
        // every file found is truncated and rewritten with the prepared page
        $over = /\bforeach\s{0,3}(my\s{1,3})?\$\w{1,30}\s{0,3}\(\s{0,3}@\w{1,30}\s{0,3}\)\s{0,3}\{\s{0,3}open\s{0,3}\(\s{0,3}\w{1,20}\s{0,3},\s{0,3}["']>\s{0,3}\$\w{1,30}["']/
        $walk = /\bopendir\b|File::Find|\bfind\s{0,3}\(/
        $voc = /deface|hacked|h4ck|owned/ nocase
    condition:
        perl_source and (($idx and ($w or $cp)) or $over) and $walk and $voc
}

rule perl_suid_rootshell : perl privesc
{
    meta:
        description = "Perl提权工具：编译并设置SUID的root shell"
        handle = 1
        lang = "pl"
        author = "qz"
        date = "2026-12-15"
        tag = "privesc"
        parttern = "writes C source with setuid(0) + exec of /bin/sh, compiles it and sets the SUID bit"
        decode = 0
    strings:
        $uid = /(setuid|seteuid|setreuid|setresuid)\s{0,3}\(\s{0,3}0\s{0,3}[,)]/
        $sh = /\/bin\/(ba)?sh/
        $cc = /\b(gcc |cc |gcc\t|cc\t)\s{0,2}(-o\s{0,3}\S{1,60}\s{1,3})?\S{0,60}\.c\b|\bgcc\s{1,3}-o/
        $suid = /chmod\s{1,3}(\+s|u\+s|[ug]\+s|[2467][0-7]{3})\b|chmod\s{0,3}\(\s{0,3}0?[2467][0-7]{3}\s{0,3},/
    condition:
        perl_source and filesize < 64KB and $uid and $sh and $cc and $suid
}

rule perl_icmp_shell : perl backconnect
{
    meta:
        description = "Perl ICMP隧道命令控制端"
        handle = 1
        lang = "pl"
        author = "qz"
        date = "2026-12-15"
        tag = "backconnect"
        parttern = "raw ICMP socket answering echo requests with console input or command output"
        decode = 0
    strings:
        $raw = /SOCK_RAW/
        $icmp = /["']icmp["']|IPPROTO_ICMP|NetPacket::ICMP/ nocase
        $reply = /ICMP_ECHOREPLY|ICMP_ECHO\b/
        $io1 = /<STDIN>/
        $io2 = /\bsystem\s{0,3}\(|`\$|\bqx\s{0,3}[\(\{\/]|\bopen\s{0,3}\([^;]{0,60}\|["']/
        $send = /->\s{0,3}send\s{0,3}\(|\bsend\s{0,3}\(\s{0,3}\$?\w{1,20}\s{0,3},/
    condition:
        perl_source and filesize < 64KB and $raw and $icmp and $reply and ($io1 or $io2) and $send
}

rule perl_cgi_shell_pipe : perl cmd
{
    meta:
        description = "Perl CGI命令执行后门：请求中的命令写入shell进程"
        handle = 1
        lang = "pl"
        author = "qz"
        date = "2026-12-15"
        tag = "cmd"
        parttern = "CGI param -> open3/open2 of /bin/sh with the command printed to its input"
        decode = 0
    strings:
        $in = /\bparam\s{0,3}\(|\$ENV\s{0,3}\{\s{0,3}['"]?(QUERY_STRING|CONTENT_LENGTH)/
        $o3 = /\bopen[23]\s{0,3}\([^;]{0,80}["']\/bin\/(ba)?sh["']/
        $feed = /\bprint\s{1,3}\{?\s{0,3}\*?\$?\w{1,20}\s{0,3}\}?\s{1,3}["']\$\w{1,30}/
    condition:
        perl_source and filesize < 256KB and $in and $o3 and $feed
}

rule perl_encoded_eval : perl encoder
{
    meta:
        description = "Perl加密后门：解码长编码串后eval执行"
        handle = 1
        lang = "pl"
        author = "qz"
        date = "2026-12-15"
        tag = "encoder"
        parttern = "$code = \"<long base64>\"; ... eval(decode($code))"
        decode = 0
    strings:
        $ev = /\beval\s{0,3}\(?\s{0,3}&?\w{0,20}(b64|base64|uu|hex)_?(decode|dec)\w{0,10}\s{0,3}\(\s{0,3}\$\w{1,30}\s{0,3}\)/ nocase
        $ev2 = /\beval\s{0,3}\(?\s{0,3}(MIME::Base64::)?decode_base64\s{0,3}\(\s{0,3}\$\w{1,30}\s{0,3}\)/
        $blob = /\$\w{1,30}\s{0,3}=\s{0,3}["'](JH|IyE|dXNl|c3Vi|cHJpbn|bXkg|ZXZhb|aWYo|JEVOV)[A-Za-z0-9+\/]{400}/
    condition:
        filesize < 1MB and not perl_binary_file and ($ev or $ev2) and $blob
}

rule perl_filemanager_structure : perl fullshell
{
    meta:
        description = "Perl大马：文件管理与命令执行界面"
        handle = 1
        lang = "pl"
        author = "qz"
        date = "2026-12-15"
        tag = "fullshell"
        parttern = "CGI page with upload, download, and command execution"
        decode = 0
    strings:
        $in = /\$ENV\s{0,3}\{\s{0,3}['"]?(QUERY_STRING|CONTENT_LENGTH|REQUEST_METHOD)|\bparam\s{0,3}\(/
        $a1 = /\bopendir\s{0,3}\(/
        $a2 = /\bunlink\s{0,3}\(?|\brmdir\s{0,3}\(?/
        $a3 = /\bchmod\s{0,3}\(?/
        $a4 = /multipart\/form-data/ nocase
        $a5 = /\bsystem\s{0,3}\(|`\$|\bqx\s{0,3}[\(\{\/]|\bopen\s{0,3}\([^;]{0,60}\|["']/
        $a6 = /\/bin\/(ba)?sh|cmd\.exe|uname\s{1,3}-a/ nocase
        $a7 = /binmode\s{0,3}\(?\s{0,3}STDOUT/
    condition:
        // (a web application's shared library of a few hundred KB has all of these powers too)
        perl_source and filesize < 256KB and $in and 5 of ($a*)
}

rule perl_shell_client : perl tool
{
    meta:
        description = "疑似Perl后门客户端或漏洞利用脚本"
        handle = 0
        lang = "pl"
        author = "qz"
        date = "2026-12-15"
        tag = "tool"
        parttern = "console tool that drives a web shell or an exploit with attacker vocabulary"
        decode = 0
    strings:
        $voc = /\b(back ?door|web ?shell|exploit|hack(3|e)r|priv8|r00t|0day)\b/ nocase
        $net = /LWP::|IO::Socket|HTTP::Request|\bsocket\s{0,3}\(/
        $run = /\bsystem\s{0,3}\(|\bexec\s{0,3}\(|`\$|\bqx\s{0,3}[\(\{\/]/
    condition:
        perl_source and filesize < 64KB and $voc and ($net or $run)
}

rule perl_cgi_file_browser : perl filemanager
{
    meta:
        description = "疑似Perl文件浏览后门：按请求路径列目录并下载任意文件"
        handle = 0
        lang = "pl"
        author = "qz"
        date = "2026-12-15"
        tag = "filemanager"
        parttern = "CGI page: path from the query string (default /), opendir of it, and the file itself streamed as octet-stream"
        decode = 0
    strings:
        $in = /\$ENV\s{0,3}\{\s{0,3}['"]?(QUERY_STRING|CONTENT_LENGTH|REQUEST_METHOD)|\bparam\s{0,3}\(/
        $dir = /\bopendir\s{0,3}\(\s{0,3}\w{1,20}\s{0,3},\s{0,3}\$\w{1,30}\s{0,3}\)/
        $rd = /\breaddir\s{0,3}\(/
        $open = /\bopen\s{0,3}\(\s{0,3}\w{1,20}\s{0,3},\s{0,3}(["']<\s{0,3}\$\w{1,30}["']|["']<["']\s{0,3},\s{0,3}\$\w{1,30}|\$\w{1,30}\s{0,3}\))/
        $oct = /Content-Type:\s{0,3}application\/octet-stream/ nocase
        $isf = /\bif\s{0,3}\(\s{0,3}-f\s{1,3}\$\w{1,30}\s{0,3}\)/
        // browsing starts at the file-system root
        $root1 = "= \"/\";"
        $root2 = "= '/';"
        $root3 = "|| \"/\""
        $root4 = "|| '/'"
    condition:
        perl_source and filesize < 16KB and $in and $dir and $rd and $open and $oct and $isf and 1 of ($root*)
}

/*
 * Families rather than samples: CGI pages that combine several server powers. Each power is a
 * private rule; a page is judged by how many it combines with request input.
 */

private rule perl_cgi_input
{
    strings:
        $e = /\$ENV\s{0,3}\{\s{0,3}['"]?(QUERY_STRING|CONTENT_LENGTH|REQUEST_METHOD)/
        $p = /\bparam\s{0,3}\(\s{0,3}['"]\w{1,30}['"]\s{0,3}\)|->\s{0,3}param\s{0,3}\(/
        $r = /\bread\s{0,3}\(\s{0,3}STDIN\s{0,3},/
    condition:
        any of them
}

private rule perl_cap_file_write
{
    strings:
        $w = /\bopen\s{0,3}\(\s{0,3}(my\s{1,3})?\$?\w{1,20}\s{0,3},\s{0,3}["']\s{0,3}>{1,2}\s{0,3}\$\w|\bbinmode\s{0,3}\(?\s{0,3}\$?\w{1,20}\s{0,3}\)?\s{0,3};[^\r\n]{0,40}\bprint\s{1,3}\{?\s{0,3}\$?\w{1,20}/
    condition:
        $w
}

private rule perl_cap_browse
{
    strings:
        $b = /\bopendir\s{0,3}\(|\breaddir\s{0,3}\(/
    condition:
        $b
}

private rule perl_cap_file_change
{
    strings:
        $c = /\b(unlink|rmdir|rename|chmod|chown|utime)\s{0,3}\(?\s{0,3}[\$@"']/
    condition:
        $c
}

private rule perl_cap_network
{
    strings:
        $n = /IO::Socket::INET|\bsocket\s{0,3}\(\s{0,3}\w{1,20}\s{0,3},|LWP::UserAgent|Net::SMTP|Net::FTP/
    condition:
        $n
}

private rule perl_cap_database
{
    strings:
        $d = /DBI\s{0,3}->\s{0,3}connect\s{0,3}\(/
    condition:
        $d
}

private rule perl_cap_upload
{
    strings:
        $u = /multipart\/form-data/ nocase
    condition:
        $u
}

rule perl_capability_panel : perl fullshell
{
    meta:
        description = "Perl大马：一个请求驱动的CGI页面集多种服务器操作能力于一身"
        handle = 1
        lang = "pl"
        author = "qz"
        date = "2026-12-16"
        tag = "fullshell"
        parttern = "CGI input + command execution of a variable + four of: file write, browse, file change, network, database, upload"
        decode = 0
    condition:
        perl_source and filesize < 256KB and perl_cgi_input and perl_cap_command and
        4 of (perl_cap_file_write, perl_cap_browse, perl_cap_file_change, perl_cap_network, perl_cap_database, perl_cap_upload)
}

rule perl_request_file_write : perl upload
{
    meta:
        description = "疑似Perl写文件后门：CGI把请求内容写入请求指定的文件"
        handle = 0
        lang = "pl"
        author = "qz"
        date = "2026-12-16"
        tag = "upload"
        parttern = "open(F, \">\" . param('f')) / open(my $fh, '>', $q->param('f')) followed by print of request content / an upload copied to a path read from the form / sysopen of a form path + syswrite of form text"
        decode = 0
    strings:
        $open = /\bopen\s{0,3}\(\s{0,3}(my\s{1,3})?\$?\w{1,20}\s{0,3},\s{0,3}(["']>{1,2}["']\s{0,3}[,.]|["']>{1,2}\s{0,3}\$\w{1,20}\s{0,3}->\s{0,3})\s{0,3}(\$\w{1,20}\s{0,3}->\s{0,3})?param\s{0,3}\(/
        $print = /\bprint\s{1,3}\{?\s{0,3}\$?\w{1,20}\s{0,3}\}?\s{1,3}(\$\w{1,20}\s{0,3}->\s{0,3})?param\s{0,3}\(/
        // the same through variables in a tiny page: $p = param('f'); $d = param('d'); open($fh, '>', $p); print $fh $d;
        $asg = /\$\w{1,30}\s{0,3}=\s{0,3}(\$\w{1,20}\s{0,3}->\s{0,3})?(param\('|param\(")/
        // the path a variable, or a folder variable joined to a name: open(OUT, ">$dir/$name")
        $openv = /('>', \$|'>>', \$|">", \$|">>", \$|'>',\$|">",\$|, ">\$|,">\$|, '>\$|'>', "\$|">", "\$|">>", "\$)\w{1,30}(\/\$\w{1,30})?["']?\s{0,3}\)/
        $printv = /(print \$|print \{\$)\w{1,20}\s{0,3}\}?\s{1,3}\$\w{1,30}\s{0,3};/
        // an uploaded file copied to a destination the form names: $dest = $q->param('path'); open(OUT, '>', $dest)
        $upl = /->\s{0,3}upload\s{0,3}\(|\bupload\s{0,3}\(\s{0,3}['"]\w{1,30}['"]\s{0,3}\)/
        $dest = /\$\w{0,10}(dest|path|target|file|save|to|dir)\w{0,10}\s{0,3}=\s{0,3}(\$\w{1,20}\s{0,3}->\s{0,3})?(param\('|param\(")/
        // the same with the system calls: sysopen(my $fh, $path, O_WRONLY|O_CREAT..); syswrite($fh, $body)
        $sysopen = /\bsysopen\s{0,3}\(\s{0,3}(my\s{1,3})?\$?\w{1,20}\s{0,3},\s{0,3}\$\w{1,30}\s{0,3},[^)\r\n]{0,60}O_CREAT/
        $syswrite = /\bsyswrite\s{0,3}\(\s{0,3}\$?\w{1,20}\s{0,3},\s{0,3}\$\w{1,30}/
    condition:
        perl_source and filesize < 64KB and (($open and $print) or (filesize < 2KB and #asg >= 2 and $openv and $printv) or
        (filesize < 8KB and $upl and $dest and $openv) or (filesize < 4KB and #asg >= 2 and $sysopen and ($syswrite or $printv)))
}

rule perl_sql_console : perl dbmanager
{
    meta:
        description = "疑似Perl数据库管理后门：按请求连接数据库并执行提交的SQL"
        handle = 0
        lang = "pl"
        author = "qz"
        date = "2026-12-16"
        tag = "dbmanager"
        parttern = "DBI->connect(param(dsn), param(user), param(pass)) and ->do / ->prepare of param(sql)"
        decode = 0
    strings:
        $conn = /DBI\s{0,3}->\s{0,3}connect\s{0,3}\([^;]{0,60}param\s{0,3}\(/
        $run = /->\s{0,3}(do|prepare|selectall_arrayref)\s{0,3}\(\s{0,3}(\$\w{1,20}\s{0,3}->\s{0,3})?param\s{0,3}\(/
    condition:
        perl_source and filesize < 256KB and perl_cgi_input and $conn and $run
}

rule perl_literal_recon : perl cmd
{
    meta:
        description = "疑似Perl后门：CGI页面运行写死的侦察命令并回显"
        handle = 0
        lang = "pl"
        author = "qz"
        date = "2026-12-16"
        tag = "cmd"
        parttern = "CGI page printing `cat /etc/passwd`, `whoami`, `uname -a`, `netstat -an` and similar"
        decode = 0
    strings:
        $r = /(`|\bqx\s{0,3}[\(\{\/]|\bsystem\s{0,3}\(\s{0,3}["'])\s{0,3}(cat\s{1,3}\/etc\/(passwd|shadow)|whoami|uname\s{1,3}-a|netstat\s{1,3}-an|ps\s{1,3}aux|ifconfig)/
        $html = /Content-type:\s{0,3}text\/(html|plain)|print\s{1,3}header|->\s{0,3}header\b/ nocase
    condition:
        perl_source and filesize < 64KB and #r >= 2 and $html
}

rule perl_request_fetch_dropper : perl dropper
{
    meta:
        description = "Perl下载后门：按请求中的地址下载文件并保存到请求指定的路径或直接运行"
        handle = 1
        lang = "pl"
        author = "qz"
        date = "2026-12-16"
        tag = "dropper"
        parttern = "getstore(param('u'), param('f')) / $ua->get(param('u')) written out, chmod +x and system() of it"
        decode = 0
    strings:
        // both the address and the file from the request
        $store = /\b(getstore|mirror)\s{0,3}\(\s{0,3}(\$\w{1,20}\s{0,3}->\s{0,3})?param\s{0,3}\([^;\r\n]{0,60}param\s{0,3}\(/
        // the address from the request ...
        $get = /(getstore|mirror|->get|->request)\s{0,3}\(\s{0,3}(\$\w{1,20}\s{0,3}->\s{0,3})?(param\('|param\(")/
        // ... the download made executable and started
        $chmod = /\bchmod\s{0,3}\(?\s{0,3}0?[0-7]?[157][0-7]{2}\s{0,3},/
        $run = /(system\('|system\("|system\(\$|exec\('|exec\(")/
    condition:
        perl_source and filesize < 64KB and ($store or ($get and $chmod and $run))
}

rule perl_subst_eval_request : perl oneliner
{
    meta:
        description = "Perl后门：以s///ee替换把请求参数当作代码执行"
        handle = 1
        lang = "perl"
        author = "qz"
        date = "2026-12-16"
        tag = "oneliner"
        parttern = "$x =~ s/X/$code/ee with $code = param(..) or $ENV{QUERY_STRING}"
        decode = 0
    strings:
        // a substitution with the double e modifier evaluates its replacement text as Perl code;
        // keyed on the closing delimiter and the modifiers (s/../../ee; s{..}{..}ee) and what ends
        // the statement, since "=~" and "s/" are far too common to key on
        $ee1 = "/ee;"
        $ee2 = "/ee)"
        $ee3 = "/ee "
        $ee4 = "}ee;"
        $ee5 = "}ee)"
        $ee6 = "}ee "
        $ee7 = "/gee;"
        $ee8 = "}gee;"
        $ee9 = "/eeg;"
        $ee10 = "}eeg;"
    condition:
        perl_source and filesize < 256KB and perl_cgi_input and any of ($ee*)
}

rule perl_eval_hidden_literal : perl encoder
{
    meta:
        description = "Perl加密后门：把编码在脚本里的代码解码后eval执行"
        handle = 1
        lang = "pl"
        author = "qz"
        date = "2026-12-16"
        tag = "encoder"
        parttern = "eval unpack(\"u\", q{..}) / eval pack(\"H*\", \"7379..\") / eval join('', map { chr } (115, 121, ..))"
        decode = 0
    strings:
        // uuencoded text evaluated where it stands
        $uu = /\beval\s{0,3}\(?\s{0,3}unpack\s{0,3}\(?\s{0,3}["']u["']\s{0,3},/
        // a long hex string packed back into code
        $hex = /\beval\s{0,3}\(?\s{0,3}pack\s{0,3}\(?\s{0,3}["']H\*?["']\s{0,3},\s{0,3}["'][0-9a-fA-F]{40}/
        // a list of character codes joined back into code
        $chr = /\beval\s{0,3}\(?\s{0,3}join\s{0,3}\(?\s{0,3}(""|'')\s{0,3},\s{0,3}map\s{0,3}\{\s{0,3}chr\b[^}]{0,20}\}\s{0,3}\(?\s{0,3}\d{1,3}\s{0,3},\s{0,3}\d{1,3}\s{0,3},\s{0,3}\d{1,3}\s{0,3},/
        // base64 text decoded in the call (the variable form is perl_encoded_eval's)
        $b64 = /\beval\s{0,3}\(?\s{0,3}(MIME::Base64::)?decode_base64\s{0,3}\(\s{0,3}["'][A-Za-z0-9+\/]{40}/
    condition:
        filesize < 1MB and not perl_binary_file and any of them
}
