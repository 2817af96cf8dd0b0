# The project's one version is project(VERSION) in CMakeLists.txt. This hands
# it on to what is not CMake, rewritten only when it changes:
#   <build>/version.txt: the version and a line break; scripts/package reads it.
#   <build>/generated/corvexin_version.h: CORVEXIN_VERSION, a string literal,
#   for C++ that links the corvexin_version target.
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/version.txt CONTENT "${PROJECT_VERSION}\n")
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/generated/corvexin_version.h
  CONTENT "#pragma once\n// Generated from project(VERSION) by cmake/version.cmake.\n#define CORVEXIN_VERSION \"${PROJECT_VERSION}\"\n")
add_library(corvexin_version INTERFACE)
target_include_directories(corvexin_version INTERFACE ${CMAKE_BINARY_DIR}/generated)
