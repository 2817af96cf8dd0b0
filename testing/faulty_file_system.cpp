#include "testing/faulty_file_system.h"

#include <algorithm>
#include <utility>

#include "host/error.h"

namespace corvexin::host {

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

int FaultyFileSystem::count(std::string_view operation, std::string_view path) const {
    return static_cast<int>(std::count_if(calls_.begin(), calls_.end(), [&](const Call& call) {
        return call.operation == operation && (path.empty() || call.path == path);
    }));
}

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

EntryStatus FaultyFileSystem::requireReadableFile(const std::string& path) {
    enter("requireReadableFile", path);
    return inner_.requireReadableFile(path);
}

std::string FaultyFileSystem::readFile(const std::string& path) {
    enter("readFile", path);
    return inner_.readFile(path);
}

void FaultyFileSystem::unlink(const std::string& path) {
    enter("unlink", path);
    inner_.unlink(path);
}

void FaultyFileSystem::chmod(const std::string& path, unsigned mode) {
    enter("chmod", path);
    inner_.chmod(path, mode);
}

void FaultyFileSystem::copyWithMetadata(const std::string& source, const std::string& destination) {
    enter("copyWithMetadata", destination);
    inner_.copyWithMetadata(source, destination);
}

std::vector<bool> FaultyFileSystem::sameContent(const std::string& source, const std::vector<std::string>& targets) {
    for (const std::string& target : targets) enter("sameContent", target);
    return inner_.sameContent(source, targets);
}

void FaultyFileSystem::replaceWithCopy(const std::string& source, const std::string& destination, unsigned mode) {
    enter("replaceWithCopy", destination);
    inner_.replaceWithCopy(source, destination, mode);
}

void FaultyFileSystem::replaceWithBytes(const std::string& destination, std::string_view bytes, unsigned mode) {
    enter("replaceWithBytes", destination);
    inner_.replaceWithBytes(destination, bytes, mode);
}

void FaultyFileSystem::removeLeftoverTemps(const std::string& destination) {
    enter("removeLeftoverTemps", destination);
    inner_.removeLeftoverTemps(destination);
}

}  // namespace corvexin::host
