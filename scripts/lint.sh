#!/usr/bin/env bash
# Checks that every C++ source and header of the repository is laid out as .clang-format says;
# any file that clang-format would change fails the run, with the lines it would change.
# Usage: scripts/lint.sh            (fix a failure with: clang-format -i FILE...)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/ensure_packages.sh clang-format
# In a checkout, the tracked files and the new ones git does not ignore; otherwise every such file
# below the project's folders.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h')
else
  mapfile -t files < <(find src include tests fuzz bench man examples -name '*.cpp' -o -name '*.h' | sort)
fi
if [ ${#files[@]} -eq 0 ]; then
  echo "lint: no C++ files found"
  exit 1
fi
clang-format --version
clang-format --dry-run -Werror "${files[@]}"
echo "lint: ${#files[@]} files formatted as .clang-format says"
