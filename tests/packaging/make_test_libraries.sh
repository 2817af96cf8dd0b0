#!/bin/sh
# Builds into OUT the libraries the receiver package's tests pack, and the
# files its library checks must refuse:
#   good/libcrypto.so.1.0.0, good/libssl.so.1.0.0: ARM EABI5 hard-float shared
#       objects with those SONAMEs, libssl's NEEDED naming libcrypto;
#   good/LICENSE            their licence (test_libraries.LICENSE), which
#                           scripts/package requires beside them;
#   bad/text                a text file
#   bad/x86-64              an x86-64 shared object named libcrypto.so.1.0.0
#   bad/soft-float          an ARM soft-float shared object (the hard-float
#                           cross compiler with -mfloat-abi=soft)
#   bad/wrong-soname        SONAME libcrypto.so.1.0.2
#   bad/no-soname           no SONAME at all
#   bad/ssl-without-crypto  libssl.so.1.0.0 with no NEEDED entry for libcrypto
#   bad/object              an ARM relocatable object, not a shared object
# -nostdlib everywhere: the files need nothing at run time, and the soft-float
# one could not link against the hard-float C library.
# Usage: make_test_libraries.sh OUT
set -eu
out=$1
source=$(dirname "$0")/test_library.c
licence=$(dirname "$0")/test_libraries.LICENSE
arm=arm-linux-gnueabihf-gcc
native=gcc

# library COMPILER FILE-NAME SONAME OUTPUT [EXTRA...]; an empty SONAME leaves it out.
library() {
  compiler=$1 name=$2 soname=$3 output=$4
  shift 4
  set -- -shared -fPIC -nostdlib -Os "-DLIBRARY_NAME=\"$name\"" -o "$output" "$source" "$@"
  if [ -n "$soname" ]; then
    set -- "-Wl,-soname,$soname" "$@"
  fi
  "$compiler" "$@"
}

rm -rf "$out"
mkdir -p "$out/good" "$out/bad"
library $arm libcrypto.so.1.0.0 libcrypto.so.1.0.0 "$out/good/libcrypto.so.1.0.0"
library $arm libssl.so.1.0.0 libssl.so.1.0.0 "$out/good/libssl.so.1.0.0" \
  -Wl,--no-as-needed "$out/good/libcrypto.so.1.0.0"
cp "$licence" "$out/good/LICENSE"

printf 'libcrypto.so.1.0.0 is not here: this is a text file.\n' > "$out/bad/text"
library $native libcrypto.so.1.0.0 libcrypto.so.1.0.0 "$out/bad/x86-64"
library $arm libcrypto.so.1.0.0 libcrypto.so.1.0.0 "$out/bad/soft-float" -mfloat-abi=soft
library $arm libcrypto.so.1.0.0 libcrypto.so.1.0.2 "$out/bad/wrong-soname"
library $arm libcrypto.so.1.0.0 "" "$out/bad/no-soname"
library $arm libssl.so.1.0.0 libssl.so.1.0.0 "$out/bad/ssl-without-crypto"
$arm -c -fPIC -Os '-DLIBRARY_NAME="libcrypto.so.1.0.0"' -o "$out/bad/object" "$source"
