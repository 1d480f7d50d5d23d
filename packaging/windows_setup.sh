#!/usr/bin/env bash
# The Windows setup: OUT_DIR/valdoro-VERSION-setup.exe, built with NSIS (packaging/setup.nsi) from
# the launcher's folder as windows_stage.sh laid it out. The lists of what it installs and what its
# uninstaller removes are generated here from that folder, one line per file and folder, so the
# uninstaller removes exactly what the setup put there. The built-in game copy
# (clearclientgtasa/GTA San Andreas) is installed without overwriting and never removed: once the
# launcher has deployed into it, it is the player's game folder.
#
#   windows_setup.sh OUT_DIR VERSION STAGED_FOLDER [WEBVIEW2_BOOTSTRAPPER]
#
# WEBVIEW2_BOOTSTRAPPER is Microsoft's MicrosoftEdgeWebview2Setup.exe; when given, the setup
# ships it and runs it where the WebView2 runtime is missing. VALDORO_SIGN_COMMAND in the
# environment, a shell command with %1 for the file, signs the uninstaller and the setup; when it
# fails, so does the build. VALDORO_SETUP_NAME and VALDORO_SETUP_PUBLISHER are the name and
# publisher players see (setup_identity.sh).
set -euo pipefail
out=$(realpath -e -- "$1") version=$2 staged=$(realpath -e -- "$3") bootstrapper=${4:-}
here=$(cd "$(dirname "$0")" && pwd)
game_copy="clearclientgtasa/GTA San Andreas"
source "$here/setup_identity.sh"

# A setup of an earlier build must not pass for this one's when this one fails.
setup=$out/valdoro-$version-setup.exe
rm -f "$setup"

lists=$(mktemp -d)
trap 'rm -rf "$lists"' EXIT

# Text as makensis reads it in a line of the lists. Before it reads a line it replaces ${NAME} with
# a define and $%NAME% with an environment variable, inside quotes as well; a $ written as
# ${U+24} comes out as itself and starts no further replacement.
verbatim() {
    # shellcheck disable=SC2016 # a $ for makensis, not the shell
    local dollar='${U+24}'
    printf '%s' "${1//\$/$dollar}"
}

# A relative path as the installed Windows path in an NSIS string, where $ is the escape
# character. Windows forbids <>:"|?* and control characters in names, and a backslash would split
# one: such a name cannot be installed.
forbidden='[<>:"|?*\[:cntrl:]]'
windows_path() {
    if [[ $1 =~ $forbidden ]]; then
        echo "windows_setup.sh: no Windows file can be named \"$1\"" >&2
        return 1
    fi
    local text=${1//\$/\$\$}
    verbatim "${text//\//\\}"
}

# The files and folders below the staged folder (relative, NUL-terminated, sorted), without the
# game copy, or only the game copy's.
entries() {
    local kind=$1 part=$2
    (
        cd "$staged"
        if [ "$part" = game-copy ]; then
            [ ! -d "$game_copy" ] || find "$game_copy" -type "$kind" -print0
        else
            find . -path "./$game_copy" -prune -o -mindepth 1 -type "$kind" -printf '%P\0'
        fi
    ) | sort -z
}

# Every folder created (empty ones too), then File for each file into its folder. The files are
# read from the staged folder under their Linux names: File takes its source as it is, with no $
# escapes.
install_commands() {
    # No path holds a line break, so the first file always opens its folder.
    local part=$1 path folder current=$'\n' name
    while IFS= read -r -d '' path; do
        name=$(windows_path "$path")
        echo "CreateDirectory \"\$INSTDIR\\$name\""
    done < <(entries d "$part")
    while IFS= read -r -d '' path; do
        name=$(windows_path "$path")
        folder=${name%\\*}
        [ "$folder" != "$name" ] || folder=
        if [ "$folder" != "$current" ]; then
            current=$folder
            echo "SetOutPath \"\$INSTDIR${folder:+\\$folder}\""
        fi
        echo "File \"$(verbatim "$staged/$path")\""
    done < <(entries f "$part")
}

# Every installed file, then every installed folder deepest first, removed only when empty.
uninstall_commands() {
    local path name
    while IFS= read -r -d '' path; do
        name=$(windows_path "$path")
        echo "Delete \"\$INSTDIR\\$name\""
    done < <(entries f installed)
    while IFS= read -r -d '' path; do
        name=$(windows_path "$path")
        echo "RMDir \"\$INSTDIR\\$name\""
    done < <(entries d installed | sort -z -r)
}

# The name is a folder's and a shortcut's name as well. Both go into NSIS strings through defines,
# which makensis expands again where they are used, and the version block takes them without
# unescaping: a $ cannot be written there as itself.
[[ -n $setup_name && ! $setup_name =~ $forbidden && $setup_name != */* && $setup_name != *\$* ]] ||
    { echo "windows_setup.sh: VALDORO_SETUP_NAME \"$setup_name\" cannot name a Windows folder or holds a \$" >&2; exit 2; }
[[ ! $setup_publisher =~ [\"\$[:cntrl:]] ]] ||
    { echo "windows_setup.sh: VALDORO_SETUP_PUBLISHER holds a \", a \$ or a control character" >&2; exit 2; }

install_commands installed >"$lists/install.nsh"
install_commands game-copy >"$lists/install_game_copy.nsh"
uninstall_commands >"$lists/uninstall.nsh"

defines=(-DVERSION="$version" -DOUT_FILE="$setup" -DLISTS="$lists" -DICON="$here/../icons/icon.ico"
         -DFINISH_BITMAP="$here/setup-finish.bmp"
         -DNAME="$setup_name" -DPUBLISHER="$setup_publisher")
[ -z "$bootstrapper" ] || defines+=(-DBOOTSTRAPPER="$(realpath -e -- "$bootstrapper")")
[ -z "${VALDORO_SIGN_COMMAND:-}" ] || defines+=(-DSIGN_COMMAND="$VALDORO_SIGN_COMMAND")
# A signing command that fails on the setup stops makensis only after it has written the file,
# unsigned.
makensis -V2 -INPUTCHARSET UTF8 "${defines[@]}" "$here/setup.nsi" ||
    { rm -f "$setup"; echo "windows_setup.sh: makensis failed, no setup was made" >&2; exit 1; }
