#!/usr/bin/env python3
"""Runs velk where the world around the process misbehaves and checks that every run ends with
its result or with exactly one error envelope, never silently and never by a signal.

    check_process.py VELK PHASE [--sanitized] [--read-error-shim LIBRARY]

Standard output closed, full or non-blocking; a reader that stops early; standard input
non-blocking; too little address space, swept over a range of limits; one process slot; one CPU;
a small stack against very long dotpaths; an input file truncated or overwritten while velk runs;
a read that fails. PHASE names one group of these (see PHASES), or "all". --sanitized skips the
address-space cases (AddressSanitizer reserves far more) and leaves the stack at its usual size
(its frames are several times larger). The failing reads need LIBRARY, preloaded into velk
(read_error_shim.c).
"""
import json
import os
import re
import resource
import shutil
import stat
import subprocess
import sys
import tempfile
import threading
import time

MB = 1024 * 1024


def envelope_of(err):
    """The one envelope on standard error, or None when there is not exactly one."""
    lines = err.decode("utf-8", "replace").splitlines()
    if len(lines) != 1:
        return None
    try:
        return json.loads(lines[0])["error"]
    except (ValueError, KeyError):
        return None


def limits(address_space=None, stack=None, file_size=None):
    def apply():
        if file_size:
            resource.setrlimit(resource.RLIMIT_FSIZE, (file_size, file_size))
        if address_space:
            resource.setrlimit(resource.RLIMIT_AS, (address_space, address_space))
        if stack:
            resource.setrlimit(resource.RLIMIT_STACK, (stack, stack))
    return apply


def run(velk, args, stdout=subprocess.PIPE, stdin=subprocess.DEVNULL, preexec=None, pass_fds=(), env=None):
    proc = subprocess.run([velk] + args, stdin=stdin, stdout=stdout, stderr=subprocess.PIPE,
                          preexec_fn=preexec, pass_fds=pass_fds, env=env, timeout=120)
    return proc.returncode, proc.stdout or b"", proc.stderr


def expect_failure(name, result, kind, message=None, message_start=None):
    status, out, err = result
    error = envelope_of(err)
    problems = []
    if status != 2 and kind in ("io", "parse", "serialize"):
        problems.append("status %d" % status)
    if error is None or error.get("kind") != kind:
        problems.append("not one %s envelope: %r" % (kind, err[:300]))
    elif message is not None and error.get("message") != message:
        problems.append("message %r" % error.get("message"))
    elif message_start is not None and not error.get("message", "").startswith(message_start):
        problems.append("message %r" % error.get("message"))
    if out:
        problems.append("%d bytes on standard output" % len(out))
    return report(name, problems)


def expect_success(name, result, stdout):
    status, out, err = result
    problems = []
    if status != 0:
        problems.append("status %d, stderr %r" % (status, err[:300]))
    if err:
        problems.append("stderr %r" % err[:300])
    if out != stdout:
        problems.append("standard output differs (%d bytes, expected %d)" % (len(out), len(stdout)))
    return report(name, problems)


def report(name, problems):
    print("%s %s%s" % ("FAIL" if problems else "ok  ", name, ": " + "; ".join(problems) if problems else ""))
    return not problems


def write_outputs(velk, folder):
    """Every kind of standard output text, written where writing fails."""
    doc = os.path.join(folder, "f.json")
    with open(doc, "w") as f:
        f.write('{"a":1}')
    commands = [[".a", doc], ["schema"], ["completions", "zsh"], ["--help"], ["--version"]]
    ok = True
    if os.access("/dev/full", os.W_OK):
        for args in commands:
            with open("/dev/full", "wb") as full:
                ok &= expect_failure("stdout on /dev/full: %s" % args[0], run(velk, args, stdout=full), "io",
                                     "could not write output: No space left on device (os error 28)")
    # A file that may not grow past 1000 bytes: the write fails part-way.
    with open(os.path.join(folder, "out"), "wb") as limited:
        ok &= expect_failure("file size limit", run(velk, ["schema"], stdout=limited,
                                                      preexec=limits(file_size=1000)), "io",
                             "could not write output: File too large (os error 27)")
    # A long document goes out in pieces as it is written: a write that fails at the first piece,
    # or after some have gone, is told the same way.
    big = big_json(folder, 100_000)
    expected = run(velk, [".", big])[1]
    if os.access("/dev/full", os.W_OK):
        with open("/dev/full", "wb") as full:
            ok &= expect_failure("stdout on /dev/full: long document", run(velk, [".", big], stdout=full), "io",
                                 "could not write output: No space left on device (os error 28)")
    for size in (1000, 3 << 20):
        with open(os.path.join(folder, "out"), "wb") as limited:
            ok &= expect_failure("file size limit %d: long document" % size,
                                 run(velk, [".", big], stdout=limited, preexec=limits(file_size=size)), "io",
                                 "could not write output: File too large (os error 27)")
        with open(os.path.join(folder, "out"), "rb") as written:
            if written.read() != expected[:size]:
                ok &= report("file size limit %d: long document" % size, ["the file is not the output's start"])
    for args in commands:
        # Popen cannot start a child with a closed descriptor 1, so a shell closes it.
        proc = subprocess.run(["sh", "-c", 'exec "$0" "$@" >&-', velk] + args, stdin=subprocess.DEVNULL,
                              stderr=subprocess.PIPE, timeout=60)
        ok &= expect_failure("stdout closed: %s" % args[0], (proc.returncode, b"", proc.stderr), "io",
                             "could not write output: Bad file descriptor (os error 9)")
    return ok


