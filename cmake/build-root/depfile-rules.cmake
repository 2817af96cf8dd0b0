# Loaded after CMake's own rules for GCC (CMAKE_USER_MAKE_RULES_OVERRIDE in
# cmake/toolchain-armhf.cmake): -MMD leaves system headers out of dependency
# files.
foreach(lang C CXX)
  set(CMAKE_DEPFILE_FLAGS_${lang} "-MMD -MT <DEP_TARGET> -MF <DEP_FILE>")
endforeach()
