#!/usr/bin/env bash
# The release artifacts as players get them. Makes them with a small client package
# (packaging/make.sh into a temporary folder), then checks:
#   - the .deb: exactly the expected files, modes and owners; Depends names the package of every
#     library the launcher links to, Recommends wine and wine32; lintian finds no error (its other tags are
#     shown); the desktop entry and the metainfo pass desktop-file-validate and appstreamcli;
#   - installed with apt-get into a throwaway root (throwaway_root.sh): `valdoro` from PATH opens
#     its window, finds /usr/lib/valdoro/game and deploys it; removing the package keeps the
#     player's game folder and settings file (installed.test.mjs, through tests/e2e/run.sh);
#   - the .tar.gz holds what the .deb holds and, unpacked anywhere, works the same way;
#   - the Windows zip holds exactly the listed files, and its valdoro.exe starts under Wine;
#   - the Windows setup installs those files, upgrades and uninstalls under Wine (windows_setup.sh);
#   - made from a package root (clientupdate/game and a built-in game copy), every artifact lays
#     them out beside the launcher as it finds them, and nothing else of the root.
# Every check runs, whatever the others gave; the last lines say which failed. Screenshots of the
# installed launchers go to build/package-tests/.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
for tool in lintian desktop-file-validate appstreamcli dpkg-shlibdeps readelf identify wine unshare makensis; do
    command -v "$tool" >/dev/null ||
        { echo "run.sh: $tool is missing (lintian, desktop-file-utils, appstream, dpkg-dev, binutils, imagemagick, wine, util-linux, nsis)" >&2; exit 1; }
done
[ "$(id -u)" = 0 ] || { echo "run.sh: needs root: the .deb is installed into a throwaway root" >&2; exit 1; }

work=$(mktemp -d -t valdoro-package.XXXXXX)
trap 'rm -rf "$work"' EXIT
export LC_ALL=C.UTF-8
screenshots=$root/build/package-tests

suite_mark=--- suite_unit=checks
source tests/suite.sh

# A client package as a server team may hand it over: nested folders, a name with a space and
# Cyrillic letters, one with what makensis would take for a define, an environment variable and
# a variable, and permissions private to its owner, which the packages must not keep.
client=$work/client
mkdir -p "$client/cleo" "$client/models"
printf 'client from the package\n' >"$client/samp.exe"
printf 'samp.dll from the package, longer than the stock one\n' >"$client/samp.dll"
printf 'script two folders down\n' >"$client/cleo/valdoro.cs"
printf 'settings\n' >"$client/cleo/\${NAME} \$%HOME% \$PLUGINSDIR.ini"
printf 'texture\n' >"$client/models/Текстуры игры.txd"
chmod 600 "$client/samp.dll"
chmod 700 "$client/cleo"

# A package root, with what the Windows folder and the launcher leave out of it: the team's notes
# beside clientupdate/ and another program in it.
root_package=$work/root-package
mkdir -p "$root_package/clientupdate/game/cleo" "$root_package/clearclientgtasa/GTA San Andreas"
printf 'samp.dll of the root\n' >"$root_package/clientupdate/game/samp.dll"
printf 'script of the root\n' >"$root_package/clientupdate/game/cleo/root.cs"
printf 'updater\n' >"$root_package/clientupdate/updater.exe"
printf 'MZ game copy\n' >"$root_package/clearclientgtasa/GTA San Andreas/gta_sa.exe"
printf 'notes of the team\n' >"$root_package/notes.txt"

dist=$work/dist
bash packaging/make.sh "$dist" "$client"
deb=$(ls "$dist"/valdoro_*.deb)
tarball=$(ls "$dist"/valdoro-*-linux-*.tar.gz)
zip=$(ls "$dist"/valdoro-*-windows-x64.zip)
setup=$(ls "$dist"/valdoro-*-setup.exe)
unpacked_deb=$work/deb
dpkg-deb -x "$deb" "$unpacked_deb"

# Every file and link below the installation prefix with its mode; every folder is drwxr-xr-x.
expected_entries() {
    cat <<'EOF'
-rw-r--r-- lib/valdoro/game/cleo/${NAME} $%HOME% $PLUGINSDIR.ini
-rw-r--r-- lib/valdoro/game/cleo/valdoro.cs
-rw-r--r-- lib/valdoro/game/models/Текстуры игры.txd
-rw-r--r-- lib/valdoro/game/samp.dll
-rw-r--r-- lib/valdoro/game/samp.exe
-rw-r--r-- share/applications/com.valdoro.launcher.desktop
-rw-r--r-- share/doc/valdoro/changelog.gz
-rw-r--r-- share/doc/valdoro/copyright
-rw-r--r-- share/icons/hicolor/128x128/apps/com.valdoro.launcher.png
-rw-r--r-- share/icons/hicolor/128x128@2/apps/com.valdoro.launcher.png
-rw-r--r-- share/icons/hicolor/32x32/apps/com.valdoro.launcher.png
-rw-r--r-- share/man/man6/valdoro.6.gz
-rw-r--r-- share/metainfo/com.valdoro.launcher.metainfo.xml
-rwxr-xr-x lib/valdoro/valdoro
lrwxrwxrwx bin/valdoro -> ../lib/valdoro/valdoro
EOF
}

