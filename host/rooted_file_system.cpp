#include "host/rooted_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#if __has_include(<sys/random.h>)
#include <sys/random.h>
#endif

#include "host/error.h"
#include "host/file_times.h"

namespace corvexin::host {

namespace {

// Owns one file descriptor.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release() { return std::exchange(fd_, -1); }
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};
using Dir = std::unique_ptr<DIR, DirCloser>;

// Repeats a system call that a signal interrupted.
template <typename Call>
auto retryOnInterrupt(Call call) {
    decltype(call()) result;
    do {
        result = call();
    } while (result == -1 && errno == EINTR);
    return result;
}

std::deque<std::string> splitPath(std::string_view path) {
    std::deque<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        std::string_view part = path.substr(start, end - start);
        if (!part.empty() && part != ".") parts.emplace_back(part);
        start = end + 1;
    }
    return parts;
}

// The target of the link `name` in `folder`; 0 or the errno (EINVAL: not a
// link).
int readLinkAt(int folder, const std::string& name, std::string& target) {
    std::size_t size = 256;
    for (;;) {
        target.resize(size);
        const ssize_t n = ::readlinkat(folder, name.c_str(), target.data(), size);
        if (n < 0) return errno;
        if (static_cast<std::size_t>(n) < size) {
            target.resize(static_cast<std::size_t>(n));
            return 0;
        }
        size *= 2;
    }
}

// Where a path leads under the root: the folder that holds the final entry
// (an O_PATH descriptor) and the entry's name there. The name is "." when the
// path ends at a folder itself, as "/" or "/lib/.." do. The entry need not
// exist.
struct Location {
    Fd folder;
    std::string name;
};

// Resolves `path` under `root`, following every link on the way and, when
// `follow_final`, the final one too. Returns 0 or the errno. Every folder
// entered is opened with O_NOFOLLOW from the one before, so no link is ever
// followed by the kernel; `chain` keeps the folders walked through, and ".."
// steps back along it, never above the root.
int locate(const std::string& root, std::string_view path, bool follow_final, Location& out) {
    std::vector<Fd> chain;
    chain.emplace_back(retryOnInterrupt([&] { return ::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC); }));
    if (!chain.back()) return errno;

    std::deque<std::string> pending = splitPath(path);
    int hops = 0;
    while (!pending.empty()) {
        std::string name = std::move(pending.front());
        pending.pop_front();
        const bool last = pending.empty();
        if (name == "..") {
            if (chain.size() > 1) chain.pop_back();
            continue;
        }
        if (last && !follow_final) {
            out = Location{std::move(chain.back()), std::move(name)};
            return 0;
        }
        if (!last) {
            Fd sub(retryOnInterrupt([&] {
                return ::openat(chain.back().get(), name.c_str(), O_PATH | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC);
            }));
            if (sub) {
                chain.push_back(std::move(sub));
                continue;
            }
            // A link refuses O_NOFOLLOW|O_DIRECTORY; anything else is final.
            if (errno != ENOTDIR && errno != ELOOP) return errno;
        }
        std::string target;
        const int error = readLinkAt(chain.back().get(), name, target);
        if (error == EINVAL || (error == ENOENT && last)) {
            if (!last) return ENOTDIR;
            out = Location{std::move(chain.back()), std::move(name)};
            return 0;
        }
        if (error != 0) return error;
        if (++hops > RootedFileSystem::kMaxLinkHops) return ELOOP;
        if (target.empty()) return ENOENT;
        if (target.front() == '/') chain.resize(1);
        std::deque<std::string> parts = splitPath(target);
        pending.insert(pending.begin(), parts.begin(), parts.end());
    }
    out = Location{std::move(chain.back()), "."};
    return 0;
}

Location locateOrThrow(const std::string& root, const std::string& path, bool follow_final) {
    Location location;
    if (const int error = locate(root, path, follow_final, location)) throw OsError(error, path);
    return location;
}

EntryStatus toStatus(const FileStatus& st) {
    EntryStatus status;
    if (S_ISREG(st.mode)) {
        status.kind = EntryKind::Regular;
    } else if (S_ISDIR(st.mode)) {
        status.kind = EntryKind::Directory;
    } else if (S_ISLNK(st.mode)) {
        status.kind = EntryKind::Symlink;
    } else {
        status.kind = EntryKind::Other;
    }
    status.mode = st.mode & 07777;
    status.size = st.size;
    status.device = st.device;
    status.inode = st.inode;
    return status;
}

