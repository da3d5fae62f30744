#!/usr/bin/env python3
"""Counts the addresses that do not come back through `encode | decode`.

Usage: bench/read_back.py VANTREL_CLI [SEED]

The addresses are http://a.com/WORD.txt for every GB2312 hanzi alone and
4,000 random words of two to four of them, as UTF-8 text, and three others
(no scheme, a file name, a tab). Each is encoded to every link format with
`vantrel-cli encode --to FORMAT` and read back with `vantrel-cli decode`.
"""
import random
import subprocess
import sys


def gb2312_hanzi():
    hanzi = []
    for lead in range(0xB0, 0xF8):
        for trail in range(0xA1, 0xFF):
            try:
                hanzi.append(bytes([lead, trail]).decode("gb2312"))
            except UnicodeDecodeError:
                pass  # the five empty places at the end of row 0xD7
    return hanzi


def main():
    cli = sys.argv[1]
    rng = random.Random(int(sys.argv[2]) if len(sys.argv) > 2 else 1)
    hanzi = gb2312_hanzi()
    words = hanzi + ["".join(rng.choice(hanzi) for _ in range(rng.randint(2, 4))) for _ in range(4000)]
    addresses = ["http://a.com/%s.txt" % w for w in words] + ["www.example.com/a.zip", "file.zip", "http://srv/a\tb.zip"]
    text = "".join(a + "\n" for a in addresses).encode()
    for fmt in ("thunder", "flashget", "qqdl"):
        links = subprocess.run([cli, "encode", "--to", fmt], input=text, capture_output=True, check=False).stdout
        back = subprocess.run([cli, "decode"], input=links, capture_output=True, check=False).stdout
        lines = back.decode("utf-8", "replace").split("\n")
        wrong = sum(1 for a, b in zip(addresses, lines) if a != b)
        print(f"{fmt}: {wrong} of {len(addresses)} addresses come back wrong")


if __name__ == "__main__":
    main()
