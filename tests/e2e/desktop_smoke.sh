#!/usr/bin/env bash
# Starts the real desktop window under Xvfb and checks its title and size; saves a screenshot.
set -euo pipefail

if [[ "${1:-}" == --inner ]]; then
  inside_display=1
  shift
fi
binary="$1"
artifacts="${HALVORIX_ARTIFACTS:-$(pwd)/test-artifacts}"
mkdir -p "$artifacts"
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT

inner() {
  # A session bus keeps WebKit's helper processes quiet; the window does not need one.
  APPDATA="$home/appdata" HOME="$home" "$binary" >"$home/out.log" 2>&1 &
  local pid=$!
  local window=""
  for _ in $(seq 1 200); do
    window="$(xdotool search --name '^Halvorix Suite$' 2>/dev/null | head -n 1 || true)"
    [[ -n "$window" ]] && break
    kill -0 "$pid" 2>/dev/null || { cat "$home/out.log"; echo "the program ended early"; return 1; }
    sleep 0.1
  done
  if [[ -z "$window" ]]; then
    cat "$home/out.log"
    echo "no window titled 'Halvorix Suite' appeared"
    kill "$pid"
    return 1
  fi
  sleep 3  # let the page boot before the screenshot
  local info
  info="$(xwininfo -id "$window")"
  local width height
  width="$(awk '/Width:/ {print $2}' <<<"$info")"
  height="$(awk '/Height:/ {print $2}' <<<"$info")"
  import -window root "$artifacts/desktop-window.png" || true
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  echo "window: ${width}x${height}"
  [[ "$width" == 1280 && "$height" == 800 ]] || { echo "expected 1280x800"; return 1; }
  echo "1 passed, 0 failed"
}

if [[ -n "${inside_display:-}" ]]; then
  inner
else
  xvfb-run -a -s "-screen 0 1920x1080x24" "$0" --inner "$binary"
fi
