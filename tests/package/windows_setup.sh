#!/usr/bin/env bash
# The Windows setup as players meet it, under Wine in one throwaway prefix, in this order:
#   - installed silently into the fresh prefix (a game folder with deployed files and the settings
#     file made before): exactly the staged files, both shortcuts, every value of the uninstall
#     entry; the installed valdoro.exe ends with status 101 (no WebView2 runtime here);
#   - its resources and the uninstaller's: version block and the launcher's icon (pefile);
#   - with the launcher open (a stand-in holding its mutex), the setup and the uninstaller leave
#     with status 2 and change nothing;
#   - uninstalled silently: every installed file, shortcut and the entry gone, the game folder, the
#     settings file and the window's web data unchanged to the byte and time stamp;
#   - started with the window shown, for each place a runtime's pv value may be: the page that says
#     the runtime is missing comes first exactly when none is found; on Windows 7 it is the page
#     that explains runtime 109 (a screenshot in build/setup-runtime-windows7.png);
#   - version N of a package root (clientupdate/game and a built-in game copy) installed into a
#     folder given with /D=, running the WebView2 bootstrapper it ships (a stand-in that fails: the
#     setup finds the runtime still missing and says so), played (a deploy into the game copy),
#     then N+1 (made with a stand-in signing command, which signs valdoro.exe, the loader, the
#     uninstaller and the setup; its bootstrapper installing the runtime)
#     installed over it with no folder given: in N's folder, one uninstall entry, N+1's files and
#     none N+1 lacks, the game copy as the player left it; uninstalled, only the game copy stays;
#   - a signing command that fails, or a name or publisher NSIS cannot carry, makes the build fail
#     and leaves no setup.
# The setup's /LOG= file tells what it found and which pages it showed.
#
#   windows_setup.sh SETUP_EXE STAGED_FOLDER WORK_FOLDER
#
# STAGED_FOLDER is the launcher's folder the setup was made from (the zip's Valdoro/); its
# valdoro.exe, loader and licences make the versions N and N+1. Needs root (the prefix's user).
set -euo pipefail
# Wine takes Cyrillic names on the command line (a team's setup name, a player's folder) from a
# UTF-8 locale.
export LC_ALL=C.UTF-8
built_setup=$(realpath -e -- "$1") staged=$(realpath -e -- "$2") work=$(realpath -e -- "$3")
cd "$(dirname "$0")/../.."
root_folder=$PWD
version=$(sed -n 's/^project(valdoro VERSION \([^ )]*\).*/\1/p' CMakeLists.txt)

