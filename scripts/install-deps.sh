#!/usr/bin/env bash
# Installs the Debian 12 packages Vantrel needs, by group:
#   ./scripts/install-deps.sh run    what building and starting the window needs
#   ./scripts/install-deps.sh        everything: the tests, the Windows cross build under wine,
#                                    sanitizers and fuzzing, benchmarks, the Debian packages
# Safe to run again: packages already present are left alone and apt is not called at all.
set -euo pipefail

run=(
  # build
  make cmake ninja-build g++ pkg-config
  # the reader's GBK converter (ICU)
  libicu-dev
  # the Qt Widgets program and its platform plugins (xcb, offscreen); Qt's own texts in Chinese
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libgl-dev qttranslations5-l10n
  # X protocol headers: the program asks the display before Qt starts, and watches for its window being destroyed
  libxcb1-dev
  # CJK fonts: a Song/Ming face for the SimSun controls and a sans face for the rest
  fonts-arphic-uming fonts-wqy-microhei
)

test=(
  # the command line's options and JSON
  libcli11-dev nlohmann-json3-dev
  # tests, fuzzing and sanitizers; the sources' format
  libgtest-dev clang-14 libclang-rt-14-dev clang-format-14
  # the window's texts again on a font with a face per CJK language
  fonts-noto-cjk
  # benchmarks (OpenSSL only as a point of comparison; GNU time for peak memory)
  libbenchmark-dev libssl-dev time
  # the Windows cross build: MinGW-w64, GoogleTest's sources for it, wine to run the tests;
  # the locales' sources, from which the window's tests under wine compile a zh_CN.UTF-8 locale;
  # NSIS for the installer
  g++-mingw-w64-x86-64-posix googletest wine wine64 locales nsis
  # a display for machines without one, a window manager and the screenshot tools
  xvfb xauth x11-utils openbox imagemagick
  # the benchmarks on a real X server: another client's clipboard, clicks
  xclip xdotool
  # the offline page: WebAssembly, Node for its tests and its assembly, npm for
  # puppeteer-core, which drives the system's Chromium and Firefox ESR in the browser test;
  # Chromium's other languages, for the extension's Chinese in its test
  emscripten nodejs npm chromium chromium-l10n firefox-esr
  # the extension's test hands addresses to a real aria2 over its JSON-RPC
  aria2
  # manual pages, the icon script, the Debian packages and their checks (xdg-open
  # opens a link as a browser hands it over)
  scdoc gzip man-db python3 dpkg-dev file binutils lintian desktop-file-utils appstream wmctrl xdg-utils
)

case "${1:-test}" in
  run) packages=("${run[@]}") ;;
  test) packages=("${run[@]}" "${test[@]}") ;;
  *) echo "usage: $0 [run|test]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" && continue
  # NodeSource's nodejs carries npm and conflicts with Debian's npm package.
  [ "$p" = npm ] && command -v npm >/dev/null && continue
  missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all ${#packages[@]} packages present"
  exit 0
fi

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
echo "install-deps: installing ${missing[*]}"
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
