#!/usr/bin/env python3
"""Feeds velk hostile inputs generated in a temporary folder and checks that each run ends with
the expected result or failure within a CPU-time and peak-memory budget.

    check_bounds.py VELK [--slow]

The default set is cheap (a few seconds): an alias bomb, nesting far past each reader's limit,
a long wanted name against a huge member name for the nearest-name hint, and long inputs over
which a read that looks again at what it has already seen takes quadratic time. --slow adds a
100 MB single-line JSON string and a JSON array of a million elements. Each line printed gives
the case, its exit status, CPU seconds and peak resident memory.
"""
import itertools
import json
import os
import resource
import subprocess
import sys
import tempfile
import threading

MB = 1024 * 1024


class UserTime(float):
    """A CPU budget on user time alone, for a case whose system time (faulting in a large buffer,
    which swings with the huge pages the machine has free) says nothing of velk's own work."""


def feed(pipe, pieces):
    """Writes the pieces into velk's standard input, a pipe, and closes it."""
    try:
        for piece in pieces:
            pipe.write(piece)
    except BrokenPipeError:
        pass
    finally:
        try:
            pipe.close()
        except BrokenPipeError:
            pass


def run(velk, args, timeout=300, stdin_pieces=None, address_space=None):
    """(status, stdout, stderr, (user, system) CPU seconds, peak RSS in bytes) of one velk run; `stdin_pieces`,
    when given, are written into its standard input through a pipe; `address_space`, when given, limits
    its address space to that many bytes."""
    def limit():
        resource.setrlimit(resource.RLIMIT_AS, (address_space, address_space))
    proc = subprocess.Popen([velk] + args, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            stdin=subprocess.DEVNULL if stdin_pieces is None else subprocess.PIPE,
                            preexec_fn=limit if address_space else None)
    out, err = [], []
    readers = [threading.Thread(target=lambda s=s, b=b: b.append(s.read()))
               for s, b in ((proc.stdout, out), (proc.stderr, err))]
    if stdin_pieces is not None:
        readers.append(threading.Thread(target=feed, args=(proc.stdin, stdin_pieces)))
    for t in readers:
        t.start()
    timer = threading.Timer(timeout, proc.kill)
    timer.start()
    _, wait_status, usage = os.wait4(proc.pid, 0)
    timer.cancel()
    for t in readers:
        t.join()
    proc.returncode = os.waitstatus_to_exitcode(wait_status)
    return (proc.returncode, out[0], err[0], (usage.ru_utime, usage.ru_stime), usage.ru_maxrss * 1024)


def envelope(stderr):
    try:
        return json.loads(stderr)["error"]
    except (ValueError, KeyError):
        return {}


def write(folder, name, *pieces):
    """Writes the pieces one after another. Every child starts with a copy of this process's
    memory, which its peak figure includes, so big inputs are written in pieces and never held."""
    path = os.path.join(folder, name)
    with open(path, "w", encoding="utf-8") as f:
        for piece in pieces:
            if callable(piece):
                piece(f)
            else:
                f.write(piece)
    return path


def repeated(text, count, chunk=1 << 20):
    """A piece writing `text` `count` times."""
    def put(f):
        left = count
        while left:
            n = min(left, chunk)
            f.write(text * n)
            left -= n
    return put


def file_bytes(path, suffix=b""):
    with open(path, "rb") as f:
        return f.read() + suffix


def parse_failure(reason_end):
    """A check for exit status 2 with a parse message ending in `reason_end`."""
    def check(status, out, err):
        message = envelope(err).get("message", "")
        if status != 2 or envelope(err).get("kind") != "parse" or not message.endswith(reason_end):
            return "expected a parse failure ending in %r, got status %d: %r" % (reason_end, status, err[:200])
        return None
    return check


def out_of_memory(status, out, err):
    error = envelope(err)
    if status != 2 or error.get("kind") != "io" or error.get("message") != "out of memory" or out:
        return "expected the out-of-memory failure, got status %d: %r" % (status, err[:200])
    return None


def status_kind(expected_status, kind, stdout=None):
    """A check for `expected_status`, the error `kind` (if any) and `stdout` (if given)."""
    def check(status, out, err):
        if status != expected_status or (kind and envelope(err).get("kind") != kind) or \
                (stdout is not None and out != stdout):
            return "expected status %d %s, got status %d: %r %r" % (expected_status, kind, status, out[:100],
                                                                    err[:200])
        return None
    return check


