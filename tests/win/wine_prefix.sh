# shellcheck shell=bash
# A Wine prefix of its own for one test run, in a temporary folder removed afterwards. Source it,
# then call make_wine_prefix; run Windows programs with in_wine.
#
# The programs run as an unprivileged user that owns the prefix, since Wine run by root ignores
# read-only files. A persistent wineserver serves the whole run: without one, every process
# would wait for a new server to start.

wine_tester=valdoro-wine

wine_work=$(mktemp -d "${TMPDIR:-/tmp}/valdoro-wine.XXXXXX")
wine_prefix=$wine_work/prefix

if [ "$(id -u)" = 0 ]; then
    id -u "$wine_tester" >/dev/null 2>&1 ||
        useradd --system --user-group --home-dir /nonexistent --no-create-home \
            --shell /usr/sbin/nologin "$wine_tester"
    chown "$wine_tester": "$wine_work"
    as_tester() { runuser -u "$wine_tester" -- "$@"; }
    # Lets the tester write into a folder of the build (ctest's logs, for one).
    give_to_tester() { mkdir -p "$@" && chown -R "$wine_tester": "$@"; }
else
    as_tester() { "$@"; }
    give_to_tester() { mkdir -p "$@"; }
fi

# Wine reads the Linux environment only for what it does not set itself, so the tests set
# APPDATA and the like inside their own process. No display unless the caller gives one.
wine_env=(env -u WAYLAND_DISPLAY HOME="$wine_work" WINEPREFIX="$wine_prefix" WINEDEBUG=-all
          WINEDLLOVERRIDES="mscoree,mshtml=")
in_wine() { as_tester "${wine_env[@]}" DISPLAY="${wine_display:-}" "$@"; }

# Ends the prefix's Windows program named IMAGE (its file name) by the 64-bit taskkill: with
# Wine's 32-bit half installed, `wine taskkill` starts the 32-bit one, which does not see 64-bit
# programs. Debian keeps the 64-bit loader out of PATH.
wine64_loader=$(command -v wine64 || echo /usr/lib/wine/wine64)
wine_kill() {
    in_wine timeout 30 "$wine64_loader" taskkill /F /IM "$1"
}

stop_wineserver() {
    in_wine timeout 30 wineserver -k 2>/dev/null || true
    in_wine timeout 30 wineserver -w 2>/dev/null || true
}

remove_wine_prefix() {
    stop_wineserver
    rm -rf "$wine_work"
}

start_wineserver() {
    in_wine timeout 30 wineserver -p
    in_wine timeout 60 wine cmd /c exit
}

make_wine_prefix() {
    echo "Making a Wine prefix in $wine_prefix"
    in_wine timeout 120 wineboot -i >/dev/null 2>&1
    in_wine timeout 60 wineserver -w
    start_wineserver
}

# The prefix's screen scale: 96 dots per inch is 1, 144 is 1.5. Takes effect with a new server.
set_wine_scale() {
    in_wine timeout 60 wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD \
        /d "$1" /f >/dev/null
    stop_wineserver
    start_wineserver
}
