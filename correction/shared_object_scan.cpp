/*
 * Checks, from a file fed in chunks of any size, that it is a shared object for the expected ELF
 * identity whose DT_SONAME is the expected name. feed keeps the first 64 KiB, reads the ELF and
 * program headers once that much has arrived (or in finish for a shorter file), and from then on
 * copies the dynamic segment's bytes as they pass. On every chunk it also records the file offsets
 * where the name followed by a NUL occurs. finish parses the dynamic entries, maps the string
 * table's address to a file offset through the PT_LOAD segments, and accepts only if the DT_SONAME
 * string starts at one of the recorded offsets. The first failure is kept as a message and stops
 * further work.
 */
#include "correction/shared_object_scan.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace corvexin {

namespace {

// The ELF and program headers must lie within this much of the file's
// start, as every linker puts them (right after the ELF header).
constexpr std::uint64_t kKeptStart = 64 * 1024;
// A real library's dynamic segment holds a few dozen entries.
constexpr std::uint64_t kMaxDynamic = 64 * 1024;
// At most this many occurrences of the name are recorded; later ones are not searched for.
constexpr std::size_t kMaxNamePlaces = 256;

constexpr unsigned char kMagic[] = {0x7f, 'E', 'L', 'F'};
constexpr std::size_t kIdentClass = 4;
constexpr std::size_t kIdentData = 5;
constexpr std::uint16_t kTypeSharedObject = 3;  // ET_DYN
constexpr std::uint32_t kSegmentLoad = 1;       // PT_LOAD
constexpr std::uint32_t kSegmentDynamic = 2;    // PT_DYNAMIC
constexpr std::uint64_t kDynamicNull = 0;       // DT_NULL
constexpr std::uint64_t kDynamicStringTable = 5;  // DT_STRTAB
constexpr std::uint64_t kDynamicStringSize = 10;  // DT_STRSZ
constexpr std::uint64_t kDynamicName = 14;        // DT_SONAME

// Reads an unsigned number of `width` bytes at `at`: bytes 01 02 read with width 2 give 0x0201
// little-endian and 0x0102 big-endian. Callers keep at + width within bytes.
std::uint64_t readNumber(std::string_view bytes, std::size_t at, std::size_t width, bool big_endian) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i) {
        const auto byte = static_cast<unsigned char>(bytes[at + (big_endian ? i : width - 1 - i)]);
        value = (value << 8) | byte;
    }
    return value;
}

// a + b, or nothing when it does not fit in 64 bits.
std::optional<std::uint64_t> add(std::uint64_t a, std::uint64_t b) {
    // Comparing against max - b avoids computing a wrapped sum; a = max, b = 1 gives nothing.
    if (a > std::numeric_limits<std::uint64_t>::max() - b) return std::nullopt;
    return a + b;
}

}  // namespace

// The name with its terminating NUL is what is searched for, so a longer string that merely begins
// with the name does not match.
SharedObjectScan::SharedObjectScan(std::string soname, const ElfIdentity& machine)
    : soname_(std::move(soname)), name_with_end_(soname_ + '\0'), machine_(machine) {}

void SharedObjectScan::feed(std::string_view bytes) {
    // `at` is the file offset of this chunk's first byte; fed_ counts every byte, even after a
    // failure.
    const std::uint64_t at = fed_;
    fed_ += bytes.size();
    if (failure_) return;
    scanForName(bytes);
    // Headers are parsed as soon as the kept start is full; a shorter file has them parsed by
    // finish.
    if (start_.size() < kKeptStart) {
        const std::size_t keep = std::min<std::uint64_t>(bytes.size(), kKeptStart - start_.size());
        start_.append(bytes.substr(0, keep));
        if (start_.size() == kKeptStart) readHeaders();
    }
    // Parts of the dynamic segment fed before the headers were read were copied by readHeaders;
    // this copies the rest as it arrives.
    if (!headers_read_ || failure_ || dynamic_.empty()) return;
    // The part of these bytes that falls in the dynamic segment.
    const std::uint64_t begin = std::max(at, dynamic_offset_);
    const std::uint64_t end = std::min<std::uint64_t>(fed_, dynamic_offset_ + dynamic_.size());
    if (begin < end) {
        std::memcpy(dynamic_.data() + (begin - dynamic_offset_), bytes.data() + (begin - at), end - begin);
    }
}

