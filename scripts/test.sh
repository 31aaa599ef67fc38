#!/usr/bin/env bash
# Builds velk and runs the whole test suite (unit, end-to-end and conformance tests).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh build
ctest --test-dir build --output-on-failure -j "$(nproc)"
