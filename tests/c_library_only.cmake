# cmake [-DREADELF=<readelf>] -DPROGRAM=<file> -P c_library_only.cmake
#
# Fails unless every shared library PROGRAM's dynamic section names (its
# NEEDED entries) is part of the C library: libc, libm, the dynamic loader.
# Each other one is named. Every library the loader maps and binds is paid
# for on each run's start-up, the shortest runs most of all.
if(NOT READELF)
  find_program(READELF readelf REQUIRED)
endif()
execute_process(COMMAND ${READELF} --dynamic --wide ${PROGRAM}
  OUTPUT_VARIABLE dynamic ERROR_VARIABLE error RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${READELF} cannot read ${PROGRAM}: ${error}")
endif()
string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*\\[[^]\n]*\\]" entries "${dynamic}")
if(NOT entries)
  message(FATAL_ERROR "${PROGRAM} needs no shared library at all, which a program linked with the C library does")
endif()
set(others "")
foreach(entry IN LISTS entries)
  string(REGEX REPLACE ".*\\[(.*)\\]" "\\1" library "${entry}")
  if(NOT library MATCHES "^(libc\\.so\\.6|libm\\.so\\.6|ld-linux[-a-z0-9_]*\\.so\\.[0-9]+)$")
    list(APPEND others ${library})
  endif()
endforeach()
if(others)
  list(JOIN others ", " others)
  message(FATAL_ERROR "${PROGRAM} needs more than the C library: ${others}")
endif()
message(STATUS "${PROGRAM} needs only the C library")
