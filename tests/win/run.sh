#!/usr/bin/env bash
# Builds the unit tests for Windows (mingw-w64) and runs them under Wine.
#
# Every run gets a Wine prefix of its own in a temporary folder, removed afterwards. The tests
# run as an unprivileged user that owns the prefix, since Wine run by root ignores read-only
# files. A persistent wineserver serves the whole run: without one, every test process would
# wait for a new server to start.
set -euo pipefail
cd "$(dirname "$0")/../.."
jobs=$(nproc)
tester=valdoro-wine

cmake --preset win >/dev/null
cmake --build --preset win -j"$jobs"

work=$(mktemp -d "${TMPDIR:-/tmp}/valdoro-wine.XXXXXX")
prefix=$work/prefix

if [ "$(id -u)" = 0 ]; then
    id -u "$tester" >/dev/null 2>&1 ||
        useradd --system --user-group --home-dir /nonexistent --no-create-home \
            --shell /usr/sbin/nologin "$tester"
    chown "$tester": "$work"
    # ctest keeps its logs in the build folder.
    mkdir -p build/win/Testing
    chown -R "$tester": build/win/Testing
    as_tester() { runuser -u "$tester" -- "$@"; }
else
    as_tester() { "$@"; }
fi

# Wine reads the Linux environment only for what it does not set itself, so the tests set
# APPDATA and the like inside their own process.
wine_env=(env -u DISPLAY -u WAYLAND_DISPLAY HOME="$work" WINEPREFIX="$prefix" WINEDEBUG=-all
          WINEDLLOVERRIDES="mscoree,mshtml=")
in_wine() { as_tester "${wine_env[@]}" "$@"; }

cleanup() {
    in_wine timeout 30 wineserver -k 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

echo "Making a Wine prefix in $prefix"
in_wine timeout 120 wineboot -i >/dev/null 2>&1
in_wine timeout 60 wineserver -w
in_wine timeout 30 wineserver -p
in_wine timeout 60 wine cmd /c exit

in_wine ctest --preset win -j"$jobs"
