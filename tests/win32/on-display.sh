#!/bin/sh
# Runs a command (wine and a Windows program) as on a Chinese Windows desktop:
# an X server of its own (Xvfb) with a window manager, a wine prefix made once
# for it, code page 936 and Chinese system texts, SimSun found on Linux.
#
#   on-display.sh PREFIX_DIR [--dpi N] [--keep-display] COMMAND...
#
# The prefix's registry:
# - SimSun (宋体) and the default GUI font drawn with AR PL UMing CN, else
#   wine shows boxes for Chinese;
# - the browser, for the page the program opens: a script that writes the
#   address to PREFIX_DIR/opened-url.txt;
# - the DPI (LogPixels), 96 unless --dpi says otherwise.
# Without a window manager each dialog's close costs wine about 2 s.
set -eu
prefix=$(realpath -m "$1")
shift
dpi=96
if [ "${1:-}" = --dpi ]; then
    dpi=$2
    shift 2
fi

export WINEPREFIX="$prefix/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$prefix"

# A zh_CN.UTF-8 locale of its own: the machine may have none compiled, and
# without it wine garbles Chinese arguments.
if [ ! -d "$prefix/locale/zh_CN.UTF-8" ]; then
    mkdir -p "$prefix/locale"
    localedef -i zh_CN -f UTF-8 "$prefix/locale/zh_CN.UTF-8" 2>/dev/null || [ -d "$prefix/locale/zh_CN.UTF-8" ]
fi
export LOCPATH="$prefix/locale" LC_ALL=zh_CN.UTF-8 LANG=zh_CN.UTF-8

# The display: a free number chosen by Xvfb itself, as large as 1024x768
# would be at this density, so that the window fits at every DPI.
exec 3>"$prefix/display"
Xvfb -displayfd 3 -screen 0 $((1024 * dpi / 96))x$((768 * dpi / 96))x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
i=0
until [ -s "$prefix/display" ]; do
    i=$((i + 1))
    [ $i -lt 100 ] || { echo "on-display.sh: Xvfb did not start" >&2; exit 1; }
    sleep 0.05
done
export DISPLAY=":$(cat "$prefix/display")"
openbox >/dev/null 2>&1 &
openbox=$!
cleanup() {
    wineserver -k 2>/dev/null || true
    kill $openbox $xvfb 2>/dev/null || true
}
trap cleanup EXIT INT TERM

if [ ! -f "$WINEPREFIX/.vantrel-ready" ]; then
    wineboot --init >/dev/null 2>&1
    cat >"$prefix/browser.sh" <<SCRIPT
#!/bin/sh
printf '%s\n' "\$1" > "$prefix/opened-url.txt"
SCRIPT
    chmod +x "$prefix/browser.sh"
    substitutes='HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes'
    wine reg add "$substitutes" /v SimSun /d "AR PL UMing CN" /f >/dev/null 2>&1
    wine reg add "$substitutes" /v 宋体 /d "AR PL UMing CN" /f >/dev/null 2>&1
    wine reg add 'HKCU\Software\Wine\WineBrowser' /v Browsers /d "$prefix/browser.sh" /f >/dev/null 2>&1
    wineserver -w
    touch "$WINEPREFIX/.vantrel-ready"
fi
for key in 'HKCU\Control Panel\Desktop' 'HKCC\Software\Fonts'; do
    wine reg add "$key" /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
done
rm -f "$prefix/opened-url.txt"

status=0
"$@" || status=$?
exit $status
