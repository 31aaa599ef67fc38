#!/usr/bin/env bash
# Builds only the velk executable (installing just its build dependencies) and runs it on the
# example deployment shipped in examples/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --tool-only build
set -x
build/velk .kind,.metadata.name examples/deployment.json
