#!/usr/bin/env python3
"""Runs the TOML 1.1.0 conformance cases (toml-test) against the velk executable.

usage: run_toml.py <velk> <suite dir> <tests/conformance dir>

Only the cases named in the suite's tests/files-toml-1.1.0 list are run, plus the rows of
velk-expect.tsv that say a file outside that list must be read. Valid cases must read to the
expected value: the suite's type tags stripped, nan and inf read as null, date-times in velk's
normalised text. Invalid cases must fail with the kind named in velk-expect.tsv (parse or io).
Known deviations are listed with their reasons, for the toml suite, in expected-deviations.tsv
beside this script. Exits 77 (skipped) when the suite folder is absent,
or fails when CI is set.
"""
import json
import math
import os
import re
import subprocess
import sys

from deviations import load_deviations
from missing_suite import missing_suite


def load_tsv(path):
    rows = {}
    if not os.path.exists(path):
        return rows
    with open(path, encoding="utf-8") as f:
        lines = f.read().splitlines()
    for line in lines[1:]:
        if not line.strip() or line.startswith("#"):
            continue
        cols = line.split("\t")
        rows[cols[0]] = cols[1:]
    return rows


def normalise_datetime(text):
    """The suite's date-time text in velk's form: fraction without trailing zeros, Z upper case,
    T separator, -00:00 as +00:00."""
    m = re.match(r"^(\d{4}-\d{2}-\d{2})?(?:[Tt ]?)(\d{2}:\d{2}(?::\d{2})?)?(\.\d+)?([Zz]|[+-]\d{2}:\d{2})?$", text)
    if not m:
        return text
    date, time, frac, offset = m.groups()
    out = date or ""
    if date and time:
        out += "T"
    if time:
        out += time
    if frac:
        digits = frac[1:][:9].ljust(9, "0").rstrip("0") or "0"
        out += "." + digits
    if offset:
        out += "Z" if offset in ("z", "Z") else offset.replace("-00:00", "+00:00")
    return out


def untag(node):
    if isinstance(node, dict):
        if set(node) == {"type", "value"} and all(isinstance(v, str) for v in node.values()):
            kind, text = node["type"], node["value"]
            if kind == "string":
                return text
            if kind == "integer":
                return int(text)
            if kind == "float":
                if text.lstrip("+-") in ("nan", "inf"):
                    return None
                return float(text)
            if kind == "bool":
                return text == "true"
            return ("datetime", normalise_datetime(text))
        return {k: untag(v) for k, v in node.items()}
    if isinstance(node, list):
        return [untag(v) for v in node]
    raise ValueError("unexpected node %r" % (node,))


def same(expected, actual, source):
    """Compares an untagged expected value with velk's output, keeping int and float apart."""
    if isinstance(expected, tuple):
        if not isinstance(actual, str):
            return False
        want = expected[1]
        if actual == want:
            return True
        # The suite always writes seconds; velk writes them only when the input has them.
        if want.endswith(":00") or re.search(r":00(?=[Z+-])", want):
            shorter = re.sub(r"(\d{2}:\d{2}):00(?=$|[Z+-])", r"\1", want)
            minute = re.search(r"\d{2}:\d{2}(?=$|[Z+-])", shorter)
            if actual == shorter and minute and re.search(re.escape(minute.group(0)) + r"(?!:)", source):
                return True
        return False
    if expected is None or isinstance(expected, bool):
        return actual is expected
    if isinstance(expected, int):
        return isinstance(actual, int) and not isinstance(actual, bool) and actual == expected
    if isinstance(expected, float):
        if not isinstance(actual, float):
            return False
        return actual == expected and math.copysign(1, actual) == math.copysign(1, expected)
    if isinstance(expected, str):
        return actual == expected
    if isinstance(expected, list):
        return isinstance(actual, list) and len(actual) == len(expected) and all(
            same(e, a, source) for e, a in zip(expected, actual))
    if isinstance(expected, dict):
        return isinstance(actual, dict) and set(actual) == set(expected) and all(
            same(expected[k], actual[k], source) for k in expected)
    return False


def run_velk(velk, path):
    proc = subprocess.run([velk, ".", path, "--from", "toml"], capture_output=True, timeout=30)
    return proc.returncode, proc.stdout, proc.stderr


def envelope_kind(stderr):
    try:
        return json.loads(stderr.decode("utf-8").strip().splitlines()[-1])["error"]["kind"]
    except (ValueError, KeyError, IndexError):
        return None


def check_case(velk, tests_dir, case, want):
    path = os.path.join(tests_dir, case + ".toml")
    status, out, err = run_velk(velk, path)
    if want in ("parse", "io"):
        kind = envelope_kind(err)
        if status == 2 and kind == want:
            return None
        return "expected %s failure, got status %d kind %s" % (want, status, kind)
    if status != 0:
        return "expected to read, got status %d: %s" % (status, err.decode("utf-8", "replace").strip()[:300])
    try:
        actual = json.loads(out.decode("utf-8"))
    except ValueError as e:
        return "output is not JSON: %s" % e
    expected_path = os.path.join(tests_dir, case + ".json")
    if not os.path.exists(expected_path):
        return None  # valid TOML 1.1.0 without an expected value: reading it is the test
    with open(expected_path, encoding="utf-8") as f:
        expected = untag(json.load(f))
    with open(path, encoding="utf-8", errors="replace") as f:
        source = f.read()
    if not same(expected, actual, source):
        return "value differs: got %s" % json.dumps(actual, ensure_ascii=False)[:300]
    return None


def main():
    if len(sys.argv) != 4:
        print(__doc__, file=sys.stderr)
        return 2
    velk, suite_dir, own_dir = sys.argv[1:]
    tests_dir = os.path.join(suite_dir, "tests")
    listing = os.path.join(tests_dir, "files-toml-1.1.0")
    if not os.path.exists(listing):
        return missing_suite("toml", suite_dir)
    expect = load_tsv(os.path.join(suite_dir, "velk-expect.tsv"))
    deviations = load_deviations(own_dir, "toml")

    cases = []
    with open(listing, encoding="utf-8") as f:
        for line in f.read().splitlines():
            if line.endswith(".toml"):
                case = line[: -len(".toml")]
                default = "accept" if case.startswith("valid/") else "parse"
                cases.append((case, expect.get(case, [None, default])[1]))
    listed = {c for c, _ in cases}
    for case, cols in sorted(expect.items()):
        if case not in listed and cols[1] == "accept":
            cases.append((case, "accept"))

    failures, deviating = [], []
    for case, want in cases:
        problem = check_case(velk, tests_dir, case, want)
        if problem and case in deviations:
            deviating.append(case)
        elif problem:
            failures.append("%s: %s" % (case, problem))
        elif case in deviations:
            failures.append("%s: listed as a deviation but now passes; remove it from the list" % case)
    for line in failures:
        print("FAIL " + line)
    print("%d cases, %d failed, %d known deviations" % (len(cases), len(failures), len(deviating)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
