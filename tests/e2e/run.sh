#!/usr/bin/env bash
# The real launcher, driven through WebKitWebDriver on a display of its own.
#   run.sh [VALDORO [TEST_FILE...]]   the launcher binary (otherwise $VALDORO_BINARY); all
#                                     *.test.mjs files unless some are named
# Installs the locked npm packages when node_modules is missing or older than the lock file.
# Screenshots of each scenario's end state go to out/, or to $VALDORO_E2E_OUT when set.
set -euo pipefail

launcher=${1:-${VALDORO_BINARY:-}}
shift || true
# Relative to where we were called from, before the move into this folder.
[ -z "$launcher" ] || launcher=$(realpath -m -- "$launcher")
cd "$(dirname "$0")"
tests=("$@")
[ ${#tests[@]} -gt 0 ] || tests=(./*.test.mjs)
if [ -z "$launcher" ] || [ ! -x "$launcher" ]; then
  echo "usage: run.sh VALDORO (the built launcher binary; or set VALDORO_BINARY)" >&2
  exit 2
fi
for tool in Xvfb WebKitWebDriver xdotool import openbox; do
  command -v "$tool" >/dev/null || { echo "run.sh: $tool is missing (xvfb, webkit2gtk-driver, xdotool, imagemagick, openbox)" >&2; exit 1; }
done

stamp=node_modules/.installed-lock.sha256
want=$(sha256sum package-lock.json | cut -d' ' -f1)
if [ "$(cat "$stamp" 2>/dev/null)" != "$want" ]; then
  timeout 300 npm ci --no-audit --no-fund
  echo "$want" >"$stamp"
fi

work=$(mktemp -d -t valdoro-e2e.XXXXXX)
xvfb_pid='' driver_pid=''
# shellcheck disable=SC2317 # runs from the trap below
cleanup() {
  # Launchers left behind by a scenario that failed half-way: the copies live in $work.
  local exe pid
  for exe in /proc/[0-9]*/exe; do
    pid=${exe#/proc/}; pid=${pid%/exe}
    if [[ "$(readlink "$exe" 2>/dev/null)" == "$work"/* ]]; then kill -KILL "$pid" 2>/dev/null || true; fi
  done
  for pid in $driver_pid $xvfb_pid; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

# A display of its own: Xvfb picks a free number and reports it; local connections only.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
deadline=$((SECONDS + 10))
until [ -s "$work/display" ]; do
  if [ $SECONDS -ge $deadline ] || ! kill -0 "$xvfb_pid" 2>/dev/null; then
    echo "Xvfb did not start:" >&2; cat "$work/xvfb.log" >&2; exit 1
  fi
  sleep 0.05
done
DISPLAY=":$(cat "$work/display")"
export DISPLAY

# WebKitWebDriver on a free port. It serves one session at a time; a session that a failed
# scenario left open is replaced by the next one instead of failing every later scenario.
port=$(node -e 'const s = require("net").createServer().listen(0, "127.0.0.1", () => { console.log(s.address().port); s.close(); })')
WebKitWebDriver --port="$port" --replace-on-new-session >"$work/webdriver.log" 2>&1 &
driver_pid=$!
deadline=$((SECONDS + 10))
until (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; do
  if [ $SECONDS -ge $deadline ] || ! kill -0 "$driver_pid" 2>/dev/null; then
    echo "WebKitWebDriver did not start:" >&2; cat "$work/webdriver.log" >&2; exit 1
  fi
  sleep 0.05
done

# The 32-bit stand-in samp.exe that the real-Wine scenario starts (the client is a 32-bit program);
# without the i686 cross compiler that scenario is skipped.
if command -v i686-w64-mingw32-g++-posix >/dev/null; then
  i686-w64-mingw32-g++-posix -std=c++20 -O2 -static -municode -I../../src/os/include \
    -I../../src/expected/include -o "$work/samp32.exe" ../unit/support/game_stub.cpp ../../src/os/text.cpp
  export VALDORO_E2E_GAME32=$work/samp32.exe
fi

VALDORO_E2E_LAUNCHER=$(realpath "$launcher")
# The same launcher built with test-profile.json (tests/e2e/CMakeLists.txt), in the build folder
# whose src/host/gtk/ holds the launcher, unless named.
profile_launcher=$(dirname "$VALDORO_E2E_LAUNCHER")/../../../tests/e2e/valdoro-test-profile
VALDORO_E2E_PROFILE_LAUNCHER=${VALDORO_E2E_PROFILE_LAUNCHER:-$(realpath -m "$profile_launcher")}
export VALDORO_E2E_LAUNCHER VALDORO_E2E_PROFILE_LAUNCHER VALDORO_E2E_WEBDRIVER="http://127.0.0.1:$port"
export VALDORO_E2E_WORK=$work
# Every world has its own cache folder; the GL shader cache is shared, so that only the first
# launcher of the run pays for compiling the shaders.
export MESA_SHADER_CACHE_DIR=$work/mesa-shader-cache
export VALDORO_E2E_OUT=${VALDORO_E2E_OUT:-$PWD/out}
rm -rf "$VALDORO_E2E_OUT" && mkdir -p "$VALDORO_E2E_OUT"
status=0
timeout --kill-after=10 900 node --test --test-concurrency=1 --test-reporter=spec "${tests[@]}" || status=$?
echo "screenshots: $VALDORO_E2E_OUT"
exit $status
