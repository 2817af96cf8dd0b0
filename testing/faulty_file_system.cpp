#include "testing/faulty_file_system.h"

#include <algorithm>
#include <utility>

#include "base/path.h"
#include "host/error.h"

namespace corvexin::host {

namespace {

class FaultyReader final : public FileReader {
public:
    FaultyReader(FaultyFileSystem& files, std::unique_ptr<FileReader> inner, std::string path)
        : files_(files), inner_(std::move(inner)), path_(std::move(path)) {}

    const EntryStatus& status() const override { return inner_->status(); }
    std::size_t read(std::span<char> buffer) override {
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
        files_.enter("renameOver", joinPath(folder_, name));
        inner_->renameOver(name);
    }

private:
    FaultyFileSystem& files_;
    std::unique_ptr<TempFile> inner_;
    std::string folder_;
};

}  // namespace

FaultyFileSystem::FaultyFileSystem(FileSystem& inner) : inner_(inner) {}

void FaultyFileSystem::failNext(std::string operation, int error_number, std::string path) {
    failNth(std::move(operation), 1, error_number, std::move(path));
}

void FaultyFileSystem::failNth(std::string operation, int nth, int error_number, std::string path) {
    faults_.push_back(Fault{std::move(operation), std::move(path), error_number, std::max(nth, 1) - 1, false});
}

void FaultyFileSystem::failAlways(std::string operation, int error_number, std::string path) {
    faults_.push_back(Fault{std::move(operation), std::move(path), error_number, 0, true});
}

void FaultyFileSystem::clearFaults() { faults_.clear(); }

void FaultyFileSystem::enter(std::string_view operation, const std::string& path) {
    calls_.push_back(Call{std::string(operation), path});
    int error_number = 0;
    // Every matching fault counts the call, so two faults on one operation
    // keep their own positions.
    for (auto it = faults_.begin(); it != faults_.end();) {
        if (it->operation != operation || !(it->path.empty() || it->path == path)) {
            ++it;
            continue;
        }
        if (it->calls_to_pass > 0) {
            --it->calls_to_pass;
            ++it;
            continue;
        }
        if (error_number == 0) error_number = it->error_number;
        it = it->always ? it + 1 : faults_.erase(it);
    }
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

std::unique_ptr<TempFile> FaultyFileSystem::createTemp(const std::string& folder, const std::string& prefix) {
    enter("createTemp", folder);
    return std::make_unique<FaultyTemp>(*this, inner_.createTemp(folder, prefix), folder);
}

void FaultyFileSystem::unlink(const std::string& path) {
    enter("unlink", path);
    inner_.unlink(path);
}

void FaultyFileSystem::syncFolder(const std::string& folder) {
    enter("syncFolder", folder);
    inner_.syncFolder(folder);
}

std::unique_ptr<FolderLock> FaultyFileSystem::lockFolder(const std::string& folder) {
    enter("lockFolder", folder);
    return inner_.lockFolder(folder);
}

std::vector<std::string> FaultyFileSystem::listFolder(const std::string& folder) {
    enter("listFolder", folder);
    return inner_.listFolder(folder);
}

}  // namespace corvexin::host