def big_json(folder, records):
    path = os.path.join(folder, "big.json")
    with open(path, "w") as f:
        f.write('{"items":[')
        f.write(",".join('{"kind":"Deployment","name":"web-%d","tags":["a","b","c"],"n":%d}' % (i, i)
                         for i in range(records)))
        f.write("]}")
    return path


def pipes(velk, folder):
    """A non-blocking pipe gets the whole output; a reader that stops early ends the run quietly."""
    path = big_json(folder, 100_000)
    status, expected, err = run(velk, [".", path])
    ok = expect_success("reference output", (status, expected, err), expected)

    read_end, write_end = os.pipe()
    os.set_blocking(write_end, False)
    proc = subprocess.Popen([velk, ".", path], stdin=subprocess.DEVNULL, stdout=write_end,
                            stderr=subprocess.PIPE)
    os.close(write_end)
    chunks = []
    time.sleep(0.3)  # let the pipe fill, so velk meets a full non-blocking pipe
    with os.fdopen(read_end, "rb") as reader:
        while True:
            chunk = reader.read(65536)
            if not chunk:
                break
            chunks.append(chunk)
    err = proc.stderr.read()
    proc.wait()
    ok &= expect_success("non-blocking pipe gets all %d bytes" % len(expected),
                         (proc.returncode, b"".join(chunks), err), expected)

    read_end, write_end = os.pipe()
    proc = subprocess.Popen([velk, ".", path], stdin=subprocess.DEVNULL, stdout=write_end,
                            stderr=subprocess.PIPE)
    os.close(write_end)
    os.read(read_end, 10)
    os.close(read_end)
    err = proc.stderr.read()
    proc.wait()
    ok &= expect_success("reader closes the pipe early", (proc.returncode, b"", err), b"")
    return ok


