#pragma once

#include <cstdint>
#include <string>

namespace corvexin {

// What the loader of a program demands of a shared object before it maps it:
// the ELF class (32 or 64 bits), the byte order and the machine.
struct ElfIdentity {
    std::uint8_t elf_class = 0;   // EI_CLASS: 1 for 32-bit, 2 for 64-bit
    std::uint8_t byte_order = 0;  // EI_DATA: 1 little-endian, 2 big-endian
    std::uint16_t machine = 0;    // e_machine
    bool operator==(const ElfIdentity&) const = default;
};

// The identity of the program that runs this code, fixed when it was
// compiled: a library for it must have the same.
ElfIdentity runningProgramIdentity();

// "x86-64", "ARM", ... or "machine 4711" for one without a name here.
std::string machineName(std::uint16_t machine);
// "ARM, 32-bit, little-endian".
std::string describe(const ElfIdentity& identity);

}  // namespace corvexin
