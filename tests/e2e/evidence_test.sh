#!/usr/bin/env bash
# Deep-decode evidence end to end: one small webshell per kind of run the
# interpreter used to stop short on (request input through a header or taken
# whole with extract(), a silent sink reached through an assembled name, a hash
# gate, a missing class, request bytes decoded into code, and a file past the
# old 256 KiB decode limit). `qz deepscan` flags each through
# the sink lines it prints; `qz scan` is run for comparison and may miss them.
# Three more: a function the request names called through reflection, a gate
# on a checksum of a cookie, and an upload's content read and written to a
# posted path. More kinds are judged on the sink lines together: a database console
# (connection account and statement both posted, read through a copy of the
# posted array), a program fetched into the temporary folder, made
# executable and started, and an SMTP conversation on a socket whose
# envelope sender and recipient are both posted (the command words assembled
# from pieces, so only the decoder's lines show them).
# Five more of request input the run used to miss: the request taken as a
# list of values (array_values), a gate on a parameter whose name is computed,
# a gate on a custom request header, code served by the script's own stream
# wrapper and included, an uploaded archive unpacked into a posted folder, and
# a dispatcher on a posted action whose command branch is not its first case.
# One more: a program streamed from a URL into a temporary file (fopen of the URL,
# fopen of the file, stream_copy_to_stream), made executable and started.
# Nine more of scripts the run used to stop short on: the old request globals
# ($HTTP_POST_VARS), variables that register_globals filled, a match on a
# posted action, a file written through SplFileObject, a key and a command split
# from one header, a mailer that validates its posted recipient, code in an
# uploaded image's metadata, a posted enum value, and code kept in a database
# row (suspicious).
# Two more: a poller that waits between its commands with usleep (the wait
# used to hold the run past its deadline, which dropped every line), and a
# runner that requires a site loader that is not beside it. One more: a panel
# whose actions are closures in a table picked by a posted name, and a helper
# whose method is named by the request, and a runner that takes one column of
# the request arrays (array_column), a gate on a cookie cast to an integer,
# and a posted [command, options] pair split by a list assignment.
# Seven more: a plugin file that queries the host application's database
# object ($wpdb, never set up in the run) before its command, a call whose
# function and argument are two items of one posted field, a runner that then
# sits in one long built-in call (its earlier lines must survive the stop), a
# posted value handed to preg_replace_callback_array, code fetched from a DNS
# TXT record, code hidden in UTF-7, and a stream filter of the script's own
# that runs the request body. One more: a panel that calls the function
# named by a fixed prefix and the posted action (function_exists and
# call_user_func of 'act_' . $_POST['a']), and a two-request loader that
# keeps the posted code in its session and runs it on the next request.
# And a header's value run as the -c script of a shell through the list form
# of proc_open.
# Two more: a loader that takes its command from the query of the Referer
# header (parse_url, then parse_str), and a panel whose read-only actions each
# end the page with die or exit before the branch that runs the command.
# Benign pages stay clean: a contact form, a setup page that writes posted
# settings into its configuration as quoted values, a page cache named by
# a digest of the requested page, and a single sign-on notice page whose sink
# lines show its settings section read by name (load_config("system")) next to
# the request.
#
# Env: QZ_BIN (built qz), QZ_SOURCE_DIR.
set -euo pipefail

: "${QZ_BIN:?QZ_BIN must name the built qz}"
SRC=${QZ_SOURCE_DIR:-$(cd "$(dirname "$0")/../.." && pwd)}
FIX=$SRC/tests/fixtures/evidence

W=$(mktemp -d /tmp/qz-evidence-e2e.XXXXXX)
cleanup() { rm -rf "$W"; }
trap cleanup EXIT

mkdir -p "$W/bin" "$W/site" "$W/run"
cp "$QZ_BIN" "$W/bin/qz"
QZ="$W/bin/qz"
cp -r "$FIX/shells" "$FIX/benign" "$W/site/"
# Kind 4: a file well past 256 KiB (the dropper behind a long comment block).
{
  echo '<?php'
  for _ in $(seq 1 4000); do echo '// ..................................................................................'; done
  tail -n +2 "$FIX/shells/dropper.php"
} >"$W/site/shells/large_dropper.php"
[ "$(stat -c %s "$W/site/shells/large_dropper.php")" -gt 300000 ] || { echo "FAIL: large fixture too small" >&2; exit 1; }
cd "$W/run"
export QZ_LANG=en-US TERM=dumb
unset QZ_PHPDEEP_BATCH QZB_DECODER_PHP || true

fail() { echo "FAIL: $*" >&2; exit 1; }

SHELLS=(header_input.php dropper.php hash_gate.php standin_class.php large_dropper.php extract_input.php decoded_code.php
  preg_pattern_var.php copied_form_db_console.php temp_program_runner.php reflected_request_function.php
  checksum_gate.php uploaded_file_copied.php pieced_smtp_relay.php request_list_walk.php computed_key_gate.php
  header_gate.php wrapper_served_code.php archive_unpacked_to_posted_path.php switch_dispatch.php
  error_log_appender.php old_post_vars_runner.php register_globals_runner.php match_dispatch.php spl_file_dropper.php
  header_split_command.php validated_mailer.php image_metadata_code.php enum_gated_runner.php db_stored_code.php
  streamed_program_runner.php polling_runner.php missing_loader_runner.php
  table_dispatch_panel.php request_named_method.php column_of_request.php numeric_cookie_gate.php
  posted_job_pair.php host_db_then_command.php posted_element_call.php stuck_builtin_runner.php
  pattern_callback_runner.php dns_txt_loader.php utf7_code.php input_filter_runner.php prefix_dispatch_panel.php
  session_stored_code.php shell_argv_header_runner.php referer_query_loader.php action_chain_panel.php)

