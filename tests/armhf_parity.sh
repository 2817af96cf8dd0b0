#!/usr/bin/env bash
# The receiver build behaves as the native one: `corvexin correct --root` from
# each build runs on its own copy of the same root, and both must write the
# same progress lines byte for byte, end with the same exit code and leave
# the same trees behind (file types, modes, link targets, bytes); then
# `corvexin status --root` must tell the same of both.
#
# usage: armhf_parity.sh [--old-root] [--old-kernel] NATIVE_CORVEXIN ARMHF_CORVEXIN PLUGIN_FOLDER ARMHF_PLUGIN_FOLDER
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
#
# --old-kernel: the second program runs as on Linux 3.2, the system calls
# newer kernels added answering ENOSYS (tests/old_kernel/as_old_kernel.py;
# under qemu also refuse_new_calls.so, preloaded from $CORVEXIN_REFUSE_PRELOAD,
# see there), and each call the program falls back from must have been tried,
# once per process. ARMHF_CORVEXIN may then be NATIVE_CORVEXIN itself: the
# native program against itself on an old kernel. Only a 32-bit kernel before
# 5.1 cannot set a file time past 2038 at all, so the armhf program's copy of
# a 2040 icon keeps the time of copying there; those times alone are not
# compared.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
old_root=false old_kernel=false
while [[ ${1-} == --old-root || ${1-} == --old-kernel ]]; do
  [[ $1 == --old-root ]] && old_root=true || old_kernel=true
  shift
done
if (($# != 4)); then
  echo "usage: $0 [--old-root] [--old-kernel] NATIVE_CORVEXIN ARMHF_CORVEXIN PLUGIN_FOLDER ARMHF_PLUGIN_FOLDER" >&2
  exit 2
fi
native=$1 armhf=$2 plugin_folder=$3 armhf_plugin_folder=$4
qemu=${QEMU_ARM:-qemu-arm-static}
# The second program is the native one, on an old kernel.
self=false
[[ $old_kernel == true && $armhf == "$native" ]] && self=true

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
refused_log=$work/refused.log

preload=${CORVEXIN_REFUSE_PRELOAD:-}
if $old_kernel && ! $self && [[ ! -f $preload ]]; then
  echo "no refuse_new_calls.so at '$preload' (CORVEXIN_REFUSE_PRELOAD; the armhf build makes it)" >&2
  exit 1
fi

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
  armhf_run=("$here/in_old_root.sh" --ro "$(dirname "$armhf")" --rw "$work" --)
  if $old_kernel; then
    armhf_run=("$here/old_kernel/as_old_kernel.py" "${armhf_run[@]:0:${#armhf_run[@]}-1}"
      --ro "$(dirname "$preload")" -- /usr/bin/env
      LD_PRELOAD="$preload" CORVEXIN_REFUSED_LOG="$refused_log")
  fi
  armhf_run+=("$armhf")
  versions=$("$here/in_old_root.sh" -- /usr/bin/python3 -c '
import platform
debian = open("/etc/debian_version").read().strip()
libc = " ".join(platform.libc_ver())
print(f"Debian {debian} {platform.machine()}: C library {libc}, CPython {platform.python_version()}")')
  echo "old root: $versions"
  # The proof is only worth its name on the floor.
  [[ $versions == *"C library glibc 2.31,"* ]] || { echo "FAIL: the old root's C library is not glibc 2.31" >&2; exit 1; }
elif $self; then
  armhf_run=("$here/old_kernel/as_old_kernel.py" "$native")
elif $old_kernel; then
  armhf_run=("$here/old_kernel/as_old_kernel.py" "$qemu" -E LD_PRELOAD="$preload"
    -E CORVEXIN_REFUSED_LOG="$refused_log" "$armhf")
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
# mode and link target, then the bytes of every regular file.
describe_tree() {
  local root=$1 names=$2
  (cd "$root" && find . -printf '%p %y %m %l\n' | LC_ALL=C sort)
  (cd "$root" && find . -type f -print0 | LC_ALL=C sort -z | xargs -0r sha256sum | sed "$names")
}

# The times of the icons (the one copy that keeps them).
describe_times() {
  (cd "$1" && TZ=UTC find . -type f -name corvexin.png -printf '%p %TY-%Tm-%Td %TT\n' | LC_ALL=C sort)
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
    describe_times "$root" >"$out.times.$run"
  done
  rc=0
  "$@" status --root "$root" >"$out.status" 2>&1 || rc=$?
  echo "exit $rc" >>"$out.status"
  sed -i "s|$root|ROOT|g" "$out.status"
}

compared=(rc stdout stderr tree times)
# A 32-bit kernel before 5.1 has no call that sets a time past 2038.
[[ $old_kernel == true && $self == false ]] && compared=(rc stdout stderr tree)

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
    for what in "${compared[@]}"; do
      if ! diff -u --label "native $what" --label "armhf $what" \
          "$work/$case-native.$what.$run" "$work/$case-armhf.$what.$run"; then
        echo "FAIL $case, run $run: $what differs" >&2
        failures=$((failures + 1))
      fi
    done
  done
  if [[ $case == dated-after-2038 ]] && ! grep -q "corvexin.png 2040-01-01" "$work/$case-native.times.1"; then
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
  [[ $build == armhf && ${compared[*]} != *times* ]] && continue
  if ! grep -q "^./$icon_folder/corvexin.png 2040-06-01 12:00:00.25" "$work/menu-icon-2040-$build.times.1"; then
    echo "FAIL menu-icon-2040: the $build program did not copy the icon with its 2040 time" >&2
    failures=$((failures + 1))
  fi
done

# On an old kernel: every call the program falls back from was tried, and
# tried once per process, the kernel's answer remembered.
if $old_kernel; then
  if $self; then
    # Traced in the filter: the refused calls show as ENOSYS. The C library's
    # own getrandom at start-up (malloc's, flags GRND_NONBLOCK) is not ours.
    make_root "$work/traced" stale-files "$plugin_folder/libs"
    "$here/old_kernel/as_old_kernel.py" strace -f -qq -o "$work/trace" -e trace=statx,getrandom \
      "$native" correct --root "$work/traced" >/dev/null 2>&1 || true
    grep -v GRND_NONBLOCK "$work/trace" |
      sed -n 's/^\([0-9]*\) *\([a-z_0-9]*\)(.*= -1 ENOSYS.*/\1 \2/p' >"$refused_log"
    expected=(statx getrandom)
  else
    expected=(statx getrandom utimensat_time64)
  fi
  for call in "${expected[@]}"; do
    if ! grep -q " $call\$" "$refused_log" 2>/dev/null; then
      echo "FAIL old kernel: $call was never tried, so its fallback was not shown" >&2
      failures=$((failures + 1))
    fi
  done
  again=$(sort "$refused_log" 2>/dev/null | uniq -d)
  if [[ -n $again ]]; then
    echo "FAIL old kernel: tried again after ENOSYS in one process: $again" >&2
    failures=$((failures + 1))
  fi
  echo "old kernel: refused $(sort -k2 "$refused_log" | awk '{print $2}' | uniq -c | awk '{printf "%s %s time(s); ", $2, $1}')"
fi

if ((failures)); then
  echo "$failures difference(s) between the native and the armhf program" >&2
  echo "(both built from the same sources? cmake --build --preset armhf)" >&2
  exit 1
fi
if $self; then
  echo "the native program agrees with itself on an old kernel"
else
  echo "native and armhf programs agree"
fi
