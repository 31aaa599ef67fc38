#!/usr/bin/env bash
# Builds velk and runs it on the example deployment shipped in examples/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh build
set -x
build/velk .metadata.name,.spec.replicas examples/deployment.json
