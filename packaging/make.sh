#!/usr/bin/env bash
# Builds the release artifacts into OUT_DIR: the .deb and the portable .tar.gz from the `ci` build,
# and the Windows zip from `./run windows`. With CLIENT_PACKAGE_FOLDER each of them carries that
# folder as game/ beside the launcher, where the launcher looks for its client package first.
#
#   make.sh OUT_DIR [CLIENT_PACKAGE_FOLDER]
set -euo pipefail
out=$(realpath -m -- "$1")
client=${2:+$(realpath -e -- "$2")}
cd "$(dirname "$0")/.."
jobs=$(nproc)

mkdir -p "$out"
# The folder is a cache setting of the build; setting it every time, empty included, keeps an
# earlier run's package out of this one.
cmake --preset ci -DVALDORO_CLIENT_PACKAGE="$client" >/dev/null
cmake --build --preset ci -j"$jobs" >/dev/null
staging=build/ci/cpack
rm -rf "$staging"
cpack --config build/ci/CPackConfig.cmake -B "$staging" >/dev/null
mv "$staging"/*.deb "$staging"/*.tar.gz "$out"/

if ! windows_output=$(./run windows 2>&1); then
    echo "$windows_output" | tail -n 20 >&2
    echo "package: valdoro.exe could not be built (./run windows failed); no Windows zip made" >&2
    exit 3
fi
{ read -r exe; read -r loader; } < <(tail -n 2 <<<"$windows_output")
bash packaging/windows_zip.sh "$out" "$exe" "$loader" "$client"

ls -1 "$out"
