#!/usr/bin/env bash
# ASP, ASP.NET, JSP and Perl rule families on small hand-written samples: each sample under
# tests/fixtures/detection/nonphp/shells gets its expected verdict, and the look-alike files under
# .../clean (template components, daemons, upload and download pages, database pages written
# the way applications write them, data-binding pages next to request reads, pages that use the
# host name, contact forms, a status page running a fixed command, a shell wrapper with lines of
# Perl and Python that starts a local web server, a runtime image holding page text, a JScript page
# parsing JSON with eval, an include helper running a script file read from disk, a search page
# piping a fixed program, a page with a prepared statement, a status page running a fixed
# command next to a layout parameter, a Razor list page reading the page number, a guestbook appending
# escaped fields to a fixed file, a web service storing documents under their bare name in its own
# folder, an upload page saving the raw body under a generated name in a fixed folder, a name looked
# up in the component's java:comp/env context, a Python upload page running a program with an
# argument list, a web.config with compiler and handler settings, a picture upload checking its type and
# saving under a fixed folder, a report page printing every column of a prepared statement, a Python page
# removing a report by its bare name from a fixed folder, a log viewer refusing ".." in the name, a script
# engine running a configured formula on a number from the request, a local status server running a fixed
# command, a page refreshing a cached file from a fixed address, a JSTL report binding its parameter with
# <sql:param>, a view parsing a posted literal with ast.literal_eval, a WMI service-state page, a page calling a helper whose name begins
# with Execute on form values, a theme editor that writes only .css and .js files (select case on the
# extension), a theme import that shows a chosen file of the unpacked folder, an event router
# calling app.getRequest() next to a comment saying "execute", an ASP framework core that runs its
# include files with ExecuteGlobal, rewrites global.asa and downloads feeds, a form class running its
# editor's stored script, a C# unit test creating login.aspx beside mocked ...Request( methods, a tiny
# administration CGI loading its application's library to run a fixed upgrade command, a CGI with a
# fork-and-pipe helper ending in exec($_[0]), a small web server that sets the CGI environment
# for the programs it starts, process helpers that duplicate standard streams onto pipes, with
# no socket, an editor's file browser connector with a comment "' Execute the command.", and an
# editor's ColdFusion spell checker piping a temporary file it wrote through cmd.exe /c type .. |
# aspell, a payment notice page whose debug log to a text file is commented out, and a server-side
# JScript remote-call dispatcher comparing a query value with the string 'execute', and a PowerShell
# packaging script that compiles C# with Add-Type and unpacks through Shell.Application, an admin page
# running its fixed export .cmd through WScript.Shell when a form button is posted, a page reading a
# bean's getter through a method handle, and a report transforming request data with the application's
# own stylesheet under secure processing, a help desk page listing local accounts and the administrators
# group, a settings page writing a checked number to its own registry value, an operators' page listing
# the JVMs the attach API sees, an invoice page rendering its own FreeMarker template with class
# construction refused, a Bottle API starting fixed job argument lists, a WCF service with a plain
# operation, a members' download page reading a PDF under its mapped folder, a report page creating a
# type from its own allow-list, a web service looking orders up with bound parameters, a settings page
# restoring XStream objects from its own file, a photo upload writing its part under a generated name,
# an aiohttp disk page running df with an argument list, a weather page echoing a fixed service's answer, a Dancer admin route tailing a fixed log,
# an SSI page running a counter CGI and a fixed date command, a cgi-bin .htaccess enabling .cgi and .pl, a JSON handler
# reading a typed order without type names, an IPC::Cmd call with an argument list, and a Thymeleaf page rendering
# its own template file with a request value bound as data, and a web framework's sign-in callback
# restoring its own flow object from the session with jsonpickle next to request.GET reads)
# stay unflagged.
# Runs `qz scan` when $QZ_BIN has a scan command, else the yara CLI with the same rule sources.
set -euo pipefail
: "${QZ_SOURCE_DIR:=$(cd "$(dirname "$0")/../.." && pwd)}"
# shellcheck source=../fixtures/detection/scan_helpers.sh
source "$QZ_SOURCE_DIR/tests/fixtures/detection/scan_helpers.sh"

fix="$QZ_SOURCE_DIR/tests/fixtures/detection/nonphp"

