/*
 * Wraps another FileSystem so that each primitive, and each primitive on the readers, folders and
 * temp files it hands out, first goes through enter, which logs the call and may throw an OsError
 * before the inner object is reached. The wrappers below only name the operation and the path to
 * match, then delegate. All fault bookkeeping sits in the faults_ list, which failNext, failNth
 * and failAlways fill and enter consumes. Handed-out objects keep a reference to the
 * FaultyFileSystem, so they must not outlive it.
 */
#include "testing/faulty_file_system.h"

#include <algorithm>
#include <utility>

#include "base/path.h"
#include "host/error.h"

namespace corvexin::host {

namespace {

class FaultyReader final : public FileReader {
public:
    // Keeps the path the reader was opened with, so "read" faults match that path and not whatever
    // name the file has later.
    FaultyReader(FaultyFileSystem& files, std::unique_ptr<FileReader> inner, std::string path)
        : files_(files), inner_(std::move(inner)), path_(std::move(path)) {}

    const EntryStatus& status() const override { return inner_->status(); }
    std::size_t read(std::span<char> buffer) override {
        // A due fault throws here, before the inner read, so the inner reader does not advance.
        files_.enter("read", path_);
        return inner_->read(buffer);
    }

private:
    FaultyFileSystem& files_;
    std::unique_ptr<FileReader> inner_;
    std::string path_;
};

class FaultyTemp final : public TempFile {
public:
    // folder_ is the folder's path; write, setMode, setTimes and sync are matched by it, not by
    // the temp file's own name.
    FaultyTemp(FaultyFileSystem& files, std::unique_ptr<TempFile> inner, std::string folder)
        : files_(files), inner_(std::move(inner)), folder_(std::move(folder)) {}

    const std::string& name() const override { return inner_->name(); }
    void write(std::string_view bytes) override {
        files_.enter("write", folder_);
        inner_->write(bytes);
    }
    void setMode(unsigned mode) override {
        files_.enter("setMode", folder_);
        inner_->setMode(mode);
    }
    void setTimes(const FileTime& accessed, const FileTime& modified) override {
        files_.enter("setTimes", folder_);
        inner_->setTimes(accessed, modified);
    }
    void sync() override {
        files_.enter("sync", folder_);
        inner_->sync();
    }
    void renameOver(const std::string& name) override {
        // Matched by the destination path: the folder "/lib" and the name "a" give "/lib/a".
        files_.enter("renameOver", joinPath(folder_, name));
        inner_->renameOver(name);
    }

private:
    FaultyFileSystem& files_;
    std::unique_ptr<TempFile> inner_;
    std::string folder_;
};

class FaultyFolder final : public Folder {
public:
    FaultyFolder(FaultyFileSystem& files, std::unique_ptr<Folder> inner) : files_(files), inner_(std::move(inner)) {}

    const std::string& path() const override { return inner_->path(); }
    EntryStatus lstat(const std::string& name) override {
        files_.enter("lstat", joined(name));
        return inner_->lstat(name);
    }
    EntryStatus stat(const std::string& name) override {
        files_.enter("stat", joined(name));
        return inner_->stat(name);
    }
    std::unique_ptr<FileReader> openRead(const std::string& name) override {
        files_.enter("openRead", joined(name));
        // The check runs before the inner open, and the returned reader is wrapped with the joined
        // path so its reads match by full path.
        return std::make_unique<FaultyReader>(files_, inner_->openRead(name), joined(name));
    }
    std::unique_ptr<TempFile> createTemp(const std::string& prefix) override {
        // Matched by the folder path itself, which the wrapped temp file also keeps for its own
        // operations.
        files_.enter("createTemp", path());
        return std::make_unique<FaultyTemp>(files_, inner_->createTemp(prefix), path());
    }
    void unlink(const std::string& name) override {
        files_.enter("unlink", joined(name));
        inner_->unlink(name);
    }
    void sync() override {
        // Named "syncFolder" so that a fault set on a temp file's "sync" does not hit the folder's
        // sync, and the other way round.
        files_.enter("syncFolder", path());
        inner_->sync();
    }
    std::unique_ptr<FolderLock> lock() override {
        files_.enter("lockFolder", path());
        return inner_->lock();
    }
    std::vector<std::string> list() override {
        files_.enter("listFolder", path());
        return inner_->list();
    }

private:
    std::string joined(const std::string& name) const { return joinPath(path(), name); }

    FaultyFileSystem& files_;
    std::unique_ptr<Folder> inner_;
};

}  // namespace

FaultyFileSystem::FaultyFileSystem(FileSystem& inner) : inner_(inner) {}

void FaultyFileSystem::failNext(std::string operation, int error_number, std::string path) {
    failNth(std::move(operation), 1, error_number, std::move(path));
}

void FaultyFileSystem::failNth(std::string operation, int nth, int error_number, std::string path) {
    // nth is clamped to at least 1 and stored as calls still to let through: failNth("read", 2,
    // EIO) stores 1, so the first matching read lowers it to 0 and passes, and the second throws.
    faults_.push_back(Fault{std::move(operation), std::move(path), error_number, std::max(nth, 1) - 1, false});
}

void FaultyFileSystem::failAlways(std::string operation, int error_number, std::string path) {
    // No calls to pass, and always set, so enter fires it on every matching call and never erases
    // it.
    faults_.push_back(Fault{std::move(operation), std::move(path), error_number, 0, true});
}

void FaultyFileSystem::clearFaults() { faults_.clear(); }

void FaultyFileSystem::enter(std::string_view operation, const std::string& path) {
    // Recorded before the fault check, so calls() also lists the calls that then throw.
    calls_.push_back(Call{std::string(operation), path});
    int error_number = 0;
    // Every matching fault counts the call, so two faults on one operation
    // keep their own positions.
    for (auto it = faults_.begin(); it != faults_.end();) {
        // A fault with an empty path matches the operation on any path.
        if (it->operation != operation || !(it->path.empty() || it->path == path)) {
            ++it;
            continue;
        }
        if (it->calls_to_pass > 0) {
            --it->calls_to_pass;
            ++it;
            continue;
        }
        // When several faults fire on one call, the first in list order gives the errno; the
        // others are still consumed.
        if (error_number == 0) error_number = it->error_number;
        it = it->always ? it + 1 : faults_.erase(it);
    }
    // Thrown before the caller reaches the inner file system, with the path as this call gave it.
    if (error_number != 0) throw OsError(error_number, path);
}

EntryStatus FaultyFileSystem::lstat(const std::string& path) {
    enter("lstat", path);
    return inner_.lstat(path);
}

EntryStatus FaultyFileSystem::stat(const std::string& path) {
    enter("stat", path);
    return inner_.stat(path);
}

std::string FaultyFileSystem::readLink(const std::string& path) {
    enter("readLink", path);
    return inner_.readLink(path);
}

std::unique_ptr<FileReader> FaultyFileSystem::openRead(const std::string& path) {
    enter("openRead", path);
    return std::make_unique<FaultyReader>(*this, inner_.openRead(path), path);
}

void FaultyFileSystem::unlink(const std::string& path) {
    enter("unlink", path);
    inner_.unlink(path);
}

std::unique_ptr<Folder> FaultyFileSystem::openFolder(const std::string& path) {
    enter("openFolder", path);
    return std::make_unique<FaultyFolder>(*this, inner_.openFolder(path));
}

}  // namespace corvexin::host
