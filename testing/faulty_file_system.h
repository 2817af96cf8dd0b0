#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/file_system.h"

namespace corvexin::host {

// A test double that passes every primitive on to another file system, records
// it, and makes chosen ones fail with OsError(error_number, path) instead,
// without reaching the inner file system: a link whose replacement is
// refused, a folder that takes no new file, a disk that fails a sync, even
// when the tests run as root.
//
// Operations are named as the methods are, and matched by a path:
//   "lstat", "stat", "readLink", "openRead", "unlink", "openFolder": the path
//   given; the same on an open folder's names: the folder's path joined with
//   the name;
//   "createTemp", "syncFolder", "lockFolder", "listFolder": an open folder's
//   createTemp, sync, lock and list, by the folder's path;
//   "read": a reader's reads, by the path it was opened with;
//   "write", "setMode", "setTimes", "sync": a temp file's, by its folder;
//   "renameOver": by the path renamed over (the folder, "/", the name).
class FaultyFileSystem final : public FileSystem {
public:
    struct Call {
        std::string operation;
        std::string path;
        bool operator==(const Call&) const = default;
    };

    // REQUIRES: `inner` outlives this object and what it returns.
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

    // Records the call and throws when a fault is due for it. For the objects
    // this file system hands out.
    void enter(std::string_view operation, const std::string& path);

    EntryStatus lstat(const std::string& path) override;
    EntryStatus stat(const std::string& path) override;
    std::string readLink(const std::string& path) override;
    std::unique_ptr<FileReader> openRead(const std::string& path) override;
    void unlink(const std::string& path) override;
    std::unique_ptr<Folder> openFolder(const std::string& path) override;

private:
    struct Fault {
        std::string operation;
        std::string path;
        int error_number;
        int calls_to_pass;  // matching calls still let through before it fires
        bool always;
    };

    FileSystem& inner_;
    std::vector<Fault> faults_;
    std::vector<Call> calls_;
};

}  // namespace corvexin::host
