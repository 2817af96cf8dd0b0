#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/file_system.h"

namespace corvexin::host {

// A test double that passes every call on to another file system, records it,
// and makes chosen calls fail with OsError(error_number, path) instead,
// without reaching the inner file system: a link whose removal is refused, a
// destination folder that takes no new file, even when the tests run as root.
//
// Operations are named as the FileSystem methods are ("lstat", "unlink",
// "replaceWithCopy", ...). A call that concerns two paths (a copy) is matched,
// recorded and reported by its destination. A comparison of one source with
// several targets is recorded as one call per target, in order, up to the
// first one a fault is due for; then it fails without reaching the inner file
// system.
class FaultyFileSystem final : public FileSystem {
public:
    struct Call {
        std::string operation;
        std::string path;
        bool operator==(const Call&) const = default;
    };

    // REQUIRES: `inner` outlives this object.
    explicit FaultyFileSystem(FileSystem& inner);
    // Copying would quietly wrap the copied object's inner file system
    // instead of wrapping the object itself.
    FaultyFileSystem(const FaultyFileSystem&) = delete;
    FaultyFileSystem& operator=(const FaultyFileSystem&) = delete;

    // The next call of `operation` on `path` (on any path when empty) fails.
    void failNext(std::string operation, int error_number, std::string path = {});
    // The `nth` such call from now on (1 for the next) fails; the ones before
    // it pass.
    void failNth(std::string operation, int nth, int error_number, std::string path = {});
    // Every such call fails until clearFaults.
    void failAlways(std::string operation, int error_number, std::string path = {});
    void clearFaults();

    // Every call so far, failed ones included, in order.
    const std::vector<Call>& calls() const { return calls_; }
    // How many calls of `operation` there were (on `path`, when not empty).
    int count(std::string_view operation, std::string_view path = {}) const;

    EntryStatus lstat(const std::string& path) override;
    EntryStatus stat(const std::string& path) override;
    std::string readLink(const std::string& path) override;
    EntryStatus requireReadableFile(const std::string& path) override;
    std::string readFile(const std::string& path) override;
    void unlink(const std::string& path) override;
    void chmod(const std::string& path, unsigned mode) override;
    void copyWithMetadata(const std::string& source, const std::string& destination) override;
    std::vector<bool> sameContent(const std::string& source, const std::vector<std::string>& targets) override;
    void replaceWithCopy(const std::string& source, const std::string& destination, unsigned mode) override;
    void replaceWithBytes(const std::string& destination, std::string_view bytes, unsigned mode) override;
    void removeLeftoverTemps(const std::string& destination) override;

private:
    struct Fault {
        std::string operation;
        std::string path;
        int error_number;
        int calls_to_pass;  // matching calls still let through before it fires
        bool always;
    };

    // Records the call and throws when a fault is due for it.
    void enter(std::string_view operation, const std::string& path);

    FileSystem& inner_;
    std::vector<Fault> faults_;
    std::vector<Call> calls_;
};

}  // namespace corvexin::host
