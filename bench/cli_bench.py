#!/usr/bin/env python3
"""vantrel-cli's throughput and memory beside what a user would otherwise run.

    cli_bench.py CLI [--count N] [--runs R] [--folder DIR]

Makes N Thunder links (default 1,000,000; addresses of 40 to 200 bytes, a
fifth with Chinese in GBK or UTF-8), then times, each in a fresh process and
interleaved run by run:
  decode: vantrel-cli decode, coreutils `base64 -d` on the same links' Base64
          payloads, and a straightforward Python per-line decoder (yardstick.py);
  encode: vantrel-cli encode --to thunder, coreutils `base64` on the same
          addresses, and the Python yardstick's encoder.
Output goes to /dev/null. Prints medians and ranges of wall time, the
throughput ratios, and peak resident memory, also for a file ten times larger.
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def run(command, stdin_path=None):
    """Wall seconds and peak RSS (MiB) of one fresh process.

    The peak comes from GNU time (Debian's `time`), which waits for the command
    itself: os.wait4 on a child of Python would also count the pages it shares
    with the forked interpreter."""
    stdin = open(stdin_path, "rb") if stdin_path else subprocess.DEVNULL
    with tempfile.NamedTemporaryFile("r", suffix=".rss") as peak, open(os.devnull, "wb") as devnull:
        start = time.perf_counter()
        process = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", peak.name] + command,
                                 stdin=stdin, stdout=devnull, stderr=subprocess.PIPE)
        seconds = time.perf_counter() - start
        kib = peak.read().strip().splitlines()
    errors = process.stderr.decode(errors="replace")
    if process.returncode != 0:
        sys.exit(f"cli_bench: {' '.join(command)} failed ({process.returncode}): {errors[:500]}")
    return seconds, int(kib[-1]) / 1024.0


def ten_times(path):
    """A file holding the one at `path` ten times over, made once."""
    root, extension = os.path.splitext(path)
    big = f"{root}-x10{extension}"
    if not os.path.exists(big):
        with open(path, "rb") as source:
            data = source.read()
        with open(big, "wb") as out:
            for _ in range(10):
                out.write(data)
    return big


def describe(samples):
    ordered = sorted(samples)
    return statistics.median(ordered), ordered[0], ordered[-1]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("cli")
    parser.add_argument("--count", type=int, default=1_000_000)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--folder", help="where to keep the inputs (default: a temporary folder)")
    args = parser.parse_args()

    folder = args.folder or tempfile.mkdtemp(prefix="vantrel-cli-bench-")
    os.makedirs(folder, exist_ok=True)
    links = os.path.join(folder, "links.txt")
    if not os.path.exists(links):
        print(f"making {args.count} links in {folder} ...", flush=True)
        subprocess.run([sys.executable, os.path.join(HERE, "make_links.py"), str(args.count), folder], check=True)
    payloads = os.path.join(folder, "payloads.txt")
    addresses = os.path.join(folder, "addresses.txt")
    yardstick = os.path.join(HERE, "yardstick.py")

    commands = {
        "decode": [
            ("vantrel-cli decode", [args.cli, "decode", links]),
            ("base64 -d (payloads)", ["base64", "-d", payloads]),
            ("Python per-line decoder", [sys.executable, yardstick, "decode", links]),
        ],
        "encode": [
            ("vantrel-cli encode --to thunder", [args.cli, "encode", "--to", "thunder", addresses]),
            ("base64 (addresses)", ["base64", addresses]),
            ("Python per-line encoder", [sys.executable, yardstick, "encode", addresses]),
        ],
    }
    seconds = {name: [] for group in commands.values() for name, _ in group}
    memory = {name: [] for name in seconds}
    for name, command in (c for group in commands.values() for c in group):
        run(command)  # warm the file cache
    for r in range(args.runs):
        for group in commands.values():
            # Rotate the order, so that no command always follows another.
            for name, command in group[r % 3:] + group[:r % 3]:
                s, m = run(command)
                seconds[name].append(s)
                memory[name].append(m)

    print(f"\n{args.count:,} links, {os.path.getsize(links) / 2**20:.0f} MiB; wall time of a fresh process, "
          f"medians of {args.runs} interleaved runs (min-max)\n")
    for direction, group in commands.items():
        ours = statistics.median(seconds[group[0][0]])
        for name, _ in group:
            median, low, high = describe(seconds[name])
            ratio = "" if name == group[0][0] else f"   vantrel-cli is {median / ours:5.1f}x its throughput"
            print(f"  {name:34s} {median:7.3f} s ({low:.3f}-{high:.3f})  {statistics.median(memory[name]):6.1f} MiB"
                  f"{ratio}")
        print()

    # Memory does not grow with the input: the same links, ten times over.
    big = ten_times(links)
    bigAddresses = ten_times(addresses)
    s, m_decode = run([args.cli, "decode", big])
    s2, m_encode = run([args.cli, "encode", "--to", "thunder", bigAddresses])
    print(f"  peak RSS, ten times the links ({os.path.getsize(big) / 2**30:.1f} GiB): decode {m_decode:.1f} MiB "
          f"({s:.1f} s), encode {m_encode:.1f} MiB ({s2:.1f} s)")


if __name__ == "__main__":
    main()
