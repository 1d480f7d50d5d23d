#!/usr/bin/env bash
# Builds the unit tests for Windows (mingw-w64) and runs them under Wine.
set -euo pipefail
cd "$(dirname "$0")/../.."
jobs=$(nproc)

cmake --preset win >/dev/null
cmake --build --preset win -j"$jobs"

source tests/win/wine_prefix.sh
trap remove_wine_prefix EXIT
# ctest keeps its logs in the build folder.
give_to_tester build/win/Testing
make_wine_prefix

in_wine ctest --preset win -j"$jobs"
