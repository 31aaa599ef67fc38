#!/usr/bin/env python3
"""Times velk.select in-process against the usual Python way to the same objects.

Q1 (big.json): velk.select of the two deep fields of every item against json.load and a
comprehension that builds the same slice; Q4 (big.yaml): the same paths against PyYAML's CLoader
and the comprehension. Rounds alternate the two sides, so a noisy machine slows both alike; the
median wall time of each and the median of the round-by-round ratios are printed. The results are
checked to be equal first.

    PYTHONPATH=build/python /usr/bin/python3 bench/python_select.py DATA_DIR [--runs N]
"""
import argparse
import gc
import json
import statistics
import sys
import time

import standard_queries
import velk

# The standard two fields of every item: `.LIST[].A.B,.LIST[].C.D`.
PATHS = standard_queries.velk_paths("Q1")


def two_fields(paths):
    """The list's key and the two (member, field) pairs of paths of that shape."""
    parts = [path.lstrip(".").split(".") for path in paths.split(",")]
    if len(parts) != 2 or any(len(p) != 3 or not p[0].endswith("[]") or p[0] != parts[0][0] for p in parts):
        raise SystemExit(f"not two fields of every element of one list: {paths}")
    return parts[0][0][:-2], (parts[0][1], parts[0][2]), (parts[1][1], parts[1][2])


LIST, (A, B), (C, D) = two_fields(PATHS)


def slice_of(document):
    # The comprehension a user writes by hand for these two fields.
    return {LIST: [{A: {B: item[A][B]}, C: {D: item[C][D]}} for item in document[LIST]]}


def with_json(path):
    with open(path, "rb") as f:
        return slice_of(json.load(f))


def with_yaml(path):
    import yaml
    with open(path, "rb") as f:
        return slice_of(yaml.load(f, Loader=yaml.CLoader))


def timed(call):
    gc.collect()
    start = time.perf_counter()
    result = call()
    return time.perf_counter() - start, result


def compare(name, path, peer, peer_name, runs):
    assert velk.select(PATHS, file=path) == peer(path), f"{name}: the results differ"
    velk_times, peer_times, ratios = [], [], []
    for _ in range(runs):
        v, _ = timed(lambda: velk.select(PATHS, file=path))
        p, _ = timed(lambda: peer(path))
        velk_times.append(v)
        peer_times.append(p)
        ratios.append(p / v)
    print(f"{name} {path}: velk.select {statistics.median(velk_times):.3f} s, {peer_name} "
          f"{statistics.median(peer_times):.3f} s, ratio {peer_name}/velk {statistics.median(ratios):.2f} "
          f"(median of {runs} rounds)")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("data_dir")
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()
    print(f"python {sys.version.split()[0]}, velk {velk.__version__}")
    compare("Q1", f"{args.data_dir}/big.json", with_json, "json.load+comprehension", args.runs)
    compare("Q4", f"{args.data_dir}/big.yaml", with_yaml, "yaml.CLoader+comprehension", args.runs)


if __name__ == "__main__":
    main()