found() {  # paths of black and suspicious rows of data.db
  sqlite3 "$W/bin/data.db" "SELECT filepath FROM tbl_b UNION ALL SELECT filepath FROM tbl_s;"
}

scan() {
  local label=$1
  shift
  local rc=0
  rm -f "$W/bin/data.db"
  "$QZ" "$@" >"$W/$label.out" 2>"$W/$label.err" || rc=$?
  [ $rc = 0 ] || { cat "$W/$label.err" >&2; fail "$label: qz $* exited with $rc"; }
}

scan plain scan "$W/site"
plain=$(found)
missed=0
for f in "${SHELLS[@]}"; do
  grep -q "/shells/$f\$" <<<"$plain" || missed=$((missed + 1))
done
echo "plain scan misses $missed of ${#SHELLS[@]} evidence fixtures"

scan deep deepscan "$W/site"
if grep -q "PHP engine failed to initialize" "$W/deep.err"; then
  echo "SKIP: this qz has no embedded interpreter"
  exit 77
fi
deep=$(found)
for f in "${SHELLS[@]}"; do
  grep -q "/shells/$f\$" <<<"$deep" || { cat "$W/deep.out" >&2; fail "deepscan missed $f"; }
done
if grep -q "/benign/" <<<"$deep"; then fail "deepscan flags a benign file: $(grep /benign/ <<<"$deep")"; fi

# The verdicts come from the decoder's sink lines.
matched() {  # the matched texts of the verdict rows of files whose path ends in $1
  sqlite3 "$W/bin/data.db" "SELECT malicious_data FROM tbl_b WHERE filepath LIKE '%$1'
    UNION ALL SELECT malicious_data FROM tbl_s WHERE filepath LIKE '%$1';" |
    python3 -c 'import sys, json, base64
for line in sys.stdin:
    for m in json.loads(line):
        print(base64.b64decode(m["Data"]).decode("utf-8", "replace"))'
}
# (Each rule's match ends where its pattern does.)
while IFS='|' read -r file want; do
  md=$(matched "/$file")
  grep -qF "$want" <<<"$md" || fail "$file: no matched sink line containing $want among: $md"
done <<'EOF_WANT'
header_input.php|system($_REQ"$_SERVER[\"HTTP_
dropper.php|file_put_contents("
standin_class.php|new COM("WScript.Shell
extract_input.php|system($_REQ"
decoded_code.php|assert($_REQ"
preg_pattern_var.php|preg_replace("pattern,$_REQUEST[
copied_form_db_console.php|mysqli->query($_REQ"$_POST[\"statement\"]")
temp_program_runner.php|chmod("/tmp/.session-helper", 448)
reflected_request_function.php|$_POST["cb"]($
checksum_gate.php|shell_exec($_REQ"
uploaded_file_copied.php|fwrite($_REQ"$_SERVER[\"DOCUMENT_ROOT\"]/$_POST[\"to\"]", $_REQ"
pieced_smtp_relay.php|$_REQ"RCPT TO:<$_POST[
request_list_walk.php|shell_exec($_REQ"
computed_key_gate.php|system($_REQ"
header_gate.php|passthru($_REQ"$_SERVER[\"HTTP_
wrapper_served_code.php|system($_REQUEST[
archive_unpacked_to_posted_path.php|ZipArchive->extractTo($_REQ"$_POST[
switch_dispatch.php|passthru($_REQ"
error_log_appender.php|error_log($_REQ"$_POST[
streamed_program_runner.php|chmod("/var/tmp/.fontcache", 493)
old_post_vars_runner.php|passthru($_REQ"
register_globals_runner.php|shell_exec($_REQ"
match_dispatch.php|shell_exec($_REQ"
spl_file_dropper.php|cache_helper.php", $_REQ"
header_split_command.php|system($_REQ"$_SERVER[\"HTTP_
validated_mailer.php|mail($_REQ"$_POST[\"to\"]"
image_metadata_code.php|eval($_FILES
enum_gated_runner.php|shell_exec($_REQ"
db_stored_code.php|eval($_DB["body"]
polling_runner.php|shell_exec($_REQ"
missing_loader_runner.php|passthru($_REQ"
table_dispatch_panel.php|shell_exec($_REQ"
request_named_method.php|shell_exec($_REQ"
column_of_request.php|system($_REQ"
numeric_cookie_gate.php|passthru($_REQ"
posted_job_pair.php|system($_REQ"
host_db_then_command.php|system($_REQ"
posted_element_call.php|$_POST["job"][0]($_REQ"$_POST[
stuck_builtin_runner.php|shell_exec($_REQ"
pattern_callback_runner.php|passthru($_REQ"
dns_txt_loader.php|eval($_URL["dns://
utf7_code.php|eval(system($_POST
input_filter_runner.php|shell_exec($_REQ"
prefix_dispatch_panel.php|shell_exec($_REQ"
session_stored_code.php|eval($_SESSION[
shell_argv_header_runner.php|proc_open(array("/bin/bash", "-c", $_REQ"$_SERVER[\"HTTP_
EOF_WANT

echo "PASS: deepscan flags all ${#SHELLS[@]} evidence fixtures (plain scan misses $missed); benign form clean"
