#!/usr/bin/env bash
# The receiver build behaves as the native one: `corvexin correct --root` from
# each build runs on its own copy of the same root, and both must write the
# same progress lines byte for byte, end with the same exit code and leave
# the same trees behind (file types, modes, link targets, bytes); then
# `corvexin status --root` must tell the same of both.
#
# usage: armhf_parity.sh [--old-root] NATIVE_CORVEXIN ARMHF_CORVEXIN PLUGIN_FOLDER ARMHF_PLUGIN_FOLDER
# Each program gets the libraries of its own build's plug-in folder (the
# installer takes only libraries for the machine it runs on); in what the
# trees are compared by, each library's bytes count as its name.
# The armhf program runs under qemu-arm-static ($QEMU_ARM; the C library it
# loads comes from $QEMU_LD_PREFIX). With --old-root it runs inside the
# Debian 11 armhf root instead (tests/in_old_root.sh: glibc 2.31, CPython
# 3.9, the root's own /lib and /usr/lib), and the versions found there are
# printed first. Exit 77 (CTest: skipped) when there is no armhf program or
# no such root yet, unless CORVEXIN_REQUIRE_ARMHF=1, as scripts/test sets
# after building both.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
old_root=false
if [[ ${1-} == --old-root ]]; then
  old_root=true
  shift
