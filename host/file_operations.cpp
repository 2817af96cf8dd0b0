#include "host/file_operations.h"

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "base/path.h"

namespace corvexin::host {

namespace {

// Bytes moved per read and write of a copy.
constexpr std::size_t kPieceSize = 256 * 1024;
// Bytes compared per piece: the pieces of both files together stay in the
// processor's cache between the read and the comparison.
constexpr std::size_t kComparedPieceSize = 64 * 1024;

// A buffer of `size` bytes left uninitialised, as make_unique_for_overwrite
// gives it (which gcc 10's library, the receiver build's, lacks).
std::unique_ptr<char[]> uninitialisedBuffer(std::size_t size) { return std::unique_ptr<char[]>(new char[size]); }

// Marks the temp files of replacements of `name` in its folder; what follows
// is FileSystem::kTempSuffixDigits hex digits.
std::string tempPrefix(std::string_view name) { return "." + std::string(name) + ".corvexin-"; }

// Runs `step`, reporting an OsError of the temp file or of the folder as one
// of `destination`, the name the caller knows.
template <typename Step>
void asDestination(const std::string& destination, Step&& step) {
    try {
        step();
    } catch (const OsError& error) {
        if (error.path() == destination) throw;
        throw OsError(error.code(), destination);
    }
}

// REQUIRES: the folder's lock is held, so no living writer owns any of the
// temp files. Failures are left alone: the next temp file gets a fresh name.
void removeTempsUnderLock(Folder& folder, std::string_view name) {
    std::vector<std::string> entries;
    try {
        entries = folder.list();
    } catch (const std::exception&) {
        return;
    }
    for (const std::string& entry : entries) {
        if (!isTempOf(entry, name)) continue;
        try {
            folder.unlink(entry);
        } catch (const std::exception&) {
        }
    }
}

// Whether `entry` is a temp file of a replacement of any name.
bool isAnyTemp(std::string_view entry) {
    if (entry.size() < 2 || entry.front() != '.') return false;
    const std::size_t marker = entry.rfind(".corvexin-");
    return marker != std::string_view::npos && marker > 0 && isTempOf(entry, entry.substr(1, marker - 1));
}

struct Place {
    std::string folder;
    std::string name;
};

Place placeOf(const std::string& destination) {
    Place place{directoryPart(destination), baseName(destination)};
    if (place.folder.empty() || place.name.empty() || place.name == "." || place.name == "..") {
        throw OsError(EISDIR, destination);
    }
    return place;
}

void replaceIn(Folder& folder, const std::string& name, unsigned mode, const std::optional<FileTimes>& times,
               const std::function<void(TempFile&, const std::string& destination)>& fill) {
    const std::string destination = joinPath(folder.path(), name);
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
        throw OsError(EISDIR, destination);
    }
    std::unique_ptr<FolderLock> lock;
    asDestination(destination, [&] { lock = folder.lock(); });
    removeTempsUnderLock(folder, name);
    // Declared after the lock, so it is removed while the lock is still held:
    // whoever holds the lock may remove any temp file it finds.
    std::unique_ptr<TempFile> temp;
    asDestination(destination, [&] { temp = folder.createTemp(tempPrefix(name)); });
    fill(*temp, destination);
    asDestination(destination, [&] {
        temp->setMode(mode);
        if (times) temp->setTimes(times->accessed, times->modified);
        temp->sync();
        temp->renameOver(name);
    });
}

// A whole replacement of `destination`, its folder synced after the rename.
void replace(FileSystem& files, const std::string& destination, unsigned mode, const std::optional<FileTimes>& times,
             const std::function<void(TempFile&, const std::string& destination)>& fill) {
    const Place place = placeOf(destination);
    std::unique_ptr<Folder> folder;
    asDestination(destination, [&] { folder = files.openFolder(place.folder); });
    replaceIn(*folder, place.name, mode, times, fill);
    try {
        folder->sync();
    } catch (const OsError& error) {
        throw NotDurableError(error.code(), destination);
    }
}

void writeAll(TempFile& temp, const std::string& destination, std::string_view bytes) {
    asDestination(destination, [&] { temp.write(bytes); });
}

void copyAll(TempFile& temp, const std::string& destination, FileReader& source) {
    const auto buffer = uninitialisedBuffer(kPieceSize);
    for (;;) {
        const std::size_t n = source.read({buffer.get(), kPieceSize});
        if (n == 0) return;
        asDestination(destination, [&] { temp.write({buffer.get(), n}); });
    }
}

}  // namespace

NotDurableError::NotDurableError(int error_number, const std::string& path, const char* what_happened)
    : OsError(error_number, path, what_happened) {}

NotDurableError::NotDurableError(int error_number, const std::string& destination)
    : NotDurableError(error_number, destination,
                      "the new file is in place, but its folder could not be synced: "
                      "a power cut may still bring back the old one") {}

NotDurableError NotDurableError::ofFolder(int error_number, const std::string& folder) {
    return NotDurableError(error_number, folder,
                           "the new files are in place, but the folder could not be synced: "
                           "a power cut may still bring back the old ones");
}

