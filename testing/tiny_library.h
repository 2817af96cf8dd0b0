#pragma once

#include <string>
#include <string_view>

#include "correction/elf_identity.h"

namespace corvexin::test_support {

// The bytes of a minimal ELF shared object, as the loader takes one: an ELF
// header, a loaded segment over the whole file, a dynamic segment with a
// string table and DT_SONAME `soname`, then `body` (any marker or padding).
// Of `identity`'s class, byte order and machine; `type` is e_type (3 is
// ET_DYN).
std::string tinyLibrary(std::string_view soname, std::string_view body,
                        const ElfIdentity& identity = runningProgramIdentity(), unsigned type = 3);

// An identity other than the running program's: x86-64 on ARM, ARM elsewhere.
ElfIdentity otherMachine();

}  // namespace corvexin::test_support
