#!/usr/bin/env python3
"""How long a later start takes to hand its link to the window already open.

Starts the window with a link, then, alternately, a later start with another
link (which hands it over and ends) and the same program asked for its version
(a fresh process that shows nothing), each a fresh process; prints medians and
ranges. Needs a display; with --wine, runs Windows programs under wine (on the
display that tests/win32/on-display.sh gives).

  xvfb-run -a python3 bench/handoff_bench.py build/release/qt/vantrel
  sh tests/win32/on-display.sh build/handoff-desktop --dpi 96 python3 bench/handoff_bench.py --wine \\
      build/windows-cross/win32/vantrel.exe build/windows-cross/cli/vantrel-cli.exe
"""
import argparse
import statistics
import subprocess
import sys
import time

FIRST = "thunder://QUFodHRwOi8vZXhhbXBsZS5jb20vYS56aXBaWg=="  # http://example.com/a.zip
LATER = "qqdl://aHR0cDovL2V4YW1wbGUuY29tL2Iuemlw"  # http://example.com/b.zip


def timed(command):
    start = time.perf_counter()
    status = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode
    if status != 0:
        sys.exit(f"{' '.join(command)} ended with status {status}")
    return (time.perf_counter() - start) * 1000


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--wine", action="store_true", help="run the programs under wine")
    parser.add_argument("--runs", type=int, default=21)
    parser.add_argument("program", help="the window program")
    parser.add_argument("version_program", nargs="?", help="the program asked for --version (default: the window's)")
    args = parser.parse_args()
    prefix = ["wine"] if args.wine else []
    window = subprocess.Popen(prefix + [args.program, "--", FIRST], stderr=subprocess.DEVNULL)
    try:
        time.sleep(5 if args.wine else 2)  # until it listens
        handoffs, versions = [], []
        for _ in range(args.runs):
            handoffs.append(timed(prefix + [args.program, "--", LATER]))
            versions.append(timed(prefix + [args.version_program or args.program, "--version"]))
    finally:
        window.terminate()
    for name, times in (("later start handing over a link", handoffs), ("--version, a bare start", versions)):
        print(f"{name:34} median {statistics.median(times):6.1f} ms ({min(times):.1f}-{max(times):.1f}),"
              f" {args.runs} runs")


if __name__ == "__main__":
    main()
