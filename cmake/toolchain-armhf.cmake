# Cross build for the receiver: 32-bit ARM, hard float (Debian's armhf), with
# Debian's cross toolchain (crossbuild-essential-armhf). Target libraries come
# from Debian's multiarch :armhf packages under /usr/lib/arm-linux-gnueabihf;
# scripts/install-deps --armhf installs both.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
# find_package and find_library look in /usr/lib/arm-linux-gnueabihf.
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)

set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)

# 64-bit file offsets and time: receivers keep running past 2038 and their
# disks hold files over 2 GB. glibc needs both macros together.
set(CMAKE_C_FLAGS_INIT "-D_FILE_OFFSET_BITS=64 -D_TIME_BITS=64")
set(CMAKE_CXX_FLAGS_INIT "-D_FILE_OFFSET_BITS=64 -D_TIME_BITS=64")

# The receiver image's C++ runtime is older than ours, or missing: carry
# libstdc++ and libgcc inside the binary, keep only the C library dynamic.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static-libstdc++ -static-libgcc")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libstdc++ -static-libgcc")

# The image has no pugixml either: link Debian's static archive.
set(CORVEXIN_STATIC_PUGIXML ON CACHE BOOL "Link pugixml statically")

# Target programs (test binaries, gtest discovery, the parity test) run under
# Debian's qemu-user. The C library they load at run time is the multiarch
# libc6:armhf (the loader /lib/ld-linux-armhf.so.3 and its libc.so.6, one
# package, one version). With -L /usr/arm-linux-gnueabihf instead, qemu takes
# the loader from the cross package while that loader, through the machine's
# ld.so.cache, still picks libc.so.6 from libc6:armhf: two glibc builds of
# different Debian revisions in one process.
find_program(CORVEXIN_QEMU_ARM qemu-arm REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CORVEXIN_QEMU_ARM})
