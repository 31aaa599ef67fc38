#!/usr/bin/env python3
"""Runs the end-to-end cases of one case file against the velk executable.

A case file is a JSON array of cases. Each case has:
  name     what the case shows
  args     the arguments; an element {"hex": "ff"} gives raw bytes
  stdin    text for standard input ({"hex": ...} for raw bytes); absent means empty input;
           {"open": true} keeps standard input open, so a case that reads it times out
  files    {"name": text or {"hex": ...}} written into the case's working folder first
  env      extra environment variables (the base environment holds only PATH)
  tty      true: standard output is a terminal
  stdout, stderr, status   expected exactly (stdout/stderr may be omitted to skip the check)
"""
import json
import os
import pty
import subprocess
import sys
import tempfile


def as_bytes(item):
    if isinstance(item, dict):
        return bytes.fromhex(item["hex"])
    return item.encode("utf-8")


def run_case(velk, case, workdir):
    for name, content in case.get("files", {}).items():
        path = os.path.join(workdir, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(as_bytes(content))
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin")}
    env.update(case.get("env", {}))
    args = [velk] + [as_bytes(a) for a in case.get("args", [])]
    stdin_spec = case.get("stdin", "")
    keep_open = isinstance(stdin_spec, dict) and stdin_spec.get("open")
    stdin_data = None if keep_open else as_bytes(stdin_spec)
    master = None
    stdout_target = subprocess.PIPE
    if case.get("tty"):
        master, slave = pty.openpty()
        stdout_target = slave
    proc = subprocess.Popen(args, cwd=workdir, env=env, stdin=subprocess.PIPE,
                            stdout=stdout_target, stderr=subprocess.PIPE)
    try:
        if keep_open:
            out, err = proc.communicate(timeout=5)
        else:
            out, err = proc.communicate(input=stdin_data, timeout=30)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.communicate()
        return ["timed out"]
    if master is not None:
        os.close(slave)
        chunks = []
        while True:
            try:
                chunk = os.read(master, 65536)
            except OSError:
                break
            if not chunk:
                break
            chunks.append(chunk)
        os.close(master)
        out = b"".join(chunks).replace(b"\r\n", b"\n")
    problems = []
    if "status" in case and proc.returncode != case["status"]:
        problems.append(f"status {proc.returncode}, expected {case['status']}")
    for stream, actual in (("stdout", out), ("stderr", err)):
        if stream in case:
            expected = as_bytes(case[stream])
            if actual != expected:
                problems.append(f"{stream} differs\n  expected: {expected!r}\n  actual:   {actual!r}")
    return problems


def main():
    velk, case_file = sys.argv[1], sys.argv[2]
    with open(case_file, encoding="utf-8") as f:
        cases = json.load(f)
    failed = 0
    for case in cases:
        with tempfile.TemporaryDirectory() as workdir:
            problems = run_case(velk, case, workdir)
        if problems:
            failed += 1
            print(f"FAIL {case['name']}")
            for p in problems:
                print("  " + p)
        else:
            print(f"ok   {case['name']}")
    print(f"{len(cases) - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
