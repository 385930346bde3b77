#!/usr/bin/env bash
# Starts the real desktop window under Xvfb and checks its title, size and icon; saves a screenshot.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

binary="$1"
artifacts="${HALVORIX_ARTIFACTS:-$(pwd)/test-artifacts}"
mkdir -p "$artifacts"
home="$(mktemp -d)"
xvfb=""
pid=""
cleanup() {
  [[ -n "$pid" ]] && kill "$pid" 2>/dev/null
  [[ -n "$xvfb" ]] && kill "$xvfb" 2>/dev/null
  rm -rf "$home"
}
trap cleanup EXIT

# The server picks a free display itself and names it once it takes connections, so that tests
# and builds beside this one never meet on a display number.
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$home/display" 2>"$home/xvfb.log" &
xvfb=$!
if ! wait_for "$WAIT_SECONDS" line_or_exit "$xvfb" "$home/display" '^[0-9]' || ! running "$xvfb"; then
  cat "$home/xvfb.log"
  echo "Xvfb named no display"
  exit 1
fi
export DISPLAY=":$(head -n 1 "$home/display")"

# A session bus keeps WebKit's helper processes quiet; the window does not need one.
APPDATA="$home/appdata" HOME="$home" "$binary" >"$home/out.log" 2>&1 &
pid=$!

window=""
find_window() {
  window="$(xdotool search --name '^Halvorix Suite$' 2>/dev/null | head -n 1 || true)"
  [[ -n "$window" ]]
}
if ! wait_for "$WAIT_SECONDS" find_window; then
  cat "$home/out.log"
  running "$pid" && echo "no window titled 'Halvorix Suite' appeared" || echo "the program ended early"
  exit 1
fi

# The page has booted once the layout's sidebar is drawn: the splash leaves the window's left
# strip one colour.
sidebar_drawn() {
  running "$pid" || return 0
  local colours
  colours="$(timeout 20 import -window "$window" -crop 250x800+0+0 png:- 2>/dev/null | identify -format '%k' - 2>/dev/null)"
  [[ -n "$colours" && "$colours" -gt 100 ]]
}
wait_for "$WAIT_SECONDS" sidebar_drawn || echo "the page did not boot; the screenshot shows what there was"
running "$pid" || { cat "$home/out.log"; echo "the program ended early"; exit 1; }

info="$(xwininfo -id "$window")"
# The window manager's icon property: width, height, then one ARGB value a pixel.
# (As plain numbers: xprop otherwise draws the icon as text.)
icon="$(xprop -id "$window" -notype -f _NET_WM_ICON 32c ' $0+\n' _NET_WM_ICON 2>/dev/null | head -n 1 || true)"
read -r -a icon_values <<<"$(sed -e 's/^_NET_WM_ICON *//' -e 's/,/ /g' <<<"$icon")"
opaque_pixels=0
for value in "${icon_values[@]:2}"; do
  if [[ "$value" =~ ^[0-9]+$ ]] && (( (value >> 24) == 255 )); then opaque_pixels=$((opaque_pixels + 1)); fi
done
width="$(awk '/Width:/ {print $2}' <<<"$info")"
height="$(awk '/Height:/ {print $2}' <<<"$info")"
import -window root "$artifacts/desktop-window.png" || true
kill "$pid"
wait "$pid" 2>/dev/null || true
pid=""
echo "window: ${width}x${height}; icon: ${icon_values[0]:-none}x${icon_values[1]:-none}, ${opaque_pixels} opaque pixels"
check "the window is 1280x800" test "$width" == 1280 -a "$height" == 800
check "the window's icon is the program's own 16x16" \
  test "${icon_values[0]:-}" == 16 -a "${icon_values[1]:-}" == 16 -a "${#icon_values[@]}" == 258
# The cat on its tile: opaque but for the rounded corners.
check "the icon is drawn, not blank" test "$opaque_pixels" -gt 200
summary
