#!/usr/bin/env bash
# Builds velk without its tests (installing just its build dependencies), so that `cmake --install build`
# works next, and runs it on the example deployment shipped in examples/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --tool-only build
set -x
build/velk .kind,.metadata.name examples/deployment.json
