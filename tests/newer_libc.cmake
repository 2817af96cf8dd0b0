# The armhf suite runs on glibc 2.31, the floor; receivers run newer C
# libraries, whose statx and stat compatibility calls are other code (glibc
# 2.33 reworked them for 64-bit time). So the tests of files dated after 2038
# run once more on the build machine's own armhf C library (Debian 12's glibc
# 2.36, libc6:armhf from scripts/install-deps --armhf).
if(CMAKE_CROSSCOMPILING)
  add_test(NAME file_times_on_newer_libc
    COMMAND ${CORVEXIN_QEMU_ARM} -L / $<TARGET_FILE:os_tests> --gtest_filter=FileTimes*:*After2038*)
  set_tests_properties(file_times_on_newer_libc PROPERTIES LABELS "newer-libc")
endif()