def cheap_cases(folder):
    depth = 100_000
    # Ten levels of ten aliases each: 10^10 strings if expanded.
    bomb = ['a0: &a0 ["lol","lol","lol","lol","lol","lol","lol","lol","lol","lol"]']
    bomb += ["a%d: &a%d [%s]" % (k, k, ",".join(["*a%d" % (k - 1)] * 10)) for k in range(1, 10)]
    yield ("yaml alias bomb", [".", write(folder, "bomb.yaml", "\n".join(bomb) + "\n")],
           parse_failure("repetition limit exceeded"), 2, 64 * MB)
    # Aliases of large nodes are refused by the alias count alone; what that allows is built up to
    # the memory the run may take, then fails as out of memory.
    # Two of the copies are selected, as this process reads every output and its own peak counts
    # in each later child's; the rest are replayed as placeholders, checked but not kept.
    two_copies = b'{"b":[' + b",".join([b'"' + b"x" * MB + b'"'] * 2) + b"]}\n"
    yield ("yaml 70 aliases of a 1 MiB text",
           [".b[0],.b[69]", write(folder, "long.yaml", "a: &a ", repeated("x", MB), "\nb: [",
                                  ", ".join(["*a"] * 70), "]\n")],
           status_kind(0, None, two_copies), 2, 64 * MB)
    members = 200_000

    def wide_map(f):
        for start in range(0, members, 10_000):
            f.write(", ".join("k%d: %d" % (i, i) for i in range(start, min(members, start + 10_000))))
            if start + 10_000 < members:
                f.write(", ")
    yield ("yaml 150 aliases of a %d-member map" % members,
           [".b[149].k%d" % (members - 1), write(folder, "wide.yaml", "m: &m {", wide_map, "}\nb: [",
                                                  ", ".join(["*m"] * 150), "]\n")],
           status_kind(0, None, b'{"b":[{"k%d":%d}]}\n' % (members - 1, members - 1)), 5, 256 * MB)
    yield ("yaml 20,000 aliases of a 1 MiB text under a 512 MiB address space",
           [".b", write(folder, "huge.yaml", "a: &a ", repeated("x", MB), "\nb: [", ", ".join(["*a"] * 20_000), "]\n")],
           out_of_memory, 2, 512 * MB, None, 512 * MB)
    yield ("json 10^5 nested brackets", [".", write(folder, "nest.json", repeated("[", depth), repeated("]", depth))],
           parse_failure("recursion limit exceeded at line 1 column 128"), 2, 64 * MB)
    yield ("yaml 10^5 nested flow sequences", [".", write(folder, "seq.yaml", "[" * depth + "]" * depth)],
           parse_failure("recursion limit exceeded at line 1 column 129"), 2, 64 * MB)
    yield ("yaml 10^5 nested flow mappings",
           [".", write(folder, "map.yaml", "{a: " * depth + "1" + "}" * depth)],
           parse_failure("recursion limit exceeded at line 1 column 513"), 2, 64 * MB)
    too_deep = "cannot recurse further; max recursion depth met\n"
    yield ("toml 10^5 nested arrays", [".", write(folder, "arr.toml", "a = " + "[" * depth + "]" * depth)],
           parse_failure(too_deep), 2, 64 * MB)
    yield ("toml 10^5 nested inline tables",
           [".", write(folder, "tab.toml", "a = " + "{b = " * depth + "1" + "}" * depth)],
           parse_failure(too_deep), 2, 64 * MB)

    wanted = "." + "z" * 100_000

    def no_hint(status, out, err):
        error = envelope(err)
        if status != 1 or error.get("kind") != "path_not_found" or "nearest existing" in error.get("message", ""):
            return "expected path_not_found without a nearest name, got status %d: %r" % (status, err[:200])
        return None
    yield ("nearest name: 10^5-character name, 20 MB member",
           [wanted, write(folder, "hint.json", '{"', repeated("y", 20_000_000), '":1}')], no_hint, 2, 128 * MB)

    # Path lists whose tree once held a copy of one path's steps for every other path.
    n = 4000
    nested = write(folder, "nested.json", "[" * 50 + "1" + "]" * 50)
    yield ("%d index steps beside %d each steps" % (n, n), ["[0]" * n + "," + "[]" * n, nested],
           status_kind(1, "type_mismatch"), 2, 64 * MB)
    keys = ",".join(["[].k%d" % i for i in range(n)] + ["[%d].z" % i for i in range(n)])
    yield ("%d member paths under each beside %d indexes" % (n, n),
           ["--allow-missing", keys, write(folder, "small.json", '[{"z":1},{"k1":2}]')],
           status_kind(0, None, b'[{"z":1},{"k1":2}]\n'), 2, 64 * MB)

    # --flat with the most paths one argument holds, in descending key order: each member once
    # went in at the front of the sorted object, quadratic in the number of paths.
    alphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
    names = ["".join(t) for t in itertools.islice(itertools.product(alphabet, repeat=3), 25_000)]
    flat_doc = write(folder, "flat.json", json.dumps({k: i for i, k in enumerate(names)}))
    flat_out = (json.dumps({k: i for i, k in enumerate(names)}, separators=(",", ":")) + "\n").encode()
    yield ("--flat, %d paths in descending order" % len(names),
           ["--flat", ",".join("." + k for k in reversed(names)), flat_doc], status_kind(0, None, flat_out),
           0.5, 64 * MB)

    # NDJSON is read in pieces of lines, on two threads, its heap reserved ahead: memory stays flat
    # in the number of lines however large the input (here 160 MB against a 64 MB budget).
    lines = 1_600_000
    line = '{"a":1,"b":"%s"}\n' % ("x" * 83)

    def one_per_line(status, out, err):
        if status != 0 or out != b"1\n" * lines:
            return "expected %d lines of 1, got status %d, %d bytes: %r" % (lines, status, len(out), err[:200])
        return None
    yield ("ndjson 160 MB of lines, one field", [".a", write(folder, "lines.ndjson", repeated(line, lines, chunk=10_000))],
           one_per_line, 5, 64 * MB)

    # Reading steps that looked again at all they had read after every read took time quadratic
    # in the input's length. A JSON file on one line, read while it is parsed: its pieces are
    # handed over up to a line feed, which it lacks (minified JSON is like that).
    yield ("json 256 MiB on one line", ["[0]", write(folder, "line.json", '[0,"', repeated("x", 256 * MB), '"]')],
           status_kind(0, None, b"[0]\n"), UserTime(0.2), 300 * MB)
    # JSON known ahead and a pipe's small reads: until the first value starts, the white space
    # before it must not be looked at again after each read.
    yield ("json piped, 16 MiB of white space first", [".", "--from", "json"], status_kind(0, None, b"1\n"), 1,
           64 * MB, [b" " * MB] * 16 + [b"1\n"])

    # A large JSON file of which two fields are wanted is read through a few reused windows:
    # only the selected values are held, far less than the 320 MB file (and its tree) would take.
    items = 30_000
    item = '{"metadata":{"name":"n","labels":{"tier":"%s"}},\n"spec":{"replicas":3,"notes":"%s"}},\n' % (
        "t" * 2000, "x" * 8500)

    def two_fields(status, out, err):
        if status != 0 or out != b'{"items":[' + b'{"metadata":{"name":"n"},"spec":{"replicas":3}},' * items + \
                b'{"metadata":{"name":"last"},"spec":{"replicas":1}}]}\n':
            return "expected %d items of two fields, got status %d, %d bytes: %r" % (items + 1, status, len(out),
                                                                                     err[:200])
        return None
    large = write(folder, "large.json", '{"items":[\n', repeated(item, items, chunk=100),
                  '{"metadata":{"name":"last"},"spec":{"replicas":1}}]}\n')
    yield ("json 320 MB file, two fields of each item", [".items[].metadata.name,.items[].spec.replicas", large],
           two_fields, 5, 64 * MB)
    os.unlink(large)

    # A huge file of zero bytes: its first byte already decides that JSON fails; only the UTF-8
    # check, which comes first, still reads to the end, and nothing is kept.
    sparse = os.path.join(folder, "sparse.json")
    with open(sparse, "wb") as f:
        f.truncate(2 << 30)
    yield ("2 GiB sparse file", [".a", sparse], parse_failure("expected value at line 1 column 1"), 5, 64 * MB)
    with open(sparse, "r+b") as f:
        f.seek((2 << 30) - 1)
        f.write(b"\xff")
    yield ("2 GiB sparse file, invalid UTF-8 in its last byte", [".a", sparse], status_kind(2, "io"), 5, 64 * MB)

    # Many small items, each of which gives its two fields: the tree the read builds for them
    # (about 80 MB) is most of what the run holds, with the output text. The slice is taken from
    # that tree where it stands, not built as a second tree beside it (that took 370 MB here).
    # Last of these: reading its output back leaves this process larger.
    many = 400_000
    small_item = ('{"kind":"Deployment","metadata":{"name":"gateway-order-000000","namespace":"kube-system",'
                  '"uid":"38c7c7d0-1fb3-e69b-5019-3e31258b7985"},\n"spec":{"replicas":5,"paused":false}},\n')

    def many_two_fields(status, out, err):
        start, each = b'{"items":[', b'{"metadata":{"name":"gateway-order-000000"},"spec":{"replicas":5}},'
        end = b'{"metadata":{"name":"last"},"spec":{"replicas":1}}]}\n'
        # Compared piece by piece, without a copy of the whole expected text.
        middle = memoryview(out)[len(start):len(out) - len(end)]
        if status != 0 or not out.startswith(start) or not out.endswith(end) or len(middle) != len(each) * many \
                or any(middle[i:i + len(each)] != each for i in range(0, len(middle), len(each))):
            return "expected %d items of two fields, got status %d, %d bytes: %r" % (many + 1, status, len(out),
                                                                                     err[:200])
        return None
    small_items = write(folder, "items.json", '{"items":[\n', repeated(small_item, many, chunk=10_000),
                        '{"metadata":{"name":"last"},"spec":{"replicas":1}}]}\n')
    yield ("json 70 MB file, two fields of each of %d items" % many,
           [".items[].metadata.name,.items[].spec.replicas", small_items], many_two_fields, 5, 192 * MB)
    os.unlink(small_items)
    # The same items as a named YAML file, which is read through windows too (377 MB when the
    # file was held whole and the slice built as a second tree).
    yaml_item = ("- kind: Deployment\n  metadata:\n    name: gateway-order-000000\n    namespace: kube-system\n"
                 "    uid: 38c7c7d0-1fb3-e69b-5019-3e31258b7985\n  spec:\n    replicas: 5\n    paused: false\n")
    yaml_items = write(folder, "items.yaml", "items:\n", repeated(yaml_item, many, chunk=10_000),
                       "- metadata:\n    name: last\n  spec:\n    replicas: 1\n")
    yield ("yaml 70 MB file, two fields of each of %d items" % many,
           [".items[].metadata.name,.items[].spec.replicas", yaml_items], many_two_fields, 5, 192 * MB)
    os.unlink(yaml_items)


