#!/usr/bin/env bash
# usage: in_old_root.sh [--ro FOLDER]... [--rw FOLDER]... [--root ROOT] -- COMMAND [ARG...]
#
# Runs COMMAND inside a throwaway view of the Debian 11 armhf root
# (scripts/make-roots: glibc 2.31, CPython 3.9 and 2.7; default ROOT
# build/roots/bullseye-armhf), chrooted, its ARM programs under
# qemu-arm-static. COMMAND is a path inside the root (/usr/bin/python3) or
# under a FOLDER given.
#
# The view is an overlay of the cached root with its writable layer on a tmpfs:
# whatever the command changes, the root's own /lib and /usr/lib included, is
# gone when it ends, and the cached root stays as made. Each FOLDER of the
# build machine appears at its own path inside, read-only with --ro. /proc is
# the namespace's own; of /dev only null, zero, full, random, urandom and tty.
# Nothing outside the view is reachable, and nothing is mounted outside the
# private mount namespace (scripts/arm-namespace), so the build machine's
# /lib and /usr/lib are never touched.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$here/../build/roots/bullseye-armhf

if [[ ${1-} == --inside ]]; then
  shift
  root=$1 scratch=$2
  shift 2
  binds=()
  while [[ $1 != -- ]]; do binds+=("$1"); shift; done
  shift
  mount -t tmpfs -o mode=0755 old-root-scratch "$scratch"
  mkdir "$scratch/upper" "$scratch/work" "$scratch/view"
  view=$scratch/view
  mount -t overlay old-root -o "lowerdir=$root,upperdir=$scratch/upper,workdir=$scratch/work" "$view"
  mount -t proc proc "$view/proc"
  # The root's own device nodes cannot be opened from a user namespace.
  for device in null zero full random urandom tty; do
    mount --bind "/dev/$device" "$view/dev/$device"
  done
  for bind in "${binds[@]}"; do
    mode=${bind%%:*} folder=${bind#*:}
    mkdir -p "$view$folder"
    if [[ $mode == ro ]]; then
      mount --bind -o ro "$folder" "$view$folder"
    else
      mount --bind "$folder" "$view$folder"
    fi
  done
  exec chroot "$view" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"
fi

binds=()
while (($#)); do
  case "$1" in
    --ro | --rw)
      (($# >= 2)) || { echo "$0: $1 needs a folder" >&2; exit 2; }
      [[ -d $2 ]] || { echo "$0: not a folder: $2" >&2; exit 2; }
      binds+=("${1#--}:$(cd "$2" && pwd)")
      shift 2
      ;;
    --root) root=$2; shift 2 ;;
    --) shift; break ;;
    *) echo "usage: $0 [--ro FOLDER]... [--rw FOLDER]... [--root ROOT] -- COMMAND [ARG...]" >&2; exit 2 ;;
  esac
done
(($#)) || { echo "$0: no command" >&2; exit 2; }
[[ -x $root/usr/bin/python3 ]] || {
  echo "$0: no Debian 11 armhf root at $root (scripts/install-deps --armhf makes it)" >&2
  exit 1
}
root=$(cd "$root" && pwd)

# Where the view is mounted, inside the namespace only.
scratch=$(mktemp -d "${TMPDIR:-/tmp}/old-root.XXXXXX")
trap 'rmdir "$scratch"' EXIT
status=0
"$here/../scripts/arm-namespace" "$0" --inside "$root" "$scratch" "${binds[@]}" -- "$@" || status=$?
exit "$status"
