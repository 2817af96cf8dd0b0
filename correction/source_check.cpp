/*
 * Reads a folder's SHA256SUMS list into a map and judges each library source by feeding its bytes
 * once to a SHA-256, a quick FNV-1a sum and the ELF scan. Two reader wrappers let a copy share
 * that read, or refuse the copy when its bytes no longer have the quick sum the check saw.
 * SourceChecks keeps, for one run, each folder's list and each source's verdict together with the
 * status it had then. A SourceVerification holds a reference to the Checksums it is given, so that
 * object must outlive it; finish is called once, after the last feed.
 */
#include "correction/source_check.h"

#include <algorithm>
#include <exception>

#include "base/path.h"
#include "correction/verified_copies.h"
#include "host/error.h"

namespace corvexin {

namespace {

// A list longer than this is no list of two libraries.
constexpr std::size_t kMaxChecksumsSize = 64 * 1024;
// Bytes read per piece when a source is read for its check alone.
constexpr std::size_t kPieceSize = 64 * 1024;

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

char lowerCase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string checksumsPath(const std::string& folder) { return host::joinPath(folder, kChecksumsName); }

}  // namespace

Checksums parseChecksums(std::string_view text) {
    Checksums list;
    list.present = true;
    std::size_t number = 0;
    while (!text.empty()) {
        ++number;
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.empty()) continue;
        // "<64 hex digits><space><space for text, * for binary><name>"
        const bool shaped = line.size() > 66 && line[64] == ' ' && (line[65] == ' ' || line[65] == '*') &&
                            std::all_of(line.begin(), line.begin() + 64, isHexDigit);
        // The shape needs more than 66 characters, so at least one name byte must follow the 64
        // digits, the space and the mode mark. Any failure clears the map, so a list with a
        // problem carries no partial entries.
        if (!shaped) {
            list.problem = "line " + std::to_string(number) + " is not in sha256sum's format";
            list.digests.clear();
            return list;
        }
        std::string digest(line.substr(0, 64));
        // Stored in lower case, as the header promises, so sums written in "A"*64 and in "a"*64
        // are the same entry.
        for (char& c : digest) c = lowerCase(c);
        // The name is everything from column 66 to the end of the line, so spaces and a trailing
        // '\r' are kept in it.
        const std::string name(line.substr(66));
        const auto [place, added] = list.digests.emplace(name, digest);
        // A repeated name with the same sum is accepted as one entry; only a different sum refuses
        // the list.
        if (!added && place->second != digest) {
            list.problem = "line " + std::to_string(number) + " gives " + name + " a second, different sum";
            list.digests.clear();
            return list;
        }
    }
    return list;
}

namespace {

// The list at `path`, examined by `lstat` and opened by `open`.
template <class Lstat, class Open>
Checksums readChecksumsWith(const std::string& path, Lstat lstat, Open open) {
    Checksums none;
    try {
        // A missing list leaves `present` false, so sources in that folder are judged by the ELF
        // scan alone.
        if (lstat().kind == host::EntryKind::Missing) return none;
        const std::unique_ptr<host::FileReader> reader = open();
        // The buffer is one byte larger than the limit, so an oversized list is detected after at
        // most 65537 bytes are read, and the read never grows without bound.
        std::string text(kMaxChecksumsSize + 1, '\0');
        std::size_t used = 0;
        while (used < text.size()) {
            const std::size_t n = reader->read({text.data() + used, text.size() - used});
            if (n == 0) break;
            used += n;
        }
        // Example: a list of 65537 bytes fills the buffer, used becomes 65537 > 65536, and the
        // list is refused without being parsed.
        if (used > kMaxChecksumsSize) {
            none.present = true;
            none.problem = path + ": larger than any list of the package's libraries";
            return none;
        }
        text.resize(used);
        Checksums list = parseChecksums(text);
        if (list.problem) list.problem = path + ": " + *list.problem;
        return list;
    } catch (const std::exception& error) {
        none.present = true;
        none.problem = error.what();
        return none;
    }
}

}  // namespace

Checksums readChecksums(host::FileSystem& files, const std::string& folder) {
    const std::string path = checksumsPath(folder);
    return readChecksumsWith(
        path, [&] { return files.lstat(path); }, [&] { return files.openRead(path); });
}

// The opened folder is asked for the bare file name, while messages still show the full path.
Checksums readChecksums(host::Folder& opened, const std::string& folder) {
    const std::string name(kChecksumsName);
    return readChecksumsWith(
        checksumsPath(folder), [&] { return opened.lstat(name); }, [&] { return opened.openRead(name); });
}

SourceVerification::SourceVerification(const std::string& source, const Checksums& checksums)
    : source_(source), checksums_(checksums), scan_(host::baseName(source), runningProgramIdentity()) {}

