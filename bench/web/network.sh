#!/usr/bin/env bash
# The first visit over a phone's network (bench/web/network_bench.mjs): builds the web
# edition's site, serves it and the floor page with nginx from a private
# configuration, loads both in headless Chromium under DevTools' "Slow 4G" (and the
# same with the processor 4× slower), and audits both with Lighthouse.
#
#   bench/web/network.sh [--site DIR] [--loads N] [--lighthouse N] [--engines]
#   (--site: measure an already built site instead of building one; --lighthouse 0:
#   no audit; --engines: also count the files each engine's visit fetched)
#
# The build directory is build-web beside bench/, or $PONDLET_WEB_BUILD_DIR.
set -euo pipefail

root=$(cd "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/../.." && pwd)
build=${PONDLET_WEB_BUILD_DIR:-$root/build-web}
site=
args=()
while [ $# -gt 0 ]; do
    case $1 in
        --site) [ $# -ge 2 ] || { echo "network.sh: --site needs a directory" >&2; exit 1; }
                site=$(readlink -f "$2"); shift 2 ;;
        *) args+=("$1"); shift ;;
    esac
done

# shellcheck source=../../scripts/packages.sh
source "$root/scripts/packages.sh"
ensure_packages "${web_packages[@]}" "${web_test_packages[@]}" "${web_bench_packages[@]}"
command -v npm >/dev/null 2>&1 || ensure_packages npm
[ -d "$root/node_modules/puppeteer-core" ] ||
    (cd "$root" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --ignore-scripts --no-audit --no-fund)
# Lighthouse is the benchmark's alone, kept out of the tests' packages (it brings 200).
[ -f "$root/bench/web/lighthouse/node_modules/lighthouse/package.json" ] ||
    (cd "$root/bench/web/lighthouse" && npm ci --ignore-scripts --no-audit --no-fund)

if [ -z "$site" ]; then
    # emscripten's tools run on a Node that must find Debian's Node modules (acorn).
    export NODE_PATH=/usr/share/nodejs
    configure=(-S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release)
    # A new build directory needs no tests; an existing one keeps its own choice.
    [ -f "$build/CMakeCache.txt" ] || configure+=(-DPONDLET_BUILD_TESTS=OFF)
    emcmake cmake "${configure[@]}" >/dev/null
    cmake --build "$build" -j"$(nproc)" --target pondlet_site >/dev/null
    site=$build/site
fi
exec node "$root/bench/web/network_bench.mjs" "$site" "${args[@]}"
