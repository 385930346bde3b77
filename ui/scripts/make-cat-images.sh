#!/usr/bin/env bash
# Regenerates static/images/*.webp from scripts/draw-cats.mjs (needs Debian's `webp` package).
set -euo pipefail
cd "$(dirname "$0")/.."
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
node scripts/draw-cats.mjs "$tmp"
cwebp -quiet -lossless "$tmp/face.png" -o static/images/pixel-cat.webp
img2webp -loop 0 -lossless \
	-d 1800 "$tmp/sit.png" -d 140 "$tmp/blink.png" -d 900 "$tmp/sit.png" \
	-d 260 "$tmp/flick.png" -d 260 "$tmp/sit.png" -d 260 "$tmp/flick.png" \
	-o static/images/animated-sitting-cat.webp