void SharedObjectScan::scanForName(std::string_view bytes) {
    const std::size_t length = name_with_end_.size();
    // tail_at is the file offset of the kept tail's first byte.
    const std::uint64_t tail_at = fed_ - bytes.size() - name_tail_.size();
    // Places that begin in the kept tail and run into these bytes.
    const std::string joined = name_tail_ + std::string(bytes.substr(0, std::min(bytes.size(), length - 1)));
    for (std::size_t i = 0; i < name_tail_.size() && name_places_.size() < kMaxNamePlaces; ++i) {
        if (joined.compare(i, length, name_with_end_) == 0) name_places_.push_back(tail_at + i);
    }
    const std::uint64_t at = fed_ - bytes.size();
    for (std::size_t i = bytes.find(name_with_end_); i != std::string_view::npos && name_places_.size() < kMaxNamePlaces;
         i = bytes.find(name_with_end_, i + 1)) {
        name_places_.push_back(at + i);
    }
    // The new tail is the last length - 1 bytes of tail plus chunk, which also covers short
    // chunks: with a 7-byte name (8 with NUL) the tail holds 7 bytes, and after a 3-byte chunk it
    // is the old tail's last 4 plus those 3.
    const std::string kept = name_tail_ + std::string(bytes.substr(bytes.size() - std::min(bytes.size(), length - 1)));
    name_tail_ = kept.substr(kept.size() - std::min(kept.size(), length - 1));
}

void SharedObjectScan::readHeaders() {
    // Set first, so that every return below leaves the headers read and finish does not parse them
    // again.
    headers_read_ = true;
    const std::string_view file = start_;
    // 16 bytes cover e_ident, whose class and byte-order bytes are read next.
    if (file.size() < 16 || std::memcmp(file.data(), kMagic, sizeof kMagic) != 0) {
        failure_ = "not an ELF file";
        return;
    }
    ElfIdentity found;
    found.elf_class = static_cast<std::uint8_t>(file[kIdentClass]);
    found.byte_order = static_cast<std::uint8_t>(file[kIdentData]);
    if ((found.elf_class != 1 && found.elf_class != 2) || (found.byte_order != 1 && found.byte_order != 2)) {
        failure_ = "an ELF file of unknown class or byte order";
        return;
    }
    wide_ = found.elf_class == 2;
    big_endian_ = found.byte_order == 2;
    // The ELF header is 64 bytes for class 2 (64-bit) and 52 for class 1.
    const std::size_t header_size = wide_ ? 64 : 52;
    if (file.size() < header_size) {
        failure_ = "truncated";
        return;
    }
    const std::size_t word = wide_ ? 8 : 4;
    found.machine = static_cast<std::uint16_t>(readNumber(file, 18, 2, big_endian_));
    // Class, byte order and machine together must equal the expected identity.
    if (found != machine_) {
        failure_ = "built for " + describe(found);
        return;
    }
    const auto type = readNumber(file, 16, 2, big_endian_);
    if (type != kTypeSharedObject) {
        failure_ = "an ELF file of type " + std::to_string(type) + ", not a shared object (ET_DYN)";
        return;
    }
    // e_phoff, e_phentsize and e_phnum; entries are stepped by entry_size and only their leading
    // fields are read, so a larger entry size than needed is accepted.
    const std::uint64_t table = readNumber(file, wide_ ? 32 : 28, word, big_endian_);
    const std::uint64_t entry_size = readNumber(file, wide_ ? 54 : 42, 2, big_endian_);
    const std::uint64_t count = readNumber(file, wide_ ? 56 : 44, 2, big_endian_);
    const std::uint64_t needed_size = wide_ ? 56 : 32;
    if (count == 0 || entry_size < needed_size) {
        failure_ = "no usable program headers";
        return;
    }
    // entry_size and count are 16-bit, so their product fits; only the addition to table can
    // overflow. The whole table must lie in the kept start.
    const std::optional<std::uint64_t> table_end = add(table, entry_size * count);
    if (!table_end || *table_end > file.size()) {
        // The kept start is the whole file only when the file is shorter.
        failure_ = file.size() < kKeptStart ? "truncated" : "program headers out of place";
        return;
    }
    bool have_dynamic = false;
    std::uint64_t dynamic_size = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        // Fits in size_t, since the table's end was checked against the kept start.
        const std::size_t at = static_cast<std::size_t>(table + i * entry_size);
        const auto kind = readNumber(file, at, 4, big_endian_);
        // Elf64_Phdr puts p_flags second; Elf32_Phdr puts it after p_memsz.
        const std::uint64_t offset = readNumber(file, at + (wide_ ? 8 : 4), word, big_endian_);
        const std::uint64_t address = readNumber(file, at + (wide_ ? 16 : 8), word, big_endian_);
        const std::uint64_t size = readNumber(file, at + (wide_ ? 32 : 16), word, big_endian_);
        // Every PT_LOAD is kept for mapping the string table's address later; only the first
        // PT_DYNAMIC counts.
        if (kind == kSegmentLoad) {
            loads_.push_back({offset, address, size});
        } else if (kind == kSegmentDynamic && !have_dynamic) {
            have_dynamic = true;
            dynamic_offset_ = offset;
            dynamic_size = size;
        }
    }
    if (!have_dynamic || dynamic_size == 0) {
        failure_ = "no dynamic section";
        return;
    }
    // The add check keeps dynamic_offset_ + size from overflowing in feed and readDynamic.
    if (dynamic_size > kMaxDynamic || !add(dynamic_offset_, dynamic_size)) {
        failure_ = "a dynamic section of implausible size";
        return;
    }
    dynamic_.assign(static_cast<std::size_t>(dynamic_size), '\0');
    // The part already fed: all of it lies in the kept start.
    const std::uint64_t kept_end = std::min<std::uint64_t>(start_.size(), dynamic_offset_ + dynamic_size);
    if (dynamic_offset_ < kept_end) {
        std::memcpy(dynamic_.data(), start_.data() + dynamic_offset_, kept_end - dynamic_offset_);
    }
}

