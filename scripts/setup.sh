#!/usr/bin/env bash
# Installs the Debian packages the build needs (only those missing), then configures and builds.
# Usage: scripts/setup.sh [build-dir] [extra cmake arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/ensure_packages.sh g++ cmake ninja-build pkg-config libyaml-dev libutf8proc-dev libgtest-dev \
  libgmock-dev python3 bash-completion zsh fish elvish

build_dir=${1:-build}
shift || true
cmake -S . -B "$build_dir" -G Ninja "$@" >/dev/null
cmake --build "$build_dir"
