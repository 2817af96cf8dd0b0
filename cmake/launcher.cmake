# corvexin_launcher(<var> <target>)
# Sets <var> to a path that runs <target>'s program on the build machine, for
# tests that start a built program themselves (CTest and gtest discovery
# already use CMAKE_CROSSCOMPILING_EMULATOR). Natively that is the program.
# In the cross build it is a script beside it that starts it under the
# emulator: a test binary running under qemu-arm cannot exec an ARM program
# directly (no binfmt handler is registered on build machines).
function(corvexin_launcher var target)
  if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
    set(${var} "$<TARGET_FILE:${target}>" PARENT_SCOPE)
    return()
  endif()
  set(emulator "")
  foreach(word IN LISTS CMAKE_CROSSCOMPILING_EMULATOR)
    string(APPEND emulator "'${word}' ")
  endforeach()
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}-launcher)
  file(GENERATE OUTPUT ${script}
    CONTENT "#!/bin/sh\nexec ${emulator}'$<TARGET_FILE:${target}>' \"$@\"\n"
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
                     GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  set(${var} ${script} PARENT_SCOPE)
endfunction()
