#!/usr/bin/env bash
# The real launcher under Xvfb: it starts, its window is the one players get (titled "Valdoro",
# 1040×600, centred, frameless, fixed size, with its icon), the page paints, and closing the
# window ends it with status 0. Without a display it ends with 101 and one line on standard error.
# Unknown arguments and rules that cannot be compiled are reported, and the window opens anyway.
#
#   smoke.sh VALDORO OUTPUT_FOLDER     (the screenshot goes to OUTPUT_FOLDER/window.png)
set -euo pipefail
launcher=$1
output=$2
# How long the window and its page may take; a sanitized build on a busy machine takes longer.
wait_seconds=${VALDORO_SMOKE_WAIT_SECONDS:-20}
# shellcheck source=headless.sh
source "$(dirname "$0")/headless.sh"

work=$(mktemp -d)
launcher_pid=
cleanup() {
    if [ -n "$launcher_pid" ] && kill -0 "$launcher_pid" 2>/dev/null; then
        kill "$launcher_pid" 2>/dev/null || true
        wait "$launcher_pid" 2>/dev/null || true
    fi
    stop_display
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    if [ -s "$work/launcher.err" ]; then echo "--- $work/launcher.err" >&2; cat "$work/launcher.err" >&2; fi
    exit 1
}

# A launcher that ended on its own (a crash, a sanitizer's report) has no window left to close.
running_until_closed() {
    kill -0 "$launcher_pid" 2>/dev/null || fail "the launcher ended before its window was closed"
}

# Everything the launcher writes goes below the work folder.
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data
export XDG_CACHE_HOME=$work/cache
mkdir -p "$HOME" "$output"

status=0
env -u DISPLAY -u WAYLAND_DISPLAY timeout 20 "$launcher" >"$work/out" 2>"$work/err" || status=$?
[ "$status" -eq 101 ] || fail "without a display: status $status, expected 101"
[ "$(wc -l <"$work/err")" -eq 1 ] || fail "without a display: $(wc -l <"$work/err") lines on standard error, expected 1"
[ ! -s "$work/out" ] || fail "without a display: something on standard output"
echo "no display: status 101, $(cat "$work/err")"

start_display "$work"
started=$(date +%s%N)
"$launcher" >"$work/launcher.out" 2>"$work/launcher.err" &
launcher_pid=$!
window=$(wait_for_window "$launcher_pid" "$wait_seconds") ||
    fail "no window titled Valdoro within $wait_seconds s"
shown=$((($(date +%s%N) - started) / 1000000))

info=$(xwininfo -id "$window")
field() { awk -F: -v key="$1" '$1 ~ key { gsub(/ /, "", $2); print $2 }' <<<"$info"; }
{ [ "$(field Width)" = 1040 ] && [ "$(field Height)" = 600 ]; } ||
    fail "window is $(field Width)×$(field Height), expected 1040×600"
{ [ "$(field 'Absolute upper-left X')" = 120 ] && [ "$(field 'Absolute upper-left Y')" = 100 ]; } ||
    fail "window at $(field 'Absolute upper-left X'),$(field 'Absolute upper-left Y'), expected centred at 120,100"

properties=$(xprop -id "$window")
grep -q '^WM_NAME(STRING) = "Valdoro"$' <<<"$properties" || fail "title is not Valdoro"
# Motif hints: flags, functions, decorations. No decorations; the functions move, minimise and
# close only (no resize 0x2, no maximise 0x10).
motif=$(sed -n 's/^_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = //p' <<<"$properties")
IFS=', ' read -r _ functions decorations _ <<<"$motif"
[ "$decorations" = 0x0 ] || fail "window is decorated (Motif hints: $motif)"
[ "$functions" = 0x2c ] || fail "window offers more than move, minimise and close (Motif hints: $motif)"
{ grep -q 'program specified minimum size: 1040 by 600' <<<"$properties" &&
    grep -q 'program specified maximum size: 1040 by 600' <<<"$properties"; } ||
    fail "window can be resized"
grep -q 'Icon (32 x 32)' <<<"$properties" || fail "window has no 32×32 icon"

wait_for_page "$window" "$output/window.png" "$wait_seconds" ||
    fail "the page did not paint and settle within $wait_seconds s"
painted=$((($(date +%s%N) - started) / 1000000))

# A moment for what the main loop does after start-up, such as the web engine's deferred release
# of the values the bridge received, before the window goes.
sleep 2
running_until_closed
close_window "$window"
wait_for_exit "$launcher_pid" 10 || fail "still running 10 s after its window was closed"
launcher_pid=
[ "$exit_status" -eq 0 ] || fail "closed window: status $exit_status, expected 0"
{ [ -d "$XDG_DATA_HOME/valdoro" ] && [ -d "$XDG_CACHE_HOME/valdoro" ]; } ||
    fail "the web view's storage is not in the user's data and cache folders"

echo "window shown after ${shown} ms, page settled after ${painted} ms, closed with status 0"

# While the page loads, the window says so: with the page's renderer stopped from its start, the
# window shows the page's background and nothing but a line of text in its middle; let go, the
# page comes and the text goes.
: >"$work/launcher.err"
"$launcher" >"$work/launcher.out" 2>"$work/launcher.err" &
launcher_pid=$!
deadline=$((SECONDS + wait_seconds))
until renderer=$(pgrep -P "$launcher_pid" -f WebKitWebProcess); do
    [ $SECONDS -lt $deadline ] || fail "no renderer process within $wait_seconds s"
    sleep 0.01
done
kill -STOP "$renderer"
window=$(wait_for_window "$launcher_pid" "$wait_seconds") ||
    fail "with the renderer stopped: no window within $wait_seconds s"
