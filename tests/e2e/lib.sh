# What the command-line tests of the real program share: counting checks and waiting for
# something to happen. Sourced by the scripts beside it.

passed=0
failures=0

# check <description> <command...>: counts the outcome, prints the failures.
check() {
  local what="$1"
  shift
  if "$@"; then passed=$((passed + 1)); else echo "FAILED: $what"; failures=$((failures + 1)); fi
}

# summary: the closing line, and the script's outcome.
summary() {
  echo "$passed passed, $failures failed"
  [[ $failures -eq 0 ]]
}

# Hang detectors only: the tests run beside others on a machine of two cores, so what must happen
# "at once" gets this long.
WAIT_SECONDS=60

# wait_for <seconds> <command...>: asks every 0.1 s until the command succeeds; fails after the
# limit.
wait_for() {
  local limit=$(($1 * 10))
  shift
  for _ in $(seq 1 "$limit"); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

# running <pid>: whether the process is still there (and not a zombie of ours).
running() {
  [[ -d /proc/$1 ]] && ! grep -q '^State:[[:space:]]*Z' "/proc/$1/status" 2>/dev/null
}

# line_or_exit <pid> <file> <pattern>: whether the file holds the line, or the process has ended
# (so that a wait for a line that will never come ends at once).
line_or_exit() {
  grep -q -- "$3" "$2" 2>/dev/null || ! running "$1"
}

# wait_for_serving <pid> <file>: waits until the program prints its serving line into the file;
# fails when it ends first or after the limit.
wait_for_serving() {
  wait_for "$WAIT_SECONDS" line_or_exit "$1" "$2" "is serving on" && grep -q "is serving on" "$2"
}

# ended <pid>: whether the process has ended.
ended() {
  ! running "$1"
}