EntryStatus statEntry(const std::string& root, const std::string& path, bool follow_final) {
    Location location;
    const int error = locate(root, path, follow_final, location);
    if (error == ENOENT || error == ENOTDIR) return {};
    if (error != 0) throw OsError(error, path);
    FileStatus st;
    if (const int status_error = fileStatusAt(location.folder.get(), location.name.c_str(), false, st)) {
        if (status_error == ENOENT || status_error == ENOTDIR) return {};
        throw OsError(status_error, path);
    }
    return toStatus(st);
}

// Opens the regular file `path` leads to, for reading. Returns 0 or the errno:
// EISDIR for a folder, EINVAL for anything else that is not a regular file.
int openRegular(const std::string& root, const std::string& path, Fd& out, FileStatus& st) {
    Location location;
    if (const int error = locate(root, path, true, location)) return error;
    // O_NONBLOCK: a FIFO under the name must not hang the caller.
    Fd fd(retryOnInterrupt([&] {
        return ::openat(location.folder.get(), location.name.c_str(),
                        O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    }));
    if (!fd) return errno;
    if (const int error = fileStatus(fd.get(), st)) return error;
    if (S_ISDIR(st.mode)) return EISDIR;
    if (!S_ISREG(st.mode)) return EINVAL;
    out = std::move(fd);
    return 0;
}

Fd openRegularOrThrow(const std::string& root, const std::string& path, FileStatus& st) {
    Fd fd;
    if (const int error = openRegular(root, path, fd, st)) throw OsError(error, path);
    return fd;
}

// Reads until `size` bytes or the end of the file; returns the count.
std::size_t readFully(int fd, char* buffer, std::size_t size, const std::string& path) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = retryOnInterrupt([&] { return ::read(fd, buffer + done, size - done); });
        if (n < 0) throw OsError(errno, path);
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

void writeFully(int fd, const char* data, std::size_t size, const std::string& path) {
    while (size > 0) {
        const ssize_t n = retryOnInterrupt([&] { return ::write(fd, data, size); });
        if (n < 0) throw OsError(errno, path);
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

void copyStream(int from, const std::string& from_path, int to, const std::string& to_path) {
    const auto buffer = std::make_unique<char[]>(RootedFileSystem::kCopyBufferSize);
    for (;;) {
        const std::size_t n = readFully(from, buffer.get(), RootedFileSystem::kCopyBufferSize, from_path);
        if (n == 0) return;
        writeFully(to, buffer.get(), n, to_path);
    }
}

std::string sameFileText(const std::string& a, const std::string& b) {
    return "'" + a + "' and '" + b + "' are the same file";
}

// Marks temp files in the destination's folder; what follows is 16 hex digits.
std::string tempPrefix(const std::string& name) { return "." + name + ".corvexin-"; }
constexpr std::size_t kTempSuffixDigits = 16;

std::string randomHex(const std::string& path) {
    unsigned char bytes[kTempSuffixDigits / 2];
    std::size_t got = 0;
#if __has_include(<sys/random.h>)
    while (got < sizeof bytes) {
        const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;  // ENOSYS before Linux 3.17: /dev/urandom below
        }
        got += static_cast<std::size_t>(n);
    }
#endif
    if (got < sizeof bytes) {
        Fd urandom(retryOnInterrupt([] { return ::open("/dev/urandom", O_RDONLY | O_CLOEXEC); }));
        if (!urandom) throw OsError(errno, path);
        if (readFully(urandom.get(), reinterpret_cast<char*>(bytes), sizeof bytes, path) != sizeof bytes) {
            throw OsError(EIO, path);
        }
    }
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char byte : bytes) {
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0xf];
    }
    return hex;
}

