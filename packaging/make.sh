#!/usr/bin/env bash
# Builds the release artifacts into OUT_DIR: the .deb and the portable .tar.gz from the `ci` build,
# and the Windows zip from `./run windows`, with their SHA256SUMS. With CLIENT_PACKAGE_FOLDER each
# of them carries that folder as game/ beside the launcher, where the launcher looks for its client
# package first.
#
#   make.sh OUT_DIR [CLIENT_PACKAGE_FOLDER]
set -euo pipefail
# CMake's archive writer cannot read file names outside ASCII in the C locale, and a client package
# may well have Cyrillic ones.
export LC_ALL=C.UTF-8
out=$(realpath -m -- "$1")
client=${2:+$(realpath -e -- "$2")}
cd "$(dirname "$0")/.."
jobs=$(nproc)

mkdir -p "$out"
cmake --preset ci >/dev/null
cmake --build --preset ci -j"$jobs" >/dev/null
staging=build/ci/cpack
rm -rf "$staging"
VALDORO_CLIENT_PACKAGE=$client cpack --config build/ci/CPackConfig.cmake -B "$staging" >/dev/null
mv "$staging"/*.deb "$staging"/*.tar.gz "$out"/

# Without a `windows` verb in ./run this checkout cannot build valdoro.exe yet: the zip is left
# out and said so. Any other failure of the Windows build is a failure.
status=0
windows_output=$(./run windows 2>&1) || status=$?
if [ $status -eq 2 ] && grep -q '^usage:' <<<"$windows_output"; then
    echo "package: SKIPPED the Windows zip: this checkout has no './run windows' to build valdoro.exe" >&2
elif [ $status -ne 0 ]; then
    tail -n 30 <<<"$windows_output" >&2
    echo "package: building valdoro.exe failed (./run windows, status $status)" >&2
    exit 1
else
    { read -r exe; read -r loader; } < <(tail -n 2 <<<"$windows_output")
    version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/ci/CMakeCache.txt)
    bash packaging/windows_zip.sh "$out" "$version" "$exe" "$loader" "$client"
fi

# Players and mirrors can check a download against this list.
(cd "$out" && rm -f SHA256SUMS && sha256sum -- * >SHA256SUMS)
ls -1 "$out"
