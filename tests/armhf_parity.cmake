# The receiver build against the native one (tests/armhf_parity.sh). Both
# tests are registered in the native build and take the armhf program from the
# armhf preset's build folder; without that program (or root) they are
# skipped, unless CORVEXIN_REQUIRE_ARMHF=1 (scripts/test sets it after
# building both). They drive qemu themselves, so they are no tests for the
# armhf suite.
#   armhf_parity     under qemu-arm-static on the build root's C library;
#   armhf_old_root   inside the Debian 11 armhf root: glibc 2.31, CPython 3.9
#                    and 2.7, the root's own /lib and /usr/lib
#                    (tests/in_old_root.sh).
if(NOT CMAKE_CROSSCOMPILING)
  set(CORVEXIN_ARMHF_BUILD_DIR ${CMAKE_SOURCE_DIR}/build/armhf
      CACHE PATH "armhf build folder whose corvexin the parity test runs")
  set(parity_arguments $<TARGET_FILE:corvexin> ${CORVEXIN_ARMHF_BUILD_DIR}/app/corvexin ${CORVEXIN_PLUGIN_DIR}
      ${CORVEXIN_ARMHF_BUILD_DIR}/plugin-folder)
  add_test(NAME armhf_parity
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/armhf_parity.sh ${parity_arguments})
  set_tests_properties(armhf_parity PROPERTIES
    SKIP_RETURN_CODE 77
    ENVIRONMENT "QEMU_LD_PREFIX=${CMAKE_SOURCE_DIR}/build/roots/bullseye-build"
    LABELS "armhf-parity")
  add_test(NAME armhf_old_root
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/armhf_parity.sh --old-root ${parity_arguments})
  set_tests_properties(armhf_old_root PROPERTIES
    SKIP_RETURN_CODE 77
    LABELS "armhf-old-root")
  # The real-host scenarios with the armhf plug-in folder, under the old
  # root's own CPython 3.9, and its CPython 2.7, and C library, both image
  # families.
  foreach(root_python python3 python2.7)
    set(name armhf_old_root_scenarios)
    if(root_python STREQUAL "python2.7")
      set(name armhf_old_root_scenarios_py27)
    endif()
    add_test(NAME ${name}
      COMMAND ${CORVEXIN_DRIVER_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/python/run_host_scenarios.py
        --old-root ${CMAKE_SOURCE_DIR}/build/roots/bullseye-armhf --root-python /usr/bin/${root_python}
        --plugin-folder ${CORVEXIN_ARMHF_BUILD_DIR}/plugin-folder --module required)
    set_tests_properties(${name} PROPERTIES
      SKIP_RETURN_CODE 77 TIMEOUT 1800
      LABELS "armhf-old-root")
  endforeach()
endif()
