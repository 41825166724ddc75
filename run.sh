#!/usr/bin/env bash
# Installs what is missing, builds a Release build, and starts the game.
# ./run.sh --web [--port N] builds the web edition and serves it instead.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
if [ "${1:-}" = --web ]; then
    shift
    exec "$here/scripts/run-web.sh" "$@"
fi
source "$here/scripts/packages.sh"

ensure_packages "${build_packages[@]}"
cmake -S "$here" -B "$here/build" -DCMAKE_BUILD_TYPE=Release -DPONDLET_BUILD_TESTS=OFF >/dev/null
cmake --build "$here/build" --target pondlet -j"$(nproc)"
exec "$here/build/pondlet"
