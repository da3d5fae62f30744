#!/usr/bin/env python3
"""Writes reproducible benchmark inputs for vantrel-cli.

    make_links.py COUNT FOLDER

FOLDER/addresses.txt   COUNT addresses of 40 to 200 bytes, UTF-8 text; a fifth
                       of them hold Chinese
FOLDER/links.txt       their Thunder links; the Chinese ones carry GBK bytes
                       or UTF-8 bytes, half and half
FOLDER/payloads.txt    the Base64 text of each link, without "thunder://"
"""

import base64
import random
import sys

SCHEMES = ["http://", "https://", "ftp://"]
HOSTS = ["dl.example.com", "cdn.example.net", "files.example.org", "mirror.example.cn"]
WORDS = ["release", "setup", "video", "music", "docs", "2026", "x64", "part", "movie", "archive"]
CHINESE = "下载中文电影音乐软件文件资料合集高清版第一二三四五六七八九十集"
EXTENSIONS = [".zip", ".rar", ".mp4", ".mkv", ".exe", ".iso", ".7z"]


def address(rng, chinese):
    target = rng.randint(40, 200)
    text = rng.choice(SCHEMES) + rng.choice(HOSTS) + "/"
    while len(text.encode("utf-8")) < target - 8:
        if chinese and rng.random() < 0.5:
            text += "".join(rng.choice(CHINESE) for _ in range(rng.randint(1, 4)))
        else:
            text += rng.choice(WORDS)
        text += rng.choice("/-_.")
    text += rng.choice(EXTENSIONS)
    return text


def main():
    count, folder = int(sys.argv[1]), sys.argv[2]
    rng = random.Random(20261213)
    with open(f"{folder}/addresses.txt", "w", encoding="utf-8", newline="\n") as addresses, \
            open(f"{folder}/links.txt", "w", encoding="ascii", newline="\n") as links, \
            open(f"{folder}/payloads.txt", "w", encoding="ascii", newline="\n") as payloads:
        for i in range(count):
            chinese = i % 5 == 0
            a = address(rng, chinese)
            raw = a.encode("gbk") if chinese and i % 10 == 0 else a.encode("utf-8")
            payload = base64.b64encode(b"AA" + raw + b"ZZ").decode("ascii")
            addresses.write(a + "\n")
            links.write("thunder://" + payload + "\n")
            payloads.write(payload + "\n")


if __name__ == "__main__":
    main()