bool isTempName(const std::string& entry, const std::string& prefix) {
    if (entry.size() != prefix.size() + kTempSuffixDigits || entry.compare(0, prefix.size(), prefix) != 0) return false;
    for (std::size_t i = prefix.size(); i < entry.size(); ++i) {
        const char c = entry[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

// Removes the temp files for `name` in `folder`. REQUIRES: the folder's lock
// is held, so no living writer owns any of them. Failures are left alone: the
// new temp file gets a fresh name anyway.
void removeStaleTemps(int folder, const std::string& name) {
    const int fd = retryOnInterrupt([&] { return ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (fd < 0) return;
    Dir dir(::fdopendir(fd));
    if (!dir) {
        ::close(fd);
        return;
    }
    const std::string prefix = tempPrefix(name);
    std::vector<std::string> stale;
    while (const dirent* entry = ::readdir(dir.get())) {
        if (isTempName(entry->d_name, prefix)) stale.emplace_back(entry->d_name);
    }
    for (const std::string& entry : stale) ::unlinkat(folder, entry.c_str(), 0);
}

// A new temp file in a folder, removed again unless it was renamed.
class TempFile {
public:
    TempFile(int folder, const std::string& name, const std::string& destination) : folder_(folder) {
        for (int attempt = 0;; ++attempt) {
            name_ = tempPrefix(name) + randomHex(destination);
            fd_ = Fd(retryOnInterrupt([&] {
                return ::openat(folder_, name_.c_str(), O_CREAT | O_EXCL | O_NOFOLLOW | O_WRONLY | O_CLOEXEC, 0600);
            }));
            if (fd_) return;
            if (errno != EEXIST || attempt == 8) throw OsError(errno, destination);
        }
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile() {
        fd_.reset();
        if (!renamed_) ::unlinkat(folder_, name_.c_str(), 0);
    }

    int fd() const { return fd_.get(); }

    void close(const std::string& destination) {
        // Linux releases the descriptor even when close reports EINTR.
        if (::close(fd_.release()) != 0 && errno != EINTR) throw OsError(errno, destination);
    }

    void renameOver(const std::string& name, const std::string& destination) {
        if (::renameat(folder_, name_.c_str(), folder_, name.c_str()) != 0) throw OsError(errno, destination);
        renamed_ = true;
    }

private:
    int folder_;
    std::string name_;
    Fd fd_;
    bool renamed_ = false;
};

// The safe replacement: see RootedFileSystem::replaceWithCopy. `fill` writes
// the new content to the temp file's descriptor and throws on failure.
void replaceEntry(const std::string& root, const std::string& destination, unsigned mode,
                  const std::function<void(int fd)>& fill) {
    const Location location = locateOrThrow(root, destination, false);
    if (location.name == ".") throw OsError(EISDIR, destination);

    // Declared before the temp file, so the lock outlives it: whoever holds
    // the lock may remove any temp file it finds.
    const Fd folder(retryOnInterrupt(
        [&] { return ::openat(location.folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
    if (!folder) throw OsError(errno, destination);
    if (retryOnInterrupt([&] { return ::flock(folder.get(), LOCK_EX); }) != 0) throw OsError(errno, destination);

    removeStaleTemps(folder.get(), location.name);
    TempFile temp(folder.get(), location.name, destination);
    fill(temp.fd());
    if (::fchmod(temp.fd(), mode & 07777) != 0) throw OsError(errno, destination);
    if (retryOnInterrupt([&] { return ::fsync(temp.fd()); }) != 0) throw OsError(errno, destination);
    temp.close(destination);
    temp.renameOver(location.name, destination);
    // Makes the rename itself survive a power cut. Some file systems cannot
    // sync a folder (EINVAL); the rename has happened all the same.
    if (retryOnInterrupt([&] { return ::fsync(folder.get()); }) != 0 && errno != EINVAL) {
        throw OsError(errno, destination);
    }
}

}  // namespace

RootedFileSystem::RootedFileSystem(std::string root) : root_(std::move(root)) {}

EntryStatus RootedFileSystem::lstat(const std::string& path) { return statEntry(root_, path, false); }

EntryStatus RootedFileSystem::stat(const std::string& path) { return statEntry(root_, path, true); }

std::string RootedFileSystem::readLink(const std::string& path) {
    const Location location = locateOrThrow(root_, path, false);
    std::string target;
    if (const int error = readLinkAt(location.folder.get(), location.name, target)) throw OsError(error, path);
    return target;
}

EntryStatus RootedFileSystem::requireReadableFile(const std::string& path) {
    FileStatus st;
    openRegularOrThrow(root_, path, st);
    return toStatus(st);
}

std::string RootedFileSystem::readFile(const std::string& path) {
    FileStatus st;
    const Fd fd = openRegularOrThrow(root_, path, st);
    std::string content;
    std::size_t used = 0;
    std::size_t size = static_cast<std::size_t>(st.size) + 1;  // +1 sees the end at once
    for (;;) {
        content.resize(size);
        used += readFully(fd.get(), content.data() + used, size - used, path);
        if (used < size) break;
        size *= 2;
    }
    content.resize(used);
    return content;
}

void RootedFileSystem::unlink(const std::string& path) {
    const Location location = locateOrThrow(root_, path, false);
    if (::unlinkat(location.folder.get(), location.name.c_str(), 0) != 0) throw OsError(errno, path);
}

void RootedFileSystem::chmod(const std::string& path, unsigned mode) {
    const Location location = locateOrThrow(root_, path, true);
    const Fd fd(retryOnInterrupt([&] {
        return ::openat(location.folder.get(), location.name.c_str(),
                        O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    }));
    if (fd) {
        if (::fchmod(fd.get(), mode & 07777) != 0) throw OsError(errno, path);
        return;
    }
    if (errno != EACCES) throw OsError(errno, path);
    // An owner may change the mode of a file it cannot read. The resolution
    // above found no link under the final name, so this follows none.
    if (::fchmodat(location.folder.get(), location.name.c_str(), mode & 07777, 0) != 0) throw OsError(errno, path);
}

void RootedFileSystem::copyWithMetadata(const std::string& source, const std::string& destination) {
    FileStatus from;
    const Fd in = openRegularOrThrow(root_, source, from);
    const Location location = locateOrThrow(root_, destination, true);

    // Truncating a file that is also the source would empty both.
    FileStatus existing;
    if (fileStatusAt(location.folder.get(), location.name.c_str(), false, existing) == 0 &&
        existing.device == from.device && existing.inode == from.inode) {
        throw HostError(sameFileText(source, destination));
    }
    const Fd out(retryOnInterrupt([&] {
        return ::openat(location.folder.get(), location.name.c_str(),
                        O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
    }));
    if (!out) throw OsError(errno, destination);
    copyStream(in.get(), source, out.get(), destination);
    if (::fchmod(out.get(), from.mode & 07777) != 0) throw OsError(errno, destination);
    if (const int error = setFileTimes(out.get(), from.access, from.modification)) throw OsError(error, destination);
}

std::vector<bool> RootedFileSystem::sameContent(const std::string& source, const std::vector<std::string>& targets) {
    const auto notComparable = [](int error) {
        return error == ENOENT || error == ENOTDIR || error == EISDIR || error == EINVAL;
    };
    std::vector<bool> same(targets.size(), false);
    FileStatus st_source;
    Fd fd_source;
    if (const int error = openRegular(root_, source, fd_source, st_source)) {
        if (notComparable(error)) return same;
        throw OsError(error, source);
    }
    // The targets still to read, each with its index in `targets`.
    std::vector<std::pair<std::size_t, Fd>> reading;
    for (std::size_t i = 0; i < targets.size(); ++i) {
        FileStatus st;
        Fd fd;
        if (const int error = openRegular(root_, targets[i], fd, st)) {
            if (notComparable(error)) continue;
            throw OsError(error, targets[i]);
        }
        if (st.size != st_source.size) continue;
        if (st.device == st_source.device && st.inode == st_source.inode) {
            same[i] = true;
            continue;
        }
        reading.emplace_back(i, std::move(fd));
    }
    if (reading.empty()) return same;

    // One piece of the source, compared with the same piece of every target
    // read in turn into a second buffer.
    // (new char[n] leaves the bytes uninitialised, as make_unique_for_overwrite
    // does; gcc 10's library has no make_unique_for_overwrite.)
    constexpr std::size_t kPiece = 64 * 1024;
    const std::unique_ptr<char[]> piece_source(new char[kPiece]);
    const std::unique_ptr<char[]> piece_target(new char[kPiece]);
    while (!reading.empty()) {
        const std::size_t n = readFully(fd_source.get(), piece_source.get(), kPiece, source);
        for (auto it = reading.begin(); it != reading.end();) {
            const std::string& target = targets[it->first];
            const std::size_t n_target = readFully(it->second.get(), piece_target.get(), kPiece, target);
            if (n_target != n || std::memcmp(piece_source.get(), piece_target.get(), n) != 0) {
                it = reading.erase(it);
            } else if (n == 0) {
                same[it->first] = true;
                it = reading.erase(it);
            } else {
                ++it;
            }
        }
    }
    return same;
}

void RootedFileSystem::replaceWithCopy(const std::string& source, const std::string& destination, unsigned mode) {
    FileStatus st;
    const Fd in = openRegularOrThrow(root_, source, st);
    replaceEntry(root_, destination, mode, [&](int out) { copyStream(in.get(), source, out, destination); });
}

void RootedFileSystem::replaceWithBytes(const std::string& destination, std::string_view bytes, unsigned mode) {
    replaceEntry(root_, destination, mode, [&](int out) { writeFully(out, bytes.data(), bytes.size(), destination); });
}

void RootedFileSystem::removeLeftoverTemps(const std::string& destination) {
    Location location;
    if (locate(root_, destination, false, location) != 0 || location.name == ".") return;
    const Fd folder(retryOnInterrupt(
        [&] { return ::openat(location.folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
    if (!folder || retryOnInterrupt([&] { return ::flock(folder.get(), LOCK_EX); }) != 0) return;
    removeStaleTemps(folder.get(), location.name);
}

}  // namespace corvexin::host