source tests/win/wine_prefix.sh
source tests/smoke/headless.sh
source packaging/setup_identity.sh
trap 'remove_wine_prefix; stop_display' EXIT
# No menu entries or desktop files for the host from the shortcuts.
wine_env+=(WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d")

failed=()
step() {
    local name=$1 started=$SECONDS
    shift
    if "$@"; then echo "ok ($((SECONDS - started)) s): setup: $name"
    else echo "FAIL: setup: $name"; failed+=("$name"); fi
}

uninstalls='HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Uninstall'
runtime_client='Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}'

# A setup where the prefix's user can run it.
runnable() {
    cp "$1" "$wine_work/" && chown "$wine_tester": "$wine_work/$(basename "$1")" &&
        echo "$wine_work/$(basename "$1")"
}

# Where Windows folders of the prefix's user lie on this side.
prefix_folders() {
    user_folder=$(find "$wine_prefix/drive_c/users" -mindepth 1 -maxdepth 1 -type d ! -name Public)
    install_folder=$user_folder/AppData/Local/Programs/$setup_name
    start_menu=$user_folder/AppData/Roaming/Microsoft/Windows/Start\ Menu/Programs
    desktop=$user_folder/Desktop
    settings=$user_folder/AppData/Roaming/Valdoro/launcher.json
    web_data=$user_folder/AppData/Local/valdoro
    game=$wine_prefix/drive_c/Games/GTA\ San\ Andreas
}

# Runs a setup or uninstaller to its end; NSIS's uninstaller copies itself into %TEMP% and
# returns at once, so it is done when its entry is gone.
run_silent() {
    local status=0
    in_wine timeout 120 wine "$@" || status=$?
    [ "$status" -eq 0 ] || { echo "$* ended with status $status" >&2; return 1; }
}

uninstall_silently() {
    local folder=$1 deadline=$((SECONDS + 60))
    run_silent "$folder/uninstall.exe" /S
    while registry_entry >/dev/null 2>&1 || [ -e "$folder/uninstall.exe" ]; do
        [ $SECONDS -lt $deadline ] || { echo "the uninstaller did not finish in 60 s" >&2; return 1; }
        sleep 0.5
    done
}

# A Linux path as Wine's Z: drive shows it, with backslashes: NSIS's option parsing would end a
# /LOG= value at a slash.
on_z() { printf 'Z:%s' "${1//\//\\}"; }

# The setup's log (UTF-16) as text. Only a byte order mark's bytes go, not those of Cyrillic
# letters, which end in the same bytes.
setup_log() { iconv -f UTF-16LE -t UTF-8 "$1" | sed $'s/\xef\xbb\xbf//g' | tr -d '\r'; }

# A registry key and the keys below it as regedit exports them, as text. reg query would print in
# the console's code page, which has no Cyrillic letters here.
registry_export() {
    local file=$wine_work/export.reg
    rm -f "$file"
    in_wine wine regedit /E "$(on_z "$file")" "$1" >/dev/null 2>&1 && [ -f "$file" ] &&
        iconv -f UTF-16 -t UTF-8 "$file" | tr -d '\r'
}

# The values of the uninstall entry, one "name type data" line each, sorted; fails without one.
registry_entry() {
    registry_export "$uninstalls\\$setup_name" |
        sed -nE -e 's/^"([^"]+)"=dword:0*([0-9a-f]+)$/\1 REG_DWORD 0x\2/p' \
            -e '/^"([^"]+)"="(.*)"$/{s//\1 REG_SZ \2/;s/\\"/"/g;s/\\\\/\\/g;p}' | sort | grep .
}

# Every entry below a folder with type, size, modification time, and each file's checksum.
snapshot() {
    (cd "$1" && find . -printf '%y %P %s %T@\n' | sort && find . -type f -print0 | sort -z | xargs -0 -r sha256sum)
}

# The files below a folder, relative, sorted.
files_below() { (cd "$1" && find . -type f -printf '%P\n' | sort); }

# A game folder after a deploy and the settings file naming it, as the launcher leaves them.
make_played_game() {
    mkdir -p "$game/cleo" "$(dirname "$settings")"
    printf 'MZ game\n' >"$game/gta_sa.exe"
    printf 'stock samp.dll\n' >"$game/samp.dll.valdoro-backup"
    printf 'samp.dll from the package\n' >"$game/samp.dll"
    printf 'deployed script\n' >"$game/cleo/valdoro.cs"
    printf '{"gamePath":"C:\\\\Games\\\\GTA San Andreas"}' >"$settings"
    touch -d '2026-01-02 03:04:05' "$game" "$game"/* "$game/cleo"/* "$settings"
    chown -R "$wine_tester": "$wine_prefix/drive_c/Games" "$(dirname "$settings")"
}

install_fresh() {
    local log=$wine_work/install.log status=0 expected
    prefix_folders
    make_played_game
    snapshot "$game" >"$work/game.before"
    snapshot "$(dirname "$settings")" >"$work/settings.before"
    run_silent "$setup" /S "/LOG=$(on_z "$log")" || status=1
    setup_log "$log" | grep -qx 'webview2: missing' ||
        { echo "the log does not say the runtime is missing:"; setup_log "$log"; status=1; } >&2
    # The account check read both names (Wine has one account): the setup went on.
    setup_log "$log" | grep -qx "user: $wine_tester, at the desktop: $wine_tester" ||
        { echo "the log does not name the setup's account and the desktop's:"; setup_log "$log"; status=1; } >&2
    expected=$( (files_below "$staged"; echo uninstall.exe) | sort)
    diff -u <(echo "$expected") <(files_below "$install_folder") || status=1
    local shortcut
    for shortcut in "$start_menu/$setup_name.lnk" "$desktop/$setup_name.lnk"; do
        grep -qa 'valdoro.exe' "$shortcut" 2>/dev/null ||
            grep -qa "$(printf 'v\0a\0l\0d\0o\0r\0o\0.\0e\0x\0e')" "$shortcut" 2>/dev/null ||
            { echo "no shortcut to valdoro.exe at $shortcut" >&2; status=1; }
    done
    local where size
    where="C:\\users\\$(basename "$user_folder")\\AppData\\Local\\Programs\\$setup_name"
    size=$(find "$install_folder" -type f -printf '%s\n' | awk '{ total += $1 } END { print int(total / 1024) }')
    diff -u <(sort <<EOF
DisplayIcon REG_SZ $where\\valdoro.exe,0
DisplayName REG_SZ $setup_name
DisplayVersion REG_SZ $version
EstimatedSize REG_DWORD SIZE
InstallLocation REG_SZ $where
NoModify REG_DWORD 0x1
NoRepair REG_DWORD 0x1
Publisher REG_SZ $setup_publisher
QuietUninstallString REG_SZ "$where\\uninstall.exe" /S
UninstallString REG_SZ "$where\\uninstall.exe"
EOF
    ) <(registry_entry | sed -E 's/^(EstimatedSize REG_DWORD) .*/\1 SIZE/') || status=1
    # The estimated size is the size of the folder's files in KiB, give or take some rounding.
    local estimated
    estimated=$(($(registry_entry | sed -n 's/^EstimatedSize REG_DWORD //p')))
    if [ "$estimated" -le 0 ] || [ $((estimated - size)) -gt 4 ] || [ $((size - estimated)) -gt 4 ]; then
        echo "EstimatedSize $estimated KiB, the folder holds $size KiB" >&2
        status=1
    fi
    return $status
}

launcher_starts() {
    local status=0
    in_wine timeout 60 wine "$install_folder/valdoro.exe" --automation >"$work/setup-launcher.out" \
        2>"$work/setup-launcher.err" || status=$?
    if [ "$status" -ne 101 ] ||
        ! grep -q '^valdoro: the WebView2 runtime is not installed' "$work/setup-launcher.err"; then
        echo "the installed valdoro.exe ended with $status: $(cat "$work/setup-launcher.err")" >&2
        return 1
    fi
}

resources() {
    cp "$install_folder/uninstall.exe" "$work/uninstall.exe"
    /usr/bin/python3 tests/package/setup_resources.py "$version" "$setup_name" "$setup_publisher" \
        icons/icon.ico "$setup" "$work/uninstall.exe"
}

# The setup and the uninstaller, started while a launcher is open: both leave with status 2 before
# they touch anything.
launcher_open() {
    local status=0 code holder
    x86_64-w64-mingw32-gcc -O1 -o "$work/launcher-open.exe" tests/package/launcher_open_stand_in.c ||
        return 1
    holder=$(runnable "$work/launcher-open.exe")
    rm -f "$wine_prefix/drive_c/launcher-open.txt" "$wine_prefix/drive_c/launcher-close.txt"
    in_wine wine "$holder" >/dev/null 2>&1 &
    local holder_pid=$! deadline=$((SECONDS + 60))
    until [ -e "$wine_prefix/drive_c/launcher-open.txt" ]; do
        [ $SECONDS -lt $deadline ] || { echo "the stand-in launcher did not start" >&2; return 1; }
        sleep 0.2
    done
    snapshot "$install_folder" >"$work/installed.before"
    registry_entry >"$work/entry.before"
    code=0
    in_wine timeout 120 wine "$setup" /S "/LOG=$(on_z "$wine_work/open.log")" || code=$?
    [ "$code" = 2 ] || { echo "the setup ended with $code, not 2" >&2; status=1; }
    setup_log "$wine_work/open.log" | grep -qx 'launcher: open' ||
        { echo "the setup's log does not say the launcher is open:" >&2; setup_log "$wine_work/open.log" >&2; status=1; }
    # _?= keeps the uninstaller in place, so its status is its own.
    code=0
    in_wine timeout 120 wine "$install_folder/uninstall.exe" /S "_?=$(on_z "$install_folder")" || code=$?
    [ "$code" = 2 ] || { echo "the uninstaller ended with $code, not 2" >&2; status=1; }
    diff -u "$work/installed.before" <(snapshot "$install_folder") || status=1
    diff -u "$work/entry.before" <(registry_entry) || status=1
    touch "$wine_prefix/drive_c/launcher-close.txt"
    wait "$holder_pid" || true
    return $status
}

uninstall_leaves_the_player_alone() {
    local status=0 left
    mkdir -p "$web_data/EBWebView/Default"
    printf 'page storage\n' >"$web_data/EBWebView/Default/Local State"
    chown -R "$wine_tester": "$web_data"
    snapshot "$web_data" >"$work/web-data.before"
    uninstall_silently "$install_folder" || status=1
    for left in "$install_folder" "$start_menu/$setup_name.lnk" "$desktop/$setup_name.lnk"; do
        [ ! -e "$left" ] || { echo "still there after the uninstall: $left" >&2; status=1; }
    done
    diff -u "$work/game.before" <(snapshot "$game") || status=1
    diff -u "$work/settings.before" <(snapshot "$(dirname "$settings")") || status=1
    # Asked about only when not silent; kept when silent.
    diff -u "$work/web-data.before" <(snapshot "$web_data") || status=1
    return $status
}

# Ends the setup started in the background as PID: by its name, and should that miss it, with
# every program of the prefix, so that no wait for it outlasts half a minute.
end_setup() {
    local pid=$1 deadline=$((SECONDS + 30))
    wine_kill "$(basename "$setup")" >/dev/null 2>&1 || true
    while kill -0 "$pid" 2>/dev/null && [ $SECONDS -lt $deadline ]; do sleep 0.5; done
    if kill -0 "$pid" 2>/dev/null; then
        echo "the setup did not end when told to: the prefix's programs are ended" >&2
        stop_wineserver
        start_wineserver
    fi
    wait "$pid" || true
}

# Starts the setup with its window on the display, waits for its first page in the log, and
# closes it there. Prints the page.
first_page() {
    local log=$wine_work/pages.log deadline=$((SECONDS + 60)) page=
    rm -f "$log"
    in_wine wine "$setup" "/LOG=$(on_z "$log")" >/dev/null 2>&1 &
    local setup_pid=$!
    while [ -z "$page" ]; do
        [ $SECONDS -lt $deadline ] || { echo "the setup showed no page in 60 s" >&2; break; }
        sleep 0.5
        [ -s "$log" ] && page=$(setup_log "$log" | sed -n 's/^page: \(runtime\|directory\)$/\1/p' | head -n 1)
    done
    end_setup "$setup_pid"
    echo "$page"
}

# Each place the runtime's pv may be (registry key in the prefix, value), and the first page.
runtime_page() {
    local status=0 key value wanted page
    while read -r key value wanted; do
        [ "$key" = - ] || in_wine wine reg add "$key\\$runtime_client" /v pv /d "$value" /f >/dev/null
        page=$(first_page)
        [ "$page" = "$wanted" ] ||
            { echo "pv $value in $key: the first page is \"$page\", not $wanted" >&2; status=1; }
        [ "$key" = - ] || in_wine wine reg delete "$key\\$runtime_client" /f >/dev/null
    done <<'EOF'
- - runtime
HKCU\Software 120.0.2210.91 directory
HKLM\Software 120.0.2210.91 directory
HKLM\Software\Wow6432Node 109.0.1518.140 directory
HKLM\Software\Wow6432Node 0.0.0.0 runtime
EOF
    return $status
}

# Wine standing in for Windows 7: the runtime page is the one about runtime 109, with no
# download offered. Its picture is left for a person to look at.
runtime_page_windows7() {
    local status=0 log=$wine_work/pages.log text
    rm -f "$log"
    in_wine wine reg add 'HKCU\Software\Wine' /v Version /d win7 /f >/dev/null
    in_wine wine "$setup" "/LOG=$(on_z "$log")" >/dev/null 2>&1 &
    local setup_pid=$! deadline=$((SECONDS + 60))
    until setup_log "$log" 2>/dev/null | grep -qx 'page: runtime for Windows 7 or 8.1'; do
        [ $SECONDS -lt $deadline ] || { echo "no runtime page for Windows 7 in 60 s" >&2; status=1; break; }
        sleep 0.5
    done
    sleep 1
    import -window root "$root_folder/build/setup-runtime-windows7.png" 2>/dev/null || true
    end_setup "$setup_pid"
    text=$(setup_log "$log")
    grep -qx 'windows: 7 or 8.1' <<<"$text" || { echo "the setup did not see Windows 7: $text" >&2; status=1; }
    in_wine wine reg add 'HKCU\Software\Wine' /v Version /d win10 /f >/dev/null
    return $status
}

# Version N or N+1 of a package root: its setup, made like make.sh makes one, with the given
# WebView2 bootstrapper if any.
make_version() {
    local name=$1 package_version=$2 bootstrapper=${3:-} client=$work/$1/client
    mkdir -p "$client/clientupdate/game/cleo" "$client/clearclientgtasa/GTA San Andreas"
    printf 'samp.dll of %s\n' "$name" >"$client/clientupdate/game/samp.dll"
    printf 'script of %s\n' "$name" >"$client/clientupdate/game/cleo/$name.cs"
    printf 'MZ game copy of %s\n' "$name" >"$client/clearclientgtasa/GTA San Andreas/gta_sa.exe"
    printf 'stock samp.dll\n' >"$client/clearclientgtasa/GTA San Andreas/samp.dll"
    bash packaging/windows_stage.sh "$work/$name/Valdoro" "$staged/valdoro.exe" \
        "$staged/WebView2Loader.dll" "$staged/licenses/WebView2Loader.txt" "$client" >&2 &&
        bash packaging/windows_setup.sh "$work/$name" "$package_version" "$work/$name/Valdoro" \
            "$bootstrapper" >&2 &&
        runnable "$work/$name/valdoro-$package_version-setup.exe"
}

# The stand-in bootstrapper ran with Microsoft's switches and ended with STATUS; the setup looked
# for the runtime again, and its log says it is still missing exactly when MISSING is yes.
bootstrapper_ran() {
    local log=$1 wanted_status=$2 missing=$3 status=0 text
    text=$(setup_log "$log")
    diff -u <(printf '/silent\n/install\n') "$wine_prefix/drive_c/webview2-bootstrapper.txt" || status=1
    rm -f "$wine_prefix/drive_c/webview2-bootstrapper.txt"
    grep -qx "webview2: the bootstrapper ended with $wanted_status" <<<"$text" || status=1
    if grep -qx 'webview2: still missing after the bootstrapper' <<<"$text"; then
        [ "$missing" = yes ] || status=1
    else
        [ "$missing" = no ] || status=1
    fi
    [ $status -eq 0 ] ||
        echo "after a bootstrapper ending with $wanted_status (runtime missing: $missing), the log says: $text" >&2
    return $status
}

upgrade() {
    local status=0 old new folder copy entries entry expected
    # Both versions ship a stand-in for the WebView2 bootstrapper (none runs here), which they run
    # since the prefix has no runtime: N's installs nothing and fails, N+1's installs one. N+1 is
    # "signed" by a stand-in command that lists what it was given: valdoro.exe and the loader, the
    # uninstaller, then the setup.
    x86_64-w64-mingw32-gcc -O1 -o "$work/MicrosoftEdgeWebview2Setup.exe" \
        tests/package/bootstrapper_stand_in.c || return 1
    old=$(make_version old 0.1.0 "$work/MicrosoftEdgeWebview2Setup.exe") &&
        new=$(VALDORO_SIGN_COMMAND="echo \"%1\" >>\"$work/signed\"" make_version new 0.2.0 \
            "$work/MicrosoftEdgeWebview2Setup.exe") || return 1
    if [ "$(head -n 2 "$work/signed")" != "$work/new/Valdoro/valdoro.exe"$'\n'"$work/new/Valdoro/WebView2Loader.dll" ] ||
        [ "$(wc -l <"$work/signed")" != 4 ] ||
        [ "$(tail -n 1 "$work/signed")" != "$work/new/valdoro-0.2.0-setup.exe" ]; then
        echo "the signing command was given:" >&2
        cat "$work/signed" >&2
        status=1
    fi
    # N goes where the player chose; N+1, given no folder, must find it there. (Wine would quote a
    # /D= with a space, which NSIS does not take.)
    folder=$wine_prefix/drive_c/Игры/Лаунчер
    copy=$folder/clearclientgtasa/GTA\ San\ Andreas
    run_silent "$old" /S "/LOG=$(on_z "$wine_work/old.log")" '/D=C:\Игры\Лаунчер' || return 1
    bootstrapper_ran "$wine_work/old.log" 3 yes || status=1
    [ -f "$folder/valdoro.exe" ] || { echo "N is not in the folder given with /D=" >&2; return 1; }
    # The launcher deployed into the built-in game copy.
    cp "$folder/clientupdate/game/samp.dll" "$copy/samp.dll"
    printf 'stock samp.dll\n' >"$copy/samp.dll.valdoro-backup"
    mkdir -p "$copy/cleo"
    cp "$folder/clientupdate/game/cleo/old.cs" "$copy/cleo/old.cs"
    chown -R "$wine_tester": "$copy"
    snapshot "$copy" >"$work/copy.before"

    printf '120.0.2210.91\n' >"$wine_prefix/drive_c/webview2-stand-in-pv.txt"
    run_silent "$new" /S "/LOG=$(on_z "$wine_work/new.log")" || status=1
    bootstrapper_ran "$wine_work/new.log" 0 no || status=1
    setup_log "$wine_work/new.log" | grep -qx 'webview2: 120.0.2210.91 in HKCU' ||
        { echo "N+1 did not find the runtime its bootstrapper installed" >&2; status=1; }
    entries=$(registry_export "$uninstalls" | grep -cxF "\"DisplayName\"=\"$setup_name\"") || true
    [ "$entries" = 1 ] || { echo "$entries uninstall entries named $setup_name" >&2; status=1; }
    entry=$(registry_entry) || true
    if ! grep -qx 'DisplayVersion REG_SZ 0.2.0' <<<"$entry" ||
        ! grep -qxF 'InstallLocation REG_SZ C:\Игры\Лаунчер' <<<"$entry"; then
        printf 'the entry is not version 0.2.0 in the folder of N:\n%s\n' "$entry" >&2
        status=1
    fi
    [ ! -e "$install_folder" ] || { echo "N+1 went into the default folder" >&2; status=1; }
    expected=$( (files_below "$work/new/Valdoro" | grep -v '^clearclientgtasa/'
        files_below "$work/old/Valdoro" | grep '^clearclientgtasa/'
        echo uninstall.exe; echo 'clearclientgtasa/GTA San Andreas/samp.dll.valdoro-backup'
        echo 'clearclientgtasa/GTA San Andreas/cleo/old.cs') | sort)
    diff -u <(echo "$expected") <(files_below "$folder") || status=1
    cmp "$work/new/Valdoro/clientupdate/game/samp.dll" "$folder/clientupdate/game/samp.dll" || status=1
    diff -u "$work/copy.before" <(snapshot "$copy") || status=1

    uninstall_silently "$folder" || status=1
    diff -u <( (echo clearclientgtasa; find "$copy" -printf 'clearclientgtasa/GTA San Andreas/%P\n') |
        sed 's|/$||' | sort) \
        <(cd "$folder" && find . -mindepth 1 -printf '%P\n' | sort) || status=1
    diff -u "$work/copy.before" <(snapshot "$copy") || status=1
    in_wine wine reg delete "HKCU\\Software\\$runtime_client" /f >/dev/null 2>&1 || true
    return $status
}

# Setups that must not be made: a signing command that fails, on the uninstaller or on the setup,
# and a name or publisher that NSIS cannot carry as it is. Each build fails, and no setup is left
# where the artifacts go, not even the one of an earlier build.
refused_builds() {
    local status=0 what variable value out
    while IFS=$'\t' read -r what variable value; do
        out=$work/refused/$what
        mkdir -p "$out"
        printf 'an earlier build\n' >"$out/valdoro-$version-setup.exe"
        if env "$variable=$value" bash packaging/windows_setup.sh "$out" "$version" "$staged" \
            >"$out.log" 2>&1; then
            echo "$what: the build succeeded" >&2
            status=1
        fi
        [ ! -e "$out/valdoro-$version-setup.exe" ] || { echo "$what: a setup is left" >&2; status=1; }
    done <<'EOF'
signing-fails-on-the-uninstaller	VALDORO_SIGN_COMMAND	case "%1" in *-setup.exe) ;; *) exit 1 ;; esac
signing-fails-on-the-setup	VALDORO_SIGN_COMMAND	case "%1" in *-setup.exe) exit 1 ;; esac
name-with-a-slash	VALDORO_SETUP_NAME	Valdoro/RP
name-with-a-define	VALDORO_SETUP_NAME	Valdoro ${VERSION}
publisher-with-a-quote	VALDORO_SETUP_PUBLISHER	Команда "Valdoro"
EOF
    return $status
}

start_display "$work"
wine_display=$DISPLAY
make_wine_prefix
# Debian's Wine says Windows 7 unless told otherwise; most players have 10 or 11.
in_wine wine reg add 'HKCU\Software\Wine' /v Version /d win10 /f >/dev/null
setup=$(runnable "$built_setup")
step "installed silently into a fresh prefix" install_fresh
step "the installed launcher starts" launcher_starts
step "setup and uninstaller resources" resources
step "the launcher open: setup and uninstaller leave, nothing changed" launcher_open
step "uninstalled silently, game folder, settings and web data untouched" uninstall_leaves_the_player_alone
step "the runtime page only without a runtime" runtime_page
step "Windows 7: the runtime page about runtime 109" runtime_page_windows7
step "N in a folder of the player's, N+1 over it there, bootstrappers, uninstalled" upgrade
step "no setup from a failing signer or a name NSIS cannot carry" refused_builds
[ ${#failed[@]} -eq 0 ]
