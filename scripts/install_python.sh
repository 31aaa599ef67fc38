#!/usr/bin/env bash
# Builds the Python module `velk` for Debian's /usr/bin/python3 and installs it where that
# interpreter finds it (/usr/local/lib/python3.X/dist-packages), then imports it once.
# Usage: scripts/install_python.sh [build-dir]        (as root or with sudo)
# With DESTDIR set, the module goes under that folder instead (a staged install, as CI checks it).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/ensure_packages.sh g++ cmake ninja-build pkg-config libyaml-dev libutf8proc-dev \
  python3 python3-dev pybind11-dev
build=${1:-build-python}
python=/usr/bin/python3
werror=()
[ -n "${CI:-}" ] && werror=(-DVELK_WERROR=ON)
cmake -S . -B "$build" -G Ninja "${werror[@]}" -DVELK_BUILD_TESTS=OFF -DVELK_BUILD_PYTHON=ON \
  -DVELK_PYTHON="$python" >/dev/null
cmake --build "$build" --target velk_python
sudo=""
[ "$(id -u)" -ne 0 ] && [ -z "${DESTDIR:-}" ] && sudo="sudo"
$sudo cmake --install "$build" --component python
# From another folder, so that the installed module is the one imported.
site=$("$python" -c "import sysconfig; print(sysconfig.get_path('platlib'))")
(cd / && PYTHONPATH="${DESTDIR:+$DESTDIR$site}" "$python" -c \
  'import velk; print("velk", velk.__version__, "installed at", velk.__file__)')