fi
if (($# != 4)); then
  echo "usage: $0 [--old-root] NATIVE_CORVEXIN ARMHF_CORVEXIN PLUGIN_FOLDER ARMHF_PLUGIN_FOLDER" >&2
  exit 2
fi
native=$1 armhf=$2 plugin_folder=$3 armhf_plugin_folder=$4
qemu=${QEMU_ARM:-qemu-arm-static}

if [[ ! -x $armhf ]]; then
  if [[ ${CORVEXIN_REQUIRE_ARMHF:-0} == 1 ]]; then
    echo "armhf program missing: $armhf (build the armhf preset first)" >&2
    exit 1
  fi
  echo "armhf program missing: $armhf; skipped (cmake --build --preset armhf)"
  exit 77
fi
for path in "$native" "$plugin_folder/skin/skin.xml" "$armhf_plugin_folder/libs/SHA256SUMS"; do
  [[ -e $path ]] || { echo "missing: $path" >&2; exit 1; }
done
command -v "$qemu" >/dev/null || { echo "qemu-arm-static not found: $qemu" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/corvexin-parity.XXXXXX")
trap 'rm -rf "$work"' EXIT

# How the armhf program is started: the program's folder read-only and the
# work folder writable appear at their own paths in the old root.
if $old_root; then
  if [[ ! -d $here/../build/roots/bullseye-armhf ]]; then
    if [[ ${CORVEXIN_REQUIRE_ARMHF:-0} == 1 ]]; then
      echo "no Debian 11 armhf root (scripts/install-deps --armhf makes it)" >&2
      exit 1
    fi
    echo "no Debian 11 armhf root yet; skipped (scripts/install-deps --armhf)"
    exit 77
  fi
  armhf_run=("$here/in_old_root.sh" --ro "$(dirname "$armhf")" --rw "$work" -- "$armhf")
  versions=$("$here/in_old_root.sh" -- /usr/bin/python3 -c '
import platform
debian = open("/etc/debian_version").read().strip()
libc = " ".join(platform.libc_ver())
print(f"Debian {debian} {platform.machine()}: C library {libc}, CPython {platform.python_version()}")')
  echo "old root: $versions"
  # The proof is only worth its name on the floor.
  [[ $versions == *"C library glibc 2.31,"* ]] || { echo "FAIL: the old root's C library is not glibc 2.31" >&2; exit 1; }
else
  armhf_run=("$qemu" "$armhf")
fi

plugin_path=usr/lib/enigma2/python/Plugins/Extensions/Corvexin
icon_folder=usr/share/enigma2/Estuary/menu/shift/icons
date_2040='2040-01-01 00:00:00 UTC'

# A receiver root in "$1" for the case named "$2", with the libs folder "$3".
# Both programs get roots made by this same function, so any difference in the
# results is the program's.
make_root() {
  local root=$1 case=$2 libs=$3
  mkdir -p "$root/$plugin_path" "$root/lib" "$root/usr/lib"
  cp -a "$plugin_folder/." "$root/$plugin_path/"
  rm -rf "$root/$plugin_path/libs"
  cp -a "$libs" "$root/$plugin_path/libs"
  case $case in
    clean) ;;
    broken-image)
      # As on a broken image: the names are links to other library versions,
      # one of them relative, one dangling.
      printf 'other crypto 1.0.2\n' >"$root/lib/libcrypto.so.1.0.2"
      printf 'other ssl 1.0.2\n' >"$root/usr/lib/libssl.so.1.0.2"
      ln -s libcrypto.so.1.0.2 "$root/lib/libcrypto.so.1.0.0"
      ln -s /usr/lib/libssl.so.1.0.2 "$root/lib/libssl.so.1.0.0"
      ln -s /lib/libcrypto.so.1.0.2 "$root/usr/lib/libcrypto.so.1.0.0"
      ln -s libssl.so.9.9.9 "$root/usr/lib/libssl.so.1.0.0"
      ;;
    stale-files)
      # Regular files with other bytes and modes where the libraries go.
      printf 'stale crypto\n' >"$root/lib/libcrypto.so.1.0.0"
      printf 'stale ssl\n' >"$root/usr/lib/libssl.so.1.0.0"
      chmod 0600 "$root/lib/libcrypto.so.1.0.0"
      chmod 0644 "$root/usr/lib/libssl.so.1.0.0"
      ;;
    missing-source)
      rm "$root/$plugin_path/libs/libssl.so.1.0.0"
      ln -s libcrypto.so.1.0.2 "$root/lib/libcrypto.so.1.0.0"
      ;;
    absolute-link-to-sentinel)
      # Links with absolute targets: resolved under the root, never outside.
      printf 'sentinel\n' >"$root/usr/lib/sentinel"
      ln -s /usr/lib/sentinel "$root/lib/libssl.so.1.0.0"
      ln -s /lib/libssl.so.1.0.0 "$root/usr/lib/libssl.so.1.0.0"
      ;;
    no-lib-folder)
      rmdir "$root/lib"
      ;;
    menu-icon-2040)
      # The host skin's menu-icon folder exists, with an older icon, and the
      # plug-in's icon is dated past 2038: the copy keeps times that need 64
      # bits on a 32-bit box.
      mkdir -p "$root/$icon_folder"
      printf 'an older icon\n' >"$root/$icon_folder/corvexin.png"
      touch -d '2040-06-01 12:00:00.250 UTC' "$root/$plugin_path/corvexin.png"
      ;;
    dated-after-2038)
      # A box whose clock once ran ahead: the libraries in place, the
      # plug-in's own and its icon dated 2040. A 32-bit time_t cannot hold
      # the date; no status call may fail on it, and the icon's copy keeps it.
      printf 'stale crypto\n' >"$root/lib/libcrypto.so.1.0.0"
      cp "$root/$plugin_path/libs/libssl.so.1.0.0" "$root/usr/lib/libssl.so.1.0.0"
      mkdir -p "$root/$icon_folder"
      find "$root/lib" "$root/usr/lib" "$root/$plugin_path" -type f -exec touch -d "$date_2040" {} +
      ;;
    *) echo "unknown case: $case" >&2; exit 2 ;;
  esac
}

