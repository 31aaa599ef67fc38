#!/usr/bin/env bash
# Builds velk and the whole test suite with AddressSanitizer (leaks included) and
# UndefinedBehaviorSanitizer in build-asan, then runs every test; any report fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh build-asan -DVELK_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
ctest --test-dir build-asan --output-on-failure -j "$(nproc)" --timeout 600
