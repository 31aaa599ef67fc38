#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, replays the kept regression inputs, then fuzzes each
# target for a bounded time from the seed corpus. Any crash, leak, timeout, memory blow-up or
# failed check fails the run, and the input that caused it is left in build-fuzz/crash-<target>-*.
# Usage: scripts/fuzz.sh [seconds-per-target]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
scripts/ensure_packages.sh clang libclang-rt-14-dev
CC=clang CXX=clang++ scripts/setup.sh build-fuzz -DVELK_FUZZ=ON -DVELK_BUILD_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
options=(-rss_limit_mb=2048 -timeout=10 -max_len=65536)
for target in json_reader json_scan_paths json_split ndjson_reader yaml_reader toml_reader dotpath whole_run; do
  binary=build-fuzz/fuzz/fuzz_$target
  corpus=fuzz/corpus/${target%_reader}
  [ "$target" = whole_run ] && corpus=fuzz/corpus/run
  [ "$target" = json_scan_paths ] && corpus=fuzz/corpus/json
  [ "$target" = json_split ] && corpus=fuzz/corpus/split
  work=build-fuzz/corpus-$target
  log=build-fuzz/fuzz-$target.log
  mkdir -p "$work"
  if [ -d "fuzz/regressions/$target" ] && [ -n "$(ls -A "fuzz/regressions/$target")" ]; then
    "$binary" "${options[@]}" fuzz/regressions/$target/* >"$log" 2>&1 || {
      echo "fuzz_$target: a kept regression input fails again"; tail -n 40 "$log"; exit 1; }
  fi
  rm -f build-fuzz/crash-$target-*
  echo "fuzz_$target: ${seconds}s"
  status=0
  "$binary" "${options[@]}" -max_total_time="$seconds" -artifact_prefix="build-fuzz/crash-$target-" \
    "$work" "$corpus" >"$log" 2>&1 || status=$?
  grep -a -E '^#[0-9]+.*DONE|^Done' "$log" || true
  if [ "$status" -ne 0 ] || ls build-fuzz/crash-$target-* >/dev/null 2>&1; then
    echo "fuzz_$target failed (status $status):"; tail -n 60 "$log"; ls build-fuzz/crash-$target-* 2>/dev/null || true
    exit 1
  fi
done
echo "fuzzing: no failures"