def slow_cases(folder):
    def echoes(expected):
        """A check for exit status 0 with `expected()` on standard output."""
        def check(status, out, err):
            if status != 0 or out != expected():
                return "expected the document back, got status %d, %d bytes: %r" % (status, len(out), err[:200])
            return None
        return check

    count = 1_000_000

    def numbers(f):
        for start in range(0, count, 10_000):
            f.write(",".join(str(n) for n in range(start, min(count, start + 10_000))))
            if start + 10_000 < count:
                f.write(",")

    array = write(folder, "array.json", "[", numbers, "]")
    yield ("json 10^6-element array, whole", [".", array], echoes(lambda: file_bytes(array, b"\n")), 10,
           256 * MB)
    yield ("json 10^6-element array, last element", [".[%d]" % (count - 1), array],
           echoes(lambda: b"[%d]\n" % (count - 1)), 10, 256 * MB)

    # Last: reading its output back leaves this process larger.
    path = write(folder, "string.json", '"', repeated("x", 100_000_000), '"')
    yield ("json 100 MB single-line string", [".", path], echoes(lambda: file_bytes(path, b"\n")), 20, 400 * MB)


def main():
    velk = sys.argv[1]
    slow = "--slow" in sys.argv[2:]
    failures = 0
    with tempfile.TemporaryDirectory(prefix="velk-bounds-") as folder:
        # Cases are generated one at a time, just before they run, so this process stays small.
        cases = itertools.chain(cheap_cases(folder), slow_cases(folder) if slow else ())
        # A case may end with what its standard input receives, then a limit on its address space.
        for name, args, check, cpu_limit, rss_limit, *extra in cases:
            extra += [None] * (2 - len(extra))
            status, out, err, (user, system), rss = run(velk, args, stdin_pieces=extra[0], address_space=extra[1])
            clock = "user" if isinstance(cpu_limit, UserTime) else "CPU"
            cpu = user if clock == "user" else user + system
            problem = check(status, out, err)
            if problem is None and cpu > cpu_limit:
                problem = "took %.2f s of %s time, budget %g s" % (cpu, clock, cpu_limit)
            if problem is None and rss > rss_limit:
                problem = "peak memory %d MB, budget %d MB" % (rss // MB, rss_limit // MB)
            print("%s %s: status %d, %.2f s %s, %d MB peak" % ("FAIL" if problem else "ok  ", name, status, cpu,
                                                                clock, rss // MB))
            if problem:
                print("     " + problem)
                failures += 1
            del out, err
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
