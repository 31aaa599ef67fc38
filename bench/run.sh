#!/usr/bin/env bash
# Generates the benchmark data (once) and times velk against its peers on the standard queries.
# Usage: bench/run.sh [DATA_DIR] [compare.py options...]
set -euo pipefail
cd "$(dirname "$0")/.."
data=${1:-/tmp/velk-bench}
shift || true
if [ ! -f "$data/manifest.json" ]; then
  python3 ../shared/bench/gen.py "$data"
fi
scripts/setup.sh build >/dev/null
python3 bench/compare.py build/velk "$data" "$@"
