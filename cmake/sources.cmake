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
