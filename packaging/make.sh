#!/usr/bin/env bash
# Builds the release artifacts into OUT_DIR: the .deb and the portable .tar.gz from the `ci` build,
# and the Windows zip and setup from `./run windows`, with their SHA256SUMS. With
# CLIENT_PACKAGE_FOLDER each of them carries that folder as game/ beside the launcher, where the
# launcher looks for its client package first. A folder that holds clientupdate/game is a package
# root instead: each of them carries its clientupdate/game (and, but for the .deb, clearclientgtasa/
# GTA San Andreas) beside the launcher as it is, with the package's manifest in
# clientupdate/manifest.json (windows_stage.sh, packaging.cmake).
#
#   make.sh OUT_DIR [CLIENT_PACKAGE_FOLDER]
# Both builds are made for the server profile VALDORO_PROFILE names (else profile/valdoro.json).
set -euo pipefail
# CMake's archive writer cannot read file names outside ASCII in the C locale, and a client package
# may well have Cyrillic ones.
export LC_ALL=C.UTF-8
out=$(realpath -m -- "$1")
client=${2:+$(realpath -e -- "$2")}
profile=$(realpath -m -- "${VALDORO_PROFILE:-$(dirname "$0")/../profile/valdoro.json}")
# ./run windows below builds with the same one.
export VALDORO_PROFILE=$profile
cd "$(dirname "$0")/.."
jobs=$(nproc)

mkdir -p "$out"
cmake --preset ci -DVALDORO_PROFILE="$profile" >/dev/null
cmake --build --preset ci -j"$jobs" >/dev/null
staging=build/ci/cpack
rm -rf "$staging"
# A package root ships its package's manifest beside clientupdate/game, so the launcher knows the
# shipped files' hashes without hashing them: the one published with it when that lists the same
# files, else one of version 0.
manifest_folder=$(mktemp -d)
trap 'rm -rf "$manifest_folder"' EXIT
export VALDORO_CLIENT_MANIFEST=
if [ -n "$client" ] && [ -d "$client/clientupdate/game" ]; then
    VALDORO_CLIENT_MANIFEST=$manifest_folder/manifest.json
    if [ -f "$client/clientupdate/manifest.json" ]; then
        cp "$client/clientupdate/manifest.json" "$VALDORO_CLIENT_MANIFEST"
    fi
    build/ci/src/publish/valdoro_publish --shipped "$client/clientupdate/game" \
        "$VALDORO_CLIENT_MANIFEST"
fi
VALDORO_CLIENT_PACKAGE=$client cpack -G TGZ --config build/ci/CPackConfig.cmake -B "$staging" \
    >/dev/null
# The .deb installs under /usr, where no player may deploy into a game copy.
VALDORO_CLIENT_PACKAGE=$client VALDORO_WITHOUT_GAME_COPY=1 \
    cpack -G DEB --config build/ci/CPackConfig.cmake -B "$staging" >/dev/null
mv "$staging"/*.deb "$staging"/*.tar.gz "$out"/

windows_output=$(./run windows 2>&1) ||
    { tail -n 30 <<<"$windows_output" >&2; echo "make.sh: ./run windows failed" >&2; exit 1; }
{ read -r exe; read -r loader; } < <(tail -n 2 <<<"$windows_output")
# The loader's licence lies at the root of the WebView2 NuGet package the Windows build restored,
# three folders above its build/native/x64/WebView2Loader.dll.
sdk_loader=$(sed -n 's/^VALDORO_WEBVIEW2_LOADER:INTERNAL=//p' build/win/CMakeCache.txt)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/ci/CMakeCache.txt)
windows_stage=$(mktemp -d)
trap 'rm -rf "$windows_stage" "$manifest_folder"' EXIT
bash packaging/windows_stage.sh "$windows_stage/Valdoro" "$exe" "$loader" \
    "$(dirname "$sdk_loader")/../../../LICENSE.txt" "$client"
bash packaging/windows_zip.sh "$out" "$version" "$windows_stage/Valdoro"
# The server team may put Microsoft's WebView2 bootstrapper beside its package folder.
bootstrapper=${client:+$(dirname "$client")/MicrosoftEdgeWebview2Setup.exe}
[ -f "$bootstrapper" ] || bootstrapper=
bash packaging/windows_setup.sh "$out" "$version" "$windows_stage/Valdoro" "$bootstrapper"

# Players and mirrors can check a download against this list.
(cd "$out" && rm -f SHA256SUMS && sha256sum -- * >SHA256SUMS)
ls -1 "$out"
