#!/usr/bin/env bash
# Installs the Debian packages the build needs (only those missing), then configures and builds.
# Usage: scripts/setup.sh [--tool-only] [build-dir] [extra cmake arguments...]
#   --tool-only  the velk executable and what installing it needs (library, manual page, completion
#                scripts), with only its build dependencies and no tests
set -euo pipefail
cd "$(dirname "$0")/.."

tool_only=false
if [ "${1:-}" = --tool-only ]; then
  tool_only=true
  shift
fi
build_packages=(g++ cmake ninja-build pkg-config libyaml-dev libutf8proc-dev)
# The tests also load the completion scripts into their shells and lint the manual page; the
# process tests run velk under resource limits (prlimit, setpriv, taskset) and count its threads.
test_packages=(libgtest-dev libgmock-dev python3 bash-completion zsh fish elvish groff-base util-linux strace)
# The MCP server's client test runs the official SDK under Node.js. Asked for only when missing,
# so a Node.js installed from elsewhere (which brings its own npm) is left alone.
command -v node >/dev/null || test_packages+=(nodejs)
command -v npm >/dev/null || test_packages+=(npm)

build_dir=${1:-build}
shift || true
# CI treats every compiler warning as an error.
werror=()
[ -n "${CI:-}" ] && werror=(-DVELK_WERROR=ON)
if $tool_only; then
  scripts/ensure_packages.sh "${build_packages[@]}"
  cmake -S . -B "$build_dir" -G Ninja "${werror[@]}" -DVELK_BUILD_TESTS=OFF "$@" >/dev/null
  cmake --build "$build_dir"
else
  scripts/ensure_packages.sh "${build_packages[@]}" "${test_packages[@]}"
  cmake -S . -B "$build_dir" -G Ninja "${werror[@]}" -DVELK_BUILD_TESTS=ON "$@" >/dev/null
  cmake --build "$build_dir"
fi
