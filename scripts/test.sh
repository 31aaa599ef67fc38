#!/usr/bin/env bash
# Builds velk and runs the whole test suite (unit, end-to-end and conformance tests, and the
# Python module under pytest with Debian's python3), the slow resource-bound cases included. The
# benchmark is built too, so that it keeps compiling.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/ensure_packages.sh python3 python3-dev pybind11-dev python3-pytest
scripts/setup.sh build -DVELK_SLOW_TESTS=ON -DVELK_BUILD_BENCH=ON -DVELK_BUILD_PYTHON=ON -DVELK_PYTHON=/usr/bin/python3
ctest --test-dir build --output-on-failure -j "$(nproc)"
