#!/usr/bin/env bash
# Checks the programs as the Debian packages installed them (run it after
# `apt-get install ./build/package/*.deb`): the desktop entry and the AppStream
# metadata validate, the manual pages are found, the command line runs, the
# offline page is there, and the window maps on a virtual display, under the
# class its desktop entry names, and ends with status 0 when the window manager
# closes it, as a click on its close box would.
set -euo pipefail
cd "$(dirname "$0")/.."

app_id=example.mellowby.Vantrel
desktop=/usr/share/applications/$app_id.desktop

if [ "${1:-}" != --inside-display ]; then
    desktop-file-validate "$desktop"
    appstreamcli validate --no-net "/usr/share/metainfo/$app_id.metainfo.xml"
    # The package's files alone, as a tree: the metadata's desktop id must be
    # the desktop entry that the package installed.
    tree=$(mktemp -d)
    trap 'rm -rf "$tree"' EXIT
    dpkg -L vantrel | while read -r f; do
        if [ -f "$f" ]; then install -D -m 644 "$f" "$tree$f"; fi
    done
    appstreamcli validate-tree --no-net "$tree"
    rm -rf "$tree"
    man -w vantrel vantrel-cli >/dev/null
    /usr/bin/vantrel-cli --version
    # The offline page, whole: its policy, its module and its script.
    grep -q 'Content-Security-Policy' /usr/share/vantrel/web/vantrel.html
    grep -q 'createVantrel({ wasmBinary })' /usr/share/vantrel/web/vantrel.html
    exec xvfb-run -a -s "-screen 0 800x600x24 -nolisten tcp" "$0" --inside-display
fi

# A window manager first, as on a desktop; it lists and closes the window.
openbox --sm-disable 2>/dev/null &
wm=$!
trap 'kill "$wm" 2>/dev/null || true' EXIT
for _ in $(seq 100); do
    wmctrl -m >/dev/null 2>&1 && break
    sleep 0.1
done

# Ended after a minute if closing it does not end it.
timeout 60 /usr/bin/vantrel &
program=$!

# The desktop entry ties the running window to itself through this class.
class=$(sed -n 's/^StartupWMClass=//p' "$desktop")
window=
for _ in $(seq 100); do
    # wmctrl -lx lists the managed windows as: id desktop instance.class host title
    window=$(wmctrl -lx 2>/dev/null | awk -v c="$class" '{ split($3, n, "."); if (n[1] == c || n[2] == c) { print $1; exit } }' || true)
    [ -n "$window" ] && break
    sleep 0.1
done
if [ -z "$window" ]; then
    echo "check-installed: no window of class $class appeared" >&2
    wmctrl -lx >&2 || true
    kill "$program" 2>/dev/null || true
    exit 1
fi
xwininfo -id "$window" | grep -q "Map State: IsViewable" \
    || { echo "check-installed: window $window is not mapped" >&2; exit 1; }
echo "check-installed: window $window ($class) is mapped; closing it"

wmctrl -ic "$window"
status=0
wait "$program" || status=$?
[ "$status" -eq 0 ] || { echo "check-installed: vantrel ended with status $status" >&2; exit 1; }
echo "check-installed: vantrel closed with status 0"
