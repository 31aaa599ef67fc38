#!/usr/bin/env bash
# NDJSON projection is a per-line map, so GNU parallel can split a large input into blocks at line
# ends and run one velk per block. Checks that the recipe from the README gives output byte-identical
# to a single run, and that a bad line anywhere still fails the whole run with a non-zero status.
# Usage: tests/scale/check_parallel.sh VELK [WORK_DIR]
set -euo pipefail
velk=$(realpath "$1")
work=${2:-$(mktemp -d)}
mkdir -p "$work"
big=$work/big.ndjson

# About 20 MB of log-like lines, so that 8 MB blocks give three jobs; each line has "msg".
python3 - "$big" <<'PY'
import json, random, sys
random.seed(7)
words = ["alpha", "beta", "gamma", "delta", "ünïcode", "tab\there", "quote\"d", "x" * 40]
with open(sys.argv[1], "w", encoding="utf-8") as out:
    size, n = 0, 0
    while size < 20 * 1024 * 1024:
        line = json.dumps({"id": n, "level": random.choice(["info", "warn", "error"]),
                           "msg": " ".join(random.choice(words) for _ in range(6)),
                           "tags": [random.randint(0, 1 << 62) for _ in range(3)]},
                          ensure_ascii=False) + "\n"
        out.write(line)
        size += len(line.encode())
        n += 1
PY

"$velk" .msg --from ndjson "$big" > "$work/single.out"
parallel --will-cite --pipepart -a "$big" --block 8M -k "$velk" .msg --from ndjson > "$work/parallel.out"
if ! cmp -s "$work/single.out" "$work/parallel.out"; then
  echo "parallel output differs from a single run"; cmp "$work/single.out" "$work/parallel.out" || true
  exit 1
fi
echo "parallel: $(wc -l < "$work/parallel.out") lines, byte-identical to a single run"

# A broken line in the middle block: the run must end with velk's own status for a parse failure
# (parallel passes on the failing job's status with --halt), with velk's envelope on stderr.
bad=$work/bad.ndjson
python3 - "$big" "$bad" <<'PY'
import sys
lines = open(sys.argv[1], encoding="utf-8").read().splitlines(keepends=True)
lines[len(lines) // 2] = '{"id": 0, "msg": "unterminated\n'
open(sys.argv[2], "w", encoding="utf-8").writelines(lines)
PY
status=0
parallel --will-cite --halt soon,fail=1 --pipepart -a "$bad" --block 8M -k "$velk" .msg --from ndjson \
  > "$work/bad.out" 2> "$work/bad.err" || status=$?
if [ "$status" -ne 2 ]; then
  echo "a bad line ended the parallel run with status $status, not velk's 2"; cat "$work/bad.err"; exit 1
fi
if ! grep -q '"kind":"parse"' "$work/bad.err"; then
  echo "the failing run did not report velk's parse error:"; cat "$work/bad.err"; exit 1
fi
# Without --halt the other blocks still print, but the status (the number of failed jobs) is
# non-zero all the same.
status=0
parallel --will-cite --pipepart -a "$bad" --block 8M -k "$velk" .msg --from ndjson > /dev/null 2>&1 || status=$?
if [ "$status" -eq 0 ]; then
  echo "a bad line did not fail the parallel run without --halt"; exit 1
fi
echo "parallel: a bad line fails the run (status $status)"
