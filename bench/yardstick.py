#!/usr/bin/env python3
"""The script a user would otherwise write: Thunder links to addresses and
back, one per line, with Python's own base64 and codecs.

    yardstick.py decode FILE     links in, addresses out
    yardstick.py encode FILE     addresses in, Thunder links out (GBK bytes)

The yardstick for vantrel-cli's benchmark, not a part of Vantrel.
"""

import base64
import sys


def decode(line):
    data = base64.b64decode(line[len("thunder://"):])
    if data.startswith(b"AA") and data.endswith(b"ZZ"):
        data = data[2:-2]
    try:
        return data.decode("utf-8")
    except UnicodeDecodeError:
        return data.decode("gbk", "replace")


def encode(line):
    return "thunder://" + base64.b64encode(b"AA" + line.encode("gbk") + b"ZZ").decode("ascii")


def main():
    convert = decode if sys.argv[1] == "decode" else encode
    with open(sys.argv[2], encoding="utf-8", errors="surrogateescape") as lines:
        out = sys.stdout
        for line in lines:
            out.write(convert(line.rstrip("\r\n")) + "\n")


if __name__ == "__main__":
    main()