# The entries of a tar listing (tar -tv) below PREFIX, as "mode path", folders left out; fails
# when a folder is not drwxr-xr-x or an entry is not owned by OWNER (when given).
entries_below() {
    local prefix=$1 owner=${2:-} listing
    listing=$(sed -E 's/^(\S+) (\S+) +\S+ \S+ \S+ (.*)$/\1 \2 \3/')
    if grep -E '^d' <<<"$listing" | grep -vE '^drwxr-xr-x ' >&2; then
        echo "folders above are not drwxr-xr-x" >&2
        return 1
    fi
    if [ -n "$owner" ] && grep -vE "^\S+ $owner " <<<"$listing" >&2; then
        echo "entries above are not owned by $owner" >&2
        return 1
    fi
    grep -vE '^d' <<<"$listing" | sed -E "s|^(\S+) \S+ ${prefix}|\1 |" | sort
}

deb_contents() {
    local entries
    entries=$(dpkg-deb --fsys-tarfile "$deb" | tar -tv --quoting-style=literal | entries_below ./usr/ root/root) &&
        diff -u <(expected_entries | sort) - <<<"$entries"
}

tarball_contents() {
    local top entries
    top=$(basename "$tarball" .tar.gz)
    entries=$(tar -tvzf "$tarball" --quoting-style=literal | entries_below "$top/") &&
        diff -u <(expected_entries | sort) - <<<"$entries"
}

