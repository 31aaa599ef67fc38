#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, replays the kept regression inputs, then fuzzes each
# target for a bounded time from the seed corpus. Usage: scripts/fuzz.sh [seconds-per-target]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
packages=(clang libclang-rt-14-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
fi
CC=clang CXX=clang++ scripts/setup.sh build-fuzz -DVELK_FUZZ=ON -DVELK_BUILD_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
for target in json_reader ndjson_reader yaml_reader toml_reader dotpath whole_run; do
  corpus=fuzz/corpus/${target%_reader}
  [ "$target" = whole_run ] && corpus=fuzz/corpus/run
  work=build-fuzz/corpus-$target
  mkdir -p "$work"
  if [ -d "fuzz/regressions/$target" ] && [ -n "$(ls -A "fuzz/regressions/$target")" ]; then
    build-fuzz/fuzz_$target fuzz/regressions/$target/* >/dev/null 2>&1 || {
      echo "fuzz_$target: a kept regression input fails again"; build-fuzz/fuzz_$target fuzz/regressions/$target/*; exit 1; }
  fi
  rm -f build-fuzz/crash-$target-*
  echo "fuzz_$target: ${seconds}s"
  build-fuzz/fuzz_$target -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -max_len=65536 \
    -artifact_prefix="build-fuzz/crash-$target-" "$work" "$corpus" 2>&1 | grep -E '^(#[0-9]+ *DONE|==|SUMMARY|artifact)' || true
  if ls build-fuzz/crash-$target-* >/dev/null 2>&1; then
    echo "fuzz_$target found a failing input:"; ls build-fuzz/crash-$target-*; exit 1
  fi
done
echo "fuzzing: no failures"