def nonblocking_stdin(velk):
    """Standard input is a pipe its parent left non-blocking, written only after velk has started
    and in two parts, or closed late with nothing written: velk waits for the bytes or the end,
    whatever format it reads. A run still waiting after 20 s is stopped and fails."""
    ok = True
    for args, first, rest, expected in [
            ([".a"], b'{"a":', b"1}", b'{"a":1}\n'),
            ([".a", "--from", "json"], b'{"a":', b"1}", b'{"a":1}\n'),
            ([".a", "--from", "yaml"], b"a:", b" 1\n", b'{"a":1}\n'),
            ([".a", "--from", "toml"], b"a =", b" 1\n", b'{"a":1}\n'),
            ([".a", "--from", "ndjson"], b'{"a":1}\n{"a"', b":2}\n", b"1\n2\n"),
            # Nothing at all: an empty NDJSON input prints a lone line feed; an empty TOML one is {}.
            ([".a", "--from", "ndjson"], b"", b"", b"\n"),
            ([".", "--from", "toml"], b"", b"", b"{}\n")]:
        read_end, write_end = os.pipe()
        os.set_blocking(read_end, False)
        proc = subprocess.Popen([velk] + args, stdin=read_end, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        os.close(read_end)
        try:
            for part in (first, rest):
                time.sleep(0.1)
                os.write(write_end, part)
        except BrokenPipeError:
            pass  # velk gave up before the bytes came; its outcome shows that
        os.close(write_end)
        try:
            out, err = proc.communicate(timeout=20)
        except subprocess.TimeoutExpired:
            proc.kill()
            out, err = proc.communicate()
        how = "written late" if first or rest else "closed late, nothing written"
        ok &= expect_success("non-blocking standard input %s, %s" % (how, " ".join(args[1:]) or "detected"),
                             (proc.returncode, out, err), expected)
    return ok


def failing_reads(velk, folder, shim):
    """A read of the input fails after one that brought a byte that is not UTF-8: the read failure
    is what velk reports, however the input is read (a file or a pipe, named or as standard input)
    and whether its format is known ahead. `x` starts no JSON value, so a JSON read knows from the
    first bytes that it fails and only reads on to check the rest: there the byte that is not UTF-8
    comes in the first read, or after it, in the part that is only checked."""
    first = b"x\xff" + b" " * (12 * MB)
    later = b"x" + b" " * MB + b"\xff" + b" " * (40 * MB)
    # A large .json file is read in windows while it is parsed: the read fails after a syntax
    # error the parser found, or while the parser is still busy.
    syntax_first = b'{"a": x\xff\n' + b" " * (4 * MB)
    parsing = b'["\xff",\n' + b"1,\n" * (2 * MB) + b"1]"
    yaml_syntax_first = b"a: 1\n  b: ]\n\xff\n" + b"c: 1\n" * MB
    yaml_parsing = b"a: \xff\n" + b"b: 1\n" * (2 * MB)
    ok = True
    for name, args, source, content, fail_at in [
            ("--from json, standard input a file", ["--from", "json"], "in.bin", first, 2),
            ("--from json, standard input a named pipe", ["--from", "json"], "in.fifo", first, 2),
            ("a .json name", ["in.json"], None, first, 2),
            ("a .json name, a named pipe", ["pipe.json"], None, first, 2),
            ("--from ndjson", ["--from", "ndjson"], "in.bin", first, 2),
            ("--from yaml", ["--from", "yaml"], "in.bin", first, 2),
            ("--from toml", ["--from", "toml"], "in.bin", first, 2),
            ("format detected", [], "in.bin", first, 2),
            ("--from json, invalid byte in the part only checked", ["--from", "json"], "in.bin", later, 3),
            ("a .json name, invalid byte in the part only checked", ["in.json"], None, later, 3),
            ("a .json name read in windows, after a syntax error", ["in.json"], None, syntax_first, 3),
            ("a .json name read in windows, while parsing", ["in.json"], None, parsing, 2),
            # A path that selects less than the whole document is what has a file read in windows.
            ("a .json name, one field read in windows, after a syntax error", [".a", "in.json"], None,
             syntax_first, 3),
            ("a .json name, one field read in windows, while parsing", [".a", "in.json"], None, parsing, 2),
            ("a .yaml name, one field read in windows, after a syntax error", [".a", "in.yaml"], None,
             yaml_syntax_first, 3),
            ("a .yaml name, one field read in windows, while parsing", [".a", "in.yaml"], None, yaml_parsing, 2)]:
        failing = source or args[-1]
        path = os.path.join(folder, failing)
        if os.path.lexists(path):
            os.unlink(path)
        writer = None
        if "fifo" in failing or "pipe" in failing:
            os.mkfifo(path)
            writer = threading.Thread(target=write_into_pipe, args=(path, content))
            writer.start()
        else:
            with open(path, "wb") as f:
                f.write(content)
        env = dict(os.environ, LD_PRELOAD=shim, READ_ERROR_SHIM_FILE=path, READ_ERROR_SHIM_AT=str(fail_at))
        named = [os.path.join(folder, a) if a == failing else a for a in args]
        # The whole document, unless the case names its path first.
        query = [] if named and named[0].startswith(".") else ["."]
        if source:
            with open(path, "rb") as stdin:
                result = run(velk, query + named, stdin=stdin, env=env)
        else:
            result = run(velk, query + named, env=env)
        if writer:
            writer.join()
        ok &= expect_failure("read %d fails after invalid UTF-8, %s" % (fail_at, name), result, "io",
                             "could not read input: Input/output error (os error 5)")
    return ok


def write_into_pipe(path, content):
    """Writes into a named pipe until its reader is gone."""
    try:
        with open(path, "wb") as pipe:
            pipe.write(content)
    except BrokenPipeError:
        pass


def memory(velk, folder):
    """Too little address space for the document: one envelope, nothing on standard output. A
    selection of one field from a file needs little beyond the input itself, so there the run
    may also succeed, with the exact slice."""
    path = big_json(folder, 300_000)
    yaml_path = os.path.join(folder, "big.yaml")
    toml_path = os.path.join(folder, "big.toml")
    with open(yaml_path, "w") as y, open(toml_path, "w") as t:
        y.write("items:\n")
        for i in range(300_000):
            y.write("- {kind: Deployment, name: web-%d, tags: [a, b, c], n: %d}\n" % (i, i))
            t.write('[[items]]\nkind = "Deployment"\nname = "web-%d"\ntags = ["a", "b", "c"]\nn = %d\n' % (i, i))
    small = limits(address_space=64 * MB)
    ok = True
    for name, args, stdin in [("json file", [".items[0].kind", path], None),
                              ("json piped", [".items[0].kind"], path),
                              ("yaml file", [".items[0].kind", yaml_path], None),
                              ("toml file", [".items[0].kind", toml_path], None),
                              ("whole json document", [".", path], None)]:
        with open(stdin or os.devnull, "rb") as source:
            result = run(velk, args, stdin=source, preexec=small)
        if name != "whole json document" and result[0] == 0:
            ok &= expect_success("address space limit, " + name, result, b'{"items":[{"kind":"Deployment"}]}\n')
            continue
        # Either the reader's allocation fails (an io read failure naming the system error) or
        # a later one does.
        error = envelope_of(result[2]) or {}
        if error.get("message", "").startswith("could not read input:"):
            ok &= expect_failure("address space limit, " + name, result, "io",
                                 message_start="could not read input: Cannot allocate memory")
        else:
            ok &= expect_failure("address space limit, " + name, result, "io", "out of memory")
    # NDJSON is read in pieces: lines far beyond the limit still give their small output.
    ndjson_path = os.path.join(folder, "big.ndjson")
    lines = 800_000
    with open(ndjson_path, "w") as f:
        for start in range(0, lines, 10_000):
            f.write("".join('{"kind":"D","name":"web-%d","tags":["a","b","c"],"n":%d}\n' % (i, i)
                            for i in range(start, start + 10_000)))
    result = run(velk, [".kind", ndjson_path], preexec=small)
    ok &= expect_success("address space limit, ndjson file", result, b'"D"\n' * lines)
    return ok


def deep_paths(velk, folder, sanitized):
    """Dotpaths far deeper than the stack would allow recursion for. The sanitizers' frames are
    several times larger, so there the stack keeps its usual size, which one frame per step
    would still overflow."""
    doc = os.path.join(folder, "deep.json")
    with open(doc, "w") as f:
        f.write('{"a":{"a":[[1]]}}')
    small_stack = limits(stack=None if sanitized else 256 * 1024)
    n = 40_000
    ok = expect_failure("%d key steps" % n, run(velk, [".a" * n, doc], preexec=small_stack), "type_mismatch")
    ok &= expect_success("%d key steps, allow missing" % n,
                         run(velk, ["--allow-missing", ".a" * n, doc], preexec=small_stack), b"null\n")
    ok &= expect_success("%d index steps beside as many each steps" % (n // 2),
                         run(velk, ["--allow-missing", ".a.a" + "[0]" * (n // 2) + ",.a.a" + "[]" * (n // 2), doc],
                             preexec=small_stack), b'{"a":{"a":[[]]}}\n')
    return ok


def changing_input(velk, folder):
    """The input file is cut short, overwritten or appended to while velk reads it: the outcome
    for some whole state of the file, or one io envelope; never a signal, never invalid output. NDJSON is
    read in pieces and a large JSON file on a second thread while it is parsed."""
    records = ['{"msg":"line %d","pad":"%s"}' % (i, "x" * 200) for i in range(200_000)]
    ok = True
    for name, text, query in [
            ("app.ndjson", "".join(r + "\n" for r in records), ".msg"),
            ("app.json", "[\n" + ",\n".join(records) + "\n]\n", ".[].msg")]:
        ok &= change_while_read(velk, folder, name, text.encode(), query)
    return ok


def change_while_read(velk, folder, name, content, query):
    """Cut, the file keeps its first thousand lines: a valid input of their own for NDJSON, one
    that fails to parse for JSON, and either outcome is right for a file cut before it is read.
    Grown, it ends in a line that fails to parse: right once it has grown before the read ends."""
    path = os.path.join(folder, name)
    kept = len(b"".join(content.splitlines(keepends=True)[:1000]))
    source_format = os.path.splitext(name)[1][1:]
    expected_whole = run(velk, [query, "--from", source_format, "-o", "raw"],
                         stdin=open_bytes(folder, content))[1]
    outcome_cut = run(velk, [query, "--from", source_format, "-o", "raw"], stdin=open_bytes(folder, content[:kept]))
    outcome_grown = run(velk, [query, "--from", source_format, "-o", "raw"], stdin=open_bytes(folder, content + b"x\n"))
    ok = True
    for delay in (0.0, 0.01, 0.03, 0.06, 0.1, 0.2):
        for change in ("truncate", "overwrite", "append"):
            with open(path, "wb") as f:
                f.write(content)
            proc = subprocess.Popen([velk, query, path, "-o", "raw"], stdin=subprocess.DEVNULL,
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            time.sleep(delay)
            if change == "truncate":
                os.truncate(path, kept)
            elif change == "append":
                with open(path, "ab") as f:
                    f.write(b"x\n")
            else:
                with open(path, "r+b") as f:
                    f.seek(len(content) // 2)
                    f.write(b"\xff" * 4096)
            out, err = proc.communicate(timeout=120)
            case = "%s, %s after %.2f s" % (name, change, delay)
            if (proc.returncode, out, err) == outcome_cut:
                ok &= report(case + ", outcome for the file as cut", [])
            elif change == "append" and (proc.returncode, out, err) == outcome_grown:
                ok &= report(case + ", outcome for the file grown", [])
            elif proc.returncode < 0:
                ok &= report(case, ["killed by signal %d" % -proc.returncode])
            elif proc.returncode == 0:
                whole = out == expected_whole and not err
                ok &= report(case + (", result for the whole file" if whole else ""),
                             [] if whole else ["status 0 with output that is no whole state of the file"])
            else:
                ok &= expect_failure(case + ", " + (envelope_of(err) or {}).get("message", "?"),
                                     (proc.returncode, out, err), "io", message_start="could not read input: ")
    return ok


def growing_input(velk, folder):
    """White space is appended to a large JSON file all the while velk reads it, so the file grows
    past the size it had when opened: the file is read on to its end and the result is that of
    the records, which the white space does not change."""
    path = os.path.join(folder, "growing.json")
    records = ['{"msg":"line %d","pad":"%s"}' % (i, "x" * 200) for i in range(200_000)]
    content = ("[\n" + ",\n".join(records) + "\n]\n").encode()
    expected = run(velk, [".[].msg", "--from", "json", "-o", "raw"], stdin=open_bytes(folder, content))[1]
    ok = True
    for trial in range(3):
        with open(path, "wb") as f:
            f.write(content)
        done = threading.Event()

        def append_white_space():
            # A few megabytes a second: enough to outgrow the read's slack many times over while
            # velk reads, little enough for a sanitizer build's slow run.
            with open(path, "ab", buffering=0) as f:
                while not done.is_set():
                    f.write(b" \n" * 2048)
                    time.sleep(0.001)

        writer = threading.Thread(target=append_white_space)
        writer.start()
        result = run(velk, [".[].msg", path, "-o", "raw"])
        done.set()
        writer.join()
        ok &= expect_success("json file growing while read, trial %d" % trial, result, expected)
    return ok

def big_inputs(folder, records):
    """The same records as JSON (one line per record, so it is read while it arrives), NDJSON,
    YAML and TOML, with the query that selects one field of every record and its expected
    output."""
    names = ["web-%d" % i for i in range(records)]
    files = {}

    def write(name, text):
        path = os.path.join(folder, name)
        with open(path, "w") as f:
            f.write(text)
        files[name] = path

    write("big.json", '{"items":[\n' + ",\n".join(
        '{"kind":"Deployment","name":"%s","tags":["a","b","c"],"n":%d}' % (n, i) for i, n in enumerate(names))
        + "\n]}\n")
    write("big.ndjson", "".join('{"kind":"Deployment","name":"%s","tags":["a","b","c"],"n":%d}\n' % (n, i)
                                for i, n in enumerate(names)))
    write("big.yaml", "items:\n" + "".join("- {kind: Deployment, name: %s, tags: [a, b, c], n: %d}\n" % (n, i)
                                            for i, n in enumerate(names)))
    write("big.toml", "".join('[[items]]\nkind = "Deployment"\nname = "%s"\ntags = ["a", "b", "c"]\nn = %d\n'
                              % (n, i) for i, n in enumerate(names)))
    # Many small records of several members: the tree outgrows any estimate from the input's
    # size, which is where memory held ahead under a limit used to make a larger limit fail.
    write("records.json", "[" + ",\n".join('{"id": %d, "name": "item-%d", "tags": ["a", "b"], "v": %r}'
                                          % (i, i, i * 0.5) for i in range(2 * records)) + "]\n")
    every_name = ('{"items":[' + ",".join('{"name":"%s"}' % n for n in names) + "]}\n").encode()
    return [
        ("json, whole document of small records", [".", files["records.json"]], None),
        ("json", [".items[].name", files["big.json"]], every_name),
        ("json, whole document", [".", files["big.json"]], None),
        ("ndjson", [".name", files["big.ndjson"]], "".join('"%s"\n' % n for n in names).encode()),
        ("yaml", [".items[].name", files["big.yaml"]], every_name),
        ("toml", [".items[].name", files["big.toml"]], every_name),
    ]


def address_space_sweep(velk, folder):
    """For each format, the address-space limit grows from 32 MiB: every run gives the right
    output, or one io envelope ("out of memory") and nothing on standard output; once a limit
    succeeds every larger one does, and no success takes much longer than the run without a
    limit (one that thrashes the allocator does)."""
    ok = True
    limits_mib = [32, 48, 64, 80, 96, 112, 128, 144, 160, 176, 192, 256, 384, 512]
    for name, args, expected in big_inputs(folder, 75_000):
        start = time.monotonic()
        status, reference, err = run(velk, args)
        unlimited = time.monotonic() - start
        ok &= expect_success("%s without a limit" % name, (status, reference, err),
                             reference if expected is None else expected)
        succeeded_at = None
        for mib in limits_mib:
            case = "%s under %d MiB of address space" % (name, mib)
            start = time.monotonic()
            result = run(velk, args, preexec=limits(address_space=mib * MB))
            took = time.monotonic() - start
            if result[0] != 0:
                if succeeded_at is not None:
                    ok &= report(case, ["failed after succeeding under %d MiB: %r" % (succeeded_at, result[2][:200])])
                else:
                    ok &= expect_failure(case + ", out of memory", result, "io", "out of memory")
                continue
            if succeeded_at is None:
                succeeded_at = mib
            status, out, err = result
            problems = [] if (status, out, err) == (0, reference, b"") else [
                "status %d, %d bytes of output, stderr %r" % (status, len(out), err[:200])]
            # Twice the time without a limit, and some room for a machine that is busy.
            if took > 2 * unlimited + 0.3:
                problems.append("too slow")
            ok &= report(case + " in %.2f s (%.2f s without)" % (took, unlimited), problems)
        if succeeded_at is None:
            ok &= report(name + " under every address-space limit", ["never succeeded"])
    return ok


def resident_now():
    """The bytes this process has resident."""
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


def run_measured(velk, args, preexec=None, stdin=subprocess.DEVNULL):
    """`run`, with the largest resident size the process reached, in bytes, and what this process
    held when it started it: the system counts the forked copy of this process too, so the figure
    is never below that."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        before = resident_now()
        proc = subprocess.Popen([velk] + args, stdin=stdin, stdout=out, stderr=err,
                                preexec_fn=preexec)
        _, wait_status, usage = os.wait4(proc.pid, 0)
        proc.returncode = os.waitstatus_to_exitcode(wait_status)
        out.seek(0)
        err.seek(0)
        return (proc.returncode, out.read(), err.read()), usage.ru_maxrss * 1024, before


def whole_document_shapes(folder):
    """JSON texts of a few MB whose trees differ most from their size, each read whole: the name,
    the format, the path, and the fewest bytes its read holds at once (the input, the elements and members of
    its tree, and the reader's buffer for the largest container), counted here by hand. Under less
    address space than that, a run is refused before it builds its tree. None for texts whose
    members are replaced by later ones of the same key, or that do not read in the end: their
    runs may only find out while reading."""
    count = 3_000_000

    def joined(start, pieces, end):
        yield start
        for i, piece in enumerate(pieces):
            yield ("," if i else "") + piece
        yield end

    # Written piece by piece: this process stays small, and the forked copy of it too.
    texts = {
        "dense numbers": joined("[", (str(i % 10) for i in range(count)), "]"),
        "numbers printed shorter": joined("[", ("%d.50E+0" % (i % 10) for i in range(count // 4)), "]"),
        "escaped strings": joined("[", ('"\\u00e9\\u0041\\n%08d-a-long-tail"' % i for i in range(count // 8)), "]"),
        "indented records": joined('{\n  "items": [\n', (
            '\n    {\n      "kind": "Deployment",\n      "name": "web-%d",\n      "tags": ["a", "b"]\n    }' % i
            for i in range(count // 20)), "\n  ]\n}\n"),
        "deep nesting": joined("[", ("[" * 100 + str(i) + "]" * 100 for i in range(count // 100)), "]"),
        "a repeated key replaces a large member": joined('{"a":[', ("1" for _ in range(count)), '],"a":1}'),
        "one key repeated": joined("{", ('"k":%d' % (i % 10) for i in range(count // 2)), "}"),
        "records, then a text that does not read": joined("[", ('{"n":%d}' % i for i in range(count // 4)), ",]"),
    }
    value, member = 16, 32
    elements = {
        "dense numbers": (count, value),
        "numbers printed shorter": (count // 4, value),
        "escaped strings": (count // 8, value),
        # Three members and two tags in each record.
        "indented records": (count // 20, value + 3 * member + 2 * value),
        # A hundred arrays of one element in each.
        "deep nesting": (count // 100, value + 100 * value),
    }
    shapes = []
    for i, (name, text) in enumerate(texts.items()):
        path = os.path.join(folder, "shape%d.json" % i)
        with open(path, "w") as f:
            f.writelines(text)
        least = None
        if name in elements:
            # Each element of the outermost array, below it, and its place in the reader's buffer.
            records, each = elements[name]
            least = os.path.getsize(path) + records * (each + value)
        shapes.append((name, "json", path, least))
    return shapes


def joined_lines(start, lines, end):
    yield start
    yield from lines
    yield end


def yaml_and_toml_shapes(folder):
    """YAML and TOML texts of a few MB, as whole_document_shapes gives them. A YAML read builds
    first from the events of the block scanner: the least it holds is what it builds from them,
    counted here by hand, up to where the text leaves the scanner's style (it is then read afresh
    through libyaml)."""
    count = 2_000_000
    value, member = 16, 32
    yaml = {
        # Each item's place in the sequence and in the reader's buffer for it.
        "yaml dense numbers": (joined_lines("", ("- %d\n" % (i % 10) for i in range(count)), ""),
                               count, 2 * value),
        # Each record: its place and its buffer slot, three members, two tags.
        "yaml records": (joined_lines("items:\n", ("- kind: Deployment\n  name: web-%d\n  tags: [a, b]\n" % i
                                                   for i in range(count // 10)), ""),
                         count // 10, 2 * value + 3 * member + 2 * value),
        # The anchor leaves the style: what the sequence held before it is its buffer, which
        # doubles as it fills.
        "yaml that leaves the block style at its end": (
            joined_lines("", ("- %d\n" % (i % 10) for i in range(count * 11 // 20)), "- &last 1\n"),
            1 << (count * 11 // 20 - 1).bit_length(), value),
        "yaml one key repeated": (joined_lines("", ("k: %d\n" % (i % 10) for i in range(count // 20)), ""), 0, None),
        # Records, then a line libyaml refuses: the outcome is the failure, or out of memory.
        "yaml records, then a text that does not read": (
            joined_lines("", ("- n: %d\n" % i for i in range(count // 25)), "- [unclosed\n"), count // 25, None),
    }
    # TOML's reader holds every table's members until the text ends; of each array of tables, the
    # finished elements' values and pointers to all of their tables.
    toml = {
        # Each record: three members, two tags, its value and its table's pointer.
        "toml arrays of tables": (joined_lines("", ('[[items]]\nkind = "Deployment"\nname = "web-%d"\ntags = ["a", "b"]\n'
                                                   % i for i in range(count // 10)), ""),
                                  count // 10, 3 * member + 2 * value + value + 8),
        "toml one long array": (joined_lines("a = [", ("%d," % (i % 10) for i in range(3 * count)), "]\n"),
                                3 * count, value),
    }
    shapes = []
    for i, (name, (text, records, each)) in enumerate(yaml.items()):
        path = os.path.join(folder, "shape%d.yaml" % i)
        with open(path, "w") as f:
            f.writelines(text)
        least = None if each is None else os.path.getsize(path) + records * each
        shapes.append((name, "yaml", path, least))
    for i, (name, (text, records, each)) in enumerate(toml.items()):
        path = os.path.join(folder, "shape%d.toml" % i)
        with open(path, "w") as f:
            f.writelines(text)
        shapes.append((name, "toml", path, os.path.getsize(path) + records * each))
    return shapes


def early_refusal(velk, folder):
    """The whole of a JSON, YAML or TOML document read whole (from standard input) under a
    growing address-space limit: every run gives the right output or the envelope it always gives;
    once a limit succeeds every larger one does; and under less than a document's read holds at
    once it is refused holding little more than its input, not after building most of its tree."""
    ok = True
    limits_mib = {"json": [24, 32, 40, 48, 64, 80, 96, 112, 128, 160, 192, 256, 320, 384],
                  "yaml": [32, 64, 96, 192],
                  "toml": [32, 64, 128, 256, 512]}
    for name, form, path, least_need in whole_document_shapes(folder) + yaml_and_toml_shapes(folder):
        size = os.path.getsize(path)
        args = [".", "--from", form]
        with open(path, "rb") as text:
            reference = run(velk, args, stdin=text)
        reading = reference[0] == 0
        if reading:
            ok &= expect_success("%s without a limit" % name, reference, reference[1])
        else:
            ok &= expect_failure("%s without a limit" % name, reference, "parse")
        succeeded_at = None
        for mib in limits_mib[form]:
            case = "%s (%.1f MB) under %d MiB of address space" % (name, size / 1e6, mib)
            with open(path, "rb") as text:
                result, resident, forked = run_measured(velk, args, preexec=limits(address_space=mib * MB),
                                                        stdin=text)
            if result == reference:
                succeeded_at = succeeded_at or mib
                ok &= report(case, [])
                continue
            if succeeded_at is not None:
                ok &= report(case, ["failed after succeeding under %d MiB: %r" % (succeeded_at, result[2][:200])])
                continue
            ok &= expect_failure(case + ", out of memory", result, "io", "out of memory")
            # What the run held beside the forked copy of this process: little more than the input
            # when it was refused, up to the limit when it found out while building the tree.
            held = max(size + 8 * MB, forked)
            if least_need is not None and mib * MB < least_need and resident > held + 4 * MB:
                ok &= report(case + ", refused early", ["%.0f MB resident for %.0f MB of input"
                                                        % (resident / 1e6, size / 1e6)])
        if succeeded_at is None:
            ok &= report(name + " under every address-space limit", ["never succeeded"])
    return ok


def unprivileged_copy(folder, velk):
    """velk and the folder made usable by an unprivileged user: a build may lie under a home
    folder only its owner enters."""
    copy = os.path.join(folder, "velk")
    if not os.path.exists(copy):
        shutil.copy(velk, copy)
        os.chmod(copy, 0o755)
        os.chmod(folder, os.stat(folder).st_mode | stat.S_IRWXU | stat.S_IRGRP | stat.S_IXGRP
                 | stat.S_IROTH | stat.S_IXOTH)
        for name in os.listdir(folder):
            path = os.path.join(folder, name)
            if os.path.isfile(path):
                os.chmod(path, os.stat(path).st_mode | stat.S_IRGRP | stat.S_IROTH)
    return copy


def count_thread_starts(trace):
    """The threads a traced run started: clone calls that share the address space."""
    return len(re.findall(r"clone3?\(.*CLONE_VM", trace))


def threads(velk, folder, sanitized):
    """One process slot, and one CPU: every input is worked on inline with the same output. With
    one slot a thread cannot start (as any user but root, whom the slot limit spares); pinned to
    one CPU, velk starts none at all. Inputs large enough that each format would start threads.
    A sanitized build's leak checker starts a thread of its own at exit (and stops under a
    tracer), so there it is left out."""
    env = None
    if sanitized:
        env = dict(os.environ)
        env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":detect_leaks=0"
    ok = True
    cases = big_inputs(folder, 120_000)
    references = {name: run(velk, args)[1] for name, args, _ in cases}
    as_root = os.geteuid() == 0
    slot_velk = unprivileged_copy(folder, velk) if as_root else velk
    drop = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"] if as_root else []
    have_tracer = shutil.which("strace") is not None
    # One slot: velk sees it has no other and starts no thread. Two slots with the other taken
    # by a process of the same user: velk plans a thread, whose start fails and falls back to
    # work inline. Only root can set up the second, as the unprivileged user.
    slot_cases = [("one process slot", 1, False)] + ([("its last process slot taken", 2, True)] if as_root else [])
    for name, args, _ in cases:
        reference = references[name]
        for slot_case, slots, companion in slot_cases:
            other = subprocess.Popen(drop + ["sleep", "60"]) if companion else None
            try:
                proc = subprocess.run(drop + ["prlimit", "--nproc=%d" % slots, slot_velk] + args,
                                      stdin=subprocess.DEVNULL, capture_output=True, timeout=120, env=env)
            finally:
                if other:
                    other.kill()
                    other.wait()
            ok &= expect_success("%s with %s" % (name, slot_case), (proc.returncode, proc.stdout, proc.stderr),
                                 reference)
        if not have_tracer:
            ok &= report("%s pinned to one CPU" % name, ["strace is not installed"])
            continue
        trace_path = os.path.join(folder, "trace")
        proc = subprocess.run(["taskset", "-c", "0", "strace", "-f", "-qq", "-e", "trace=clone,clone3",
                               "-o", trace_path, velk] + args, stdin=subprocess.DEVNULL, capture_output=True,
                              timeout=120, env=env)
        with open(trace_path) as f:
            started = count_thread_starts(f.read())
        ok &= expect_success("%s pinned to one CPU" % name, (proc.returncode, proc.stdout, proc.stderr), reference)
        ok &= report("%s pinned to one CPU starts no thread" % name,
                     ["%d threads started" % started] if started else [])
    # The count is not blind: with CPUs to spare, the same NDJSON input is split between threads.
    if have_tracer and len(os.sched_getaffinity(0)) >= 2:
        name, args, _ = next(c for c in cases if c[0] == "ndjson")
        subprocess.run(["strace", "-f", "-qq", "-e", "trace=clone,clone3", "-o", trace_path, velk] + args,
                       stdin=subprocess.DEVNULL, capture_output=True, timeout=120, env=env)
        with open(trace_path) as f:
            started = count_thread_starts(f.read())
        ok &= report("%s on several CPUs starts threads" % name, [] if started else ["no thread started"])
    return ok


def open_bytes(folder, content):
    path = os.path.join(folder, "stdin.bin")
    with open(path, "wb") as f:
        f.write(content)
    return open(path, "rb")


def failing_reads_phase(velk, folder, options):
    if options.shim:
        return failing_reads(velk, folder, options.shim)
    print("skip failing reads: no read-error library given")
    return True


# Each phase is its own ctest test, so that a slow one shows. Address-space limits mean nothing
# to a sanitized build, which reserves far more.
PHASES = {
    "outputs": lambda velk, folder, options: write_outputs(velk, folder),
    "pipes": lambda velk, folder, options: pipes(velk, folder),
    "nonblocking_stdin": lambda velk, folder, options: nonblocking_stdin(velk),
    "failing_reads": failing_reads_phase,
    "memory": lambda velk, folder, options: options.sanitized or memory(velk, folder),
    "address_space": lambda velk, folder, options: options.sanitized or address_space_sweep(velk, folder),
    "early_refusal": lambda velk, folder, options: options.sanitized or early_refusal(velk, folder),
    "threads": lambda velk, folder, options: threads(velk, folder, options.sanitized),
    "deep_paths": lambda velk, folder, options: deep_paths(velk, folder, options.sanitized),
    "changing_input": lambda velk, folder, options: changing_input(velk, folder),
    "growing_input": lambda velk, folder, options: growing_input(velk, folder),
}


class Options:
    def __init__(self, arguments):
        self.sanitized = "--sanitized" in arguments
        self.shim = arguments[arguments.index("--read-error-shim") + 1] if "--read-error-shim" in arguments else None


def main():
    velk = sys.argv[1]
    phase = sys.argv[2] if len(sys.argv) > 2 and not sys.argv[2].startswith("--") else "all"
    options = Options(sys.argv[2:])
    if phase != "all" and phase not in PHASES:
        print("unknown phase %r; one of: %s, all" % (phase, ", ".join(PHASES)))
        return 2
    ok = True
    for name, check in PHASES.items():
        if phase in ("all", name):
            with tempfile.TemporaryDirectory(prefix="velk-process-") as folder:
                ok &= check(velk, folder, options)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
