#!/usr/bin/env bash
# Builds and runs the benchmarks: the game against a minimal Qt window, on a private Xvfb.
#
#   bench/run.sh                 60 start-up pairs, a callgrind count of each program,
#                                then three rounds with 60 s idle windows (12 minutes)
#   bench/run.sh --startup-only  the start-up figures alone (2 minutes)
#   bench/run.sh --quick         4 start-up pairs, one round with 10 s idle windows (1 minute)
#
# Further options go to bench/bench.py (--runs N, --starts N, --counts N, --idle SECONDS,
# --keep).
# The build directory is build-bench beside bench/, or $PONDLET_BENCH_BUILD_DIR.
set -euo pipefail

bench_dir=$(cd "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")" && pwd)
root=$(dirname "$bench_dir")
build=${PONDLET_BENCH_BUILD_DIR:-$root/build-bench}

# shellcheck source=../scripts/packages.sh
source "$root/scripts/packages.sh"
# The X server, its XTest helpers, root-window queries, session buses, the
# accessibility bus that the click count is read over, and the Python reading it;
# valgrind counts the instructions up to the window's mapping, readelf compares the builds.
bench_packages=(xvfb x11-utils libx11-dev libxtst-dev dbus-daemon at-spi2-core python3 python3-dbus
                valgrind binutils)
ensure_packages "${build_packages[@]}" "${bench_packages[@]}"

configure=(-S "$root" -B "$build" -DPONDLET_BUILD_BENCH=ON -DCMAKE_BUILD_TYPE=Release)
# A new build directory needs no tests; an existing one keeps its own choice.
[ -f "$build/CMakeCache.txt" ] || configure+=(-DPONDLET_BUILD_TESTS=OFF)
cmake "${configure[@]}" >/dev/null
cmake --build "$build" --target bench -j "$(nproc)" >/dev/null

# Debian's Python, which has the D-Bus bindings, whatever python3 comes first on PATH.
exec /usr/bin/python3 "$bench_dir/bench.py" --build "$build" "$@"
