#!/usr/bin/env bash
# The demo web root: every harmless sample in it is found with the expected verdict, and no
# benign page of it is flagged. Runs `qz scan` when $QZ_BIN has a scan command, else the yara CLI
# with the same rule sources.
set -euo pipefail
: "${QZ_SOURCE_DIR:=$(cd "$(dirname "$0")/../.." && pwd)}"
# shellcheck source=../fixtures/detection/scan_helpers.sh
source "$QZ_SOURCE_DIR/tests/fixtures/detection/scan_helpers.sh"

site="$QZ_SOURCE_DIR/examples/demo-site"
work=$(mktemp -d /tmp/qz-demo-test.XXXXXX)
trap 'rm -rf "$work"' EXIT

# Expected verdict of every sample, by path relative to the web root.
declare -A want=(
  [uploads/avatar.php]=black      # eval of a POST field
  [uploads/thumb.php]=black       # array_map with assert on request input
  [includes/cache.php]=black      # eval(gzinflate(base64_decode(...)))
  [includes/widget.php]=suspicious  # long encoded string beside eval
  [tools/cmd.jsp]=black           # Runtime.exec of a request parameter
  [legacy/admin.asp]=black        # Execute(Request(...))
  [admin/loader.aspx]=black       # AES-decrypted request body loaded as an assembly
  [cgi-bin/cmd.cgi]=black         # CGI parameter run through backticks/system
)

detection_scan "$site" "$work/verdicts.txt"
echo "mode: $DETECTION_MODE"

fail=0
check_verdicts "$site" "$work/verdicts.txt" want "benign file" || fail=1

# Every file of the web root is either a listed sample or must stay clean; make sure the
# benign side is not empty, so the check above means something.
benign=$(find "$site" -type f | wc -l)
[ "$benign" -gt "${#want[@]}" ] || { echo "FAIL: demo site has no benign files"; fail=1; }

# Texts in the shape the deep PHP decoder prints (placeholders for request input, one line per
# eval layer, preg_replace /e and variable-call lines) must be judged black by the rules that
# exist for decoded text. The scanner matches such text in memory, so this part uses the yara CLI.
if command -v yarac >/dev/null && command -v yara >/dev/null; then
  mapfile -t yars < <(ls "$QZ_SOURCE_DIR"/data/yara/*.yar | sort)
  yarac -d rule_version=1 "${yars[@]}" "$work/rules.yarc"
  for f in "$QZ_SOURCE_DIR"/tests/fixtures/detection/decoded/*.txt; do
    first=$(yara -C -m "$work/rules.yarc" "$f" | head -1)
    if ! grep -Eq 'handle ?=1' <<<"$first"; then
      echo "FAIL: decoded text not judged black: $(basename "$f") (${first%% *})"
      fail=1
    fi
  done
fi

[ $fail -eq 0 ] && echo "ok: ${#want[@]} samples found, $((benign - ${#want[@]})) benign files clean, decoded texts black"
exit $fail
