#!/usr/bin/env bash
# Start-up and the database across real processes: migrations once, the no-database mode, and
# settings that survive a restart of the program.
set -uo pipefail
source "$(dirname "$0")/lib.sh"

binary="$1"
home="$(mktemp -d)"
pid=""
trap '[[ -n "$pid" ]] && kill "$pid" 2>/dev/null; rm -rf "$home"' EXIT

# start <appdata> <name>: runs the bridge, waits for its line, sets url, port and token.
start() {
  APPDATA="$1" DISPLAY= WAYLAND_DISPLAY= "$binary" --serve >"$home/$2.out" 2>"$home/$2.err" &
  pid=$!
  wait_for_serving "$pid" "$home/$2.out"
  local line
  line="$(grep "is serving on" "$home/$2.out")"
  port="$(sed -E 's|.*127\.0\.0\.1:([0-9]+)/.*|\1|' <<<"$line")"
  token="${line##*token=}"
}
stop() {
  kill -TERM "$pid"
  wait "$pid"
  pid=""
}
call() {  # call <command> <json>: prints the body, then the status on its own line
  curl -s -w '\n%{http_code}' -H "X-Halvorix-Token: $token" -d "$2" "http://127.0.0.1:$port/ipc/$1"
}

appdata="$home/appdata"
start "$appdata" first
expected_first=$'Applied migration: 001_initial_schema\nApplied migration: 002_server_config\nApplied migration: 003_activity_log\nApplied migration: 004_compliance'
check "first start applies the migrations in order" \
  test "$(grep '^Applied migration: ' "$home/first.out")" = "$expected_first"
check "migrations come before the serving line" \
  test "$(grep -n 'is serving on' "$home/first.out" | cut -d: -f1)" = 5
check "update_settings answers" grep -q '^200$' <(call update_settings \
  '{"settings":{"theme":"light","auto_start":true,"real_time_protection":true,"auto_update":false,"notifications_enabled":true,"scan_on_startup":false,"modules_enabled":{"scanner":true,"firewall":false,"encryption":true,"vulnerability":true,"network":true,"vpn":true,"agent":true}}}')
stop

start "$appdata" second
check "a second start applies nothing" test -z "$(grep 'Applied migration' "$home/second.out")"
settings="$(call get_settings '{}')"
check "settings survive the restart" grep -q '"theme":"light","auto_start":true' <<<"$settings"
check "module switches survive the restart" grep -q '"firewall":false' <<<"$settings"
stop

touch "$home/not-a-folder"
start "$home/not-a-folder" nodb
check "a failed open prints the warning" grep -q '^Warning: Failed to initialize database: ' "$home/nodb.err"
check "the program serves without a database" test -n "$port"
check "reads find nothing" test "$(call db_get_setting '{"key":"theme"}')" = $'null\n200'
check "writes succeed storing nothing" test "$(call db_set_setting '{"key":"k","value":"v"}')" = $'null\n200'
check "counts are zero" grep -q '"total_threats":0' <(call db_get_threat_stats '{}')
stop

summary
