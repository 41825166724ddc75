#!/usr/bin/env bash
# Regenerate the duck PNGs from kaczka.svg (needs rsvg-convert; optipng optional).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
rsvg-convert -w 256 -h 256 kaczka.svg -o kaczka.png
rsvg-convert -w 48 -h 48 kaczka.svg -o kaczka-48.png
# The web edition's installable icons.
rsvg-convert -w 192 -h 192 kaczka.svg -o kaczka-192.png
rsvg-convert -w 512 -h 512 kaczka.svg -o kaczka-512.png
if command -v optipng >/dev/null 2>&1; then
  optipng -quiet -o7 -strip all kaczka.png kaczka-48.png kaczka-192.png kaczka-512.png
fi
