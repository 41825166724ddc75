#!/usr/bin/env bash
# Builds the web edition's site and runs its benchmarks in headless Chromium
# (bench/web/page_bench.py): load time against a floor page, size, presses, idle CPU.
#
#   bench/web/run.sh [--loads N] [--presses N] [--idle SECONDS]   (0 presses or 0 s: left out)
#
# The build directory is build-web beside bench/, or $PONDLET_WEB_BUILD_DIR.
set -euo pipefail

root=$(cd "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/../.." && pwd)
build=${PONDLET_WEB_BUILD_DIR:-$root/build-web}

# shellcheck source=../../scripts/packages.sh
source "$root/scripts/packages.sh"
# Chromium driven over WebDriver by Debian's own driver and Python bindings: nothing downloads a browser.
web_bench_packages=(emscripten nodejs libfmt-dev libfast-float-dev cmake make chromium chromium-driver python3-selenium)
ensure_packages "${web_bench_packages[@]}"

# emscripten's tools run on a Node that must find Debian's Node modules (acorn).
export NODE_PATH=/usr/share/nodejs
configure=(-S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release)
# A new build directory needs no tests; an existing one keeps its own choice.
[ -f "$build/CMakeCache.txt" ] || configure+=(-DPONDLET_BUILD_TESTS=OFF)
emcmake cmake "${configure[@]}" >/dev/null
cmake --build "$build" -j"$(nproc)" --target pondlet_site >/dev/null
# Debian's Python, which has the selenium package, whatever python3 comes first on PATH.
exec /usr/bin/python3 "$root/bench/web/page_bench.py" "$build/site" "$root/scripts/serve-web.py" "$@"
