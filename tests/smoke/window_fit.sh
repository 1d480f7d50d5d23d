#!/usr/bin/env bash
# The real launcher's window inside its screen at any scale, with "ИГРАТЬ" in sight: GDK_SCALE=2
# on a 1080p screen (1040×600 logical would be 2080×1200), GNOME's "Large text"
# (GDK_DPI_SCALE=1.25, which WebKitGTK applies to the page but not to the window), and a screen
# smaller than the window. Each case's screenshot goes to OUTPUT_FOLDER/fit-NAME.png.
#
#   window_fit.sh VALDORO OUTPUT_FOLDER
set -euo pipefail
launcher=$1
output=$2
wait_seconds=${VALDORO_SMOKE_WAIT_SECONDS:-20}
# shellcheck source=headless.sh
source "$(dirname "$0")/headless.sh"

work=$(mktemp -d)
launcher_pid=
# shellcheck disable=SC2317 # runs from the trap below
cleanup() {
    if [ -n "$launcher_pid" ] && kill -0 "$launcher_pid" 2>/dev/null; then
        kill "$launcher_pid" 2>/dev/null || true
        wait "$launcher_pid" 2>/dev/null || true
    fi
    stop_display
    rm -rf "$work"
}
trap cleanup EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data
export XDG_CACHE_HOME=$work/cache
mkdir -p "$HOME" "$output"

failed=0
# NAME SCREEN VARIABLE=VALUE...
fits() {
    local name=$1 screen=$2 shot=$output/fit-$1.png window info x y width height
    shift 2
    rm -f "$work/display"
    start_display "$work" "$screen"
    env "$@" "$launcher" >"$work/launcher.out" 2>"$work/launcher.err" &
    launcher_pid=$!
    if ! window=$(wait_for_window "$launcher_pid" "$wait_seconds") ||
        ! wait_for_page "$window" "$shot" "$wait_seconds"; then
        echo "FAIL: $name: no window with its page: $(cat "$work/launcher.err")" >&2
        failed=1
    else
        info=$(xwininfo -id "$window")
        field() { awk -F: -v key="$1" '$1 ~ key { gsub(/ /, "", $2); print $2 }' <<<"$info"; }
        x=$(field 'Absolute upper-left X') y=$(field 'Absolute upper-left Y')
        width=$(field 'Width') height=$(field 'Height')
        local screen_width=${screen%x*} screen_height=${screen#*x}
        if [ "$x" -lt 0 ] || [ "$y" -lt 0 ] || [ $((x + width)) -gt "$screen_width" ] ||
            [ $((y + height)) -gt "$screen_height" ]; then
            echo "FAIL: $name: the window ${width}x${height}+$x+$y leaves the screen $screen" >&2
            failed=1
        fi
        # The play button's gold on both sides of its text, where the page puts it: right, at the
        # bottom (in the page's proportions, which zoom keeps).
        local point pixel red green blue seen=0
        for point in "77 91" "94 95"; do
            read -r px py <<<"$point"
            pixel=$(convert "$shot" -format \
                "%[fx:int(255*p{$((width * px / 100)),$((height * py / 100))}.r)] %[fx:int(255*p{$((width * px / 100)),$((height * py / 100))}.g)] %[fx:int(255*p{$((width * px / 100)),$((height * py / 100))}.b)]" info:)
            read -r red green blue <<<"$pixel"
            [ "$red" -lt 140 ] || [ "$green" -lt 120 ] || [ "$red" -lt $((blue + 30)) ] || seen=$((seen + 1))
        done
        if [ "$seen" -ne 2 ]; then
            echo "FAIL: $name: no play button where it belongs, see $shot" >&2
            failed=1
        else
            echo "$name: window ${width}x${height}+$x+$y on $screen, play button in sight ($shot)"
        fi
    fi
    kill "$launcher_pid" 2>/dev/null || true
    wait "$launcher_pid" 2>/dev/null || true
    launcher_pid=
    stop_display
}

fits scale-2-on-1080p 1920x1080 GDK_SCALE=2
fits large-text 1280x800 GDK_DPI_SCALE=1.25
fits small-screen 1024x576 GDK_SCALE=1
exit $failed
