#!/usr/bin/env bash
# Builds velk and the library's several-threads driver with ThreadSanitizer (clang) in build-tsan,
# then runs each path that starts a thread of its own on an input large enough to take it: a JSON
# file read through windows a second thread fills while it is parsed, a large array of one read
# apart by a thread per CPU, a large JSON document
# written on two threads (and whole JSON and TOML documents whose trees' pages are given back as
# they are written, where they lie found by two more threads), an NDJSON text cut into a part per
# CPU (from a file and from a pipe, with and without a bad line), a TOML file whose heap is faulted
# in by a second thread, and velk::api::project called from several threads at once; then the
# unit tests that run NDJSON pieces on up to 16 threads whatever the machine has, the worker pool
# they share, the windowed reads of small files on a thread, and the pages of written trees given
# back. Any race report, wrong output or wrong status fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/ensure_packages.sh clang libclang-rt-14-dev g++ cmake ninja-build pkg-config libyaml-dev \
  libutf8proc-dev libgtest-dev libgmock-dev python3
build=build-tsan
werror=()
[ -n "${CI:-}" ] && werror=(-DVELK_WERROR=ON)
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja "${werror[@]}" -DVELK_TSAN=ON -DVELK_BUILD_TESTS=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target velk velk_project_from_threads velk_unit_tests

velk=$build/velk
data=$build/threads-data
rm -rf "$data"
mkdir -p "$data"
# The inputs and the outputs they must give. Sizes: a JSON file is read on a second thread from
# 1 MiB, and a document is written on two threads when its input is 512 KiB or more and its
# output holds an array of 64 or more; NDJSON is read in pieces of 8 MiB, each split
# from 4 MiB; a TOML file gets its heap faulted in from 8 MiB.
python3 - "$data" <<'PY'
import os, sys
data = sys.argv[1]
def write(name, text):
    with open(os.path.join(data, name), "w") as f:
        f.write(text)
items = 60000
write("items.json", '{"items":[' + ",".join('{"id":%d,"name":"item-%d"}' % (i, i) for i in range(items)) + "]}")
write("items.json.expected", '{"items":[' + ",".join('{"id":%d}' % i for i in range(items)) + "]}\n")
write("items.json.whole", '{"items":[' + ",".join('{"id":%d,"name":"item-%d"}' % (i, i) for i in range(items)) + "]}\n")
# Large enough (4 MiB and more after the array's start) for the array to be read apart by a
# thread per CPU, and the same cut short in its last element.
many = 400000
write("array.json", '{"items":[' + ",".join('{"id":%d,"name":"item-%d"}' % (i, i) for i in range(many)) + "]}")
write("array.json.expected", '{"items":[' + ",".join('{"id":%d}' % i for i in range(many)) + "]}\n")
write("array-cut.json", '{"items":[' + ",".join('{"id":%d,"name":"item-%d"}' % (i, i) for i in range(many))[:-5])
# Cut short inside the last item: the parser fails while the reading thread may still be reading.
write("cut.json", '{"items":[' + ",".join('{"id":%d,"name":"item-%d"}' % (i, i) for i in range(items))[:-5])
lines = 250000
line = '{"id":%d,"name":"item-%d","tags":["a","b"]}\n'
write("lines.ndjson", "".join(line % (i, i) for i in range(lines)))
write("lines.ndjson.expected", "".join("%d\n" % i for i in range(lines)))
bad = lines - 10  # numbered from 1, in the second half of the second piece
write("bad.ndjson", "".join('{"id":oops}\n' if i + 1 == bad else line % (i, i) for i in range(lines)))
write("bad.ndjson.line", str(bad))
tables = 300000
write("items.toml", "".join('[[items]]\nid = %d\nname = "item-%d"\n' % (i, i) for i in range(tables)))
write("items.toml.expected", '{"items":[' + ",".join('{"id":%d}' % i for i in range(tables)) + "]}\n")
write("items.toml.whole", '{"items":[' + ",".join('{"id":%d,"name":"item-%d"}' % (i, i) for i in range(tables)) + "]}\n")
PY

export TSAN_OPTIONS="halt_on_error=1:exitcode=66:second_deadlock_stack=1"
# clang 14's ThreadSanitizer cannot place its shadow memory when the kernel randomises mappings
# with more bits than it expects (vm.mmap_rnd_bits above 28): run without address randomisation
# where the system allows it.
no_aslr=()
setarch "$(uname -m)" -R true 2>/dev/null && no_aslr=(setarch "$(uname -m)" -R)
failed=0
# expect NAME STATUS EXPECTED-OUTPUT-FILE|- STDERR-PART COMMAND...
expect() {
  local name=$1 status=$2 expected=$3 stderr_part=$4
  shift 4
  local got=0
  "${no_aslr[@]}" "$@" >"$data/$name.out" 2>"$data/$name.err" || got=$?
  local problem=""
  if grep -q ThreadSanitizer "$data/$name.err"; then
    problem="ThreadSanitizer report"
  elif [ "$got" -ne "$status" ]; then
    problem="exit status $got, expected $status"
  elif [ "$expected" != - ] && ! cmp -s "$expected" "$data/$name.out"; then
    problem="output differs from $expected"
  elif [ -n "$stderr_part" ] && ! grep -qF -- "$stderr_part" "$data/$name.err"; then
    problem="standard error lacks: $stderr_part"
  fi
  if [ -n "$problem" ]; then
    echo "tsan: $name: $problem"
    head -c 4000 "$data/$name.err"
    echo
    failed=1
  else
    echo "tsan: $name: ok"
  fi
}
bad_line=$(cat "$data/bad.ndjson.line")
expect json-read-and-written 0 "$data/items.json.expected" "" "$velk" '.items[].id' "$data/items.json"
expect json-cut-short 2 - '"kind":"parse"' "$velk" '.items[].id' "$data/cut.json"
expect json-array-read-apart 0 "$data/array.json.expected" "" "$velk" '.items[].id' "$data/array.json"
expect json-array-cut-short 2 - '"kind":"parse"' "$velk" '.items[].id' "$data/array-cut.json"
expect ndjson-file-split 0 "$data/lines.ndjson.expected" "" "$velk" .id "$data/lines.ndjson"
expect ndjson-pipe-split 0 "$data/lines.ndjson.expected" "" \
  bash -c '"$1" .id --from ndjson <"$2"' - "$velk" "$data/lines.ndjson"
expect ndjson-bad-line 2 - "line $bad_line:" "$velk" .id "$data/bad.ndjson"
expect toml-fault-in 0 "$data/items.toml.expected" "" "$velk" '.items[].id' "$data/items.toml"
expect json-tree-given-back 0 "$data/items.json.whole" "" "$velk" . "$data/items.json"
expect toml-tree-given-back 0 "$data/items.toml.whole" "" "$velk" . "$data/items.toml"
expect library-threads 0 - "" "$build/tests/velk_project_from_threads" 4
expect ndjson-parts-unit 0 - "" "$build/tests/velk_unit_tests" --gtest_filter='RunNdjson.*:WorkerPool.*:WindowedInputTest.*:WrittenTreePages.*'
[ "$failed" -eq 0 ] || exit 1
echo "tsan: no races reported"
