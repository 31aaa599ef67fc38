#!/usr/bin/env python3
"""Times velk against peer tools on the standard benchmark queries.

Each query runs velk and its peer alternately, as whole processes with output to /dev/null,
and reports the median wall time of each, the ratio peer/velk and velk's peak resident memory.

    bench/compare.py VELK DATA_DIR [--runs N] [--only Q1,Q2,...]

DATA_DIR holds the files written by the shared generator (gen.py).
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import time

Q1_FILTER = "{items: [.items[] | {metadata: {name: .metadata.name}, spec: {replicas: .spec.replicas}}]}"
TOMLLIB = ("import json,sys,tomllib;print(json.dumps(tomllib.load(open(sys.argv[1],'rb')),"
           "separators=(',',':'),ensure_ascii=False,default=str))")


def queries(data):
    d = lambda name: os.path.join(data, name)
    q1 = ".items[].metadata.name,.items[].spec.replicas"
    return [
        ("Q1", [q1, d("big.json")], ["jq", "-c", Q1_FILTER, d("big.json")], 5),
        ("Q2", [".", d("big.json")], ["jq", "-c", ".", d("big.json")], 5),
        ("Q3", [".msg", d("big.ndjson")], ["jq", "-c", ".msg", d("big.ndjson")], 5),
        ("Q4", [q1, d("big.yaml")], ["gojq", "--yaml-input", "-c", Q1_FILTER, d("big.yaml")], 5),
        ("Q5", [".", d("big.toml")], ["tomljson", d("big.toml")], 5),
        ("Q5py", [".", d("big.toml")], ["python3", "-c", TOMLLIB, d("big.toml")], 5),
        ("Q6", [".name", d("small.json")], ["jq", ".name", d("small.json")], 60),
        ("Q6cat", [".name", d("small.json")], ["cat", d("small.json")], 60),
        ("Q6y", [".name", d("small.yaml")], ["gojq", "--yaml-input", ".name", d("small.yaml")], 60),
        ("Q6t", [".name", d("small.toml")], ["python3", "-c", TOMLLIB, d("small.toml")], 30),
    ]


def timed(cmd):
    """Wall time in seconds and peak RSS in KiB of one run."""
    with open(os.devnull, "wb") as devnull:
        start = time.perf_counter()
        proc = subprocess.Popen(cmd, stdout=devnull, stderr=subprocess.PIPE, stdin=subprocess.DEVNULL)
        _, status, usage = os.wait4(proc.pid, 0)
        elapsed = time.perf_counter() - start
        err = proc.stderr.read()
        proc.stderr.close()
    if os.waitstatus_to_exitcode(status) != 0:
        raise RuntimeError(f"{cmd[0]} failed: {err.decode(errors='replace')[:300]}")
    return elapsed, usage.ru_maxrss


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("velk")
    ap.add_argument("data")
    ap.add_argument("--runs", type=int, default=0, help="runs per command (default: per query)")
    ap.add_argument("--only", default="")
    args = ap.parse_args()
    only = set(filter(None, args.only.split(",")))
    print(f"{'query':6} {'velk ms':>9} {'peer ms':>9} {'ratio':>7} {'velk RSS MB':>12}  peer")
    for name, velk_args, peer, runs in queries(args.data):
        if only and name not in only:
            continue
        if shutil.which(peer[0]) is None:
            print(f"{name:6} skipped: {peer[0]} not installed")
            continue
        runs = args.runs or runs
        velk_times, peer_times, rss = [], [], 0
        try:
            for _ in range(runs):
                t, m = timed([args.velk] + velk_args)
                velk_times.append(t)
                rss = max(rss, m)
                peer_times.append(timed(peer)[0])
        except RuntimeError as e:
            print(f"{name:6} failed: {e}")
            continue
        v, p = statistics.median(velk_times), statistics.median(peer_times)
        print(f"{name:6} {v * 1000:9.2f} {p * 1000:9.2f} {p / v:7.2f} {rss / 1024:12.1f}  {peer[0]}")
        sys.stdout.flush()


if __name__ == "__main__":
    main()
