#!/usr/bin/env bash
# Builds velk and runs the whole test suite (unit, end-to-end and conformance tests), the slow
# resource-bound cases included. The benchmark is built too, so that it keeps compiling.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh build -DVELK_SLOW_TESTS=ON -DVELK_BUILD_BENCH=ON
ctest --test-dir build --output-on-failure -j "$(nproc)"
