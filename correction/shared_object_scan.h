#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "correction/elf_identity.h"

namespace corvexin {

// Whether a file is an ELF shared object that a program of identity
// `machine` can load under the name `soname`: type ET_DYN, that identity,
// and a DT_SONAME equal to `soname`. The file is fed once, in order, in
// pieces of any size, so that it is judged from the read that hashes it;
// memory stays bounded whatever the file holds. Every offset and size in the
// file is taken as hostile: nothing is read outside what was fed, and
// arithmetic on them never wraps.
class SharedObjectScan {
public:
    SharedObjectScan(std::string soname, const ElfIdentity& machine);

    // The next bytes of the file.
    void feed(std::string_view bytes);
    // After the last byte: nothing when the file passes, otherwise what is
    // wrong, as one phrase ("truncated", "built for ARM, 32-bit,
    // little-endian", "its DT_SONAME is not libssl.so.1.0.0").
    std::optional<std::string> finish();

private:
    struct Load {
        std::uint64_t offset;
        std::uint64_t address;
        std::uint64_t size;
    };

    void scanForName(std::string_view bytes);
    // Reads the ELF and program headers from the kept start of the file;
    // sets failure_ or where the dynamic segment lies.
    void readHeaders();
    std::optional<std::string> readDynamic() const;

    std::string soname_;
    std::string name_with_end_;  // soname_ and its terminating NUL
    ElfIdentity machine_;

    std::uint64_t fed_ = 0;
    std::string start_;  // the first kKeptStart bytes of the file
    bool headers_read_ = false;
    std::optional<std::string> failure_;

    bool big_endian_ = false;
    bool wide_ = false;  // ELFCLASS64
    std::vector<Load> loads_;
    std::uint64_t dynamic_offset_ = 0;
    std::string dynamic_;  // the dynamic segment, filled as it passes

    // Where soname_ and a NUL stand in the file, the first kMaxNamePlaces
    // found: the string table may lie before the dynamic segment that says
    // where it is, and the file is read only once.
    std::vector<std::uint64_t> name_places_;
    std::string name_tail_;  // the last bytes fed, for a name across pieces
};

}  // namespace corvexin