# What a tree holds, root-independent: one line per entry with its path, type,
# mode and link target, then the bytes of every regular file, then the times
# of the icons (the one copy that keeps them).
describe_tree() {
  local root=$1 names=$2
  (cd "$root" && find . -printf '%p %y %m %l\n' | LC_ALL=C sort)
  (cd "$root" && find . -type f -print0 | LC_ALL=C sort -z | xargs -0r sha256sum | sed "$names")
  (cd "$root" && TZ=UTC find . -type f -name corvexin.png -printf '%p %TY-%Tm-%Td %TT\n' | LC_ALL=C sort)
}

# Runs correct twice on the root: the second run meets the first run's result
# (destinations already right), a path of its own. Then status on the result.
run_case() {
  local out=$1 root=$2 names=$3
  shift 3
  local run
  for run in 1 2; do
    local rc=0
    "$@" correct --root "$root" >"$out.stdout.$run" 2>"$out.stderr.$run" || rc=$?
    echo "$rc" >"$out.rc.$run"
    # Error messages may name the root; the roots differ by name only.
    sed -i "s|$root|ROOT|g" "$out.stderr.$run"
    describe_tree "$root" "$names" >"$out.tree.$run"
  done
  rc=0
  "$@" status --root "$root" >"$out.status" 2>&1 || rc=$?
  echo "exit $rc" >>"$out.status"
  sed -i "s|$root|ROOT|g" "$out.status"
}

# A sed script that writes the sums of the files of libs folder "$1" as
# their names.
names_of() {
  local file script=""
  for file in "$1"/*; do
    script+="s/$(sha256sum <"$file" | cut -c1-64)/$(basename "$file")/g;"
  done
  echo "$script"
}
native_names=$(names_of "$plugin_folder/libs")
armhf_names=$(names_of "$armhf_plugin_folder/libs")

failures=0
for case in clean broken-image stale-files missing-source absolute-link-to-sentinel no-lib-folder menu-icon-2040 dated-after-2038; do
  make_root "$work/$case-native" "$case" "$plugin_folder/libs"
  make_root "$work/$case-armhf" "$case" "$armhf_plugin_folder/libs"
  run_case "$work/$case-native" "$work/$case-native" "$native_names" "$native"
  run_case "$work/$case-armhf" "$work/$case-armhf" "$armhf_names" "${armhf_run[@]}"
  if ! diff -u --label "native status" --label "armhf status" "$work/$case-native.status" "$work/$case-armhf.status"; then
    echo "FAIL $case: status differs" >&2
    failures=$((failures + 1))
  fi
  for run in 1 2; do
    for what in rc stdout stderr tree; do
      if ! diff -u --label "native $what" --label "armhf $what" \
          "$work/$case-native.$what.$run" "$work/$case-armhf.$what.$run"; then
        echo "FAIL $case, run $run: $what differs" >&2
        failures=$((failures + 1))
      fi
    done
  done
  if [[ $case == dated-after-2038 ]] && ! grep -q "corvexin.png 2040-01-01" "$work/$case-native.tree.1"; then
    echo "FAIL $case: the icon's copy lost its 2040 date" >&2
    failures=$((failures + 1))
  fi
  if [[ ! -s $work/$case-native.stdout.1 ]]; then
    echo "FAIL $case: no progress lines at all" >&2
    failures=$((failures + 1))
  fi
  echo "$case: $(wc -l <"$work/$case-native.stdout.1") progress lines, exit $(cat "$work/$case-native.rc.1")"
done

# The icon copy ran on both, and kept the 2040 time.
for build in native armhf; do
  if ! grep -q "^./$icon_folder/corvexin.png 2040-06-01 12:00:00.25" "$work/menu-icon-2040-$build.tree.1"; then
    echo "FAIL menu-icon-2040: the $build program did not copy the icon with its 2040 time" >&2
    failures=$((failures + 1))
  fi
done

if ((failures)); then
  echo "$failures difference(s) between the native and the armhf program" >&2
  echo "(both built from the same sources? cmake --build --preset armhf)" >&2
  exit 1
fi
echo "native and armhf programs agree"
