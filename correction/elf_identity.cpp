#include "correction/elf_identity.h"

#include <elf.h>

namespace corvexin {

namespace {

// e_machine values, as <elf.h> names them.
constexpr std::uint16_t kMachineX86 = EM_386;
constexpr std::uint16_t kMachineMips = EM_MIPS;
constexpr std::uint16_t kMachinePowerPc = EM_PPC;
constexpr std::uint16_t kMachinePowerPc64 = EM_PPC64;
constexpr std::uint16_t kMachineS390 = EM_S390;
constexpr std::uint16_t kMachineArm = EM_ARM;
constexpr std::uint16_t kMachineX86_64 = EM_X86_64;
constexpr std::uint16_t kMachineAArch64 = EM_AARCH64;
constexpr std::uint16_t kMachineRiscV = EM_RISCV;

#if defined(__x86_64__)
constexpr std::uint16_t kRunningMachine = kMachineX86_64;
#elif defined(__i386__)
constexpr std::uint16_t kRunningMachine = kMachineX86;
#elif defined(__aarch64__)
constexpr std::uint16_t kRunningMachine = kMachineAArch64;
#elif defined(__arm__)
constexpr std::uint16_t kRunningMachine = kMachineArm;
#elif defined(__mips__)
constexpr std::uint16_t kRunningMachine = kMachineMips;
#elif defined(__powerpc64__)
constexpr std::uint16_t kRunningMachine = kMachinePowerPc64;
#elif defined(__powerpc__)
constexpr std::uint16_t kRunningMachine = kMachinePowerPc;
#elif defined(__s390__)
constexpr std::uint16_t kRunningMachine = kMachineS390;
#elif defined(__riscv)
constexpr std::uint16_t kRunningMachine = kMachineRiscV;
#else
#error "the ELF machine of this target is not known here: add it"
#endif

}  // namespace

ElfIdentity runningProgramIdentity() {
    ElfIdentity identity;
    identity.elf_class = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
    identity.byte_order = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? ELFDATA2LSB : ELFDATA2MSB;
    identity.machine = kRunningMachine;
    return identity;
}

std::string machineName(std::uint16_t machine) {
    switch (machine) {
        case kMachineX86: return "x86";
        case kMachineMips: return "MIPS";
        case kMachinePowerPc: return "PowerPC";
        case kMachinePowerPc64: return "PowerPC 64";
        case kMachineS390: return "S/390";
        case kMachineArm: return "ARM";
        case kMachineX86_64: return "x86-64";
        case kMachineAArch64: return "AArch64";
        case kMachineRiscV: return "RISC-V";
        default: return "machine " + std::to_string(machine);
    }
}

std::string describe(const ElfIdentity& identity) {
    const char* bits = identity.elf_class == 1 ? "32-bit" : identity.elf_class == 2 ? "64-bit" : "unknown class";
    const char* order = identity.byte_order == 1   ? "little-endian"
                        : identity.byte_order == 2 ? "big-endian"
                                                   : "unknown byte order";
    return machineName(identity.machine) + ", " + bits + ", " + order;
}

}  // namespace corvexin
