/*
 * Builds a minimal ELF shared object byte by byte. Writer appends each integer at the width and
 * byte order the identity calls for, and tinyLibrary computes every offset first (header, two
 * program headers, string table, word-aligned dynamic section, body) so the headers can point to
 * parts written after them. otherMachine returns an identity whose machine differs from the
 * running program's.
 */
#include "testing/tiny_library.h"

#include <cstdint>

namespace corvexin::test_support {

namespace {

class Writer {
public:
    Writer(bool wide, bool big_endian) : wide_(wide), big_endian_(big_endian) {}
    void number(std::uint64_t value, std::size_t width) {
        for (std::size_t i = 0; i < width; ++i) {
            // Big endian writes the highest byte first: 0x0102 at width 2 gives bytes 01 02,
            // little endian gives 02 01.
            const std::size_t shift = 8 * (big_endian_ ? width - 1 - i : i);
            bytes_ += static_cast<char>((value >> shift) & 0xff);
        }
    }
    void word(std::uint64_t value) { number(value, wide_ ? 8 : 4); }
    void half(std::uint64_t value) { number(value, 2); }
    void four(std::uint64_t value) { number(value, 4); }
    std::string bytes_;

private:
    bool wide_;
    bool big_endian_;
};

}  // namespace

std::string tinyLibrary(std::string_view soname, std::string_view body, const ElfIdentity& identity, unsigned type) {
    const bool wide = identity.elf_class == 2;
    const bool big = identity.byte_order == 2;
    const std::size_t header = wide ? 64 : 52;
    const std::size_t program_header = wide ? 56 : 32;
    const std::size_t word = wide ? 8 : 4;
    // The table starts with a NUL so index 0 is the empty name; the soname thus sits at index 1,
    // which DT_SONAME names.
    const std::string strings = std::string(1, '\0') + std::string(soname) + '\0';
    const std::size_t strings_at = header + 2 * program_header;
    std::size_t dynamic_at = strings_at + strings.size();
    // Rounds up to the word size: in the 32-bit case the strings start at 52 + 64 = 116, and
    // soname "libx.so" makes 9 bytes of strings, so 125 rounds up to 128.
    dynamic_at += (word - dynamic_at % word) % word;
    // Four dynamic entries of two words each, tag then value.
    const std::size_t dynamic_size = 4 * 2 * word;
    const std::size_t total = dynamic_at + dynamic_size + body.size();

    Writer out(wide, big);
    out.bytes_ = std::string("\x7f" "ELF", 4);
    out.bytes_ += static_cast<char>(identity.elf_class);
    out.bytes_ += static_cast<char>(identity.byte_order);
    out.bytes_ += '\x01';  // EI_VERSION
    out.bytes_.resize(16, '\0');
    out.half(type);
    out.half(identity.machine);
    out.four(1);                       // e_version
    out.word(0);                       // e_entry
    out.word(header);                  // e_phoff
    out.word(0);                       // e_shoff
    out.four(0);                       // e_flags
    out.half(header);                  // e_ehsize
    out.half(program_header);          // e_phentsize
    out.half(2);                       // e_phnum
    out.half(0);                       // e_shentsize
    out.half(0);                       // e_shnum
    out.half(0);                       // e_shstrndx
    // Segments: (type, offset, address, size), the address equal to the offset.
    const auto segment = [&](std::uint32_t kind, std::uint64_t offset, std::uint64_t size) {
        out.four(kind);
        // The 64-bit program header has p_flags right after p_type, the 32-bit one after p_memsz,
        // so one of the two four-byte writes runs per class.
        if (wide) out.four(4);  // p_flags
        out.word(offset);
        out.word(offset);       // p_vaddr
        out.word(offset);       // p_paddr
        out.word(size);         // p_filesz
        out.word(size);         // p_memsz
        if (!wide) out.four(4);
        out.word(0x1000);  // p_align
    };
    segment(1, 0, total);
    segment(2, dynamic_at, dynamic_size);
    out.bytes_ += strings;
    out.bytes_.resize(dynamic_at, '\0');
    out.word(5);  // DT_STRTAB
    out.word(strings_at);
    out.word(10);  // DT_STRSZ
    out.word(strings.size());
    out.word(14);  // DT_SONAME
    out.word(1);
    out.word(0);  // DT_NULL
    out.word(0);
    out.bytes_ += body;
    return out.bytes_;
}

ElfIdentity otherMachine() {
    const ElfIdentity running = runningProgramIdentity();
    constexpr std::uint16_t kArm = 40;
    constexpr std::uint16_t kX86_64 = 62;
    if (running.machine == kArm) return {2, 1, kX86_64};
    return {1, 1, kArm};
}

}  // namespace corvexin::test_support
