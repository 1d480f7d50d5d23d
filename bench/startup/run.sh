#!/usr/bin/env bash
# Start-up time and memory of the launcher against MiniBrowser on a display of its own (see
# startup_bench.mjs). Needs xvfb, webkit2gtk-driver and Node.js; no npm packages.
#   run.sh VALDORO [ROUNDS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
launcher=${1:?usage: run.sh VALDORO [ROUNDS]}
rounds=${2:-5}
for tool in Xvfb WebKitWebDriver node; do
    command -v "$tool" >/dev/null || { echo "run.sh: $tool is missing" >&2; exit 1; }
done
# shellcheck source=../../tests/smoke/headless.sh
source "$here/../../tests/smoke/headless.sh"

work=$(mktemp -d -t valdoro-startup-bench.XXXXXX)
bench_pid=
cleanup() {
    # A driver (and the browser it started) that the benchmark could not stop itself.
    local driver
    [ -z "$bench_pid" ] || kill "$bench_pid" 2>/dev/null || true
    driver=$(cat "$work/driver.pid" 2>/dev/null || true)
    if [ -n "$driver" ] && kill -0 "$driver" 2>/dev/null; then
        pkill -TERM -P "$driver" 2>/dev/null || true
        kill "$driver" 2>/dev/null || true
    fi
    stop_display
    rm -rf "$work"
}
trap cleanup EXIT

start_display "$work"
timeout --kill-after=10 $((rounds * 2 * 90)) \
    node "$here/startup_bench.mjs" "$(realpath "$launcher")" "$here/../../ui" "$work" "$rounds" &
bench_pid=$!
wait "$bench_pid"
