#!/bin/sh
# Regenerates the launcher's artwork: ui/assets/{bg,hero,splash}.png, the icon set in icons/ and
# the setup's side picture packaging/setup-finish.bmp (made from bg.png and hero.png).
# Needs Debian's python3-pil, python3-numpy, fonts-urw-base35, icoutils and optipng.
set -eu
cd "$(dirname "$0")"
PYTHON=${PYTHON:-/usr/bin/python3}
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT

"$PYTHON" bg.py
"$PYTHON" hero.py
"$PYTHON" splash.py
"$PYTHON" icons.py "$TMP"
"$PYTHON" setup_finish.py

# lossless recompression; -nc/-nb keep the colour type (RGB stays RGB, RGBA stays 8-bit RGBA)
optipng -quiet -o2 -nc -nb -strip all ../ui/assets/bg.png ../ui/assets/hero.png ../ui/assets/splash.png \
    ../icons/32x32.png ../icons/128x128.png ../icons/128x128@2x.png
