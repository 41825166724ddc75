#!/usr/bin/env bash
# Formats every C++ file of the source tree as .clang-format says.
#
#   scripts/format.sh           rewrites the files that are not formatted
#   scripts/format.sh --check   changes nothing; names each unformatted place and
#                               exits non-zero if there is any (test.sh runs this)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"

mode=(-i)
case "${1:-}" in
    --check) mode=(--dry-run --Werror) ;;
    "") ;;
    *) echo "usage: $0 [--check]" >&2; exit 2 ;;
esac

# Every .cpp and .h of the source: in a git checkout the files git tracks (so no
# build directory, wherever it lies), otherwise all outside build*/.
if git -C "$here" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -d '' files < <(git ls-files -z -- '*.cpp' '*.h')
else
    mapfile -d '' files < <(find . \( -name '.git' -o -name 'build*' \) -prune -o \
                                 -type f \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z)
fi
[ ${#files[@]} -gt 0 ] || { echo "no C++ files found under $here" >&2; exit 1; }
clang-format --style=file "${mode[@]}" "${files[@]}"
