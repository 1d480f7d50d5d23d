#!/usr/bin/env bash
# The Windows download: OUT_DIR/valdoro-VERSION-windows-x64.zip with one folder, the launcher's
# folder as windows_stage.sh laid it out, under its own name (make.sh calls it Valdoro).
#
#   windows_zip.sh OUT_DIR VERSION STAGED_FOLDER
set -euo pipefail
out=$1 version=$2 staged=$3

zip=$out/valdoro-$version-windows-x64.zip
rm -f "$zip"
(cd "$(dirname "$staged")" && cmake -E tar cf "$zip" --format=zip "$(basename "$staged")")