# dpkg-shlibdeps at work: the package of each library the launcher names (NEEDED) is a dependency.
deb_relations() {
    local fields depends needed owners package file missing=0
    fields=$(dpkg-deb -f "$deb" Depends Recommends)
    echo "$fields"
    grep -qx 'Recommends: wine, wine32' <<<"$fields" || { echo "Recommends is not wine, wine32" >&2; missing=1; }
    depends=$(sed -n 's/^Depends: //p' <<<"$fields" | tr ',' '\n' | sed -E 's/^ *([^ ]+).*/\1/')
    # The libraries are looked up by name in the machine's multiarch folder, whether dpkg knows it
    # below /lib or /usr/lib, all in one dpkg -S: each call reads the whole package database.
    needed=$(readelf -d "$unpacked_deb/usr/lib/valdoro/valdoro" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
    # shellcheck disable=SC2001 # a prefix on every line of a list
    owners=$(sed "s|^|*/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/|" <<<"$needed" | xargs dpkg -S |
        sed -E 's/^([^:]+):[^ ]*: (.*)$/\1 \2/') || true
    if [ -z "$needed" ] || [ "$(wc -l <<<"$owners")" -ne "$(wc -l <<<"$needed")" ]; then
        printf 'the libraries the launcher needs:\n%s\nand their packages:\n%s\n' "$needed" "$owners" >&2
        return 1
    fi
    while read -r package file; do
        grep -qx "$package" <<<"$depends" || { echo "$file ($package) is not in Depends" >&2; missing=1; }
    done <<<"$owners"
    return $missing
}

deb_lintian() {
    local report status=0
    report=$(lintian --fail-on error --display-info --pedantic "$deb" 2>&1) || status=$?
    grep -v 'running with root privileges' <<<"$report" || echo "no tags"
    return $status
}

# The desktop entry and metainfo as installed, and the icon it names at every size it claims.
deb_desktop_integration() {
    local tree=$unpacked_deb/usr icon size file status=0
    desktop-file-validate "$tree/share/applications/com.valdoro.launcher.desktop" || status=1
    appstreamcli validate-tree --no-net "$unpacked_deb" || status=1
    icon=$(sed -n 's/^Icon=//p' "$tree/share/applications/com.valdoro.launcher.desktop")
    for size in 32x32:32x32 128x128:128x128 128x128@2:256x256; do
        file=$tree/share/icons/hicolor/${size%%:*}/apps/$icon.png
        [ "$(identify -format '%wx%h' "$file" 2>/dev/null)" = "${size#*:}" ] ||
            { echo "$file is not a ${size#*:} picture" >&2; status=1; }
    done
    return $status
}

# In the throwaway root, as a player does it: apt-get installs the file with what it depends on
# (all installed here already); the scenario ends by purging the package.
deb_installed() {
    local layer=$work/layer
    mkdir -p "$layer"
    bash tests/package/throwaway_root.sh "$layer" "$root" "$work" -- bash -c '
        set -euo pipefail
        deb=$1 screenshots=$2
        export DEBIAN_FRONTEND=noninteractive
        apt-get install -y -q "$deb" >/tmp/install.log 2>&1 || { cat /tmp/install.log >&2; exit 1; }
        launcher=$(command -v valdoro) || { echo "valdoro is not on PATH after the install" >&2; exit 1; }
        [ "$launcher" = /usr/bin/valdoro ] || { echo "valdoro on PATH is $launcher" >&2; exit 1; }
        VALDORO_PACKAGE_REMOVE="apt-get purge -y -q valdoro" VALDORO_E2E_OUT=$screenshots \
            bash tests/e2e/run.sh "$launcher" "$PWD/tests/package/installed.test.mjs"
        ! dpkg-query -W valdoro 2>/dev/null | grep -q .
    ' installed "$deb" "$screenshots/deb"
}

# Unpacked anywhere, with its bin/ on PATH: no removal to check, the folder is simply deleted.
tarball_unpacked() {
    local top
    top=$work/portable/$(basename "$tarball" .tar.gz)
    mkdir -p "$work/portable"
    tar -xzf "$tarball" -C "$work/portable"
    PATH=$top/bin:$PATH VALDORO_E2E_OUT=$screenshots/tarball \
        bash tests/e2e/run.sh "$top/lib/valdoro/valdoro" "$root/tests/package/installed.test.mjs"
}

# The files of the zip as an unpacker names them: a name stored without the zip's UTF-8 flag is
# read as code page 437, and the Cyrillic name of the fixture would not come out right.
zip_contents() {
    diff -u <(sort <<'EOF'
Valdoro/valdoro.exe
Valdoro/WebView2Loader.dll
Valdoro/licenses/WebView2Loader.txt
Valdoro/licenses/brotli.txt
Valdoro/licenses/libsodium.txt
Valdoro/licenses/nlohmann-json.txt
Valdoro/game/cleo/${NAME} $%HOME% $PLUGINSDIR.ini
Valdoro/game/cleo/valdoro.cs
Valdoro/game/models/Текстуры игры.txd
Valdoro/game/samp.dll
Valdoro/game/samp.exe
EOF
    ) <(python3 -c 'import sys, zipfile
for name in zipfile.ZipFile(sys.argv[1]).namelist():
    if not name.endswith("/"): print(name)' "$zip" | sort)
}

# Unpacked as a player unpacks it, the launcher starts under Wine on a display of its own, loads
# the WebView2Loader.dll beside it, finds no WebView2 runtime (none runs under Wine) and ends with
# status 101. With --automation it reports that on standard error instead of in a message box;
# without the loader it would report that the loader is missing.
zip_starts_under_wine() {
    (
        source tests/win/wine_prefix.sh
        source tests/smoke/headless.sh
        trap 'remove_wine_prefix; stop_display' EXIT
        start_display "$work"
        wine_display=$DISPLAY
        make_wine_prefix
        local unpacked=$wine_work/unpacked status=0
        python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' "$zip" "$unpacked"
        chown -R "$(stat -c %u "$wine_work")" "$unpacked"
        in_wine timeout 60 wine "$unpacked/Valdoro/valdoro.exe" --automation >"$work/wine.out" \
            2>"$work/wine.err" || status=$?
        echo "valdoro.exe ended with status $status; its standard error: $(cat "$work/wine.err")"
        [ "$status" -eq 101 ] && grep -q '^valdoro: the WebView2 runtime is not installed' "$work/wine.err"
    )
}

# The setup holds what the zip holds (tests/package/windows_setup.sh).
windows_setup() {
    local unzipped=$work/setup-zip
    python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' "$zip" "$unzipped"
    mkdir -p "$work/setup"
    bash tests/package/windows_setup.sh "$setup" "$unzipped/Valdoro" "$work/setup"
}

# Made from the package root, every artifact holds its clientupdate/game and built-in game copy
# beside the launcher, where the launcher looks for them (game/ or clientupdate/game, the copy
# beside clientupdate/), and nothing else of the root: the .tar.gz and the .deb in lib/valdoro/
# as the Windows zip in Valdoro/.
package_root_layout() {
    local root_dist=$work/dist-root status=0 artifact files
    bash packaging/make.sh "$root_dist" "$root_package" >/dev/null || return 1
    for artifact in tarball deb zip; do
        case $artifact in
            tarball) files=$(tar -tzf "$root_dist"/valdoro-*-linux-*.tar.gz | sed -n 's|^[^/]*/lib/valdoro/||p') ;;
            deb) files=$(dpkg-deb --fsys-tarfile "$root_dist"/valdoro_*.deb | tar -t | sed -n 's|^\./usr/lib/valdoro/||p') ;;
            zip) files=$(python3 -c 'import sys, zipfile
print("\n".join(zipfile.ZipFile(sys.argv[1]).namelist()))' "$root_dist"/valdoro-*-windows-x64.zip |
                sed -n 's|^Valdoro/||p' | grep -vxE 'valdoro.exe|WebView2Loader.dll|licenses/.*') ;;
        esac
        # The .deb installs under /usr, where no player may deploy into a game copy.
        diff -u --label expected --label "$artifact" <(
            { printf 'clientupdate/game/cleo/root.cs\nclientupdate/game/samp.dll\n'
              printf 'clientupdate/manifest.json\n'
              [ $artifact = deb ] || printf 'clearclientgtasa/GTA San Andreas/gta_sa.exe\n'; } | sort
        ) <(grep -vxE '(valdoro|.*/)?' <<<"$files" | sort) || status=1
    done
    # The manifest beside the package lists its files with their sizes and hashes, version 0: the
    # root came without a published one.
    python3 - "$root_dist"/valdoro-*-windows-x64.zip "$root_package/clientupdate/game" <<'EOF' ||
