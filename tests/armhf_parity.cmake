# The receiver build against the native one (tests/armhf_parity.sh). It is
# registered in the native build and takes the armhf program from the armhf
# preset's build folder; without that program it is skipped, unless
# CORVEXIN_REQUIRE_ARMHF=1 (scripts/test sets it after building both).
if(NOT CMAKE_CROSSCOMPILING)
  set(CORVEXIN_ARMHF_BUILD_DIR ${CMAKE_SOURCE_DIR}/build/armhf
      CACHE PATH "armhf build folder whose corvexin the parity test runs")
  add_test(NAME armhf_parity
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/armhf_parity.sh
      $<TARGET_FILE:corvexin> ${CORVEXIN_ARMHF_BUILD_DIR}/app/corvexin
      ${CORVEXIN_PLUGIN_DIR})
  set_tests_properties(armhf_parity PROPERTIES
    SKIP_RETURN_CODE 77
    LABELS "armhf-parity")
endif()
