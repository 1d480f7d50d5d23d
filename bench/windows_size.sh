#!/usr/bin/env bash
# What a player downloads for Windows: valdoro.exe and WebView2Loader.dll, stripped. The launcher
# is measured against the Linux launcher from the same sources, the loader against the launcher.
# Prints tab-separated rows like the other benchmarks: what, ours, reference, reference name,
# ratio, goal.
#   windows_size.sh VALDORO.EXE WEBVIEW2LOADER.DLL LINUX_VALDORO
set -euo pipefail
launcher=${1:?usage: windows_size.sh VALDORO.EXE WEBVIEW2LOADER.DLL LINUX_VALDORO}
loader=${2:?usage: windows_size.sh VALDORO.EXE WEBVIEW2LOADER.DLL LINUX_VALDORO}
linux=${3:?usage: windows_size.sh VALDORO.EXE WEBVIEW2LOADER.DLL LINUX_VALDORO}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
x86_64-w64-mingw32-strip -o "$work/valdoro.exe" "$launcher"
x86_64-w64-mingw32-strip -o "$work/loader.dll" "$loader"
strip -o "$work/valdoro" "$linux"
exe=$(stat -c %s "$work/valdoro.exe")
dll=$(stat -c %s "$work/loader.dll")
elf=$(stat -c %s "$work/valdoro")
awk -v exe="$exe" -v dll="$dll" -v elf="$elf" 'BEGIN {
    printf "valdoro.exe, stripped\t%.2f MiB\t%.2f MiB\tLinux launcher, stripped\t%.2fx\t-\n",
           exe / 1048576, elf / 1048576, exe / elf
    printf "WebView2Loader.dll, stripped\t%.0f KiB\t%.2f MiB\tvaldoro.exe, stripped\t%.2fx\t-\n",
           dll / 1024, exe / 1048576, dll / exe }'
