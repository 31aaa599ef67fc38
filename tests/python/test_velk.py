"""The Python module gives the command line's output and failures, as text or as Python objects."""
import json
import pathlib
import subprocess
import threading
from concurrent.futures import ThreadPoolExecutor

import pytest

import velk

DEPLOYMENT = '{"kind":"Deployment","metadata":{"name":"web","labels":{"app.kubernetes.io/name":"web"}},"spec":{"replicas":3}}'
EVENTS = '{"level":"info","ms":3}\n{"level":"warn","ms":912}\n'

# (paths, input text, module keywords, the same as command-line flags)
SUCCESS_CASES = [
    (".kind,.metadata.name", DEPLOYMENT, {}, []),
    ('.metadata.labels["app.kubernetes.io/name"]', DEPLOYMENT, {"output": "yaml"}, ["--output", "yaml"]),
    (".spec", DEPLOYMENT, {"pretty": True}, ["--pretty"]),
    (".metadata.name,.spec.replicas", DEPLOYMENT, {"flat": True}, ["--flat"]),
    (".kind,.nothing", DEPLOYMENT, {"allow_missing": True}, ["--allow-missing"]),
    (".level", EVENTS, {}, []),
    (".ms", EVENTS, {"output": "raw"}, ["--output", "raw"]),
    (".a", "a: 1\nb: 2\n", {"output": "toml"}, ["--output", "toml"]),
    (".a", "a = [1, 2]\n", {"from_": "toml"}, ["--from", "toml"]),
]

# (paths, input text, module keywords, flags, kind, exit status)
FAILURE_CASES = [
    (".spec.replica", DEPLOYMENT, {}, [], "path_not_found", 1),
    (".kind[0]", DEPLOYMENT, {}, [], "type_mismatch", 1),
    (".a..b", DEPLOYMENT, {}, [], "path_syntax", 3),
    (".spec", DEPLOYMENT, {"output": "raw"}, ["--output", "raw"], "raw_non_scalar", 3),
    (".", "3", {"output": "toml"}, ["--output", "toml"], "serialize", 2),
    (".a", '{"a":', {"from_": "json"}, ["--from", "json"], "parse", 2),
    (".a", '{"a":1}\n{"a"\n', {"from_": "ndjson"}, ["--from", "ndjson"], "parse", 2),
    ("", DEPLOYMENT, {}, [], "path_syntax", 3),
]

LIBRARY_HINTS = {
    "path_not_found": "set allow_missing to skip absent paths",
    "raw_non_scalar": "choose the json output to keep structure",
}


def run_cli(velk_executable, paths, text, flags):
    return subprocess.run([velk_executable, *flags, paths], input=text.encode(), capture_output=True)


@pytest.mark.parametrize("paths,text,keywords,flags", SUCCESS_CASES)
def test_project_prints_what_the_command_line_prints(velk_executable, paths, text, keywords, flags):
    cli = run_cli(velk_executable, paths, text, flags)
    assert cli.returncode == 0, cli.stderr
    assert velk.project(paths, text=text, **keywords) == cli.stdout.decode()[:-1]
    assert velk.project(paths, text=text.encode(), max_threads=1, **keywords) == cli.stdout.decode()[:-1]


@pytest.mark.parametrize("paths,text,keywords,flags,kind,status", FAILURE_CASES)
def test_failures_are_the_command_lines(velk_executable, paths, text, keywords, flags, kind, status):
    cli = run_cli(velk_executable, paths, text, flags)
    envelope = json.loads(cli.stdout or cli.stderr)["error"]
    with pytest.raises(velk.Error) as raised:
        velk.project(paths, text=text, **keywords)
    error = raised.value
    assert (error.kind, error.exit_status, error.message) == (envelope["kind"], cli.returncode, envelope["message"])
    assert (kind, status) == (error.kind, error.exit_status)
    assert str(error) == error.message
    assert error.hint == LIBRARY_HINTS.get(kind, envelope.get("hint", ""))


def test_each_kind_has_its_class():
    classes = {
        "usage": velk.UsageError, "io": velk.IoError, "parse": velk.ParseError,
        "path_syntax": velk.PathSyntaxError, "path_not_found": velk.PathNotFoundError,
        "type_mismatch": velk.TypeMismatchError, "name_collision": velk.NameCollisionError,
        "raw_non_scalar": velk.RawNonScalarError, "serialize": velk.SerializeError,
    }
    assert len(set(classes.values())) == len(classes)
    for cls in classes.values():
        assert issubclass(cls, velk.Error) and issubclass(velk.Error, Exception)
    raising = {
        "path_not_found": lambda: velk.select(".x", text="{}"),
        "name_collision": lambda: velk.project(".a.n,.b.n", text='{"a":{"n":1},"b":{"n":2}}', flat=True),
        "io": lambda: velk.outline(file="/nonexistent/velk/input.json"),
        "parse": lambda: velk.outline(text="{", from_="json"),
    }
    for kind, call in raising.items():
        with pytest.raises(classes[kind]) as raised:
            call()
        assert raised.value.kind == kind


@pytest.mark.parametrize("text,from_,position", [
    ('{"a":\n  [1,}', "json", (2, 6, 11)),
    ('{"a":1}\n{"a":\n', "ndjson", (2, 5, 12)),
    ("a = 1\nb = \n", "toml", (2, 5, 10)),
    ("a: [1\nb: 2", "yaml", (2, 2, 7)),
])
def test_parse_failures_carry_their_position(text, from_, position):
    with pytest.raises(velk.ParseError) as raised:
        velk.project(".a", text=text, from_=from_)
    assert tuple(raised.value.position) == position
    assert raised.value.position.line == position[0]
    with pytest.raises(velk.PathNotFoundError) as raised:
        velk.project(".b", text='{"a":1}')
    assert raised.value.position is None


