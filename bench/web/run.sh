#!/usr/bin/env bash
# Builds the web edition's site and runs its benchmarks in headless Chromium, driven
# as the browser tests drive it (bench/web/page_bench.mjs): load time against a floor
# page, size, presses, idle CPU.
#
#   bench/web/run.sh [--loads N] [--presses N] [--idle SECONDS] [--engine chromium|firefox|webkit]
#   (0 presses or 0 s: left out; the idle figures need Chromium)
#
# The build directory is build-web beside bench/, or $PONDLET_WEB_BUILD_DIR.
set -euo pipefail

root=$(cd "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/../.." && pwd)
build=${PONDLET_WEB_BUILD_DIR:-$root/build-web}

# shellcheck source=../../scripts/packages.sh
source "$root/scripts/packages.sh"
# The browsers are Debian's, driven by the npm packages of package.json: nothing downloads a browser.
ensure_packages "${web_packages[@]}" "${web_test_packages[@]}"
command -v npm >/dev/null 2>&1 || ensure_packages npm
[ -d "$root/node_modules/puppeteer-core" ] ||
    (cd "$root" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --ignore-scripts --no-audit --no-fund)

# emscripten's tools run on a Node that must find Debian's Node modules (acorn).
export NODE_PATH=/usr/share/nodejs
configure=(-S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release)
# A new build directory needs no tests; an existing one keeps its own choice.
[ -f "$build/CMakeCache.txt" ] || configure+=(-DPONDLET_BUILD_TESTS=OFF)
emcmake cmake "${configure[@]}" >/dev/null
cmake --build "$build" -j"$(nproc)" --target pondlet_site >/dev/null
exec node "$root/bench/web/page_bench.mjs" "$build/site" "$root/scripts/serve-web.py" "$@"
