#!/usr/bin/env bash
# Fetches and unpacks the source of one Debian package with `apt-get source`, without touching
# the machine's apt configuration: the source entries are derived from the machine's own binary
# entries (deb822 *.sources files and one-line *.list files) into a private folder, and apt keeps
# its lists and caches there as well.
#
#   debian_source.sh PACKAGE DESTINATION    (the unpacked tree is DESTINATION/PACKAGE-VERSION)
set -euo pipefail
package=$1
destination=$2

work=$(mktemp -d "${TMPDIR:-/tmp}/valdoro-apt.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/sources.list.d" "$work/lists/partial" "$work/cache/archives/partial"
touch "$work/sources.list"

for file in /etc/apt/sources.list.d/*.sources; do
    [ -e "$file" ] || continue
    sed 's/^Types:.*/Types: deb-src/I' "$file" >"$work/sources.list.d/$(basename "$file")"
done
for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -e "$file" ] || continue
    sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$file" >>"$work/sources.list"
done

apt_options=(-o "Dir::Etc::SourceList=$work/sources.list"
             -o "Dir::Etc::SourceParts=$work/sources.list.d"
             -o "Dir::State::Lists=$work/lists"
             -o "Dir::Cache=$work/cache"
             -o "APT::Sandbox::User=$(id -un)"
             -o "Acquire::Languages=none")
apt-get "${apt_options[@]}" -qq update
mkdir -p "$destination"
cd "$destination"
# The newest version first. A mirror may lack the pool of one suite (here the security suite's
# sources answer 404), so the older versions the other suites list are tried after it.
versions=$(apt-cache "${apt_options[@]}" showsrc --only-source "$package" |
           sed -n 's/^Version: //p' | sort -u -r -V)
for version in $versions; do
    if apt-get "${apt_options[@]}" -qq source --only-source "$package=$version" 2>"$work/error"; then
        echo "$package $version: source unpacked in $destination"
        exit 0
    fi
    echo "$package $version: $(grep -m1 '^E:' "$work/error" || tail -n1 "$work/error")" >&2
done
echo "no source of $package could be fetched" >&2
exit 1
