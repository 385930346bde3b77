#!/usr/bin/env bash
# The command line of the real program: --help, --version, and a port another instance holds.
set -uo pipefail
source "$(dirname "$0")/lib.sh"

binary="$1"
home="$(mktemp -d)"
first=""
trap '[[ -n "$first" ]] && kill "$first" 2>/dev/null; rm -rf "$home"' EXIT

export APPDATA="$home/appdata" DISPLAY= WAYLAND_DISPLAY=

"$binary" --version >"$home/version" 2>&1
code=$?
check "--version exits 0 (got $code)" test "$code" -eq 0
check "--version line (got: $(cat "$home/version"))" test "$(cat "$home/version")" = "Halvorix Suite 1.0.0"

"$binary" --help >"$home/help" 2>&1
code=$?
check "--help exits 0 (got $code)" test "$code" -eq 0
for option in --serve "--port N" --service --help --version; do
  check "--help names $option" grep -q -- "$option" "$home/help"
done
check "--help opens no database" test ! -e "$home/appdata/Halvorix"

"$binary" --serve >"$home/first.out" 2>"$home/first.err" &
first=$!
wait_for_serving "$first" "$home/first.out"
port="$(sed -n 's#.*http://127.0.0.1:\([0-9]*\)/.*#\1#p' "$home/first.out")"
check "the first instance serves" test -n "$port"
"$binary" --serve --port "$port" >"$home/second.out" 2>"$home/second.err"
code=$?
check "a second instance on port $port exits 1 (got $code)" test "$code" -eq 1
check "it says the port is taken (got: $(cat "$home/second.err"))" \
  grep -q "Port $port is already in use" "$home/second.err"
check "it prints no serving line" test ! -s "$home/second.out"

summary
