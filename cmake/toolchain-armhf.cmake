# Cross build for the receiver: 32-bit ARM, hard float (Debian's armhf),
# against the oldest C library we support, glibc 2.31 (Debian 11). It compiles
# inside the Debian 11 build root (scripts/make-roots), with that release's own
# cross toolchain (gcc 10) and armhf libraries: cmake/build-root/run chroots
# into it for each tool. scripts/install-deps --armhf makes the root.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)

set(CORVEXIN_BUILD_ROOT ${CMAKE_CURRENT_LIST_DIR}/../build/roots/bullseye-build)
get_filename_component(CORVEXIN_BUILD_ROOT ${CORVEXIN_BUILD_ROOT} ABSOLUTE)
if(NOT EXISTS ${CORVEXIN_BUILD_ROOT}/usr/bin/arm-linux-gnueabihf-g++)
  message(FATAL_ERROR "No build root at ${CORVEXIN_BUILD_ROOT}: run scripts/install-deps --armhf")
endif()

# The links are named as the root's tools, so CMake finds ar, ranlib, strip
# and the rest of the cross binutils beside the compiler.
set(CMAKE_C_COMPILER ${CMAKE_CURRENT_LIST_DIR}/build-root/bin/arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER ${CMAKE_CURRENT_LIST_DIR}/build-root/bin/arm-linux-gnueabihf-g++)

# Libraries and packages (pugixml, Python) come from the root's armhf
# multiarch folders, never from the build machine's; programs run here are the
# build machine's. Header-only sources (CLI11, GoogleTest) are found on the
# build machine too, and the compiler sees them at the same paths.
set(CMAKE_FIND_ROOT_PATH ${CORVEXIN_BUILD_ROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)

# Dependency files list project headers only: the compiler's system headers
# have paths that exist only inside the root, and a make rule for a file that
# does not exist would rebuild everything every time.
set(CMAKE_USER_MAKE_RULES_OVERRIDE_C ${CMAKE_CURRENT_LIST_DIR}/build-root/depfile-rules.cmake)
set(CMAKE_USER_MAKE_RULES_OVERRIDE_CXX ${CMAKE_CURRENT_LIST_DIR}/build-root/depfile-rules.cmake)

# 64-bit file offsets: receivers' disks hold files over 2 GB. Time stays the
# C library's 32-bit time_t (64-bit time needs glibc 2.34); file times past
# 2038 go through os/file_times.h.
# -Wno-psabi: GCC notes where the ARM calling convention changed in GCC 7.1;
# nothing built with an older GCC is linked here.
set(CMAKE_C_FLAGS_INIT "-D_FILE_OFFSET_BITS=64 -Wno-psabi")
set(CMAKE_CXX_FLAGS_INIT "-D_FILE_OFFSET_BITS=64 -Wno-psabi")

# The receiver image's C++ runtime is older than ours, or missing: carry
# libstdc++ and libgcc inside the binary, keep only the C library dynamic.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static-libstdc++ -static-libgcc")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libstdc++ -static-libgcc")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static-libstdc++ -static-libgcc")

# The compiled module _corvexin.abi3.so is built against Python 3.9's armhf
# headers of the root (libpython3.9-dev:armhf): its pyconfig.h picks the
# armhf one by the compiler's own macros. Py_LIMITED_API stays 0x03090000.
set(CORVEXIN_PYTHON_INCLUDE_DIRS ${CORVEXIN_BUILD_ROOT}/usr/include/python3.9)
# The Python 2.7 module _corvexin27.so: Python 2.7's armhf headers of the root
# (libpython2.7-dev:armhf), the same way.
set(CORVEXIN_PYTHON27_INCLUDE_DIRS ${CORVEXIN_BUILD_ROOT}/usr/include/python2.7)

# The image has no pugixml either: link Debian's static archive.
set(CORVEXIN_STATIC_PUGIXML ON CACHE BOOL "Link pugixml statically")

# Target programs (test binaries, gtest discovery, the parity test) run under
# qemu-arm-static on the root's own armhf C library: -L makes qemu take the
# dynamic loader from the root, and the loader's absolute paths
# (/etc/ld.so.cache, /lib/arm-linux-gnueabihf) resolve there first too. So
# the tests run on glibc 2.31, the floor, and one C library build only.
find_program(CORVEXIN_QEMU_ARM qemu-arm-static REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CORVEXIN_QEMU_ARM} -L ${CORVEXIN_BUILD_ROOT})
