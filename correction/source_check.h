#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/sha256.h"
#include "correction/shared_object_scan.h"
#include "host/file_system.h"

namespace corvexin {

// Name of the list of the libraries' SHA-256 sums, in sha256sum's format,
// beside the libraries in the plug-in's "libs" folder.
inline constexpr std::string_view kChecksumsName = "SHA256SUMS";

// Why a library of the plug-in's folder must not be installed.
struct SourceDamage {
    // What is wrong, for `corvexin status`: "checksum mismatch".
    std::string summary;
    // The source and what is wrong, for the progress line:
    // "/usr/.../libs/libcrypto.so.1.0.0: does not match the package's checksum".
    std::string message;
};

// The checksum list of one "libs" folder as read from the file system: none
// (no such file), one that failed to read or parse, or its entries.
struct Checksums {
    bool present = false;
    std::optional<std::string> problem;  // unreadable or unparsable, and why
    std::map<std::string, std::string, std::less<>> digests;  // file name -> lower-case hex
};

// Reads the list in `folder`; never throws.
Checksums readChecksums(host::FileSystem& files, const std::string& folder);
// The same from `opened`, the folder `folder` already open.
Checksums readChecksums(host::Folder& opened, const std::string& folder);
// Parses a list's text; problem set when any line is not "<64 hex> <space
// or *><name>" or names a file twice with different sums.
Checksums parseChecksums(std::string_view text);

// FNV-1a over 64 bits: a sum much cheaper than SHA-256, enough to tell
// whether bytes read twice by this program are the same (nothing chosen by
// an adversary is at stake there: who can write the plug-in's folder can
// write /lib).
class QuickSum {
public:
    void update(std::string_view bytes) {
        for (const char c : bytes) sum_ = (sum_ ^ static_cast<unsigned char>(c)) * 0x100000001b3u;
    }
    std::uint64_t value() const { return sum_; }

private:
    std::uint64_t sum_ = 0xcbf29ce484222325u;
};

// One source's bytes, fed once in order, judged at the end: its SHA-256
// against its entry in the list (when there is a list), and whether it is a
// shared object the running program could load under its file name.
class SourceVerification {
public:
    SourceVerification(const std::string& source, const Checksums& checksums);
    void feed(std::string_view bytes);
    // Nothing when the source may be installed. Once only.
    std::optional<SourceDamage> finish();
    // A quick sum of what was fed, for telling a later read of the same
    // bytes from one of other bytes; valid after finish().
    std::uint64_t quickSum() const { return quick_sum_; }

private:
    std::string source_;
    const Checksums& checksums_;
    Sha256 hash_;
    SharedObjectScan scan_;
    QuickSum quick_;
    std::uint64_t quick_sum_ = 0;
};


// Reads `reader` to its end into `verification`, then judges it.
std::optional<SourceDamage> verifyRest(host::FileReader& reader, SourceVerification& verification);

// A reader that hands every byte it reads to a verification as well.
class VerifyingReader final : public host::FileReader {
public:
    VerifyingReader(host::FileReader& inner, SourceVerification& verification)
        : inner_(inner), verification_(verification) {}
    const host::EntryStatus& status() const override { return inner_.status(); }
    std::size_t read(std::span<char> buffer) override;

private:
    host::FileReader& inner_;
    SourceVerification& verification_;
};

// The text of the error that refuses a copy of `source` whose bytes are no
// longer those its check saw.
std::string changedSinceChecked(const std::string& source);

// A reader of a source whose check read bytes of quick sum `quick_sum`: at
// its end it throws, instead of reporting the end, when what it read had
// another sum, so that a copy made from it is never put in place. It catches
// a source rewritten between its check and its copy (an upgrade of the
// package while the installer runs).
class CheckedSourceReader final : public host::FileReader {
public:
    CheckedSourceReader(std::unique_ptr<host::FileReader> inner, std::string path, std::uint64_t quick_sum)
        : inner_(std::move(inner)), path_(std::move(path)), expected_(quick_sum) {}
    const host::EntryStatus& status() const override { return inner_->status(); }
    std::size_t read(std::span<char> buffer) override;

private:
    std::unique_ptr<host::FileReader> inner_;
    std::string path_;
    std::uint64_t expected_;
    QuickSum sum_;
    bool ended_ = false;  // the end was reached and its bytes found right
};

// What one run of the installer has checked: the checksum list of each
// folder, read once, and each source's verdict with the status the source
// had then. A source whose status is unchanged is not read again in the run.
class SourceChecks {
public:
    explicit SourceChecks(host::FileSystem& files) : files_(files) {}

    // The list of the folder `source` lies in, read at its first use in the run.
    // `opened`, when given, is that folder already open, the list read from it.
    const Checksums& checksumsFor(const std::string& source, host::Folder* opened = nullptr);

    struct Verdict {
        host::EntryStatus status;
        std::optional<SourceDamage> damage;
        std::uint64_t quick_sum = 0;
    };
    void remember(const std::string& source, Verdict verdict);
    // The verdict on `source` if it was judged with exactly this status.
    const Verdict* known(const std::string& source, const host::EntryStatus& status) const;
    // Forgets everything: the next run reads lists and sources again.
    void clear();

    // Reads `source` on its own and judges it; throws OsError as openRead
    // and read do.
    std::optional<SourceDamage> check(const std::string& source);

private:
    host::FileSystem& files_;
    std::map<std::string, Checksums, std::less<>> checksums_;
    std::map<std::string, Verdict, std::less<>> verdicts_;
};

}  // namespace corvexin
