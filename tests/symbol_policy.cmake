# The symbol policy (tests/symbol_policy.py): in the armhf build it checks the
# receiver's artefacts; in the native build the checker itself is tested on
# small fixtures built here, each breaking one rule.
set(CORVEXIN_SYSTEM_PYTHON /usr/bin/python3
    CACHE FILEPATH "Debian's python3, the one that has python3-pyelftools")

if(CMAKE_CROSSCOMPILING)
  # Every receiver artefact: programs as they are, CPython modules after --module.
  add_test(NAME symbol_policy
    COMMAND ${CORVEXIN_SYSTEM_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/symbol_policy.py
      $<TARGET_FILE:corvexin> --module $<TARGET_FILE:corvexin_python>
      --module27 $<TARGET_FILE:corvexin_python27>)
  set_tests_properties(symbol_policy PROPERTIES LABELS "symbol-policy")
else()
  set(fixture_dir ${CMAKE_CURRENT_BINARY_DIR}/symbol_policy_fixtures)
  foreach(fixture good_module two_exports wrong_init needs_arc4random needs_single_threaded needs_statx
    needs_libstdcxx good_module27 needs_pyunicode)
    add_library(symbol_fixture_${fixture} MODULE ${CMAKE_CURRENT_LIST_DIR}/symbol_policy/${fixture}.cpp)
    set_target_properties(symbol_fixture_${fixture} PROPERTIES
      PREFIX "" OUTPUT_NAME ${fixture} LIBRARY_OUTPUT_DIRECTORY ${fixture_dir}
      CXX_VISIBILITY_PRESET hidden)
    if(NOT fixture STREQUAL needs_libstdcxx)
      # Only the C library and libm, so each fixture breaks its one rule.
      target_link_options(symbol_fixture_${fixture} PRIVATE -nodefaultlibs)
      target_link_libraries(symbol_fixture_${fixture} PRIVATE c m)
    endif()
  endforeach()
  add_test(NAME symbol_policy_checker
    COMMAND ${CORVEXIN_SYSTEM_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/symbol_policy/checker_test.py ${fixture_dir})
  set_tests_properties(symbol_policy_checker PROPERTIES LABELS "symbol-policy")
endif()
