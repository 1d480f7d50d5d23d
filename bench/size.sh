#!/usr/bin/env bash
# The stripped launcher with and without its embedded assets. "Without" is the stripped size
# less the bytes of the asset table as the symbol table of the unstripped build gives them (the
# compressed files asset_N and the table `assets` itself), so no second build is needed.
# Prints one tab-separated row like the other benchmarks: what, ours, reference, reference name,
# ratio, goal.
#   size.sh VALDORO      (an unstripped build)
set -euo pipefail
launcher=${1:?usage: size.sh VALDORO}
stripped=$(mktemp)
trap 'rm -f "$stripped"' EXIT
strip -o "$stripped" "$launcher"
whole=$(stat -c %s "$stripped")
assets=0
while read -r _ bytes _ _; do
    assets=$((assets + 16#$bytes))
done < <(nm -S "$launcher" | grep -E ' _ZN4host12_GLOBAL__N_1L(7asset_[0-9]+|6assets)E$')
[ "$assets" -gt 0 ] || { echo "size.sh: no asset table in the symbols of $launcher" >&2; exit 1; }
awk -v whole="$whole" -v rest="$((whole - assets))" 'BEGIN {
    printf "size, stripped\t%.2f MiB\t%.2f MiB\twithout assets\t%.2fx\t-\n",
           whole / 1048576, rest / 1048576, whole / rest }'
