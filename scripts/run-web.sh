#!/usr/bin/env bash
# ./run.sh --web [--port N]: installs what is missing, builds the web edition into
# build-web/site/ and serves it on http://127.0.0.1:N/ (8000 unless told) until stopped.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$here/scripts/packages.sh"

usage="usage: ./run.sh --web [--port N]"
port=8000
while [ $# -gt 0 ]; do
    case "$1" in
        --port)
            [ $# -ge 2 ] || { echo "run.sh --web: --port needs a value; $usage" >&2; exit 2; }
            port=$2; shift 2 ;;
        --port=*) port=${1#--port=}; shift ;;
        *) echo "run.sh --web: unknown argument '$1'; $usage" >&2; exit 2 ;;
    esac
done
# Checked before anything is installed or built.
if ! [[ $port =~ ^[0-9]{1,5}$ ]] || [ $((10#$port)) -lt 1 ] || [ $((10#$port)) -gt 65535 ]; then
    echo "run.sh --web: the port must be a whole number from 1 to 65535, not '$port'" >&2
    exit 2
fi

ensure_packages "${web_packages[@]}"
# Debian's emscripten runs its tools with a Node that must find Debian's node modules.
NODE_PATH=/usr/share/nodejs emcmake cmake -S "$here" -B "$here/build-web" \
    -DCMAKE_BUILD_TYPE=Release -DPONDLET_BUILD_TESTS=OFF >/dev/null
NODE_PATH=/usr/share/nodejs cmake --build "$here/build-web" -j"$(nproc)"
exec python3 "$here/scripts/serve-web.py" "$here/build-web/site" "$((10#$port))"
