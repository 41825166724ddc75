#!/usr/bin/env bash
# Start-up time and memory with the slowest and the largest pictures the limits let through.
#
#   bench/picture_limits.sh [--starts N]     5 starts of each picture by default
#
# Builds the game and bench_launch in build-bench-pictures beside bench/ (or
# $PONDLET_PICTURE_BENCH_BUILD_DIR) and runs bench/picture_limits.py on a private Xvfb.
set -euo pipefail
bench_dir=$(cd "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")" && pwd)
root=$(dirname "$bench_dir")
build=${PONDLET_PICTURE_BENCH_BUILD_DIR:-$root/build-bench-pictures}

# shellcheck source=../scripts/packages.sh
source "$root/scripts/packages.sh"
ensure_packages "${build_packages[@]}" xvfb libx11-dev python3

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DPONDLET_BUILD_BENCH=ON -DPONDLET_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target pondlet bench_launch -j "$(nproc)" >/dev/null
exec /usr/bin/python3 -u "$bench_dir/picture_limits.py" --build "$build" "$@"
