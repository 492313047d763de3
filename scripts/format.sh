#!/usr/bin/env bash
# Formats every C++ source with the repository's .clang-format: scripts/format.sh [--check]
# With --check nothing is written and any difference fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [ "${1:-}" = "--check" ]; then
  clang-format --dry-run --Werror "${files[@]}"
else
  clang-format -i "${files[@]}"
fi
