#!/usr/bin/env bash
# Makes docs/screenshot.png: the main window on a virtual display with a
# window manager, so that the title bar shows as on a desktop.
# Usage: scripts/screenshot.sh [build folder]   (default build/dev)
set -euo pipefail
cd "$(dirname "$0")/.."
program=${1:-build/dev}/qt/vantrel
[ -x "$program" ] || { echo "screenshot: build first (make test)" >&2; exit 1; }

display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 640x400x24 -nolisten tcp &
xvfb=$!
trap 'kill $(jobs -p) 2>/dev/null || true' EXIT
sleep 1
export DISPLAY=$display
openbox --sm-disable 2>/dev/null &
sleep 1
"$program" &
window=
for _ in $(seq 50); do
    window=$(xwininfo -root -tree 2>/dev/null | awk '/"VantrelV[0-9.]+ byKorsa"/ { print $1 }' | head -n 1)
    [ -n "$window" ] && break
    sleep 0.2
done
[ -n "$window" ] || { echo "screenshot: the window did not appear" >&2; exit 1; }
sleep 1  # let it paint
mkdir -p docs
import -frame -window "$window" docs/screenshot.png
echo "wrote docs/screenshot.png"
