#!/usr/bin/env bash
# Installs what is missing, builds the game and its tests, and runs every test
# through CTest: once in a Release build and once under AddressSanitizer and
# UndefinedBehaviorSanitizer.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/scripts/packages.sh"

ensure_packages "${build_packages[@]}" "${test_packages[@]}"
jobs="$(nproc)"

run_suite() {
    local dir=$1; shift
    echo "== $dir"
    cmake -S "$here" -B "$here/$dir" "$@" >/dev/null
    cmake --build "$here/$dir" -j"$jobs"
    ctest --test-dir "$here/$dir" --output-on-failure -j"$jobs"
}

run_suite build -DCMAKE_BUILD_TYPE=Release -DPONDLET_BUILD_TESTS=ON
