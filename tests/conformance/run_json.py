#!/usr/bin/env python3
"""Runs the JSON parsing conformance suite against the velk executable.

    run_json.py VELK SUITE_DIR CONFORMANCE_DIR

SUITE_DIR holds test_parsing/ and velk-expect.tsv (one row per file: accept, parse with the
reader's description, or io). Every file is read with `velk . FILE --from json`. An accepted
file's output must equal the file itself as JSON values, with integers and floats kept apart
(integers beyond the 64-bit ranges and "-0" read as floats). A failure must carry the expected
kind, and for parse failures the expected description (a leading "~" in the table lists the
alternatives that are all acceptable) followed by a position.

Cases listed for the json suite in CONFORMANCE_DIR/expected-deviations.tsv are known deviations: they
are reported but do not fail the run; a listed case that passes fails it, so the list stays true.
Exits 77 (skipped) when SUITE_DIR does not exist, or fails when CI is set.
"""
import json
import math
import os
import re
import subprocess
import sys

from deviations import load_deviations
from missing_suite import missing_suite

PARSE_PREFIX = "could not parse input as json: "
IO_MESSAGE = "could not read input: stream did not contain valid UTF-8"
POSITION = re.compile(r"^(.*) at line (\d+) column (\d+)$", re.S)
U64_MAX = 2**64 - 1
I64_MIN = -(2**63)


class Float(float):
    """A float that compares by kind and bit pattern, so 0.0 differs from -0.0 and from 0."""

    def __eq__(self, other):
        return isinstance(other, Float) and math.copysign(1.0, self) == math.copysign(1.0, other) \
            and float(self) == float(other)

    def __hash__(self):
        return hash(float(self))


def integer(text):
    value = int(text)
    if text.startswith("-") and value == 0:
        return Float(-0.0)
    if value > U64_MAX or value < I64_MIN:
        return Float(float(value))
    return value


def refuse_constant(name):
    raise ValueError("not JSON: " + name)


def as_values(data):
    return json.loads(data.decode("utf-8"), parse_int=integer, parse_float=lambda t: Float(float(t)),
                      parse_constant=refuse_constant)


def same(a, b):
    if isinstance(a, Float) or isinstance(b, Float):
        return isinstance(a, Float) and isinstance(b, Float) and a == b
    if type(a) is not type(b):
        return False
    if isinstance(a, dict):
        return a.keys() == b.keys() and all(same(a[k], b[k]) for k in a)
    if isinstance(a, list):
        return len(a) == len(b) and all(same(x, y) for x, y in zip(a, b))
    return a == b


def envelope(stderr):
    try:
        return json.loads(stderr.decode("utf-8"))["error"]
    except (ValueError, KeyError, UnicodeDecodeError):
        return None


def check(velk, path, expect, reason):
    """None when the case behaves as expected, else what went wrong."""
    proc = subprocess.run([velk, ".", path, "--from", "json"], capture_output=True, timeout=60)
    if expect == "accept":
        if proc.returncode != 0:
            return "exit %d, stderr %r" % (proc.returncode, proc.stderr[:300])
        with open(path, "rb") as f:
            wanted = as_values(f.read())
        try:
            got = as_values(proc.stdout)
        except ValueError as e:
            return "output is not JSON (%s): %r" % (e, proc.stdout[:300])
        if not same(got, wanted):
            return "output %r differs from the file's values" % proc.stdout[:300]
        return None
    error = envelope(proc.stderr)
    if proc.returncode != 2 or error is None:
        return "exit %d, stderr %r" % (proc.returncode, proc.stderr[:300])
    if error.get("kind") != expect:
        return "kind %r, message %r" % (error.get("kind"), error.get("message"))
    message = error.get("message", "")
    if expect == "io":
        return None if message == IO_MESSAGE else "message %r" % message
    if not message.startswith(PARSE_PREFIX):
        return "message %r" % message
    match = POSITION.match(message[len(PARSE_PREFIX):])
    if not match:
        return "no position in %r" % message
    choices = [c.strip() for c in reason.lstrip("~").split("|")]
    if match.group(1) not in choices:
        return "description %r, expected %s" % (match.group(1), " or ".join(map(repr, choices)))
    return None


def main():
    velk, suite, conformance = sys.argv[1:4]
    if not os.path.isdir(suite):
        return missing_suite("json", suite)
    deviations = load_deviations(conformance, "json")
    with open(os.path.join(suite, "velk-expect.tsv"), encoding="utf-8") as f:
        rows = [line.rstrip("\n").split("\t") for line in f][1:]
    failures, known, passed = [], [], 0
    for row in rows:
        name, expect, reason = row[0], row[2], row[3]
        problem = check(velk, os.path.join(suite, "test_parsing", name), expect, reason)
        if name in deviations:
            if problem is None:
                failures.append("%s: listed as a deviation but passes; remove it from the list" % name)
            else:
                known.append("%s: %s (%s)" % (name, problem, deviations[name]))
        elif problem is None:
            passed += 1
        else:
            failures.append("%s: %s" % (name, problem))
    for line in known:
        print("known deviation:", line)
    for line in failures:
        print("FAIL", line)
    print("%d passed, %d known deviations, %d failed of %d" % (passed, len(known), len(failures), len(rows)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
