# Shared by the end-to-end scripts: `check NAME COMMAND...` runs the command,
# prints "ok   NAME" or "FAIL NAME", and remembers a failure in $fail, which
# the script returns at its end.
fail=0
check() {
  local name=$1
  shift
  if "$@"; then echo "ok   $name"; else echo "FAIL $name"; fail=1; fi
}
