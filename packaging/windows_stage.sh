#!/usr/bin/env bash
# Lays out the Windows launcher's folder as players get it, in the zip and from the setup: into
# FOLDER (which must not exist yet) go valdoro.exe, WebView2Loader.dll beside it, licenses\ with
# the notices of what ships inside, and the client package. A package folder that holds
# clientupdate/game is a package root: its clientupdate/game and, when it has one, its built-in
# game copy clearclientgtasa/GTA San Andreas are laid out as they are, where the launcher finds
# them, with the package's manifest that make.sh writes (VALDORO_CLIENT_MANIFEST, when set) as
# clientupdate/manifest.json. Any other package folder becomes game/, where the launcher looks
# first.
#
#   windows_stage.sh FOLDER VALDORO_EXE WEBVIEW2_LOADER_DLL LOADER_LICENCE [CLIENT_PACKAGE_FOLDER]
#
# LOADER_LICENCE is the LICENSE.txt of the Microsoft.Web.WebView2 NuGet package the loader comes from.
# VALDORO_SIGN_COMMAND in the environment, a shell command with %1 for the file (the one the
# setup is signed with), signs valdoro.exe and the loader: the elevated retry's prompt and
# SmartScreen name the publisher then. When it fails, so does the layout.
set -euo pipefail
folder=$1 exe=$2 loader=$3 loader_licence=$4 client=${5:-}
here=$(cd "$(dirname "$0")" && pwd)

[ ! -e "$folder" ] || { echo "windows_stage.sh: $folder exists already" >&2; exit 2; }
mkdir -p "$folder/licenses"
cp "$exe" "$folder/valdoro.exe"
cp "$loader" "$folder/WebView2Loader.dll"
if [ -n "${VALDORO_SIGN_COMMAND:-}" ]; then
    for file in "$folder/valdoro.exe" "$folder/WebView2Loader.dll"; do
        sh -c "${VALDORO_SIGN_COMMAND//%1/$file}" ||
            { echo "windows_stage.sh: signing $file failed" >&2; rm -rf "$folder"; exit 1; }
    done
fi
cp "$loader_licence" "$folder/licenses/WebView2Loader.txt"
cp "$here/licenses/brotli.txt" "$here/licenses/libsodium.txt" "$here/licenses/nlohmann-json.txt" \
    "$folder/licenses/"
[ -n "$client" ] || exit 0
# Neither a zip nor the setup holds links: what a link in the package points to is what players get.
if [ -d "$client/clientupdate/game" ]; then
    mkdir -p "$folder/clientupdate"
    cp -R -L "$client/clientupdate/game" "$folder/clientupdate/game"
    # The package's manifest, which make.sh writes.
    if [ -n "${VALDORO_CLIENT_MANIFEST:-}" ]; then
        cp "$VALDORO_CLIENT_MANIFEST" "$folder/clientupdate/manifest.json"
    fi
    if [ -d "$client/clearclientgtasa/GTA San Andreas" ]; then
        mkdir -p "$folder/clearclientgtasa"
        cp -R -L "$client/clearclientgtasa/GTA San Andreas" "$folder/clearclientgtasa/GTA San Andreas"
    fi
else
    cp -R -L "$client" "$folder/game"
fi