// Every piece goes to all three judges, so a single pass over the file serves the hash, the quick
// sum and the scan.
void SourceVerification::feed(std::string_view bytes) {
    hash_.update(bytes);
    quick_.update(bytes);
    scan_.feed(bytes);
}

std::optional<SourceDamage> SourceVerification::finish() {
    // Taken before any verdict, so quickSum() is valid whichever way finish returns.
    quick_sum_ = quick_.value();
    const Sha256::Digest digest = hash_.finish();
    if (checksums_.present) {
        // An unreadable or unparsable list refuses every source in its folder, whatever its bytes.
        if (checksums_.problem) {
            return SourceDamage{"the package's checksums cannot be read",
                                source_ + ": cannot be checked against the package's checksums: " + *checksums_.problem};
        }
        // Looked up by base name, since the list names files without their folder.
        const auto entry = checksums_.digests.find(host::baseName(source_));
        if (entry == checksums_.digests.end()) {
            return SourceDamage{"not in the package's checksums",
                                source_ + ": not listed in the package's checksums (" + std::string(kChecksumsName) + ")"};
        }
        // The list's digest is lower case, so it is compared with the hex text of the computed
        // digest.
        if (entry->second != Sha256::hex(digest)) {
            return SourceDamage{"checksum mismatch", source_ + ": does not match the package's checksum"};
        }
    }
    // The ELF scan is consulted only after the checksum tests pass, so a source that fails both is
    // reported for its checksum.
    if (const std::optional<std::string> wrong = scan_.finish()) {
        const std::string what = "not an ELF shared object for this machine (" +
                                 machineName(runningProgramIdentity().machine) + "): " + *wrong;
        return SourceDamage{what, source_ + ": " + what};
    }
    return std::nullopt;
}

// Reads until a read returns 0, handing each piece to the verification, then judges. If a read
// throws, the exception leaves without finish being called.
std::optional<SourceDamage> verifyRest(host::FileReader& reader, SourceVerification& verification) {
    std::string piece(kPieceSize, '\0');
    for (;;) {
        const std::size_t n = reader.read({piece.data(), piece.size()});
        if (n == 0) break;
        verification.feed({piece.data(), n});
    }
    return verification.finish();
}

std::size_t VerifyingReader::read(std::span<char> buffer) {
    const std::size_t n = inner_.read(buffer);
    // Feeds exactly the n bytes just read, so whoever consumes this reader, for example a copy,
    // also gets the source checked by the same read.
    verification_.feed({buffer.data(), n});
    return n;
}

std::string changedSinceChecked(const std::string& source) {
    return source + ": changed after it was checked; nothing was copied from it";
}

std::size_t CheckedSourceReader::read(std::span<char> buffer) {
    // After a checked end, further reads report the end again without comparing the sum a second
    // time.
    if (ended_) return 0;
    const std::size_t n = inner_->read(buffer);
    if (n > 0) {
        sum_.update({buffer.data(), n});
        return n;
    }
    // The sum is compared only when the inner reader reports its end, so a changed source fails at
    // the last read and not before. The end reaches the caller only when the bytes match.
    if (sum_.value() != expected_) throw host::HostError(changedSinceChecked(path_));
    ended_ = true;
    return 0;
}

const Checksums& SourceChecks::checksumsFor(const std::string& source, host::Folder* opened) {
    const std::string folder = host::directoryPart(source);
    // Keyed by the folder part of the source, so every library in one folder shares one read of
    // its list. References stay valid in a std::map until clear().
    auto known = checksums_.find(folder);
    if (known == checksums_.end()) {
        known = checksums_
                    .emplace(folder, opened != nullptr ? readChecksums(*opened, folder) : readChecksums(files_, folder))
                    .first;
    }
    return known->second;
}

void SourceChecks::remember(const std::string& source, Verdict verdict) {
    // A second verdict on the same source replaces the first one.
    verdicts_.insert_or_assign(source, std::move(verdict));
}

const SourceChecks::Verdict* SourceChecks::known(const std::string& source, const host::EntryStatus& status) const {
    const auto found = verdicts_.find(source);
    if (found == verdicts_.end()) return nullptr;
    // A verdict counts only when the status now matches the stored one field by field, as
    // unchanged() compares them; otherwise the source must be read again.
    return unchanged(found->second.status, status) ? &found->second : nullptr;
}

void SourceChecks::clear() {
    checksums_.clear();
    verdicts_.clear();
}

std::optional<SourceDamage> SourceChecks::check(const std::string& source) {
    const std::unique_ptr<host::FileReader> reader = files_.openRead(source);
    // Reads through files_, not through an opened folder, with the list cached for that source's
    // folder.
    SourceVerification verification(source, checksumsFor(source));
    return verifyRest(*reader, verification);
}

}  // namespace corvexin
