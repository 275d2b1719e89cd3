#!/usr/bin/env bash
# The scan on a terminal (inside tmux): the spinner while files are counted,
# one progress line updated in place, and coloured lines; the same scan piped
# to a file carries no escape codes at all.
set -uo pipefail
QZ=${QZ_BIN:?QZ_BIN must name the built qz}
command -v tmux >/dev/null || { echo "skip: tmux not installed"; exit 0; }
W=$(mktemp -d)
SOCK=$W/tmux.sock
trap 'tmux -S "$SOCK" kill-server 2>/dev/null; [ -n "${KEEP:-}" ] || rm -rf "$W"' EXIT
. "$(dirname "$0")/lib.sh"  # check
has() { LC_ALL=C grep -qaF -- "$1" "$W/raw"; }

mkdir -p "$W/bin" "$W/tree"
cp "$QZ" "$W/bin/qz"
# Enough files for a scan of several seconds, so the progress line is redrawn.
python3 - "$W/tree" <<'PY'
import os, sys
root = sys.argv[1]
for d in range(12):
    os.makedirs(f"{root}/d{d:02}")
    for i in range(800):
        with open(f"{root}/d{d:02}/f{i:03}.php", "w") as f:
            f.write(f"<?php echo 'page {d} {i}';\n")
with open(f"{root}/shell.php", "w") as f:
    f.write('<?php eval($_POST["x"]);?>\n')
PY

# The pane's output is copied byte for byte into raw; the scan starts once the copy is in place.
tmux -S "$SOCK" new-session -d -s scan -x 220 -y 60 \
  "cd '$W' && while [ ! -e '$W/go' ]; do sleep 0.05; done; env TERM=xterm-256color QZ_LANG=en QZ_GEOIP_URL= QZ_API_ENDPOINT= '$W/bin/qz' scan tree; echo \$? > '$W/status'; sleep 30"
tmux -S "$SOCK" pipe-pane -o -t scan "cat > '$W/raw'"
touch "$W/go"
for _ in $(seq 600); do [ -s "$W/status" ] && break; sleep 0.1; done
sleep 0.3
tmux -S "$SOCK" capture-pane -p -t scan >"$W/screen"

check "tty: status 0" test "$(cat "$W/status" 2>/dev/null)" = 0
check "tty: spinner frame in white" has $'\x1b[37m|\x1b[0m '
check "tty: spinner erases its frame (backspaces, DELs, CR, erase line)" has $'\b\b\b\b\b\b\b\b\b\b\b\x7f\x7f\x7f\x7f\x7f\x7f\x7f\x7f\x7f\x7f\x7f\r\x1b[K'
check "tty: spinner ends its line" has $'\r\x1b[K\b\b\n'
check "tty: green start line" has $'\x1b[32m[*] start scanning at '
check "tty: yellow logo" has $'\x1b[33m'
check "tty: red cloud notice" has $'\x1b[31m[*] cloud service is not valid'
redraws=$(LC_ALL=C grep -aoE $'\r\\|[#-]{10}\\| [0-9]+/9601 ' "$W/raw" | sort -u | wc -l)
check "tty: progress line redrawn with new counts (saw $redraws)" test "$redraws" -ge 2
# Every redraw starts with a carriage return on the same line: one line holds them all.
check "tty: progress updates stay on one line" test "$(LC_ALL=C awk '/iters\/sec/ {n++} END {print n+0}' "$W/raw")" = 1
check "tty: one progress line on the screen" test "$(grep -c 'iters/sec' "$W/screen")" = 1
check "tty: final line on the screen" grep -qF '|##########| 9601/9601 100% [elapsed: ' "$W/screen"
check "tty: table on the screen" grep -qF '| BLACK    |        0 |      1 |' "$W/screen"

# The same scan piped: no escape code of any kind, no spinner.
(cd "$W" && env TERM=xterm-256color QZ_LANG=en QZ_GEOIP_URL= QZ_API_ENDPOINT= "$W/bin/qz" scan tree >"$W/piped" 2>/dev/null)
check "piped: status 0" test $? = 0
check "piped: no escape codes" bash -c '! LC_ALL=C grep -qa $'"'"'\x1b'"'"' "$1"' _ "$W/piped"
check "piped: no spinner erasing" bash -c '! LC_ALL=C grep -qa $'"'"'\x7f'"'"' "$1"' _ "$W/piped"
check "piped: summary present" grep -qF '| BLACK    |        0 |      1 |' "$W/piped"

# TERM=dumb on a terminal: no colour codes and no spinner on standard output either.
mkdir -p "$W/empty"
tmux -S "$SOCK" new-session -d -s dumb -x 220 -y 60 \
  "cd '$W' && while [ ! -e '$W/go2' ]; do sleep 0.05; done; env TERM=dumb QZ_LANG=en QZ_GEOIP_URL= QZ_API_ENDPOINT= '$W/bin/qz' scan empty 2>/dev/null; echo \$? > '$W/status2'; sleep 30"
tmux -S "$SOCK" pipe-pane -o -t dumb "cat > '$W/raw2'"
touch "$W/go2"
for _ in $(seq 300); do [ -s "$W/status2" ] && break; sleep 0.1; done
sleep 0.3
check "dumb: status 0" test "$(cat "$W/status2" 2>/dev/null)" = 0
check "dumb: summary shown" env LC_ALL=C grep -qaF 'none webshell was found' "$W/raw2"
check "dumb: no colour or cursor codes" bash -c '! LC_ALL=C grep -qa $'"'"'\x1b\['"'"' "$1"' _ "$W/raw2"
exit $fail