declare -A want=(
  [shells/rootshell_builder.pl]=black          # C source with setuid(0) + /bin/sh, gcc, chmod 4755
  [shells/icmp_master.pl]=black                # raw ICMP socket answering echo requests with console input
  [shells/copy_defacer.pl]=black               # File::Copy of one page over every site's index pages
  [shells/overwrite_defacer.pl]=black          # every file found rewritten with the prepared page
  [shells/shell_pipe.cgi]=black                # posted command printed into an open3 /bin/sh
  [shells/packed.pl]=black                     # long base64 string handed to eval(decode_base64())
  [shells/cgi_browser.cgi]=suspicious          # any folder from the query string (default /), any file served
  [shells/console_client.pl]=suspicious        # LWP console that sends typed commands to a backdoor
  [shells/drive_browser.asp]=black             # every drive listed, request paths deleted and copied
  [shells/session_packed.asp]=black            # decoded text kept in the session and executed
  [shells/piecewise_execute.asp]=black         # Execute(decoder("literal")) again and again
  [shells/runtime_variable.jsp]=black          # Runtime kept in a variable, exec of the "command" parameter
  [shells/eval_alias.asp]=black                # server-side JScript keeps eval in an object, runs Request
  [shells/sql_cmdshell.asp]=black              # form command run through xp_cmdshell
  [shells/cmd_identity.asp]=suspicious         # cmd form field echoed back + \\computer\user
  [shells/typed_folder_upload.asp]=suspicious  # multipart body written to a folder typed in (preset C:\)
  [shells/include_only.asp]=suspicious         # a page that is only an include of a .txt file
  [shells/table_dump.asp]=suspicious           # unlimited script time, SELECT *, every field flushed out
  [shells/writable_probe.asp]=suspicious       # temp file created and deleted in every sub-folder
  [shells/textbox_writer.aspx]=black           # this.txtPath.Text opened, this.txtBody.Text written
  [shells/script_writer_client.html]=black     # HTML client posting code that writes Request into x.aspx
  [shells/raw_sniffer.aspx]=black              # raw socket switched to receive every packet
  [shells/drive_browser.aspx]=black            # all logical drives listed, any request path sent back
  [shells/proc_console.aspx]=suspicious        # connection string from text boxes, procedure from a list
  [shells/registry_probe.aspx]=suspicious      # every registry hive walked for existing folders
  [shells/table_export.aspx]=suspicious        # text-box connection, select * from table, to a file
  [shells/upload_beside.aspx]=suspicious       # upload stored beside the page under the client's name
  [shells/writable_probe.aspx]=suspicious      # probe file created and deleted in every folder
  [shells/full_manager.jsp]=black              # files, commands and SQL from the request in one page
  [shells/endpoint_injector.jsp]=black         # WebSocket endpoint added to the running container
  [shells/session_shell.jsp]=black             # runtime.exec("cmd") kept in the session, fed request lines
  [shells/port_scanner.jsp]=suspicious         # request port list tried on .1-.255 in threads
  [shells/all_tables_dump.jsp]=suspicious      # every catalogue table dumped as INSERT lines
  [shells/ranged_dump.jsp]=suspicious          # request-given LIMIT ranges of credentials, flushed out
  [shells/el_process.jsp]=black               # expression language starting a process on param.q
  [shells/reflected_runtime.jsp]=black         # forName("java.lang.Runtime"), getMethod("exec").invoke
  [shells/start_request.aspx]=black            # Process.Start("cmd.exe", .. + Request.QueryString[..])
  [shells/compile_request.aspx]=black          # posted C# compiled in memory and instantiated
  [shells/shell_run.asp]=black                 # WScript.Shell .Run Request.Form(..)
  [shells/param_system.pl]=black               # system(param(..)) in a CGI.pm page
  [shells/param_eval.pl]=black                 # eval($cgi->param(..))
  [shells/param_pipe.cgi]=black                # pipe-open of a request parameter
  [shells/stdin_qx.cgi]=black                  # posted body decoded by hand, run with qx()
  [shells/escaped_scriptlet.jsp]=black         # the whole scriptlet written as \\u escapes of ASCII
  [shells/class_bytes_field.java]=suspicious    # base64 of a class file kept in a string field
  [shells/command_service.asmx]=black          # web method passing its argument to cmd.exe /c
  [shells/remote_classes.jsp]=black            # URLClassLoader on a request address, class instantiated
  [shells/deserialize_body.jsp]=suspicious     # request body read with ObjectInputStream.readObject
  # families: input reaching a sink through wrappers, code from character codes, powers counted
  [shells/wrapped_execute.asp]=black           # ExecuteGlobal Trim(Mid(" " & Request.Form(..), 2))
  [shells/char_codes.asp]=black                # chr(114)&chr(101)&... then Execute
  [shells/panel.asp]=black                     # folders, delete, write, SQL and shell behind one request switch
  [shells/small_writer.asp]=suspicious         # posted text appended to a posted path
  [shells/mailer.asp]=suspicious               # CDO message with recipient and body from the form
  [shells/sql_console.asp]=suspicious          # posted SQL text run on an ADODB connection
  [shells/literal_command.asp]=suspicious      # WScript.Shell running "cmd /c net user", output shown
  [shells/embedded_assembly.aspx]=black        # PE bytes in base64 loaded with Assembly.Load
  [shells/base64_load.aspx]=suspicious         # Assembly.Load(Convert.FromBase64String(..)) in a page
  [shells/panel.aspx]=black                    # directories, delete, write, SQL, download and cmd.exe
  [shells/literal_command.aspx]=suspicious     # cmd.exe /c whoami, standard output written to the page
  [shells/mailer.aspx]=suspicious              # MailMessage to Request.Form["rcpt"] with the posted body
  [shells/panel.jsp]=black                     # list, delete, write, SQL, URL and ProcessBuilder
  [shells/capability_tool.jsp]=suspicious      # process, listing and delete from request parameters
  [shells/literal_command.jsp]=suspicious      # exec of /bin/sh -c "id; uname -a", output printed
  [shells/mailer.jsp]=suspicious               # Transport.send to request recipients with request text
  [shells/small_uploader.jsp]=black            # request body stored under a request-given name
  [shells/network_sweep.jsp]=suspicious        # threads connecting to .1-.254 of a request network
  [shells/panel.cgi]=black                     # readdir, unlink, write, LWP fetch and backticks
  [shells/write_param.cgi]=suspicious          # open('>', param('f')) then print param('t')
  [shells/sql_console.cgi]=suspicious          # DBI connect and prepare from request parameters
  [shells/recon.cgi]=suspicious                # uname -a, whoami, /etc/passwd printed to the page
  # families: code restored from literals, names decoded at run time, input from headers and pipes
  [shells/reversed_literal.asp]=black          # StrReverse of a literal kept in a variable, then ExecuteGlobal
  [shells/mid_decoder.asp]=black               # Execute of a Mid()-picking decoder applied to a literal
  [shells/header_execute.asp]=black            # a made-up request header (HTTP_X_...) executed
  [shells/computed_eval.asp]=black             # server JScript: this[String.fromCharCode(..)](Request(..))
  [shells/request_statement.asp]=suspicious    # connection string and whole SQL statement from the form
  [shells/appdomain_load.aspx]=black           # AppDomain.CurrentDomain.Load of request base64, entry point run
  [shells/split_reflection.jsp]=black          # forName("java.la" + "ng.Pro" + ...), getMethod("st" + "art")
  [shells/escaped_names.jsp]=black             # R\u0075ntime / \u0065x\u0065c inside identifiers
  [shells/el_reflection.jsp]=black             # EL: forName(ScriptEngineManager)..eval(param.s)
  [shells/request_sql.jsp]=suspicious          # JDBC address and query text from request parameters
  [shells/valve_injector.jsp]=black            # a valve added to the running pipeline, exec of a parameter
  [shells/list_pipe.cgi]=black                 # open(my $fh, '-|', '/bin/sh', '-c', param)
  [shells/param_code.cgi]=black                # eval of a variable holding a request parameter
  [shells/stream_writer.asp]=black             # ADODB.Stream: request text saved under a request file name
  [shells/upload_request_name.ashx]=black      # upload saved under a name from the query string
  [shells/vars_writer.aspx]=black              # tiny page: File.AppendAllText(path, text), both from Request
  [shells/jscript_evaluate.aspx]=black         # C# page: JScriptEvaluate of a request header
  [shells/parameter_map.jsp]=black             # getParameterMap() value run through sh -c
  [shells/header_command.jsp]=black            # ProcessBuilder.command("cmd.exe", "/c", header)
  [shells/raw_class_page.jsp]=black            # page defining a class from the raw request body
  [shells/joined_reflection.jsp]=black         # forName(reversed string), getMethod("exec").invoke(.., param)
  [shells/vars_backticks.cgi]=black            # CGI->Vars hash value in backticks
  [shells/shell_argument.cgi]=black            # exec('/bin/sh', '-c', decoded query string)
  # blind runners: the command from the request started, nothing printed back
  [shells/blind_run.asp]=black                 # WScript.Shell .Run of a query-string variable
  [shells/blind_exec.jsp]=black                # exec of sh -c with a parameter, output ignored
  [shells/blind_start.aspx]=black              # Process.Start("powershell.exe", .. + variable from Request)
  [shells/blind_system.cgi]=black              # system() of a parameter, no header printed
  [shells/raw_assembly.aspx]=black             # assembly loaded from the raw request body, no decoder
  [shells/fetch_to_path.ashx]=black            # WebClient.DownloadFile from a request address to a request path
  [shells/shell_stdin.cgi]=black               # request text printed into a pipe to /bin/bash
  [shells/request_include.asp]=suspicious      # tiny page running the script file the query string names
  [shells/fdopen_shell.pl]=black               # STDIN->fdopen on a socket, every line read handed to system
  [shells/script_control.asp]=black            # script control's ExecuteStatement of the posted text
  [shells/file_manager.aspx]=suspicious        # inline code: request folder listed, files deleted and sent
  [shells/razor_command.cshtml]=black          # Razor page: cmd.exe /c with a form field, output shown
  [shells/assembled_name.asp]=black            # "Req" & "uest.Fo" & ... evaluated, the result executed
  [shells/argument_tail.jsp]=black             # new ProcessBuilder("/bin/bash", "-c", line) in a helper
  [shells/xor_domain_load.aspx]=black          # XOR of the raw body loaded with AppDomain.CurrentDomain.Load
  [shells/all_params.cgi]=black                # every parameter through param(), one of them in backticks
  # families: bind shells, decoders behind wrappers, service arguments, tunnels kept in the session
  [shells/bind_lines.pl]=black                 # listening socket, every line a client sends run in backticks
  [shells/query_hash_eval.cgi]=black           # query string parsed into a hash, eval(decode_base64($f{c}))
  [shells/header_qx.cgi]=black                 # a made-up X- request header run with qx()
  [shells/vars_writer.cgi]=suspicious          # path and text from param() kept in variables, then written
  [shells/chr_wrapper.asp]=black               # Function k(v): k = ChrW(v), k(69) & k(118) & .. executed
  [shells/kept_name_call.asp]=black            # JScript: name from String.fromCharCode kept, g[n](Request.Form(..))
  [shells/write_service.asmx]=black            # web method writing its text argument to its path argument
  [shells/session_tunnel.jsp]=black            # socket to a request host kept in the session, body relayed
  [shells/application_socket_relay.jsp]=black  # socket to a request host stored for later requests, body pumped in
  [shells/request_path_writer.cshtml]=black    # Razor page: path read from the query string, form text appended to it
  # families: tunnels kept in pools, memory loaders and engines, reflection and management APIs, droppers
  [shells/pool_tunnel.jsp]=black               # sockets kept in a static Map<String, Socket>, request body relayed
  [shells/bcel_loader.jsp]=black               # $$BCEL$$ class name from the request loaded by the byte-code loader
  [shells/multi_u_escapes.jsp]=black           # \uu0052 / \uuu0065: escapes with several u's in identifiers
  [shells/groovy_eval.jsp]=black               # GroovyShell evaluating a decoded request value
  [shells/nio_writer.jsp]=black                # Files.write(Paths.get(variable), request text)
  [shells/naming_lookup.jsp]=suspicious        # InitialContext().lookup of a name read from the request
  [shells/param_include.jsp]=suspicious        # <jsp:include page="<%= request value %>"/>
  [shells/el_split.jsp]=black                  # EL: Runtime reached in one c:set, exec(param.q) in another expression
  [shells/split_type_name.aspx]=black          # Type.GetType("...Pr" + "ocess").GetMethod("Start").Invoke(.., Request)
  [shells/wmi_process.aspx]=black              # Win32_Process.Create with a CommandLine from the form
  [shells/runspace.ashx]=black                 # PowerShell.Create().AddScript(request text)
  [shells/script_xslt.aspx]=black              # script-enabled XSLT loaded from a request string
  [shells/load_service.asmx]=black             # web method loading its byte[] argument as an assembly
  [shells/state_formatter.aspx]=suspicious     # ObjectStateFormatter.Deserialize of a form value
  [shells/shell_env_handler.ashx]=black        # the command interpreter named by its environment variable, /c and a request value
  [shells/image_pages.config]=suspicious       # web.config handing *.gif to the page handler factory
  [shells/progid_variable.asp]=black           # CreateObject(name built at run time) .Exec("cmd /c " & request)
  [shells/function_body.asp]=black             # server JScript: new Function(request text)()
  [shells/session_dropper.asa]=black           # global.asa fetching text and saving it as an .asp under MapPath
  [shells/pipe_string.cgi]=black               # open($p, '-|', "$c 2>&1") of a request parameter
  [shells/cookie_pack_eval.cgi]=black          # eval pack('H*', value taken from the cookie)
  [shells/connect_lines.pl]=black              # connect-back socket: every line received run with qx() and answered
  [shells/fetch_store.cgi]=black               # LWP getstore(param('url'), param('file'))
  [shells/query_popen.py]=black                # Python CGI: QUERY_STRING parsed by hand, value given to os.popen
  # families: names glued or held in variables, sockets kept between requests, consoles and managers through variables
  [shells/glued_eval_name.asp]=black           # server JScript: 'e' + 'val' looked up on this[] and called with form text
  [shells/glued_type_variable.aspx]=black      # glued type name kept in a variable, Type.GetType(it) .Invoke(.., Request)
  [shells/session_relay.aspx]=black            # VB: TcpClient to a request host kept in Application, request body written to it
  [shells/upload_request_folder.aspx]=suspicious  # upload saved under a folder variable read from the query string
  [shells/variable_sql_console.jsp]=suspicious # connection address and statement from request variables, every column printed
  [shells/list_delete.jsp]=suspicious          # folder listed and file deleted, both named by request variables
  [shells/upload_form_path.cgi]=suspicious     # CGI upload copied to the path the form names
  [shells/socket_child_shell.py]=black         # connect-back socket handed to /bin/sh -i as its standard streams
  [shells/form_file_manager.py]=black          # Python CGI: form folder listed, form path removed, form text written
  # families: upload components, native code and runtime registration, scripting APIs, nio managers, Python servers
  [shells/component_upload_folder.asp]=black   # upload component saving the post into the folder the link names
  [shells/native_memory_thread.aspx]=black     # body bytes copied into VirtualAlloc memory and called through a delegate
  [shells/virtual_page_provider.aspx]=black    # page registering a VirtualPathProvider that serves posted text as a page
  [shells/script_api_eval.aspx]=black          # CSharpScript.RunAsync of a form field
  [shells/assembled_interpreter.aspx]=black    # interpreter name concatenated, "/c " + header value, output returned
  [shells/root_writer_service.asmx]=black      # web method writing its text under the site root with the caller's name
  [shells/template_bytecodes.jsp]=black        # header bytes set as _bytecodes of a TemplatesImpl, getOutputProperties called
  [shells/rhino_request.jsp]=black             # Rhino evaluateString of a request parameter
  [shells/http_handler_command.py]=black       # http.server handler running the posted body with shell=True
  [shells/compiled_form_code.py]=black         # Python CGI: exec(compile(zlib(base64(form value))))
  [shells/adapter_console.aspx]=suspicious     # ODBC connection and data-adapter statement from text boxes
  [shells/named_static_call.cshtml]=suspicious # Razor: query-named type's query-named method invoked with a query value
  [shells/nio_browser.jsp]=suspicious          # java.nio: request path listed, deleted or written with request text
  [shells/upload_dir_join.pl]=suspicious       # CGI upload written to "$dir/$name" with the folder from the form
  [shells/cookie_unpickle.py]=suspicious       # Python CGI: pickle.loads of a cookie value
  [shells/upload_form_folder.py]=suspicious    # Python CGI: upload stored under the folder the form names
  # families: script controls, WMI, header-fed JScript, fetch droppers, runspaces, expression engines, JSTL SQL, s///ee, web views
  [shells/scriptcontrol_variable_code.asp]=black  # MSScriptControl given query text held in a variable by ExecuteStatement
  [shells/wmi_create_request.asp]=black        # SWbemLocator: Win32_Process.Create of a form value
  [shells/header_glued_eval.asp]=black         # server JScript: 'eva' + 'l' on this[] called with a request header
  [shells/fetch_to_request_path.aspx]=black    # WebClient.DownloadFile from a form address to a form-named path
  [shells/textbox_runspace.aspx]=black         # runspace pipeline AddScript(text box + suffix)
  [shells/memorystream_deserialize.aspx]=suspicious  # SoapFormatter.Deserialize(new MemoryStream(base64 form value))
  [shells/jexl_header_script.jsp]=black        # JEXL createScript of a request header, executed
  [shells/param_base64_relay.jsp]=black        # socket kept in the application, base64 parameter bytes written to it
  [shells/remote_loader_address.jsp]=black     # URLClassLoader on an address from the request, loaded class instantiated
  [shells/jstl_statement_param.jsp]=black      # JSTL <sql:update sql="${param.stmt}">
  [shells/subst_double_e.cgi]=black            # query string evaluated as the replacement of an s{}{}ee substitution
  [shells/view_post_eval.py]=black             # Django view: eval of a POST field
  # families: monikers, Web Forms input, build tools, indirect invocation, stylesheets, mod_perl, hidden Perl
  [shells/scriptlet_moniker.asp]=black         # GetObject("script:" & form address): a remote component run in the page
  [shells/textbox_wmi_create.aspx]=black       # Win32_Process.Create with the CommandLine from an asp:TextBox
  [shells/xaml_form_parse.aspx]=suspicious     # XamlReader.Parse of a form field
  [shells/razor_mapped_writer.cshtml]=black    # Razor: File.WriteAllText(MapPath(query value), form text)
  [shells/build_tool_project.ashx]=black       # form text saved as a project file and run by msbuild.exe
  [shells/method_handle_exec.jsp]=black        # findVirtual(Runtime.class, "exec") invoked with a request header
  [shells/beans_expression_exec.jsp]=black     # java.beans.Statement(runtime, "exec", request value).execute()
  [shells/el_page_attribute.jsp]=black         # EL: class kept by pageContext.setAttribute, start(param.job) in another expression
  [shells/reversed_class_name.jsp]=black       # "emitnuR.gnal.avaj" reversed for forName, exec of a parameter
  [shells/request_stylesheet.jsp]=black        # XSLT stylesheet text from the request compiled by newTransformer
  [shells/modperl_args_handler.pm]=black       # mod_perl handler: qx{} of a value parsed from $r->args
  [shells/uu_literal_eval.pl]=black            # eval(unpack('u', here-document)): uuencoded code run where it stands
  [shells/compile_object_exec.py]=black        # Python CGI: compile(b64decode(form value), .., "exec") run through a variable
  [shells/view_console_exec.py]=black          # Django view: POST text kept in a variable, exec(source, scope)
  # families: registry hooks, ADSI accounts, pages written then run, WCF services, agents, template engines, split Python names, framework routes, shell CGIs
  [shells/debugger_hook_writer.asp]=black      # RegWrite of an Image File Execution Options debugger for a query-named program
  [shells/run_key_value.asp]=black             # RegWrite of a Run key whose name and command come from the form
  [shells/run_key_request.aspx]=black          # Registry Run key SetValue with name and command from the form
  [shells/admin_account_adsi.asp]=black        # WinNT:// Create("user", form name), SetPassword, added to Administrators
  [shells/admin_account_entry.aspx]=black      # DirectoryEntry Children.Add(form name, "user"), SetPassword, Administrators Add
  [shells/admin_principal_add.aspx]=black      # UserPrincipal from query values saved into the Administrators group
  [shells/written_page_transfer.aspx]=black    # form text written to a .aspx and run with Server.Execute
  [shells/wcf_operation_command.svc]=black     # WCF operation handing its argument to cmd.exe /c
  [shells/agent_attach_page.jsp]=black         # VirtualMachine.attach(self).loadAgent(request parameter)
  [shells/freemarker_execute_class.jsp]=black  # FreeMarker template constructing utility.Execute on a request value
  [shells/velocity_request_template.jsp]=black # Velocity.evaluate of a template taken from the request
  [shells/engine_factory_cookie.jsp]=black     # Nashorn engine from its factory evaluating a cookie value
  [shells/interceptor_injector.jsp]=black      # Spring adaptedInterceptors opened by reflection, header-named class added
  [shells/split_module_name.py]=black          # getattr(__import__("subpro" + "cess"), "getout" + "put") on a form value
  [shells/tornado_argument_command.py]=black   # Tornado handler: check_output(get_argument(..), shell=True)
  [shells/query_eval.cgi]=suspicious           # shell CGI evaluating the query string
  [shells/sysopen_request_path.cgi]=suspicious # sysopen of a form path, syswrite of form text
  [shells/marshal_form_code.py]=black          # Python CGI: marshal.loads(b64decode(form value)) run with exec
  [shells/socketserver_lines.py]=black         # socketserver handler: every line the client sends run by os.popen
  # families: constructor chains, stream downloads, URL relays, reflection by name, uploaded assemblies, object-building parsers, servlet uploads, asyncio and framework shells
  [shells/jscript_constructor_chain.asp]=black  # JScript: ({}).constructor["constructor"](query text) called
  [shells/stream_download_request_path.asp]=suspicious # ADODB.Stream.LoadFromFile of a posted path, BinaryWrite
  [shells/url_relay_query.asp]=suspicious      # WinHttpRequest opened on a query value, responseBody written back
  [shells/reflection_names_from_form.aspx]=suspicious  # Type.GetType(form value), GetMethod(form value) kept, Invoke
  [shells/upload_assembly_loadfrom.aspx]=black  # uploaded file saved, Assembly.LoadFrom(saved) and its method invoked
  [shells/razor_upload_request_folder.cshtml]=suspicious # Razor: upload saved at Path.Combine(request folder, client name)
  [shells/webservice_sql_any_connection.asmx]=suspicious # web method filling a DataSet from caller's connection and statement
  [shells/xstream_posted_xml.jsp]=suspicious    # new XStream().fromXML(parameter)
  [shells/yaml_header_document.jsp]=suspicious  # SnakeYAML loadAs of a decoded header
  [shells/servlet_upload_client_name.jsp]=black # servlet part written to getRealPath("/") + its submitted file name
  [shells/servlet_upload_request_path.jsp]=suspicious # servlet part written to the "where" parameter
  [shells/cgi_ctypes_system.py]=black           # Python CGI: form value to libc system() through ctypes
  [shells/cgi_console_runsource.py]=black       # Python CGI: code.InteractiveConsole().runsource(form value)
  [shells/aiohttp_query_shell.py]=black         # aiohttp: query value to asyncio.create_subprocess_shell
  [shells/fastapi_header_command.py]=black      # FastAPI: Header() parameter given to os.popen
  [shells/asyncio_bind_shell.py]=black          # asyncio.start_server: each line read run by create_subprocess_shell, output written back
  [shells/dancer_param_system.pl]=black         # Dancer2 route: query_parameters value run by system()
  # families: server-side includes, self-running .htaccess, request templates, object-building loaders, built-in tables, command modules, gadget chains, VB Razor, type names in JSON
  [shells/ssi_header_exec.shtml]=black          # SSI: variable set from a request header, then <!--#exec cmd="$run" -->
  [shells/ssi_literal_recon.shtml]=suspicious   # SSI: exec of fixed recon commands (id, uname -a, cat /etc/passwd)
  [shells/self_handler_cgi.htaccess]=black      # .htaccess mapping itself to cgi-script, shell code in a skipped block
  [shells/request_template_string.py]=black     # Flask: render_template_string of a query value
  [shells/cgi_yaml_full_loader.py]=suspicious   # Python CGI: yaml.load(form value, Loader=yaml.Loader)
  [shells/builtins_reversed_name.py]=black      # Python CGI: __builtins__ indexed by a reversed name, called on a form value
  [shells/capture_param_line.cgi]=black         # IPC::System::Simple capture() of a form value
  [shells/referer_fragment_qx.cgi]=black        # tiny CGI: qx{} of a command cut out of the Referer header
  [shells/groovy_eval_header.jsp]=black         # Groovy Eval.x of a request header
  [shells/collections_chain_exec.jsp]=black     # Commons Collections transformer chain invoking exec on a parameter
  [shells/pebble_string_loader.jsp]=black       # Pebble engine with a string loader rendering a parameter as a template
  [shells/vbhtml_query_command.vbhtml]=black    # VB Razor page: Process.Start(cmd.exe, "/c " & query value)
  [shells/jsonnet_auto_type_names.aspx]=suspicious # Json.NET with TypeNameHandling.Auto reading a form field as object
)

check_sample_tree "$fix" want "look-alike file"
