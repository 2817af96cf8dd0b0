# The include rule of the plug-in code, run as a script:
#   cmake -DROOT=<source tree> -P check_includes.cmake
# The plug-in's own files (not its *_test.cpp files) under plugin/,
# correction/ and screen/ may include the contract (host/), base/, the C++
# standard library (headers with neither "/" nor ".h") and their own layer:
# correction/ and screen/ only themselves, plugin/ all three. Nothing includes
# upward, nothing reaches a host or the operating system. Fails listing every
# breach.
cmake_minimum_required(VERSION 3.25)

if(NOT ROOT)
  message(FATAL_ERROR "usage: cmake -DROOT=<source tree> -P check_includes.cmake")
endif()

set(allowed_correction host base correction)
set(allowed_screen host base screen)
set(allowed_plugin host base correction screen plugin)

set(breaches "")
set(checked 0)
foreach(folder correction screen plugin)
  file(GLOB files ${ROOT}/${folder}/*.h ${ROOT}/${folder}/*.cpp)
  list(FILTER files EXCLUDE REGEX "_test\\.cpp$")
  foreach(file IN LISTS files)
    math(EXPR checked "${checked} + 1")
    file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include")
    foreach(line IN LISTS includes)
      if(line MATCHES "#[ \t]*include[ \t]*\"([^\"]*)\"")
        set(target ${CMAKE_MATCH_1})
        string(REGEX MATCH "^[^/]+" top ${target})
        if(NOT target MATCHES "/" OR NOT top IN_LIST allowed_${folder})
          list(APPEND breaches "${file}: ${line}")
        endif()
      elseif(line MATCHES "#[ \t]*include[ \t]*<([^>]*)>")
        if(CMAKE_MATCH_1 MATCHES "[/.]")
          list(APPEND breaches "${file}: ${line}")
        endif()
      else()
        list(APPEND breaches "${file}: ${line}")
      endif()
    endforeach()
  endforeach()
endforeach()

if(checked EQUAL 0)
  message(FATAL_ERROR "no plug-in files under ${ROOT}")
endif()
if(breaches)
  list(JOIN breaches "\n  " text)
  message(FATAL_ERROR "plug-in code includes what it must not:\n  ${text}")
endif()
message(STATUS "${checked} plug-in files include only host/, base/, their own layer and the standard library")
