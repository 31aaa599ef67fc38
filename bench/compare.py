#!/usr/bin/env python3
"""Times velk against peer tools and library floors on the standard benchmark queries.

Each query runs velk, its peer and, where one exists, its floor program in turn, round after round,
as whole processes with output to /dev/null, so that a noisy machine slows all of them alike. It
reports the median wall time of each, the median of the round-by-round ratios peer/velk and
velk/floor, and velk's peak resident memory against the input size.

    bench/compare.py VELK DATA_DIR [--floors DIR] [--runs N] [--only Q1,Q2,...]

DATA_DIR holds the files written by the shared generator (gen.py); --floors names the folder the
shared floors/build.sh built its programs into. The floors run with transparent huge pages for
their heap (GLIBC_TUNABLES=glibc.malloc.hugetlb=1), as they are meant to be compared.

The scan rows (Q1scan1, Q3scan1, Q1scanN, Q3scanN) hold velk against the least work any validating
reader does on the file, scan_floor: the rows ending in 1 run both pinned to the first CPU
(taskset -c 0) against one thread of it, those ending in N run both on every CPU the process may
use against one thread per CPU. They have no peer.

With --big DIR, the flat-memory rows run velk alone, under a 1 GiB address-space limit (prlimit
--as), on the large files of DIR: Q1flat on big.json (gen.py --size-mb 4000 --only big.json, 4 GB)
and Q4flat on big.yaml (gen.py --size-mb 5000 --only big.yaml, 1 GB). Their RSS column is the
figure to hold against 256 MiB.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import time

import standard_queries

TOMLLIB = ("import json,sys,tomllib;print(json.dumps(tomllib.load(open(sys.argv[1],'rb')),"
           "separators=(',',':'),ensure_ascii=False,default=str))")
FLOOR_ENV = {"GLIBC_TUNABLES": "glibc.malloc.hugetlb=1"}


PIN = ["taskset", "-c", "0"]
LIMIT_1GIB = ["prlimit", "--as=%d" % (1 << 30)]


class Query:
    def __init__(self, name, velk_args, peer, runs, input_file, floor=None, pin=False, limited=False):
        self.name, self.velk_args, self.peer, self.runs = name, velk_args, peer, runs
        self.input_file, self.floor, self.pin, self.limited = input_file, floor, pin, limited


def big_queries(big):
    """The flat-memory rows: velk alone, under the address-space limit, on the large files."""
    if not big:
        return []
    rows = [("Q1flat", "big.json"), ("Q4flat", "big.yaml")]
    q1 = standard_queries.velk_paths("Q1")
    return [Query(name, [q1, os.path.join(big, file)], None, 3, os.path.join(big, file), limited=True)
            for name, file in rows]


def queries(data, floors):
    d = lambda name: os.path.join(data, name)
    f = (lambda *cmd: [os.path.join(floors, cmd[0]), *cmd[1:]]) if floors else (lambda *cmd: None)
    # The two fields of every item, as velk paths and as the jq filter that prints the same slice.
    q1 = standard_queries.velk_paths("Q1")
    q1_filter = standard_queries.jq_filter("Q1")
    return [
        Query("Q1", [q1, d("big.json")], ["jq", "-c", q1_filter, d("big.json")], 5, d("big.json"),
              f("simdjson_q1", "--ondemand", d("big.json"))),
        Query("Q2", [".", d("big.json")], ["jq", "-c", ".", d("big.json")], 5, d("big.json"),
              f("simdjson_q1", "--roundtrip", d("big.json"))),
        Query("Q3", [".msg", d("big.ndjson")], ["jq", "-c", ".msg", d("big.ndjson")], 5, d("big.ndjson"),
              f("sj_floors", "q3", d("big.ndjson"))),
        Query("Q4", [q1, d("big.yaml")], ["gojq", "--yaml-input", "-c", q1_filter, d("big.yaml")], 5,
              d("big.yaml"), f("yaml_events", d("big.yaml"))),
        Query("Q5", [".", d("big.toml")], ["tomljson", d("big.toml")], 5, d("big.toml")),
        Query("Q5py", [".", d("big.toml")], ["python3", "-c", TOMLLIB, d("big.toml")], 5, d("big.toml")),
        Query("Q1scan1", [q1, d("big.json")], None, 7, d("big.json"), f("scan_floor", d("big.json"), "1"), pin=True),
        Query("Q3scan1", [".msg", d("big.ndjson")], None, 7, d("big.ndjson"),
              f("scan_floor", d("big.ndjson"), "1"), pin=True),
        Query("Q1scanN", [q1, d("big.json")], None, 7, d("big.json"), f("scan_floor", d("big.json"), "0")),
        Query("Q3scanN", [".msg", d("big.ndjson")], None, 7, d("big.ndjson"), f("scan_floor", d("big.ndjson"), "0")),
        Query("Q6", [".name", d("small.json")], ["jq", ".name", d("small.json")], 60, d("small.json")),
        Query("Q6cat", [".name", d("small.json")], ["cat", d("small.json")], 60, d("small.json")),
        Query("Q6y", [".name", d("small.yaml")], ["gojq", "--yaml-input", ".name", d("small.yaml")], 60,
              d("small.yaml")),
        Query("Q6t", [".name", d("small.toml")], ["python3", "-c", TOMLLIB, d("small.toml")], 30,
              d("small.toml")),
    ]


def timed(cmd, extra_env=None):
    """Wall time in seconds and peak RSS in KiB of one run."""
    env = dict(os.environ, **extra_env) if extra_env else None
    with open(os.devnull, "wb") as devnull:
        start = time.perf_counter()
        proc = subprocess.Popen(cmd, stdout=devnull, stderr=subprocess.PIPE, stdin=subprocess.DEVNULL,
                                env=env)
        _, status, usage = os.wait4(proc.pid, 0)
        elapsed = time.perf_counter() - start
        err = proc.stderr.read()
        proc.stderr.close()
    if os.waitstatus_to_exitcode(status) != 0:
        raise RuntimeError(f"{os.path.basename(cmd[0])} failed: {err.decode(errors='replace')[:300]}")
    return elapsed, usage.ru_maxrss


def ms(seconds):
    return f"{seconds * 1000:9.2f}"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("velk")
    ap.add_argument("data")
    ap.add_argument("--floors", default="", help="folder of the built floor programs")
    ap.add_argument("--runs", type=int, default=0, help="runs per command (default: per query)")
    ap.add_argument("--only", default="")
    ap.add_argument("--big", default="", help="folder of the large files for the flat-memory rows")
    args = ap.parse_args()
    only = set(filter(None, args.only.split(",")))
    print(f"{'query':7} {'velk ms':>9} {'peer ms':>9} {'peer/velk':>9} {'floor ms':>9} {'velk/floor':>10}"
          f" {'RSS MB':>8} {'RSS/input':>9}  peer")
    for q in queries(args.data, args.floors) + big_queries(args.big):
        if only and q.name not in only:
            continue
        if q.limited and not os.path.exists(q.input_file):
            print(f"{q.name:7} skipped: no {q.input_file}")
            continue
        if q.peer and shutil.which(q.peer[0]) is None:
            print(f"{q.name:7} skipped: {q.peer[0]} not installed")
            continue
        floor = q.floor if q.floor and os.access(q.floor[0], os.X_OK) else None
        if not q.peer and not floor and not q.limited:
            print(f"{q.name:7} skipped: no floor program (--floors)")
            continue
        if q.pin and shutil.which(PIN[0]) is None:
            print(f"{q.name:7} skipped: {PIN[0]} not installed")
            continue
        prefix = PIN if q.pin else LIMIT_1GIB if q.limited else []
        runs = args.runs or q.runs
        velk_t, peer_t, floor_t, rss = [], [], [], 0
        def run_velk():
            nonlocal rss
            t, m = timed(prefix + [args.velk] + q.velk_args)
            velk_t.append(t)
            rss = max(rss, m)

        commands = [run_velk]
        if q.peer:
            commands.append(lambda: peer_t.append(timed(q.peer)[0]))
        if floor:
            commands.append(lambda: floor_t.append(timed(prefix + floor, FLOOR_ENV)[0]))
        try:
            for round_number in range(runs):
                # The order turns every round: on a virtual machine the pages a run frees are
                # handed back to the host after a moment, and a run that starts right after a big
                # one finds them still mapped. Turning the order gives every command that
                # advantage equally often.
                turn = round_number % len(commands)
                for command in commands[turn:] + commands[:turn]:
                    command()
        except RuntimeError as e:
            print(f"{q.name:7} failed: {e}")
            continue
        peer_cells = f"{'—':>9} {'—':>9}"
        if q.peer:
            peer_ratio = statistics.median(p / v for p, v in zip(peer_t, velk_t))
            peer_cells = f"{ms(statistics.median(peer_t))} {peer_ratio:9.2f}"
        floor_cells = f"{'—':>9} {'—':>10}"
        if floor:
            floor_ratio = statistics.median(v / f for v, f in zip(velk_t, floor_t))
            floor_cells = f"{ms(statistics.median(floor_t))} {floor_ratio:10.2f}"
        input_mb = os.path.getsize(q.input_file) / 2**20
        peer_name = q.peer[0] if q.peer else ("pinned to CPU 0" if q.pin else
                                              "alone, 1 GiB address space" if q.limited else "every CPU")
        print(f"{q.name:7} {ms(statistics.median(velk_t))} {peer_cells}"
              f" {floor_cells} {rss / 1024:8.1f} {rss / 1024 / input_mb:9.2f}  {peer_name}")
        sys.stdout.flush()


if __name__ == "__main__":
    main()