# Above and below the text's band, one colour: the page's background; in the band, the text.
region_colours() {
    convert "$output/window-loading.png" -crop "$1" +repage -format '%k %[pixel:p{0,0}]' info:
}
deadline=$((SECONDS + wait_seconds))
until import -window "$window" "$output/window-loading.png" 2>/dev/null &&
    [ "$(region_colours 1040x260+0+0)" = "1 srgb(11,12,15)" ] &&
    [ "$(region_colours 1040x260+0+340)" = "1 srgb(11,12,15)" ] &&
    read -r text_colours _ <<<"$(region_colours 1040x80+0+260)" && [ "$text_colours" -gt 4 ]; do
    [ $SECONDS -lt $deadline ] || fail "while loading, the window shows more or less than the text, see $output/window-loading.png"
    sleep 0.25
done
kill -CONT "$renderer"
wait_for_page "$window" "$output/window-loaded.png" "$wait_seconds" ||
    fail "the renderer let go: the page did not paint and settle within $wait_seconds s"
running_until_closed
close_window "$window"
wait_for_exit "$launcher_pid" 10 || fail "after loading: still running 10 s after its window was closed"
launcher_pid=
echo "loading: the window says so ($output/window-loading.png), then shows the page"

# Arguments a shortcut or a file manager may pass, and a place where the engine cannot keep the
# rules that block network requests: the launcher opens its page all the same, and says so on
# standard error, one line each.
: >"$work/launcher.err"
rm -rf "$XDG_CACHE_HOME/valdoro/content-rules"
: >"$XDG_CACHE_HOME/valdoro/content-rules"
"$launcher" foo 'two words' >"$work/launcher.out" 2>"$work/launcher.err" &
launcher_pid=$!
window=$(wait_for_window "$launcher_pid" "$wait_seconds") ||
    fail "with unknown arguments: no window within $wait_seconds s"
wait_for_page "$window" "$output/window-with-arguments.png" "$wait_seconds" ||
    fail "with unknown arguments and no network rules: the page did not paint and settle"
running_until_closed
close_window "$window"
wait_for_exit "$launcher_pid" 10 || fail "with unknown arguments: still running 10 s after closing"
launcher_pid=
[ "$exit_status" -eq 0 ] || fail "with unknown arguments: status $exit_status, expected 0"
grep -qx 'valdoro: ignoring unknown arguments: foo two words' "$work/launcher.err" ||
    fail "the ignored arguments are not named on standard error"
grep -q '^valdoro: the rules that keep the page off the network could not be compiled' \
    "$work/launcher.err" || fail "the missing network rules are not reported on standard error"
[ "$(grep -c '^valdoro: ' "$work/launcher.err")" -eq 2 ] || fail "more than the two lines expected"
echo "unknown arguments and no network rules: the page opened, $(grep -c . "$work/launcher.err") lines on standard error"
echo "screenshots: $output/window.png, $output/window-with-arguments.png, $output/window-loading.png"

# The window inside its screen at SCREEN with VARIABLE=VALUE..., and the play button's gold on
# both sides of its text, where the page puts it: right, at the bottom (in the page's
# proportions, which the zoom keeps).
#   fits NAME SCREEN VARIABLE=VALUE...
fits() {
    local name=$1 screen=$2 shot=$output/fit-$1.png window info x y width height point seen=0
    shift 2
    stop_display
    rm -f "$work/display"
    start_display "$work" "$screen"
    env "$@" "$launcher" >"$work/launcher.out" 2>"$work/launcher.err" &
    launcher_pid=$!
    window=$(wait_for_window "$launcher_pid" "$wait_seconds") || fail "$name: no window"
    wait_for_page "$window" "$shot" "$wait_seconds" || fail "$name: the page did not paint"
    info=$(xwininfo -id "$window")
    field() { awk -F: -v key="$1" '$1 ~ key { gsub(/ /, "", $2); print $2 }' <<<"$info"; }
    x=$(field 'Absolute upper-left X') y=$(field 'Absolute upper-left Y')
    width=$(field 'Width') height=$(field 'Height')
    if [ "$x" -lt 0 ] || [ "$y" -lt 0 ] || [ $((x + width)) -gt "${screen%x*}" ] ||
        [ $((y + height)) -gt "${screen#*x}" ]; then
        fail "$name: the window ${width}x${height}+$x+$y leaves the screen $screen"
    fi
    for point in "77 91" "94 95"; do
        read -r px py <<<"$point"
        # (Without a line break at its end: read from a here-string.)
        read -r red green blue <<<"$(convert "$shot" -format \
            "%[fx:int(255*p{$((width * px / 100)),$((height * py / 100))}.r)] %[fx:int(255*p{$((width * px / 100)),$((height * py / 100))}.g)] %[fx:int(255*p{$((width * px / 100)),$((height * py / 100))}.b)]" info:)"
        [ "$red" -lt 140 ] || [ "$green" -lt 120 ] || [ "$red" -lt $((blue + 30)) ] || seen=$((seen + 1))
    done
    [ "$seen" -eq 2 ] || fail "$name: no play button where it belongs, see $shot"
    echo "$name: window ${width}x${height}+$x+$y on $screen, play button in sight ($shot)"
    kill "$launcher_pid" 2>/dev/null || true
    wait "$launcher_pid" 2>/dev/null || true
    launcher_pid=
}

fits scale-2-on-1080p 1920x1080 GDK_SCALE=2
fits large-text 1280x800 GDK_DPI_SCALE=1.25
fits small-screen 1024x576 GDK_SCALE=1