void replaceWithBytes(FileSystem& files, const std::string& destination, std::string_view bytes, unsigned mode) {
    replace(files, destination, mode, std::nullopt,
            [&](TempFile& temp, const std::string& named) { writeAll(temp, named, bytes); });
}

void replaceWithCopy(FileSystem& files, FileReader& source, const std::string& destination, unsigned mode,
                     const std::optional<FileTimes>& times) {
    replace(files, destination, mode, times,
            [&](TempFile& temp, const std::string& named) { copyAll(temp, named, source); });
}

void replaceInFolder(Folder& folder, const std::string& name, FileReader& source, unsigned mode,
                     const std::optional<FileTimes>& times) {
    replaceIn(folder, name, mode, times,
              [&](TempFile& temp, const std::string& named) { copyAll(temp, named, source); });
}

void syncAfterReplacements(Folder& folder) {
    try {
        folder.sync();
    } catch (const OsError& error) {
        throw NotDurableError::ofFolder(error.code(), folder.path());
    }
}

std::string readWholeFile(FileSystem& files, const std::string& path) {
    const std::unique_ptr<FileReader> reader = files.openRead(path);
    std::string content;
    std::size_t used = 0;
    // One more than the size sees the end at once; a file that grew since it
    // was opened is read to its new end all the same.
    std::size_t size = static_cast<std::size_t>(reader->status().size) + 1;
    for (;;) {
        content.resize(size);
        used += reader->read({content.data() + used, size - used});
        if (used < size) break;
        size *= 2;
    }
    content.resize(used);
    return content;
}

bool sameBytes(FileReader& a, FileReader& b) { return sameBytesAsEach(a, {&b}).front(); }

std::vector<bool> sameBytesAsEach(FileReader& source, const std::vector<FileReader*>& others) {
    std::vector<bool> same(others.size(), false);
    // The others still to read, by index.
    std::vector<std::size_t> reading;
    for (std::size_t i = 0; i < others.size(); ++i) {
        const EntryStatus& other = others[i]->status();
        if (other.device == source.status().device && other.inode == source.status().inode) {
            same[i] = true;
        } else {
            reading.push_back(i);
        }
    }
    // One piece of the source, compared with the same piece of each other,
    // read in turn into a second buffer.
    const auto piece_source = uninitialisedBuffer(kComparedPieceSize);
    const auto piece_other = uninitialisedBuffer(kComparedPieceSize);
    while (!reading.empty()) {
        const std::size_t n = source.read({piece_source.get(), kComparedPieceSize});
        std::erase_if(reading, [&](std::size_t i) {
            const std::size_t n_other = others[i]->read({piece_other.get(), kComparedPieceSize});
            if (n_other != n || std::memcmp(piece_source.get(), piece_other.get(), n) != 0) return true;
            if (n == 0) same[i] = true;
            return n == 0;
        });
    }
    return same;
}

namespace {

// The regular file `open` opens, or none when there is nothing to compare
// (missing, dangling, a folder, a special file).
template <typename Open>
std::unique_ptr<FileReader> openComparable(Open&& open) {
    try {
        return open();
    } catch (const OsError& error) {
        const int code = error.code();
        if (code == ENOENT || code == ENOTDIR || code == EISDIR || code == EINVAL) return nullptr;
        throw;
    }
}

}  // namespace

bool holdsCopy(Folder& folder, const std::string& name, FileReader& source, unsigned mode) {
    const EntryStatus entry = folder.lstat(name);
    if (entry.kind != EntryKind::Regular || entry.mode != (mode & 07777) || entry.size != source.status().size) {
        return false;
    }
    const std::unique_ptr<FileReader> reader = openComparable([&] { return folder.openRead(name); });
    return reader && sameBytes(source, *reader);
}

bool sameContent(FileSystem& files, const std::string& a, const std::string& b) {
    const std::unique_ptr<FileReader> reader_a = openComparable([&] { return files.openRead(a); });
    if (!reader_a) return false;
    const std::unique_ptr<FileReader> reader_b = openComparable([&] { return files.openRead(b); });
    if (!reader_b || reader_a->status().size != reader_b->status().size) return false;
    return sameBytes(*reader_a, *reader_b);
}

void LeftoverTemps::removeFor(std::string_view name) noexcept {
    try {
        if (!listed_) {
            listed_ = true;
            for (std::string& entry : folder_.list()) {
                if (isAnyTemp(entry)) temps_.push_back(std::move(entry));
            }
        }
        if (std::none_of(temps_.begin(), temps_.end(), [&](const std::string& t) { return isTempOf(t, name); })) {
            return;
        }
        std::erase_if(temps_, [&](const std::string& t) { return isTempOf(t, name); });
        const std::unique_ptr<FolderLock> lock = folder_.lock();
        removeTempsUnderLock(folder_, name);
    } catch (...) {
        // Left for a later run.
    }
}

bool isTempOf(std::string_view entry, std::string_view name) {
    const std::string prefix = tempPrefix(name);
    if (entry.size() != prefix.size() + FileSystem::kTempSuffixDigits || !entry.starts_with(prefix)) return false;
    for (const char c : entry.substr(prefix.size())) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

}  // namespace corvexin::host
