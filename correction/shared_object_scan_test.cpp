/*
 * Tests that the running program's identity matches the ELF header of its own file, then runs
 * SharedObjectScan over a tiny library and over copies of it with one header field overwritten.
 * Each case is fed in pieces of 1, 7, 4096 and 1 MiB bytes, and every piece size must give the
 * same verdict. Overwritten fields are written in the running program's byte order, at offsets
 * taken from the ELF header layout of the running class, so the same table serves 32-bit and
 * 64-bit builds.
 */
#include "correction/shared_object_scan.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "testing/tiny_library.h"

namespace corvexin {
namespace {

using test_support::otherMachine;
using test_support::tinyLibrary;

// The identity the program was compiled for is the one the kernel loaded it
// as (under qemu-arm too, which shows the ARM program as /proc/self/exe).
TEST(ElfIdentity, RunningProgramIdentityIsThatOfThisProgramsOwnFile) {
    // Only the first 20 bytes are needed: the class at byte 4, the byte order at byte 5 and the
    // two-byte e_machine at bytes 18 and 19.
    std::ifstream self("/proc/self/exe", std::ios::binary);
    char header[20] = {};
    ASSERT_TRUE(self.read(header, sizeof header));
    const ElfIdentity running = runningProgramIdentity();
    EXPECT_EQ(running.elf_class, static_cast<unsigned char>(header[4]));
    EXPECT_EQ(running.byte_order, static_cast<unsigned char>(header[5]));
    const auto low = static_cast<unsigned char>(header[18]);
    const auto high = static_cast<unsigned char>(header[19]);
    // With byte order 1 (little-endian) the first byte is the low one, so bytes 0x34 0x12 give
    // 0x1234; otherwise the first byte is the high one and the same bytes give 0x3412.
    EXPECT_EQ(running.machine, running.byte_order == 1 ? low | high << 8 : high | low << 8);
}

// Feeds `bytes` in consecutive pieces of `piece` bytes, and substr clamps the last one: a 10-byte
// input with pieces of 7 is fed as 7 and then 3. An empty input is fed nothing and goes straight
// to finish.
std::optional<std::string> scan(const std::string& bytes, std::size_t piece, const std::string& name = "libssl.so.1.0.0") {
    SharedObjectScan scanner(name, runningProgramIdentity());
    for (std::size_t at = 0; at < bytes.size(); at += piece) scanner.feed(std::string_view(bytes).substr(at, piece));
    return scanner.finish();
}

// Writes the low `width` bytes of `value` at `at`, in the running program's byte order; `at +
// width` must lie within `bytes`. Example: 0x0102 with width 2 gives 02 01 when little-endian and
// 01 02 when big-endian.
void putNumber(std::string& bytes, std::size_t at, std::uint64_t value, std::size_t width) {
    const bool big = runningProgramIdentity().byte_order == 2;
    for (std::size_t i = 0; i < width; ++i) bytes[at + (big ? width - 1 - i : i)] = static_cast<char>(value >> (8 * i));
}

// Every file fed whole, byte by byte and in pieces that split its fields; a
// hostile one is refused without reading outside what was fed (the
// sanitizer builds run this too).
TEST(SharedObjectScan, JudgesEachFileTheSameInPiecesOfAnySize) {
    const ElfIdentity running = runningProgramIdentity();
    const bool wide = running.elf_class == 2;
    const std::string good = tinyLibrary("libssl.so.1.0.0", "CORVEXIN TEST LIBRARY");
    // These are the offsets of e_phoff (32 or 28) and e_phnum (56 or 44) in a 64-bit or 32-bit ELF
    // header.
    const std::size_t phoff = wide ? 32 : 28;
    const std::size_t phnum = wide ? 56 : 44;
    const std::size_t dynamic_header = (wide ? 64 : 52) + (wide ? 56 : 32);  // the second program header
    // p_offset lies 8 bytes into a 64-bit program header, after p_type and p_flags, and 4 bytes
    // into a 32-bit one.
    const std::size_t dynamic_offset = dynamic_header + (wide ? 8 : 4);
    // p_filesz lies 32 bytes into a 64-bit program header and 16 into a 32-bit one.
    const std::size_t dynamic_size = dynamic_header + (wide ? 32 : 16);
    const auto with = [&](std::size_t at, std::uint64_t value, std::size_t width) {
        std::string bytes = good;
        putNumber(bytes, at, value, width);
        return bytes;
    };
    const std::size_t word = wide ? 8 : 4;
    struct Case {
        const char* name;
        std::string bytes;
        std::optional<std::string> problem;
    };
    // The huge offsets fill the whole word: ~0 shifted by 0 or 32 bits gives all ones in 8 or 4
    // bytes. The dynamic offset shifted one bit further is the largest signed value of that width.
    // Either one wraps if it is added to a size without a check.
    const std::vector<Case> cases = {
        {"a good library", good, std::nullopt},
        {"a good library padded far past the kept start", good + std::string(200000, 'p'), std::nullopt},
        {"its name in the padding too", good + "libssl.so.1.0.0" + std::string(1, '\0'), std::nullopt},
        {"empty", "", "not an ELF file"},
        {"text", "libssl.so.1.0.0 is not here.\n", "not an ELF file"},
        {"the ELF magic alone", "\x7f" "ELF", "not an ELF file"},
        {"the identity bytes alone", good.substr(0, 16), "truncated"},
        {"cut inside the program headers", good.substr(0, dynamic_header + 4), "truncated"},
        {"cut before the dynamic section ends", good.substr(0, good.size() - 40), "truncated"},
        {"another machine", tinyLibrary("libssl.so.1.0.0", "", otherMachine()), "built for " + describe(otherMachine())},
        {"an unknown class", with(4, 7, 1), "an ELF file of unknown class or byte order"},
        {"a program", tinyLibrary("libssl.so.1.0.0", "", running, 2),
         "an ELF file of type 2, not a shared object (ET_DYN)"},
        {"another SONAME", tinyLibrary("libssl.so.1.0.2", ""), "its DT_SONAME is not libssl.so.1.0.0"},
        {"a SONAME that only begins with the name", tinyLibrary("libssl.so.1.0.0.bak", ""),
         "its DT_SONAME is not libssl.so.1.0.0"},
        {"program headers at a huge offset", with(phoff, ~std::uint64_t{0} >> (wide ? 0 : 32), word), "truncated"},
        {"program headers beyond the kept start", with(phoff, 70000, word) + std::string(70000, 'p'),
         "program headers out of place"},
        {"program headers past the end", with(phoff, good.size(), word), "truncated"},
        {"no program headers", with(phnum, 0, 2), "no usable program headers"},
        {"a dynamic section at a huge offset", with(dynamic_offset, ~std::uint64_t{0} >> (wide ? 1 : 33), word),
         "truncated"},
        {"a dynamic section of 4 GB", with(dynamic_size, 0xffffffffu, word),
         "a dynamic section of implausible size"},
        {"a dynamic section past the end", with(dynamic_offset, good.size() - 8, word), "truncated"},
    };
    for (const Case& c : cases) {
        // 7 splits multi-byte header fields across pieces, while 1 << 20 exceeds every case here,
        // so that file is fed whole.
        for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{4096}, std::size_t{1} << 20}) {
            SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
            EXPECT_EQ(scan(c.bytes, piece), c.problem);
        }
    }
}

}  // namespace
}  // namespace corvexin
