#!/usr/bin/env bash
# PHP and cross-language rule families on small hand-written samples: each sample under
# tests/fixtures/detection/php/shells gets its expected verdict, and the look-alike pages under
# .../clean (the same calls used the way applications use them) stay unflagged.
# Runs `qz scan` when $QZ_BIN has a scan command, else the yara CLI with the same rule sources.
set -euo pipefail
: "${QZ_SOURCE_DIR:=$(cd "$(dirname "$0")/../.." && pwd)}"
# shellcheck source=../fixtures/detection/scan_helpers.sh
source "$QZ_SOURCE_DIR/tests/fixtures/detection/scan_helpers.sh"

fix="$QZ_SOURCE_DIR/tests/fixtures/detection/php"

declare -A want=(
  [shells/alias_call.php]=black            # ${'_REQUEST'} copied, an element called
  [shells/gate_eval.php]=black             # md5 of a request field against a digest, then eval
  [shells/split_eval.php]=black            # eval/*...*/( hides the call
  [shells/file_editor.php]=black           # list any folder, show any file, write it back
  [shells/self_rewrite.php]=black          # posted text appended to __FILE__
  [shells/safe_mode_probe.php]=black       # hidden names read from restricted-mode errors
  [shells/config_harvester.php]=black      # /etc/passwd users, their public_html configs
  [shells/dropped_backconnect.php]=black   # base64 perl script dropped in /tmp and started
  [shells/socket_relay.php]=black          # listen on a request address, relay to 127.0.0.1
  [shells/manager_relay.php]=black         # ->| |<- framed relay of a management tool
  [shells/peer_command.php]=black          # command given REMOTE_ADDR and REMOTE_PORT
  [shells/socket_command_loop.php]=black   # commands read from a socket, output written back
  [shells/session_call.php]=black          # "a"."s"."sert" called on session data
  [shells/xor_literal_call.php]=black      # built name called on an xor of literals
  [shells/underscore_calls.php]=black      # $_[..]($_[..]) in an underscore-only script
  [shells/underscore_decoded_call.php]=black  # $_ = decode("..."); @$_(...)
  [shells/underscore_vars_call.php]=black  # $_ and $__ from an array, $_($__)
  [shells/multi_upload.php]=black          # uploads kept under the client's names
  [shells/request_file_append.php]=black   # fopen({$_POST[..]}, 'a') + fputs
  [shells/curl_file_read.php]=black        # curl "file:file:///" read past open_basedir
  [shells/sql_outfile.txt]=black           # select '<?php ...' into outfile
  [shells/suffix_writer.php]=black         # fopen(request name . '.php', 'w') + fwrite(base64_decode(post))
  [shells/query_vars_call.php]=black       # query string parsed into variables, one called on another
  [shells/upload_include.php]=black        # the uploaded temporary file included as code
  [shells/pieced_replace.php]=black        # "pr"."eg_re"."place" with /e on request input
  [shells/page_assign_eval.php]=black      # $x = $_POST[..]; eval($x); inside a long HTML page
  [shells/decoded_variable_eval.php]=black # eval(base64_decode($payload)) of a literal kept in a variable
  [shells/hex_literal_eval.php]=black      # eval(hex2bin('...'))
  [shells/backtick_variable.php]=black     # request value run with backticks through a variable
  [shells/cookie_job_call.php]=black       # a decoded cookie's element called on another element
  [shells/header_task.php]=black           # apache_request_headers() value run as a command
  [shells/request_name_call.php]=black     # a request value called as a function with no arguments
  [shells/sql_console.php]=suspicious      # connection and query text from the request
  [shells/inflate_variables.php]=black     # long deflate literal decoded and inflated through variables, evaluated
  [shells/machine_names.php]=black         # $O0O0..-named variables assembling the decoder, then eval
  [shells/pieced_loader.php]=black         # "cr"."eat"."e_fun".. + 'ev'.'al' + gz'.'inf'.'late
  [shells/repeated_key_xor.php]=black      # literal xor-ed with a cookie key repeated to its length
  [shells/command_fallbacks.php]=black     # exec, else shell_exec, else system, else passthru on a posted value
  [shells/raw_path_manager.php]=black      # unlink, rename, chmod and scandir straight on request paths
  [shells/packer_tool.php]=suspicious      # writes eval(gzinflate(base64_decode())) stubs
  [shells/port_scanner.php]=suspicious     # ports from the request probed with fsockopen
  [shells/credential_dump.php]=suspicious  # user/password columns exported in request ranges
  [shells/include_txt.php]=suspicious      # a few bytes that include a .txt file
  [shells/named_package.php]=suspicious    # configuration of a named web command shell
  [shells/writable_scan.php]=suspicious    # request folder walked for writable folders
  [shells/pg_manager.php]=suspicious       # credentials and query text from a form
  [shells/capability_panel.php]=black      # commands, file operations, database and host facts in one form page
  [shells/file_manager_panel.php]=black    # file operations, upload and database console, no command runner
  [shells/upload_form.php]=black           # bare upload form keeping the client's file name
  [shells/request_writer.php]=black        # posted text written to a posted file name
  [shells/url_fetcher.php]=black           # a posted URL's answer stored under a posted name
  [shells/tiny_receiver.php]=black         # formless receiver keeping the client's file name
  [shells/list_mailer.php]=black           # posted letter mailed to a posted list under a posted sender
  [shells/open_relay.php]=suspicious       # recipient, sender, subject and text all posted
  [shells/log_wipe.php]=black              # system logs and shell history emptied
  [shells/fixed_commands.php]=black        # literal download, chmod +x and run of a program in /tmp
  [shells/host_recon.php]=black            # tiny page printing id, uname -a and /etc/passwd
  [shells/db_console.php]=black            # posted credentials and query, rows printed column by column
  [shells/socks_server.php]=black          # SOCKS relay listening inside a web request
  [shells/local_ftp_admin.php]=black       # local FTP administration port told to add an account
  [shells/header_flow_eval.php]=black      # custom header kept in a variable, decoded, evaluated in a long page
  [shells/reversed_name_call.php]=black    # strrev of a sink name called through a variable on a cookie
  [shells/digest_gate_command.php]=black   # sha1 of a request value against a literal digest, then backticks
  [shells/built_path_writer.php]=black     # request name appended to the script folder, posted text written there
  [shells/sender_loop_mailer.php]=black    # posted list mailed in a loop under a posted sender
  [shells/dsn_sql_console.php]=black       # connection string and SQL from the request
  [shells/socket_stdio_shell.php]=black    # a shell whose standard streams are a socket
  [shells/user_ini_writer.php]=black       # .user.ini told to prepend a file the request names
  [shells/fetched_eval.php]=black          # a URL's answer evaluated
  [shells/request_dest_upload.php]=black   # upload moved to a path the request chose
  [shells/listed_sink_call.php]=black      # sink picked by index from a split literal, called on request input
  [shells/access_log_scrub.php]=black      # the visitor's address filtered out of the access logs
  [shells/cookie_unserialize_call.php]=black  # an unserialized cookie's element used as the callback
  [shells/unserialize_gadget.php]=black    # cookie unserialized into a class whose __wakeup calls a property
  [shells/header_array_include.php]=black  # an element of apache_request_headers() required
  [shells/preload_mail.php]=black          # LD_PRELOAD set, then a mail-sending call starts the library
  [shells/encoded_dropper.php]=suspicious  # base64 text of a PHP script written to a file
  [shells/sort_method_callback.php]=black  # ArrayIterator::uksort given a request callable
  [shells/filter_wrapper_include.php]=black  # php://filter chain spelt before a request path, included
  [shells/timestamp_copier.php]=black      # a request path's times and mode set from the request
  [shells/joined_e_modifier.php]=black     # "/../" . "e" kept in a variable, preg_replace on request text
  [shells/sqlite_console.php]=black        # SQLite file and query both from the request
  [shells/disguised_request_array.php]=black  # $GLOBALS['_G'.'ET'] copied in a plugin, an element called on another
  [shells/framework_input_command.php]=black  # a command read through the framework's input object
  [shells/tick_callback.php]=black         # register_tick_function given a cookie's callable
  [shells/fastcgi_php_value.php]=black     # FastCGI record to the pool setting auto_prepend_file=php://input
  [shells/root_symlink.php]=black          # the file-system root linked into the web folder
  [shells/index_defacer.php]=black         # index pages of a posted tree overwritten by a posted page
  [shells/password_logger.php]=black       # login passwords appended to a file
  [shells/cron_download.php]=black         # cron line that downloads and runs a script
  [shells/mx_mailer.php]=black             # posted list delivered straight to the mail exchangers
  [shells/charcode_name_call.php]=black    # a command function's name kept as character codes
  [shells/halt_payload.php]=black          # code stored after __halt_compiler(), read back and evaluated
  [shells/xor_decoder_eval.php]=black      # numbers xor-ed with a key into code, evaluated
  [shells/fetch_chmod_run.php]=black       # program fetched from an address into /dev/shm, chmod 0777, started detached
  [shells/later_arg_sql_console.php]=black # fixed host, posted account and statement
  [shells/aliased_request_pdo.php]=black   # $in = $_GET; connection string and statement from $in
  [shells/suid_search.php]=black           # find / -perm -4000 run from a page
  [shells/log_line_filter.php]=black       # a posted address filtered out of system logs, written back
  [shells/return_backtick_closure.php]=black  # closure returning backticks, fed filter_input(INPUT_GET)
  [shells/buffer_callback_echo.php]=black  # ob_start($fn) then a request value echoed into the buffer
  [shells/reflection_variable_invoke.php]=black  # request name in a variable, ReflectionFunction->invokeArgs
  [shells/callable_property_closure.php]=black  # Closure::fromCallable($this->fn) with cookie values
  [shells/decoded_body_function.php]=black # base64 literal decoded into a variable, create_function('', $body)
  [shells/variable_decoder_eval.php]=black # eval($dec('long base64 literal'))
  [shells/hex_escaped_sink.php]=black      # "\x73\x68.." sink name kept in $GLOBALS and called there
  [shells/keyed_xor_eval.php]=black        # base64 literal xor-ed with a repeating key in a loop, evaluated
  [shells/socket_smtp_relay.php]=black     # SMTP spoken on a socket: posted sender, MAIL FROM/RCPT TO per posted address
  [shells/temp_download_include.php]=black # download from an assembled address kept in tempnam() and included
  [shells/decoded_variable_later_eval.php]=black  # $code = rawurldecode($blob); eval($code)
  [shells/assembled_decoder_eval.php]=black  # 'str_'.'rot'.'13' in a variable, eval($d($src))
  [shells/braced_backtick_callback.php]=black  # posted lines run as `{$p[0]}` in an array_map callback
  [shells/readonly_reinfector.php]=black   # ignore_user_abort + for(;;): loader written back into a site file, chmod 0444
  [shells/command_step_list.php]=black     # literal wget + gcc + ./run steps kept in a list, system($j) in a loop
  [shells/odbc_sql_console.php]=black      # ODBC connection and statement from the form, rows by column
  [shells/pieced_scheme_include.php]=black # "htt"."p://" completed with a cookie value and required
  [shells/filter_chain_write.php]=black    # posted text written through php://filter/write=..base64-decode
  [shells/ssh_key_append.php]=black        # posted public key appended to ~/.ssh/authorized_keys
  [shells/base36_name_call.php]=black      # base_convert('1982613383994', 10, 36) is "passthru", then called
  [shells/octal_escaped_names.php]=black   # "\137\122.." superglobal and "\163\150.." sink, both in octal
  [shells/strtr_cipher_eval.php]=black     # eval(strtr($t, $k1, $k2)) of a letter-substituted literal
  [shells/mb_ereg_eval_option.php]=black   # mb_eregi_replace(.., $posted, .., 'ie'): the e option evaluates
  [shells/autoload_closure_eval.php]=black # an autoloader closure evaluating the class name, fed $_GET, in a page over 3 KB
  [shells/magic_property_eval.php]=black   # __toString evaluates $this->tpl, the property set from a cookie, in a page over 3 KB
  [shells/query_string_command_page.php]=black  # urldecode($_SERVER['QUERY_STRING']) run by shell_exec, in a page over 3 KB
  [shells/ukey_callback_variable.php]=black  # array_diff_ukey(.., $cmp) with $cmp from the request
  [shells/request_list_spread_call.php]=black  # the query as a list: array_shift names the function, $fn(...$args)
  [shells/upload_zip_extract_to_request_dir.php]=black  # uploaded zip unpacked where the request says
  [shells/xor_key_function_eval_loader.php]=black  # eval(unmask(base64_decode($v), 'key')) with a byte-wise xor loop
  [shells/stream_wrapper_request_include.php]=black  # own stream wrapper returns the request body; require 'scheme://'
  [shells/reflectionclass_filter_input_call.php]=black  # ReflectionClass('ReflectionFunction')->newInstanceArgs of filter_input_array input
  [shells/wakeup_property_element_call.php]=black  # __wakeup calls $this->entries[0] on [1]; cookie unserialized
  [shells/stream_server_writeback_shell.php]=black  # stream_socket_server loop: fputs($peer, shell_exec(line))
  [shells/url_stream_create_function.php]=black  # fopen of a URL, stream_get_contents, create_function('', $body)
  [shells/decoded_name_direct_call.php]=black  # str_rot13('cnffgueh')($_POST[..]): the decoder's result called directly
  [shells/globals_relay_shutdown_exec.php]=black  # posted command kept in $GLOBALS, run by a shutdown function
  [shells/image_metadata_field_call.php]=black  # EXIF Software field called on the inflated Artist field
  [shells/error_log_file_dropper.php]=black  # error_log(decoded post, 3, posted path) writes the file
  [shells/spl_file_object_request_write.php]=black  # SplFileObject opened 'wb' at a request path, fwrite of posted text
  [shells/url_copy_backdated_script.php]=black  # copy of a fixed URL into a .php file, touch()ed to index.php's time
  [shells/config_password_sql_console.php]=black  # database password parsed out of configuration.php, posted SQL run
  [shells/wp_config_constants_sql_console.php]=black  # wp-config.php required for its DB_ constants, posted SQL run
  [shells/recon_command_list.php]=black    # uname, /etc/passwd, netstat, ps, which gcc.. run one by one from a list
  [shells/named_argument_command.php]=black  # shell_exec(command: $run) with $run posted (PHP 8 named argument)
  [shells/basic_auth_password_command.php]=black  # the basic-auth password decoded and run by exec
  [shells/percent_escaped_code_eval.php]=black  # code spelt in %XX escapes, urldecode()d into a variable and evaluated
  [shells/zlib_decode_chain_eval.php]=black  # eval(zlib_decode(base64_decode('...')))
  [shells/fifo_reverse_in_string.php]=black  # mkfifo + /bin/bash -i + nc pipeline kept in a string, run by shell_exec
  [shells/listen_socket_cast_writeback.php]=black  # socket_create_listen loop: socket_write($peer, (string) shell_exec(line))
  [shells/comparison_callback_request.php]=black  # array_diff_uassoc(.., .., $_COOKIE[..]) in a page over 3 KB
  [shells/request_key_function_page.php]=black  # key($_GET) called on current($_GET) in a page over 3 KB
  [shells/imap_mail_list_sender.php]=black  # imap_mail() in a loop over a posted list, posted sender
  [shells/url_stream_copy_binary_runner.php]=black  # URL stream copied into /var/tmp, chmod 0700, started with setsid
  [shells/remote_task_poll_runner.php]=black  # for (;;) { fetch a command from a URL, shell_exec, POST the output back, sleep }
  [shells/header_target_socket_tunnel.php]=black  # request-named host and port, php://input relayed, answer echoed
  [shells/dns_txt_record_loader.php]=black  # dns_get_record(.., DNS_TXT) decoded and evaluated
  [shells/utf7_charset_layer_eval.php]=black  # UTF-7 text converted with mb_convert_encoding, then eval
  [shells/char_shift_decoder_eval.php]=black  # chr(ord($s[$i]) - 4) helper, eval(helper('...'))
  [shells/sprintf_charcode_function_name.php]=black  # sprintf('%c%c..', 112, 97, ..) called on a cookie
  [shells/globals_base64_name_table.php]=black  # $GLOBALS['_802_'] = Array(base64_decode(..)), entry called on a posted value
  [shells/wp_loose_admin_creator.php]=black  # loose script: wp-load.php, administrator with a fixed password, unlink(__FILE__)
  [shells/pieced_name_class_property_runner.php]=black  # protected $op = 'pas'.'st'.'hru'; ($this->op)($_POST[..])
  [shells/udp_flood_posted_target.php]=black  # fsockopen("udp://$target") + fputs in a loop until a posted time
  [shells/socket_fetched_code_eval.php]=black  # GET over a raw fsockopen socket, the answer's body evaluated
  [shells/literal_key_decrypt_eval.php]=black  # openssl_decrypt of a literal blob with a literal key, then eval
  [shells/wordpress_cookie_login_gate.php]=black  # cookie digest gate, wp-blog-header.php, user 1 logged in by wp_set_auth_cookie
  [shells/curl_posted_url_to_posted_file.php]=black  # CURLOPT_URL and the fopen()ed CURLOPT_FILE both posted
  [shells/header_named_path_body_writer.php]=black  # file_put_contents(header path, php://input)
  [shells/session_header_base64_eval.php]=black  # X- header kept in a variable, eval(base64_decode(strtr($v, '-_', '+/')))
  [shells/basic_auth_user_command.php]=black  # Authorization header decoded by hand, its user field run by shell_exec
  [shells/walk_request_names_called.php]=black  # array_walk_recursive($_REQUEST, fn($value, $name) => $name($value))
  [shells/embedded_helper_binary_started.php]=black  # hex2bin of an ELF literal into /tmp, chmod 0700, started with &
  [shells/perl_socket_script_tempdir.php]=black  # base64 "use Socket" perl script in sys_get_temp_dir(), started by system
)

