#!/usr/bin/env bash
# Regenerate the duck PNGs from kaczka.svg (needs rsvg-convert; optipng optional).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
rsvg-convert -w 256 -h 256 kaczka.svg -o kaczka.png
rsvg-convert -w 48 -h 48 kaczka.svg -o kaczka-48.png
if command -v optipng >/dev/null 2>&1; then
  optipng -quiet -o7 -strip all kaczka.png kaczka-48.png
fi
