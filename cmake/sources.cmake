# Adds the sources of the current folder to `library` and its *_test.cpp files
# to `tests`. Files ending in _fuzz.cpp or _bench.cpp belong to their own
# targets and are left out.
function(corvexin_folder_sources library tests)
  file(GLOB all CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(lib_sources "")
  set(test_sources "")
  foreach(file IN LISTS all)
    if(file MATCHES "_test\\.cpp$")
      list(APPEND test_sources ${file})
    elseif(NOT file MATCHES "_(fuzz|bench)\\.cpp$")
      list(APPEND lib_sources ${file})
    endif()
  endforeach()
  target_sources(${library} PRIVATE ${lib_sources})
  if(CORVEXIN_TESTS AND test_sources)
    target_sources(${tests} PRIVATE ${test_sources})
  endif()
endfunction()

# The library of the current folder, corvexin_<folder>, linking `LINKS`; and,
# when the folder has *_test.cpp files and tests are built, the test program
# <folder>_tests, linking the library, `TEST_LINKS` and gmock_main.
function(corvexin_folder folder)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "LINKS;TEST_LINKS")
  add_library(corvexin_${folder} STATIC)
  target_include_directories(corvexin_${folder} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(corvexin_${folder} PUBLIC ${arg_LINKS})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(CORVEXIN_TESTS AND tests)
    add_executable(${folder}_tests)
    target_link_libraries(${folder}_tests PRIVATE corvexin_${folder} ${arg_TEST_LINKS} GTest::gmock_main)
    gtest_discover_tests(${folder}_tests DISCOVERY_TIMEOUT 60)
  endif()
  corvexin_folder_sources(corvexin_${folder} ${folder}_tests)
endfunction()
