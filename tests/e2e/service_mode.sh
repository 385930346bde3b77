#!/usr/bin/env bash
# "--service" on Linux: a foreground service host. It reports RUNNING, monitors (a connection to
# a suspicious port held open by this script is recorded, once however many cycles see it), stops on SIGTERM (Stop) or SIGUSR1
# (Shutdown) with STOPPED and exit code 0, refuses a second host on the same app folder, keeps a
# stop that arrives before the service is ready, and runs without a database or a lock (saying
# so) where the app folder cannot be made. "--Service" is no service flag.
set -uo pipefail
source "$(dirname "$0")/lib.sh"

binary="$1"
model_fake="$2"
home="$(mktemp -d)"
peer=""
fake=""
service=""
cleanup() {
  exec 3>&- 2>/dev/null
  [[ -n "$service" ]] && kill -KILL "$service" 2>/dev/null
  [[ -n "$peer" ]] && kill -TERM "$peer" 2>/dev/null && wait "$peer" 2>/dev/null
  [[ -n "$fake" ]] && kill -TERM "$fake" 2>/dev/null && wait "$fake" 2>/dev/null
  rm -rf "$home"
}
trap cleanup EXIT
export DISPLAY= WAYLAND_DISPLAY=
database="$home/appdata/Halvorix/halvorix.db"

# start_service <name>: runs the host in the background with its output in $home/<name>.*
start_service() {
  APPDATA="$home/appdata" "$binary" --service >"$home/$1.out" 2>"$home/$1.err" &
  service=$!
}

# stop_service <signal>: sends it and waits for the end; sets $code to the exit code.
stop_service() {
  kill -"$1" "$service"
  await_service
}

# await_service: waits for the service to end (a hang is killed at the limit); sets $code to the
# exit code.
await_service() {
  wait_for "$WAIT_SECONDS" ended "$service" || kill -KILL "$service"
  wait "$service"
  code=$?
  service=""
}

count() {
  sqlite3 "$database" "$1" 2>/dev/null
}

# at_least <n> <query>: whether the query's count has reached n.
at_least() {
  local got
  got="$(count "$2")"
  [[ -n "$got" && "$got" -ge "$1" ]]
}

# A loopback listener on one of the suspicious ports (a bridge of the program itself, with an
# app folder of its own), and one connection to it held open by this shell.
for port in 5555 31337 12345 6666 4444; do
  APPDATA="$home/peer" "$binary" --serve --port "$port" >"$home/peer.out" 2>"$home/peer.err" &
  peer=$!
  if wait_for_serving "$peer" "$home/peer.out"; then break; fi
  kill -TERM "$peer" 2>/dev/null
  wait "$peer" 2>/dev/null
  peer=""
done
check "a listener on a suspicious port" test -n "$peer"
exec 3<>"/dev/tcp/127.0.0.1/$port"

# Default configuration: one cycle, then SIGTERM.
start_service first
check "RUNNING is reported" wait_for "$WAIT_SECONDS" grep -qx "Service status: RUNNING" "$home/first.out"
check "the open connection is recorded" wait_for "$WAIT_SECONDS" at_least 1 \
  "SELECT COUNT(*) FROM threats WHERE name = 'Suspicious connection to 127.0.0.1:$port'"
check "the start entry" test "$(count "SELECT title || '|' || description || '|' || severity || '|' || module \
  FROM activity_log WHERE event_type = 'service_started'")" = \
  "Halvorix service started|Halvorix service started|info|service"
check "the suspicious-connection entry" test "$(count "SELECT COUNT(*) FROM activity_log \
  WHERE event_type = 'suspicious_connection' AND title LIKE 'Detected % suspicious network connections'")" -ge 1
check "the threat row's fields" test "$(count "SELECT severity || '|' || status || '|' || \
  (scan_id IS NULL) || '|' || (detected_at LIKE '%+00:00') FROM threats LIMIT 1")" = "high|detected|1|1"

# A second host on the same app folder refuses.
APPDATA="$home/appdata" "$binary" --service >"$home/second.out" 2>"$home/second.err"
code=$?
check "a second host exits 1 (got $code)" test "$code" -eq 1
check "a second host says why (got: $(cat "$home/second.err"))" \
  grep -q "^Service error: Failed to start service dispatcher: " "$home/second.err"
check "a second host reports nothing" test ! -s "$home/second.out"

stop_service TERM
check "SIGTERM ends the service with 0 (got $code)" test "$code" -eq 0
check "STOPPED is the last report" test "$(tail -n 1 "$home/first.out")" = "Service status: STOPPED"
check "the stop entry" test "$(count "SELECT COUNT(*) FROM activity_log WHERE event_type = 'service_stopped'")" -eq 1
check "no error on a clean run (got: $(grep -v '^Note: ' "$home/first.err"))" \
  test -z "$(grep -v '^Note: ' "$home/first.err")"

# A loopback stand-in for the management server: the heartbeat that each cycle sends when its
# interval is 0 shows that the cycle ran.
"$model_fake" >"$home/fake.out" 2>"$home/fake.err" &
fake=$!
check "the stand-in server listens" wait_for "$WAIT_SECONDS" grep -q "^control=" "$home/fake.out"
read -r control heartbeat_port < <(sed -n 's/^control=\([0-9]*\) service=\([0-9]*\)$/\1 \2/p' \
  "$home/fake.out")