import hashlib, json, os, sys, zipfile
manifest = json.loads(zipfile.ZipFile(sys.argv[1]).read('Valdoro/clientupdate/manifest.json'))
package = sys.argv[2]
expected = sorted(({'path': os.path.relpath(os.path.join(folder, name), package),
                    'size': os.path.getsize(os.path.join(folder, name)),
                    'sha256': hashlib.sha256(open(os.path.join(folder, name), 'rb').read()).hexdigest()}
                   for folder, _, names in os.walk(package) for name in names),
                  key=lambda f: f['path'])
if manifest['version'] != 0 or manifest['files'] != expected:
    sys.exit(f'clientupdate/manifest.json: {manifest}, expected version 0 and {expected}')
EOF
        status=1
    return $status
}

# Every artifact carries the one version project(VERSION) sets in CMakeLists.txt: the .deb's
# control field and changelog, the metainfo's release, the file names, and valdoro.exe's version
# block (checked with the rest of its resources).
versions() {
    local version status=0
    version=$(sed -n 's/^project(valdoro VERSION \([^ )]*\).*/\1/p' CMakeLists.txt)
    echo "project(VERSION): $version"
    [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] ||
        { echo ".deb Version: $(dpkg-deb -f "$deb" Version)" >&2; status=1; }
    zcat "$unpacked_deb/usr/share/doc/valdoro/changelog.gz" | head -n 1 | grep -qF "valdoro ($version)" ||
        { echo "changelog: $(zcat "$unpacked_deb/usr/share/doc/valdoro/changelog.gz" | head -n 1)" >&2; status=1; }
    grep -qF "<release version=\"$version\"" \
        "$unpacked_deb/usr/share/metainfo/com.valdoro.launcher.metainfo.xml" ||
        { echo "metainfo has no release $version" >&2; status=1; }
    for file in "$deb" "$tarball" "$zip" "$setup"; do
        [[ $(basename "$file") == *[_-]"$version"[_-]* ]] || { echo "$file is not named $version" >&2; status=1; }
    done
    python3 -c 'import sys, zipfile
sys.stdout.buffer.write(zipfile.ZipFile(sys.argv[1]).read("Valdoro/valdoro.exe"))' "$zip" >"$work/valdoro.exe"
    /usr/bin/python3 tests/win/resources.py "$work/valdoro.exe" "$version" || status=1
    return $status
}

suite ".deb: files, modes, owners" deb_contents
suite "the version of project() in every artifact" versions
suite ".deb: Depends from the binary, Recommends wine, wine32" deb_relations
suite ".deb: lintian reports no error" deb_lintian
suite ".deb: desktop entry, metainfo, icons" deb_desktop_integration
suite ".deb: installed in a throwaway root, played, removed" deb_installed
suite ".tar.gz: files and modes" tarball_contents
suite ".tar.gz: unpacked, played" tarball_unpacked
suite "zip: files" zip_contents
suite "zip: valdoro.exe starts under Wine" zip_starts_under_wine
suite "setup: installs, upgrades, uninstalls under Wine" windows_setup
suite "package root: laid out as the launcher finds it, in every artifact" package_root_layout

summary
