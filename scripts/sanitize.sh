#!/usr/bin/env bash
# Builds everything with AddressSanitizer (leak checking included) and UndefinedBehaviorSanitizer
# and runs the whole test suite on that build.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh build-asan -DVELK_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j "$(nproc)"
