# shellcheck shell=bash
# The launcher on a display of its own, for the smoke test and for `./run` on a machine without a
# display. Source it; every wait has a deadline, and stop_display ends what start_display began.

# Starts Xvfb on a free display number (Xvfb picks it), local connections only; sets DISPLAY and
# xvfb_pid. The screen (1280x800 unless given) is larger than the window so that centring shows.
start_display() {
    local folder=$1 screen=${2:-1280x800} deadline=$((SECONDS + 10))
    Xvfb -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp 3>"$folder/display" \
        >"$folder/xvfb.log" 2>&1 &
    xvfb_pid=$!
    until [ -s "$folder/display" ]; do
        if [ $SECONDS -ge $deadline ] || ! kill -0 "$xvfb_pid" 2>/dev/null; then
            echo "Xvfb did not start:" >&2
            cat "$folder/xvfb.log" >&2
            return 1
        fi
        sleep 0.05
    done
    DISPLAY=":$(cat "$folder/display")"
    export DISPLAY
}

stop_display() {
    if [ -n "${xvfb_pid:-}" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
        xvfb_pid=
    fi
}

# Prints the id of the visible "Valdoro" window of process PID once it is mapped.
wait_for_window() {
    local pid=$1 deadline=$((SECONDS + $2)) window
    while [ $SECONDS -lt $deadline ] && kill -0 "$pid" 2>/dev/null; do
        window=$(xdotool search --onlyvisible --pid "$pid" --name '^Valdoro$' 2>/dev/null | head -1)
        if [ -n "$window" ]; then
            echo "$window"
            return 0
        fi
        sleep 0.05
    done
    return 1
}

# Takes screenshots of WINDOW into FILE until the page has painted and settled: a web view without
# its page is one flat colour, the launcher's page thousands, and once its pictures are decoded
# and its first command has answered, two screenshots in a row come out the same.
wait_for_page() {
    local window=$1 file=$2 deadline=$((SECONDS + $3)) seen='' now colours
    while [ $SECONDS -lt $deadline ]; do
        # The pixels' signature, not the file's bytes: the files carry the time they were made.
        if import -window "$window" "$file" 2>/dev/null &&
            read -r colours now < <(identify -format '%k %#\n' "$file" 2>/dev/null); then
            [ "$colours" -gt 1000 ] && [ "$now" = "$seen" ] && return 0
            seen=$now
        fi
        sleep 0.25
    done
    return 1
}

# Waits for process PID, a child of this shell, to end; sets exit_status. Not for use in $(...):
# a subshell cannot collect the status of its parent's child.
# shellcheck disable=SC2034 # the caller reads exit_status
wait_for_exit() {
    local pid=$1 deadline=$((SECONDS + $2))
    while kill -0 "$pid" 2>/dev/null; do
        [ $SECONDS -lt $deadline ] || return 1
        sleep 0.05
    done
    exit_status=0
    wait "$pid" || exit_status=$?
}

# Closes WINDOW the way a window manager does.
close_window() {
    python3 "$(dirname "${BASH_SOURCE[0]}")/close_window.py" "$1"
}