std::optional<std::string> SharedObjectScan::readDynamic() const {
    // The file must have been fed through the end of the dynamic segment; otherwise dynamic_ still
    // holds zeros there.
    if (dynamic_offset_ + dynamic_.size() > fed_) return "truncated";
    const std::size_t word = wide_ ? 8 : 4;
    std::optional<std::uint64_t> name_at;
    std::optional<std::uint64_t> table_address;
    std::optional<std::uint64_t> table_size;
    // Entries are tag/value pairs of one word each; the first DT_NULL ends the list and only the
    // first occurrence of each tag counts.
    for (std::size_t at = 0; at + 2 * word <= dynamic_.size(); at += 2 * word) {
        const std::uint64_t tag = readNumber(dynamic_, at, word, big_endian_);
        const std::uint64_t value = readNumber(dynamic_, at + word, word, big_endian_);
        if (tag == kDynamicNull) break;
        if (tag == kDynamicName && !name_at) name_at = value;
        if (tag == kDynamicStringTable && !table_address) table_address = value;
        if (tag == kDynamicStringSize && !table_size) table_size = value;
    }
    if (!name_at) return "no DT_SONAME";
    if (!table_address) return "no string table";
    // The name's index is checked against the table size only when DT_STRSZ is present.
    if (table_size && *name_at >= *table_size) return "a DT_SONAME outside its string table";
    // The string table's place in the file: the loaded segment that maps
    // its address.
    std::optional<std::uint64_t> name_offset;
    for (const Load& load : loads_) {
        // The table address must fall inside the segment's file size; the first segment that maps
        // it decides, even if the sums below then overflow.
        if (*table_address < load.address || *table_address - load.address >= load.size) continue;
        const std::optional<std::uint64_t> table_offset = add(load.offset, *table_address - load.address);
        // A table at address 0x11000 in a segment at address 0x10000 and file offset 0x8000 lies
        // at offset 0x9000; a name index of 0x20 gives 0x9020.
        if (table_offset) name_offset = add(*table_offset, *name_at);
        break;
    }
    if (!name_offset) return "a string table outside the file";
    // The offset must be one where the name plus NUL was seen; only the first kMaxNamePlaces such
    // places were recorded.
    if (std::find(name_places_.begin(), name_places_.end(), *name_offset) == name_places_.end()) {
        return "its DT_SONAME is not " + soname_;
    }
    return std::nullopt;
}

std::optional<std::string> SharedObjectScan::finish() {
    // A file shorter than the kept start has its headers read only here, from all of its bytes.
    if (!headers_read_ && !failure_) readHeaders();
    if (failure_) return failure_;
    return readDynamic();
}

}  // namespace corvexin
