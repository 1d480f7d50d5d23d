#!/usr/bin/env bash
# The Windows download: OUT_DIR/valdoro-VERSION-windows-x64.zip with one folder, Valdoro/, that
# holds valdoro.exe, WebView2Loader.dll beside it, the licence notices of what ships inside, and
# game/ (the client package, where the launcher looks first) when a folder is given.
#
#   windows_zip.sh OUT_DIR VERSION VALDORO_EXE WEBVIEW2_LOADER_DLL LOADER_LICENCE [CLIENT_PACKAGE_FOLDER]
#
# LOADER_LICENCE is the LICENSE.txt of the Microsoft.Web.WebView2 NuGet package the loader comes from.
set -euo pipefail
out=$1 version=$2 exe=$3 loader=$4 loader_licence=$5 client=${6:-}
here=$(cd "$(dirname "$0")" && pwd)

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
folder=$stage/Valdoro
mkdir -p "$folder/licenses"
cp "$exe" "$folder/valdoro.exe"
cp "$loader" "$folder/WebView2Loader.dll"
cp "$loader_licence" "$folder/licenses/WebView2Loader.txt"
cp "$here/licenses/brotli.txt" "$here/licenses/nlohmann-json.txt" "$folder/licenses/"
# A zip holds no links: what a link in the package points to is what the player gets.
[ -z "$client" ] || cp -R -L "$client" "$folder/game"

zip=$out/valdoro-$version-windows-x64.zip
rm -f "$zip"
(cd "$stage" && cmake -E tar cf "$zip" --format=zip Valdoro)
