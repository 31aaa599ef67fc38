#!/usr/bin/env python3
"""Writes SIZE_MB of log-like NDJSON to GOOD, and the same lines to BAD with the middle line cut short.

Usage: make_ndjson.py GOOD BAD SIZE_MB

Every line has an id, a level, a msg and a few tags (large integers included). The lines' bodies come
from a pool of random ones so that hundreds of megabytes take seconds, not minutes, to write.
"""
import json
import random
import sys

good_path, bad_path, size_mb = sys.argv[1], sys.argv[2], int(sys.argv[3])
random.seed(11)
words = ["alpha", "beta", "gamma", "ünïcode", "tab\there", "quote\"d", "back\\slash", "x" * 40, "日本"]
pool = []
for _ in range(4096):
    body = json.dumps({"level": random.choice(["info", "warn", "error"]),
                       "msg": " ".join(random.choice(words) for _ in range(random.randint(1, 8))),
                       "tags": [random.randint(-(1 << 63), (1 << 64) - 1) for _ in range(random.randint(0, 3))]},
                      ensure_ascii=False, separators=(",", ":"))
    pool.append(body[1:])  # without the opening brace: the id goes first

target = size_mb * 1024 * 1024
line_count = 0
with open(good_path, "w", encoding="utf-8") as good:
    written = 0
    while written < target:
        batch = "".join('{"id":%d,%s\n' % (line_count + i, pool[(line_count + i) * 7919 % len(pool)])
                        for i in range(10000))
        good.write(batch)
        written += len(batch.encode())
        line_count += 10000

middle = line_count // 2
with open(good_path, encoding="utf-8") as good, open(bad_path, "w", encoding="utf-8") as bad:
    for number, line in enumerate(good):
        bad.write('{"id":%d,"msg":"unterminated\n' % number if number == middle else line)
