#!/usr/bin/env bash
# The receiver build behaves as the native one: `corvexin correct --root` from
# each build runs on its own copy of the same root, and both must write the
# same progress lines byte for byte, end with the same exit code and leave
# the same trees behind (file types, modes, link targets, bytes).
#
# usage: armhf_parity.sh NATIVE_CORVEXIN ARMHF_CORVEXIN PLUGIN_FOLDER
# The armhf program runs under qemu-arm ($QEMU_ARM, default: qemu-arm from
# PATH). Exit 77 (CTest: skipped) when there is no armhf program yet, unless
# CORVEXIN_REQUIRE_ARMHF=1, as scripts/test sets after building both.
set -euo pipefail

if (($# != 3)); then
  echo "usage: $0 NATIVE_CORVEXIN ARMHF_CORVEXIN PLUGIN_FOLDER" >&2
  exit 2
fi
native=$1 armhf=$2 plugin_folder=$3
qemu=${QEMU_ARM:-qemu-arm}

if [[ ! -x $armhf ]]; then
  if [[ ${CORVEXIN_REQUIRE_ARMHF:-0} == 1 ]]; then
    echo "armhf program missing: $armhf (build the armhf preset first)" >&2
    exit 1
  fi
  echo "armhf program missing: $armhf; skipped (cmake --build --preset armhf)"
  exit 77
fi
for path in "$native" "$plugin_folder/skin/skin.xml"; do
  [[ -e $path ]] || { echo "missing: $path" >&2; exit 1; }
done
command -v "$qemu" >/dev/null || { echo "qemu-arm not found: $qemu" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/corvexin-parity.XXXXXX")
trap 'rm -rf "$work"' EXIT

plugin_path=usr/lib/enigma2/python/Plugins/Extensions/Corvexin
icon_folder=usr/share/enigma2/Estuary/menu/shift/icons

# A receiver root in "$1" for the case named "$2". Both programs get roots made
# by this same function, so any difference in the results is the program's.
make_root() {
  local root=$1 case=$2
  mkdir -p "$root/$plugin_path" "$root/lib" "$root/usr/lib"
  cp -a "$plugin_folder/." "$root/$plugin_path/"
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
    *) echo "unknown case: $case" >&2; exit 2 ;;
  esac
}

# What a tree holds, root-independent: one line per entry with its path, type,
# mode and link target, then the bytes of every regular file, then the times
# of the icons (the one copy that keeps them).
describe_tree() {
  local root=$1
  (cd "$root" && find . -printf '%p %y %m %l\n' | LC_ALL=C sort)
  (cd "$root" && find . -type f -print0 | LC_ALL=C sort -z | xargs -0r sha256sum)
  (cd "$root" && find . -type f -name corvexin.png -printf '%p %TY-%Tm-%Td %TT\n' | LC_ALL=C sort)
}

# Runs correct twice on the root: the second run meets the first run's result
# (destinations already right), a path of its own.
run_twice() {
  local out=$1 root=$2
  shift 2
  local run
  for run in 1 2; do
    local rc=0
    "$@" correct --root "$root" >"$out.stdout.$run" 2>"$out.stderr.$run" || rc=$?
    echo "$rc" >"$out.rc.$run"
    # Error messages may name the root; the roots differ by name only.
    sed -i "s|$root|ROOT|g" "$out.stderr.$run"
    describe_tree "$root" >"$out.tree.$run"
  done
}

failures=0
for case in clean broken-image stale-files missing-source absolute-link-to-sentinel no-lib-folder menu-icon-2040; do
  make_root "$work/$case-native" "$case"
  make_root "$work/$case-armhf" "$case"
  run_twice "$work/$case-native" "$work/$case-native" "$native"
  run_twice "$work/$case-armhf" "$work/$case-armhf" "$qemu" "$armhf"
  for run in 1 2; do
    for what in rc stdout stderr tree; do
      if ! diff -u --label "native $what" --label "armhf $what" \
          "$work/$case-native.$what.$run" "$work/$case-armhf.$what.$run"; then
        echo "FAIL $case, run $run: $what differs" >&2
        failures=$((failures + 1))
      fi
    done
  done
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
