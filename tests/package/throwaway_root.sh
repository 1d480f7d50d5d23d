#!/usr/bin/env bash
# Runs COMMAND as root in a throwaway copy of this machine's root file system: an overlay whose
# writable layer is a tmpfs, in private mount and PID namespaces, entered with chroot. Whatever
# COMMAND installs, removes or writes is gone when it ends, and so is every process it started.
# It takes a second and downloads nothing; the price is that the root is this machine's, with
# what is installed here (see docs/releases.md, "Testing the artifacts").
#
#   throwaway_root.sh LAYER_FOLDER BIND_FOLDER... -- COMMAND...
#
# LAYER_FOLDER is an empty folder for the overlay's mount points; each BIND_FOLDER is bound into
# the root at its own path (read and written through), COMMAND runs in the current folder.
set -euo pipefail
layer=$1
shift
binds=()
while [ "$1" != -- ]; do binds+=("$1"); shift; done
shift

[ "$(id -u)" = 0 ] || { echo "throwaway_root.sh: needs root (mount namespaces, overlayfs)" >&2; exit 2; }

# The part below runs inside the new namespaces, as their process 1; it expands its own variables.
# shellcheck disable=SC2016
inside='
set -euo pipefail
layer=$1 here=$2 count=$3
shift 3
binds=("${@:1:$count}")
shift "$count"
mount -t tmpfs -o mode=0755 valdoro-throwaway "$layer"
mkdir "$layer/upper" "$layer/work" "$layer/root"
new=$layer/root
# Only the root file system is in the lower layer; /proc, /dev, /sys, /tmp get their own mounts.
mount -t overlay valdoro-throwaway -o "lowerdir=/,upperdir=$layer/upper,workdir=$layer/work" "$new"
mount -t proc proc "$new/proc"
mount --rbind /dev "$new/dev"
mount --rbind /sys "$new/sys"
mount -t tmpfs -o mode=1777 tmpfs "$new/tmp"
mount -t tmpfs -o mode=0755 tmpfs "$new/run"
for folder in "${binds[@]}"; do
    mkdir -p "$new$folder"
    mount --bind "$folder" "$new$folder"
done
cd "$new$here"
exec chroot "$new" /bin/sh -c "cd \"\$0\" && exec \"\$@\"" "$here" "$@"
'
exec unshare --mount --pid --fork --propagation private \
    bash -c "$inside" inside "$layer" "$PWD" "${#binds[@]}" "${binds[@]}" "$@"
