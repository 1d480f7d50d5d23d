#!/usr/bin/env bash
# Builds the unit tests for Windows (mingw-w64) and runs them under Wine.
set -euo pipefail
cd "$(dirname "$0")/../.."
jobs=$(nproc)

cmake --preset win >/dev/null
cmake --build --preset win -j"$jobs"

source tests/win/wine_prefix.sh
# The tests' web server (tests/unit/CMakeLists.txt) is stopped by ctest, or here when ctest is
# ended first.
web_server=build/win/tests/unit/web_server
trap 'bash tests/support/web_server.sh stop "$web_server"; remove_wine_prefix' EXIT
# ctest keeps its logs in the build folder.
give_to_tester build/win/Testing "$web_server"
make_wine_prefix

in_wine ctest --preset win -j"$jobs"
