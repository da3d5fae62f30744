# The short way in; everything here is a thin layer over the CMake presets.
#   make run     build the window alone and start it
#   make test    build and run every test (debug build)
#   make asan    the tests again under AddressSanitizer and UBSan (clang)
#   make portable the tests again without the SIMD steps, on the portable code
#   make format  format the sources with .clang-format; make check-format says what differs
#   make stress  the window's hand-off under random schedules, for SEEDS="1 2 3" (default: three new seeds)
#   make fuzz    fuzz the codec, the reader and the hand-off message, each for FUZZ_SECONDS from its committed corpus
#   make bench   optimised build, then the benchmark programs (the machine and its load first)
#   make package optimised build, then the Debian packages in build/package
#   make windows cross-build the Windows programs and run their tests under wine
#   make bench-windows the Windows window's figures, measured under wine
#   make windows-zip the portable Windows download, build/windows-cross/vantrel-VERSION-windows-x64.zip
#   make windows-installer the Windows installer, build/windows-cross/vantrel-VERSION-setup-x64.exe
#   make web     the offline page (build/web/web/vantrel.html), its tests under Node and in Chromium
#   make web-bench the page's size, start-up time and speed beside vantrel-cli
#   make extension the browser extension's packages, build/web/extension/vantrel-VERSION-{chromium.zip,firefox.xpi}
.POSIX:
.PHONY: all run test asan portable format check-format stress fuzz bench package windows windows-zip windows-installer bench-windows web web-bench extension clean

FUZZ_SECONDS = 60

all: test

# Only the window. Without a display the program says so in one line (status
# 1), and make adds no error line of its own.
run:
	cmake --preset run
	cmake --build --preset run
	@build/run/qt/vantrel || [ $$? -eq 1 ]

test:
	cmake --workflow --preset dev

asan:
	cmake --workflow --preset asan

portable:
	cmake --workflow --preset portable

CLANG_FORMAT = clang-format-14
format:
	git ls-files '*.cpp' '*.h' | xargs $(CLANG_FORMAT) -i

check-format:
	git ls-files '*.cpp' '*.h' | xargs $(CLANG_FORMAT) --dry-run --Werror

SEEDS =
stress:
	cmake --preset dev
	cmake --build --preset dev --target handoff_schedules
	build/dev/tests/qt/handoff_schedules $(SEEDS)

fuzz:
	cmake --preset asan
	cmake --build --preset asan --target vantrel_fuzz_codec vantrel_fuzz_reader vantrel_fuzz_handoff
	mkdir -p build/asan/fuzz-corpus build/asan/fuzz-reader-corpus build/asan/fuzz-handoff-corpus
	build/asan/fuzz/vantrel_fuzz_codec -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 \
		build/asan/fuzz-corpus fuzz/corpus
	build/asan/fuzz/vantrel_fuzz_reader -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 \
		build/asan/fuzz-reader-corpus fuzz/reader-corpus
	build/asan/fuzz/vantrel_fuzz_handoff -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 \
		build/asan/fuzz-handoff-corpus fuzz/handoff-corpus

bench:
	cmake --preset release
	cmake --build --preset release
	@echo "machine: $$(nproc) cores,$$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2); load: $$(cut -d' ' -f1-3 /proc/loadavg)"
	build/release/bench/vantrel_bench_codec
	build/release/bench/vantrel_bench_startup
	build/release/bench/vantrel_bench_large_input
	build/release/bench/vantrel_bench_large_input_desktop
	xvfb-run -a python3 bench/handoff_bench.py build/release/qt/vantrel
	python3 bench/cli_bench.py build/release/cli/vantrel-cli --folder build/release/bench/cli-data
	@echo "load after: $$(cut -d' ' -f1-3 /proc/loadavg)"

# The Debian package carries the page, which only the web preset builds.
package:
	cmake --preset web
	cmake --build --preset web --target vantrel_web_page
	cmake --workflow --preset package

windows:
	cmake --workflow --preset windows-cross

bench-windows:
	cmake --preset windows-cross -D VANTREL_BUILD_BENCHMARKS=ON
	cmake --build --preset windows-cross --target vantrel_bench_window
	@echo "machine: $$(nproc) cores,$$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2); load: $$(cut -d' ' -f1-3 /proc/loadavg); $$(wine --version 2>/dev/null) on Xvfb with openbox"
	@x86_64-w64-mingw32-objdump -p build/windows-cross/win32/vantrel.exe | awk '/DLL Name/ { printf "%s%s", sep, $$3; sep = ", " } END { print "" }' | sed 's/^/vantrel.exe imports: /'
	cmake --build --preset windows-cross --target vantrel_bench_windows

# The zip carries the page too, which only the web preset builds.
windows-zip:
	cmake --preset web
	cmake --build --preset web --target vantrel_web_page
	cmake --preset windows-cross -D VANTREL_WEB_PAGE=$(CURDIR)/build/web/web/vantrel.html
	cmake --build --preset windows-cross --target vantrel_windows_zip

# So does the installer.
windows-installer:
	cmake --preset web
	cmake --build --preset web --target vantrel_web_page
	cmake --preset windows-cross -D VANTREL_WEB_PAGE=$(CURDIR)/build/web/web/vantrel.html
	cmake --build --preset windows-cross --target vantrel_windows_installer

web:
	cmake --workflow --preset web

# Its tests run with the page's (make web).
extension:
	cmake --preset web
	cmake --build --preset web --target vantrel_extension
	@ls -l build/web/extension/*.zip build/web/extension/*.xpi

web-bench:
	cmake --preset release
	cmake --build --preset release --target vantrel_cli
	cmake --preset web
	cmake --build --preset web --target vantrel_web_page
	ctest --preset web -R web_npm_install
	node bench/web_bench.mjs build/web/web/vantrel.html build/release/cli/vantrel-cli build/web/tests/web/npm/node_modules

clean:
	rm -rf build
