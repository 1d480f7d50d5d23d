#!/usr/bin/env bash
# The Windows shell under Wine: valdoro.exe's resources read back, its start without a WebView2
# runtime or without its loader, its start over a stand-in engine that fails or never answers at
# each step, and the real window in a test program on a virtual display, at scale 1 and 1.5. (The
# page host's own test runs with the unit tests, tests/win/run.sh.)
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD

cmake --preset win >/dev/null
cmake --build --preset win -j"$(nproc)" --target valdoro window_test start_up_test
launcher=build/win/src/host/win32/valdoro.exe
loader=build/win/src/host/win32/WebView2Loader.dll

suite_mark=--- suite_unit=checks
source tests/suite.sh

# Debian's python3-pefile belongs to the system's Python, whatever python3 is first on PATH. The
# version is the one project(VERSION) set for this build.
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/win/CMakeCache.txt)
suite "resources of valdoro.exe" /usr/bin/python3 tests/win/resources.py "$launcher" "$version"

source tests/win/wine_prefix.sh
source tests/smoke/headless.sh
display_work=$(mktemp -d)
trap 'remove_wine_prefix; stop_display; rm -rf "$display_work"' EXIT
# The display first: Wine's desktop process starts with the first program and keeps its display.
# Large enough for the window at 1.5.
start_display "$display_work" 1920x1080
wine_display=$DISPLAY
make_wine_prefix

# The programs run from folders of the tester's, one with the loader beside the launcher and one
# without.
complete=$wine_work/complete
bare=$wine_work/without-loader
mkdir -p "$complete" "$bare"
cp "$launcher" "$loader" build/win/tests/win/window_test.exe build/win/tests/win/start_up_test.exe \
    "$complete/"
cp "$launcher" "$bare/"
chown -R "$(stat -c %u "$wine_work")" "$complete" "$bare"

# FOLDER ARGS... EXPECTED-LINE: one line on standard error, status 101, within 20 seconds.
expect_start_failure() {
    local folder=$1 expected=$2 started=$SECONDS status=0 lines
    in_wine timeout 20 wine "$folder/valdoro.exe" --automation >"$display_work/out" \
        2>"$display_work/err" || status=$?
    lines=$(grep -c '' "$display_work/err" || true)
    if [ "$status" != 101 ] || [ "$lines" != 1 ] || ! grep -q "^valdoro: $expected" "$display_work/err"; then
        echo "status $status after $((SECONDS - started)) s, standard error:"
        cat "$display_work/err"
        return 1
    fi
    echo "$(cat "$display_work/err") (status 101 after $((SECONDS - started)) s)"
}
suite "no WebView2 runtime: --automation ends with 101" \
    expect_start_failure "$complete" "the WebView2 runtime is not installed: 0x80070002"
suite "no WebView2Loader.dll: --automation ends with 101" \
    expect_start_failure "$bare" "cannot load WebView2Loader.dll"

# The Windows the prefix stands in for: win7 (Windows 7, where Microsoft offers no runtime any
# more) or win10.
set_wine_windows() {
    in_wine wine reg add 'HKCU\Software\Wine' /v Version /d "$1" /f >/dev/null
}

# Without --automation the player gets a message box; Enter dismisses it, and the status is 101.
#   message_box WINDOWS (win7 or win10; the screenshot is build/win/no-runtime-box-WINDOWS.png)
message_box() {
    local pid box status=0 deadline=$((SECONDS + 20)) shot=$root/build/win/no-runtime-box-$1.png
    set_wine_windows "$1"
    in_wine wine "$complete/valdoro.exe" 2>"$display_work/err" &
    pid=$!
    until box=$(xdotool search --onlyvisible --name '^Valdoro$' 2>/dev/null | head -1) && [ -n "$box" ]; do
        if [ $SECONDS -ge $deadline ]; then
            echo "no message box"
            kill "$pid" 2>/dev/null || true
            return 1
        fi
        sleep 0.2
    done
    import -window "$box" "$shot" 2>/dev/null || true
    xdotool key --window "$box" Return
    wait_for_exit "$pid" 20 || { echo "still running after Enter"; return 1; }
    [ "$exit_status" = 101 ] || { echo "status $exit_status"; return 1; }
    echo "box shown ($shot), status 101"
}
suite "no WebView2 runtime on Windows 10: a message box for the player" message_box win10
suite "no WebView2 runtime on Windows 7: a message box for the player" message_box win7

# Every way a start can fail or hang ends in a message and status 101 within the watchdog
# (shortened to 2 s there), or in the page; a hang is this timeout's.
suite "the start over a stand-in engine" in_wine timeout 180 wine "$complete/start_up_test.exe"
# The failure box's texts and its download button on the systems where Microsoft still offers the
# runtime and where it does not.
for windows in win10 win7; do
    set_wine_windows "$windows"
    suite "the failure box on ${windows/win/Windows }" in_wine timeout 120 \
        env VALDORO_EXPECTED_WINDOWS="${windows#win}" wine "$complete/start_up_test.exe" \
        --gtest_filter='FailureBox.*'
done
set_wine_windows win10

# The error 740 start over the launcher's window needs a display; the unit suite has none.
cmake --build --preset win -j"$(nproc)" --target win32_launch_test >/dev/null
# Passed, not skipped for want of a window.
shell_start_over_window() {
    in_wine timeout 60 wine build/win/tests/unit/win32_launch_test.exe \
        --gtest_filter='*AsksForRights*' >"$display_work/out" 2>&1 || { cat "$display_work/out"; return 1; }
    grep -q '^\[       OK \] .*AsksForRights' "$display_work/out" || { cat "$display_work/out"; return 1; }
}
suite "a game that asks for rights: the shell starts it over the window" shell_start_over_window

suite "the window at scale 1" in_wine timeout 120 wine "$complete/window_test.exe"
set_wine_scale 144
suite "the window at scale 1.5" in_wine timeout 120 env VALDORO_EXPECTED_SCALE=1.5 \
    wine "$complete/window_test.exe" \
    --gtest_filter='*LogicalSize*:*Centred*:*Dragging*:*FitsTheWorkArea*'

# A 1366x768 screen: at 1.25 the window (1300x750) just fits; at 1.5 (1560x900) it does not, and
# takes the largest size of its proportions inside the screen, the page zoomed down. Wine's desktop
# has no taskbar, so its work area is the whole screen.
stop_wineserver
stop_display
rm -f "$display_work/display"
start_display "$display_work" 1366x768
wine_display=$DISPLAY
for scale in 1.25:120 1.5:144; do
    set_wine_scale "${scale#*:}"
    suite "the window on a 1366x768 screen at scale ${scale%:*}" in_wine timeout 120 \
        env VALDORO_EXPECTED_SCALE="${scale%:*}" wine "$complete/window_test.exe" \
        --gtest_filter='*FitsTheWorkArea*:*Centred*'
done

summary
