#!/usr/bin/env bash
# Generates the shared benchmark data (once), builds velk and the library floor programs, and times
# velk against its peers and the floors on the standard queries.
# Usage: bench/run.sh [DATA_DIR] [compare.py options...]
set -euo pipefail
cd "$(dirname "$0")/.."
data=${1:-/tmp/velk-bench}
shift || true
if [ ! -f "$data/manifest.json" ]; then
  python3 ../shared/bench/gen.py "$data"
fi
scripts/setup.sh build >/dev/null
floors=()
if [ -f ../shared/bench/floors/build.sh ]; then
  scripts/ensure_packages.sh libsimdjson-dev
  floors=(--floors "$(bash ../shared/bench/floors/build.sh "$data/floors")")
fi
python3 bench/compare.py build/velk "$data" "${floors[@]}" "$@"
