/*
 * Gives the ELF identity of the running program and turns identities into readable text. The
 * machine number is chosen at compile time from the compiler's target macros. Class and byte order
 * come from the pointer size and the compiler's byte-order macro. describe joins machineName with
 * words for the class and the order.
 */
#include "correction/elf_identity.h"

namespace corvexin {

namespace {

// e_machine values of the System V ABI.
constexpr std::uint16_t kMachineX86 = 3;
constexpr std::uint16_t kMachineMips = 8;
constexpr std::uint16_t kMachinePowerPc = 20;
constexpr std::uint16_t kMachinePowerPc64 = 21;
constexpr std::uint16_t kMachineS390 = 22;
constexpr std::uint16_t kMachineArm = 40;
constexpr std::uint16_t kMachineX86_64 = 62;
constexpr std::uint16_t kMachineAArch64 = 183;
constexpr std::uint16_t kMachineRiscV = 243;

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
// Tested before __powerpc__, which 64-bit PowerPC compilers also define.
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
    // EI_CLASS is 2 for 8-byte pointers and 1 otherwise, so a 64-bit build gives 2.
    identity.elf_class = sizeof(void*) == 8 ? 2 : 1;
    // EI_DATA is 1 for little-endian and 2 otherwise; the comparison is settled at compile time.
    identity.byte_order = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? 1 : 2;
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
        // A number with no name here is printed in decimal, so 4711 gives "machine 4711".
        default: return "machine " + std::to_string(machine);
    }
}

std::string describe(const ElfIdentity& identity) {
    // Values other than 1 and 2 are reported as unknown rather than mapped to either size or
    // order.
    const char* bits = identity.elf_class == 1 ? "32-bit" : identity.elf_class == 2 ? "64-bit" : "unknown class";
    const char* order = identity.byte_order == 1   ? "little-endian"
                        : identity.byte_order == 2 ? "big-endian"
                                                   : "unknown byte order";
    return machineName(identity.machine) + ", " + bits + ", " + order;
}

}  // namespace corvexin