@pytest.mark.parametrize("paths,text,keywords", [
    (".kind,.metadata.labels", DEPLOYMENT, {}),
    (".", '{"big":18446744073709551615,"low":-9223372036854775808,"f":-0.5,"e":1e300,"u":"\\u00e9\\ud83d\\ude00","n":null,"t":true,"l":[[],{}]}', {}),
    (".level", EVENTS, {}),
    (".metadata.name,.spec.replicas", DEPLOYMENT, {"flat": True}),
    (".a[]", "a:\n  - 1\n  - x\n  - {b: [true]}\n", {}),
    (".t.k,.u", "[t]\nk = 1\n[u]\nk = 2000-01-02\n", {"from_": "toml"}),
])
def test_select_gives_the_value_of_the_json_output(paths, text, keywords):
    selected = velk.select(paths, text=text, **keywords)
    assert selected == json.loads(velk.project(paths, text=text, output="json", **keywords))
    assert json.dumps(selected, sort_keys=True) == json.dumps(json.loads(velk.project(paths, text=text, output="json", **keywords)), sort_keys=True)


def test_select_keeps_64_bit_integers_exact():
    selected = velk.select(".", text='{"a":18446744073709551615,"b":-9223372036854775808,"c":9007199254740993}')
    assert selected == {"a": 2**64 - 1, "b": -2**63, "c": 9007199254740993}
    assert all(type(v) is int for v in selected.values())


def test_paths_may_be_a_sequence():
    assert velk.project([".kind", ".spec.replicas"], text=DEPLOYMENT) == velk.project(".kind,.spec.replicas", text=DEPLOYMENT)


def test_files_are_read_as_the_command_line_reads_them(velk_executable, examples, tmp_path):
    for name in ["deployment.json", "deployment.yaml", "config.toml", "events.ndjson"]:
        path = examples / name
        cli = subprocess.run([velk_executable, ".", str(path)], capture_output=True)
        assert velk.project(".", file=path) == cli.stdout.decode()[:-1]
        assert velk.project(".", file=str(path)) == cli.stdout.decode()[:-1]
    # The name decides the format before the content does.
    named = tmp_path / "hex.yml"
    named.write_text('{"a": 0x10}')
    assert velk.select(".a", file=named) == {"a": 16}
    with pytest.raises(velk.IoError) as raised:
        velk.select(".a", file=tmp_path / "absent.json")
    assert raised.value.exit_status == 2


@pytest.mark.parametrize("call,error", [
    (lambda: velk.project(".a"), TypeError),
    (lambda: velk.project(".a", text="{}", file="x.json"), TypeError),
    (lambda: velk.project(".a", text=3), TypeError),
    (lambda: velk.project(3, text="{}"), TypeError),
    (lambda: velk.project(".a", text="{}", output="xml"), ValueError),
    (lambda: velk.project(".a", text="{}", from_="csv"), ValueError),
    (lambda: velk.outline(text="{}", max_threads=-1), ValueError),
])
def test_bad_arguments_raise_python_errors(call, error):
    with pytest.raises(error):
        call()


def test_outline_lists_the_paths_to_a_depth():
    text = '{"items":[{"name":"a","tags":["x"]},{"name":null}],"a.b":1}'
    assert velk.outline(text=text) == {"paths": [
        {"count": 1, "kinds": ["object"], "path": "."},
        {"count": 1, "kinds": ["number"], "path": '["a.b"]'},
        {"count": 1, "kinds": ["array"], "path": ".items"},
        {"count": 2, "kinds": ["object"], "path": ".items[]"},
        {"count": 2, "kinds": ["null", "string"], "path": ".items[].name"},
        {"count": 1, "kinds": ["array"], "path": ".items[].tags"},
        {"count": 1, "kinds": ["string"], "path": ".items[].tags[]"},
    ]}
    cut = velk.outline(text=text, max_depth=1)["paths"]
    assert [entry["path"] for entry in cut] == [".", '["a.b"]', ".items"]
    assert cut[2]["truncated"] is True and "truncated" not in cut[1]
    # Every path the outline names selects something; a path not in every element needs
    # allow_missing.
    for entry in velk.outline(text=text)["paths"]:
        assert velk.select(entry["path"], text=text, allow_missing=True) not in ({}, None)


def big_ndjson(lines):
    return "".join('{"id":%d,"name":"item %d","tags":["a","b"],"n":{"x":%d}}\n' % (i, i, i * 7) for i in range(lines))


def test_calls_from_several_threads_agree():
    texts = [big_ndjson(2000 + 500 * i) for i in range(4)]
    expected = [(velk.project(".id,.n.x", text=t), velk.select(".name", text=t), velk.outline(text=t)) for t in texts]

    def run(i):
        t = texts[i % len(texts)]
        return i % len(texts), (velk.project(".id,.n.x", text=t), velk.select(".name", text=t), velk.outline(text=t))

    with ThreadPoolExecutor(max_workers=8) as pool:
        for index, got in pool.map(run, range(32)):
            assert got == expected[index]


def test_the_lock_is_released_while_velk_runs():
    text = big_ndjson(300000)  # about 20 MB: a run of a few hundred milliseconds
    done = threading.Event()
    ticks = 0

    def work():
        velk.project(".id,.tags", text=text, max_threads=1)
        done.set()

    worker = threading.Thread(target=work)
    worker.start()
    while not done.is_set():
        ticks += 1
        done.wait(0.001)
    worker.join()
    # With the lock held for the whole run the loop could not have turned more than a few times.
    assert ticks > 20