# The look-alikes under clean/ cover what applications and systems really hold: compiled-template
# tests ($__env), operator tables with a lone '^', command-line maintenance that runs literal
# commands and reads HTTP_HOST, checked uploads, contact forms and newsletters, reports that show a
# fixed query's columns, the application's own log rotation, a development server's bootstrap, an
# editor's help index that quotes eval() and a binary image that carries PHP text, a page that
# dispatches to its own handlers through a fixed table, a bulletin mailed in a loop from a
# fixed sender, a signed deployment hook reading its headers, a scope guard whose destructor runs
# a constructor-given callback, an installer writing a bundled image and a plain configuration, a
# sorter whose comparison the visitor picks from a fixed list, a failed-login log that keeps the
# user name only, a health check speaking FastCGI to the local pool without any settings, a
# thumbnail page quoting every shell argument, an endpoint taking its handler from its own table
# by the requested action, a setup page that downloads its dependency manager into its own folder
# and runs it, a report that copies the log lines naming an address into its own file, and a test
# page that reads coverage dumps back with eval('return ' . file_get_contents(..) . ';'), a shop
# that mails its owner over its configured SMTP relay, a JSON endpoint that calls its own
# methods only when a class constant lists them, a
# FastCGI bridge that starts the CGI program the web server names in its own parameters
# ($_SERVER['X_...'], no request header) with a copy of $_SERVER as its environment, and a
# translation check that loads the application's access check and walks its own folder (its only
# request assignment sits in a block comment), and an internal API call that backs up the request
# arrays, swaps them and restores them around call_user_func('api_' . $mod . '_' . $act), a shop's
# integration page constructing the chosen module's class with new $code($_POST['cfg']), and a shop's
# common functions reading its own $GLOBALS['_CFG'] before calling a bridge function by name, a
# login-code picture reading load_config('system', 'session_storage'), a page replacing an address in
# SQL text with backticked column names (replace(`$key`, ..)), an administration module guarded by
# defined('IN_SITE') or exit that includes its language file while reading the form, views kept in
# a database and included through the application's own stream scheme, and an administrator's
# theme upload unpacked into a named themes folder, a photo page printing the camera fields of a
# picture's EXIF block, a request log appended with error_log(.., 3, fixed file) beside a CSV export
# through SplFileObject, a command-line job copying a certificate bundle from a fixed address, and
# an old plugin's stand-alone report that requires wp-config.php and runs its own prepared query,
# a domain check comparing a TXT record with its token, reports mailed with imap_mail() to a fixed
# mailbox, a forwarder posting the request body to its configured collector over fsockopen, a
# spreadsheet import converted from UTF-16, and a command-line provisioning script that makes the
# first administrator, a metrics client sending counters to its local daemon over udp://, a
# release-feed reader speaking HTTP over a raw socket, and a single sign-on landing page that logs in
# the account a signed token names.
check_sample_tree "$fix" want "look-alike page"
