#!/usr/bin/env bash
# "--service" started by hand: the dispatcher cannot start, one line on stderr, exit code 1.
# "--Service" is no service flag: the program starts its interactive mode instead.
set -uo pipefail

binary="$1"
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
passed=0
failures=0
# check <description> <command...>: counts the outcome, prints the failures.
check() {
  local what="$1"
  shift
  if "$@"; then passed=$((passed + 1)); else echo "FAILED: $what"; failures=$((failures + 1)); fi
}

APPDATA="$home/appdata" "$binary" somewhere --service >"$home/out" 2>"$home/err"
code=$?
expected="Service error: Failed to start service dispatcher: IO error in winapi call"
check "--service exits 1 (got $code)" test "$code" -eq 1
check "--service error line (got: $(cat "$home/err"))" test "$(cat "$home/err")" = "$expected"
check "--service prints nothing on stdout" test ! -s "$home/out"
check "--service leaves the desktop database alone" test ! -e "$home/appdata"

APPDATA="$home/appdata" DISPLAY= WAYLAND_DISPLAY= "$binary" --Service >"$home/out2" 2>"$home/err2" &
pid=$!
for _ in $(seq 1 100); do
  grep -q "is serving on" "$home/out2" && break
  sleep 0.1
done
check "--Service starts the interactive mode" \
  grep -q "^Halvorix Suite is serving on http://127.0.0.1:[0-9]*/#token=[0-9a-f]\{32\}$" "$home/out2"
kill -TERM "$pid" 2>/dev/null
wait "$pid"
stop_code=$?
check "SIGTERM ends the bridge with 0 (got $stop_code)" test "$stop_code" -eq 0

echo "$passed passed, $failures failed"
[[ $failures -eq 0 ]]