# at_least_heartbeats <n>: whether the stand-in has had n service heartbeats.
at_least_heartbeats() {
  local got
  got="$(curl -s "http://127.0.0.1:$control/requests" | grep -o '"/api/v1/endpoints/heartbeat"' |
    wc -l)"
  [[ "$got" -ge "$1" ]]
}

# Interval 0 rests a second between cycles; SIGUSR1 is Shutdown.
sqlite3 "$database" "INSERT OR REPLACE INTO settings (key, value, updated_at) VALUES ('service_config', \
  '{\"monitoring_interval_secs\": 0, \"heartbeat_interval_secs\": 0, \"auto_scan_enabled\": true, \
  \"real_time_protection\": true, \"network_monitoring\": true}', datetime('now')), \
  ('msp_server_url', 'http://127.0.0.1:$heartbeat_port', datetime('now'))"
threats_query="SELECT COUNT(*) FROM threats WHERE name = 'Suspicious connection to 127.0.0.1:$port'"
entries_query="SELECT COUNT(*) FROM activity_log WHERE event_type = 'suspicious_connection'"
# Other programs on this machine may hold suspicious connections of their own: an activity entry
# is written only in a cycle that saw a new one, so entries never outnumber the new rows.
all_threats_query="SELECT COUNT(*) FROM threats WHERE name LIKE 'Suspicious connection to %'"
threats_before="$(count "$threats_query")"
entries_before="$(count "$entries_query")"
all_threats_before="$(count "$all_threats_query")"
start_service fast
check "RUNNING again" wait_for "$WAIT_SECONDS" grep -qx "Service status: RUNNING" "$home/fast.out"
check "cycles about a second apart" wait_for "$WAIT_SECONDS" at_least_heartbeats 4
# A new start has seen nothing yet: the connection held open through its cycles is new to it once.
check "one threat row for the connection held open (got $(($(count "$threats_query") - threats_before)))" \
  test "$(count "$threats_query")" -eq $((threats_before + 1))
entries_added=$(($(count "$entries_query") - entries_before))
rows_added=$(($(count "$all_threats_query") - all_threats_before))
check "an activity entry only for cycles with new connections (got $entries_added for $rows_added)" \
  test "$entries_added" -ge 1 -a "$entries_added" -le "$rows_added"
stop_service USR1
check "SIGUSR1 ends the service with 0 (got $code)" test "$code" -eq 0
check "STOPPED after SIGUSR1" test "$(tail -n 1 "$home/fast.out")" = "Service status: STOPPED"

# A stop sent as soon as the host takes signals is kept until the service can take it.
# The dispatcher's thread unblocks them only while it waits for them, so a thread that has them
# blocked shows that the host has set up.
signals_blocked() {
  local mask
  for status in /proc/"$service"/task/*/status; do
    mask="$(sed -n 's/^SigBlk:[[:space:]]*//p' "$status" 2>/dev/null)"
    [[ -n "$mask" ]] && (((16#$mask & 16#4000) != 0)) && return 0
  done
  return 1
}
start_service early
check "the host blocks SIGTERM" wait_for "$WAIT_SECONDS" signals_blocked
kill -TERM "$service"
await_service
check "an early SIGTERM still ends the service with 0 (got $code)" test "$code" -eq 0
check "an early stop still runs the stop sequence" grep -qx "Service status: STOPPED" "$home/early.out"

exec 3>&-

# An app folder that cannot be made (its parent is a file): the service runs without a database
# and without the lock, and says so on standard error.
touch "$home/not-a-folder"
APPDATA="$home/not-a-folder" "$binary" --service >"$home/nofolder.out" 2>"$home/nofolder.err" &
service=$!
check "RUNNING without an app folder (got: $(cat "$home/nofolder.err"))" \
  wait_for "$WAIT_SECONDS" grep -qx "Service status: RUNNING" "$home/nofolder.out"
stop_service TERM
check "it ends with 0 (got $code)" test "$code" -eq 0
check "STOPPED without an app folder" test "$(tail -n 1 "$home/nofolder.out")" = "Service status: STOPPED"
check "it says that no lock was taken" \
  grep -q "^Warning: No service host lock was taken (cannot open $home/not-a-folder/Halvorix/" "$home/nofolder.err"
check "it says that there is no database" \
  grep -q "^Warning: Failed to initialize database: " "$home/nofolder.err"
check "no service error" test -z "$(grep '^Service error' "$home/nofolder.err")"

# "--Service" is no service flag: the program starts its interactive mode instead.
APPDATA="$home/other" "$binary" --Service >"$home/out2" 2>"$home/err2" &
pid=$!
wait_for_serving "$pid" "$home/out2"
check "--Service starts the interactive mode" \
  grep -q "^Halvorix Suite is serving on http://127.0.0.1:[0-9]*/#token=[0-9a-f]\{32\}$" "$home/out2"
kill -TERM "$pid" 2>/dev/null
wait "$pid"
stop_code=$?
check "SIGTERM ends the bridge with 0 (got $stop_code)" test "$stop_code" -eq 0

summary
