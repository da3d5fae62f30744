#!/usr/bin/env bash
# Checks the programs as the Debian packages installed them (run it after
# `apt-get install ./build/package/*.deb`): the desktop entry and the AppStream
# metadata validate, the manual pages are found, the command line runs, the
# offline page is there, and the window maps on a virtual display, under the
# class its desktop entry names, and ends with status 0 when the window manager
# closes it, as a click on its close box would. Then a thunder:// link opened
# as a browser opens it (xdg-open) starts the window showing its address, and
# a later start hands its link to that window.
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
    # The links it opens, as the desktop entry declares them and the
    # system's MIME cache, which the package's trigger rebuilt, lists them.
    grep -qx 'Exec=vantrel -- %u' "$desktop"
    for scheme in thunder flashget qqdl; do
        grep -q "^MimeType=\(.*;\)\?x-scheme-handler/$scheme;" "$desktop"
        grep -q "^x-scheme-handler/$scheme=\(.*;\)\?$app_id.desktop;" /usr/share/applications/mimeinfo.cache
    done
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

# A link opened as a browser opens it. The user's session folder, where the
# window waits for later starts, is one of our own here.
XDG_RUNTIME_DIR=$(mktemp -d)
export XDG_RUNTIME_DIR
windows() { wmctrl -lx 2>/dev/null | awk -v c="$class" '{ split($3, n, "."); if (n[1] == c || n[2] == c) print $1 }'; }
# The output box's text, as the user gets it: 按钮3 copies it (the message
# box that says so is answered with Enter), and the clipboard is read.
shown() {
    xdotool mousemove --window "$1" $((369 + 60)) $((147 + 10)) click 1
    for _ in $(seq 100); do [ "$(windows | wc -l)" -ge 2 ] && break; sleep 0.1; done
    xdotool key Return
    for _ in $(seq 100); do [ "$(windows | wc -l)" -eq 1 ] && break; sleep 0.1; done
    xclip -o -selection clipboard
}
expect_shown() {
    local text=""
    for _ in $(seq 20); do
        text=$(shown "$1") && [ "$text" = "$2" ] && return 0
        sleep 0.5
    done
    echo "check-installed: the window shows '$text', not '$2'" >&2
    exit 1
}

# http://example.com/下载 1.zip, in GBK, and ftp://example.com/b.iso
first_link='thunder://QUFodHRwOi8vZXhhbXBsZS5jb20vz8LU2CAxLnppcFpa'
second_link='Flashget://W0ZMQVNIR0VUXWZ0cDovL2V4YW1wbGUuY29tL2IuaXNvW0ZMQVNIR0VUXQ=='
# Without a desktop of its own, xdg-open waits for the program it starts.
xdg-open "$first_link" &
opener=$!
window=
for _ in $(seq 100); do
    window=$(windows | head -n 1)
    [ -n "$window" ] && break
    sleep 0.1
done
[ -n "$window" ] || { echo "check-installed: xdg-open started no window" >&2; exit 1; }
expect_shown "$window" 'http://example.com/下载 1.zip'
echo "check-installed: xdg-open started vantrel showing the link's address"

timeout 30 /usr/bin/vantrel -- "$second_link" \
    || { echo "check-installed: the later start ended with status $?" >&2; exit 1; }
[ "$(windows)" = "$window" ] || { echo "check-installed: a later start opened a window of its own" >&2; exit 1; }
expect_shown "$window" 'ftp://example.com/b.iso'
echo "check-installed: a later start handed its link to the open window"
wmctrl -ic "$window"
status=0
wait "$opener" || status=$?
[ "$status" -eq 0 ] || { echo "check-installed: xdg-open's vantrel ended with status $status" >&2; exit 1; }
