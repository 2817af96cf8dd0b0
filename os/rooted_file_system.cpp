#include "os/rooted_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

#include "base/path.h"
#include "host/error.h"
#include "os/file_times.h"
#include "os/kernel_fallbacks.h"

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

    std::deque<std::string> pending = pathComponents(path);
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
        std::deque<std::string> parts = pathComponents(target);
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

EntryStatus statEntry(const std::string& root, const std::string& path, bool follow_final) {
    Location location;
    const int error = locate(root, path, follow_final, location);
    if (error == ENOENT || error == ENOTDIR) return {};
    if (error != 0) throw OsError(error, path);
    EntryStatus status;
    if (const int status_error = fileStatusAt(location.folder.get(), location.name.c_str(), false, status)) {
        if (status_error == ENOENT || status_error == ENOTDIR) return {};
        throw OsError(status_error, path);
    }
    return status;
}

// A descriptor of the folder `path` leads to, opened with `flags` added.
Fd openFolderAt(const std::string& root, const std::string& path, int flags) {
    const Location location = locateOrThrow(root, path, true);
    Fd folder(retryOnInterrupt([&] {
        return ::openat(location.folder.get(), location.name.c_str(),
                        O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | flags);
    }));
    if (!folder) throw OsError(errno, path);
    return folder;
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

class Reader final : public FileReader {
public:
    Reader(Fd fd, const EntryStatus& status, std::string path)
        : fd_(std::move(fd)), status_(status), path_(std::move(path)) {}

    const EntryStatus& status() const override { return status_; }
    std::size_t read(std::span<char> buffer) override { return readFully(fd_.get(), buffer.data(), buffer.size(), path_); }

private:
    Fd fd_;
    EntryStatus status_;
    std::string path_;
};

// `name` in `folder`, opened for reading; a link there is refused (ELOOP).
// O_NONBLOCK: a FIFO under the name must not hang the caller. Returns an
// empty Fd with errno set when it fails.
Fd openReadAt(int folder, const std::string& name) {
    return Fd(retryOnInterrupt([&] {
        return ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    }));
}

// A reader of the open file `fd`, when it is a regular file.
std::unique_ptr<FileReader> readerOf(Fd fd, const std::string& path) {
    EntryStatus status;
    if (const int error = fileStatus(fd.get(), status)) throw OsError(error, path);
    if (status.kind == EntryKind::Directory) throw OsError(EISDIR, path);
    if (status.kind != EntryKind::Regular) throw OsError(EINVAL, path);
    return std::make_unique<Reader>(std::move(fd), status, path);
}

std::string randomHex() {
    unsigned char bytes[FileSystem::kTempSuffixDigits / 2];
    runningKernel().uniqueBytes(bytes, sizeof bytes);
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char byte : bytes) {
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0xf];
    }
    return hex;
}

class Temp final : public TempFile {
public:
    // `folder` is a descriptor of the folder the file goes to, named
    // `folder_path` in errors.
    Temp(std::shared_ptr<const Fd> folder, const std::string& folder_path, const std::string& prefix)
        : folder_(std::move(folder)) {
        for (int attempt = 0;; ++attempt) {
            name_ = prefix + randomHex();
            path_ = joinPath(folder_path, name_);
            fd_ = Fd(retryOnInterrupt([&] {
                return ::openat(folder_->get(), name_.c_str(), O_CREAT | O_EXCL | O_NOFOLLOW | O_WRONLY | O_CLOEXEC,
                                0600);
            }));
            if (fd_) return;
            if (errno != EEXIST || attempt == 8) throw OsError(errno, path_);
        }
    }
    Temp(const Temp&) = delete;
    Temp& operator=(const Temp&) = delete;
    ~Temp() override {
        fd_.reset();
        if (!renamed_) ::unlinkat(folder_->get(), name_.c_str(), 0);
    }

    const std::string& name() const override { return name_; }

    void write(std::string_view bytes) override {
        const char* data = bytes.data();
        std::size_t size = bytes.size();
        while (size > 0) {
            const ssize_t n = retryOnInterrupt([&] { return ::write(fd_.get(), data, size); });
            if (n < 0) throw OsError(errno, path_);
            data += n;
            size -= static_cast<std::size_t>(n);
        }
    }

    void setMode(unsigned mode) override {
        if (::fchmod(fd_.get(), mode & 07777) != 0) throw OsError(errno, path_);
    }

    void setTimes(const FileTime& accessed, const FileTime& modified) override {
        if (const int error = setFileTimes(fd_.get(), accessed, modified)) throw OsError(error, path_);
    }

    void sync() override {
        if (retryOnInterrupt([&] { return ::fsync(fd_.get()); }) != 0) throw OsError(errno, path_);
    }

    void renameOver(const std::string& name) override {
        // Linux releases the descriptor even when close reports EINTR.
        if (::close(fd_.release()) != 0 && errno != EINTR) throw OsError(errno, path_);
        if (::renameat(folder_->get(), name_.c_str(), folder_->get(), name.c_str()) != 0) throw OsError(errno, path_);
        renamed_ = true;
    }

private:
    std::shared_ptr<const Fd> folder_;
    std::string name_;
    std::string path_;
    Fd fd_;
    bool renamed_ = false;
};

// Taken by flock on a descriptor of the folder that other calls share: it is
// released by LOCK_UN, not by closing that descriptor.
class Lock final : public FolderLock {
public:
    explicit Lock(std::shared_ptr<const Fd> folder) : folder_(std::move(folder)) {}
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    ~Lock() override { ::flock(folder_->get(), LOCK_UN); }

private:
    std::shared_ptr<const Fd> folder_;
};

// Whether `name` is one entry's name, which openat from a folder reaches
// without passing through anything else.
bool isPlainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

class RootedFolder final : public Folder {
public:
    RootedFolder(RootedFileSystem& files, std::string path, Fd fd)
        : files_(files), path_(std::move(path)), fd_(std::make_shared<const Fd>(std::move(fd))) {}

    const std::string& path() const override { return path_; }

    EntryStatus lstat(const std::string& name) override {
        if (!isPlainName(name)) return files_.lstat(joined(name));
        EntryStatus status;
        if (const int error = fileStatusAt(fd_->get(), name.c_str(), false, status)) {
            if (error == ENOENT || error == ENOTDIR) return {};
            throw OsError(error, joined(name));
        }
        return status;
    }

    EntryStatus stat(const std::string& name) override {
        const EntryStatus entry = lstat(name);
        // A link's target may be absolute or climb with "..": it is resolved
        // from the root, as any path is.
        return entry.kind == EntryKind::Symlink ? files_.stat(joined(name)) : entry;
    }

    std::unique_ptr<FileReader> openRead(const std::string& name) override {
        if (!isPlainName(name)) return files_.openRead(joined(name));
        Fd fd = openReadAt(fd_->get(), name);
        // O_NOFOLLOW refuses a link with ELOOP: it is followed from the root.
        if (!fd && errno == ELOOP) return files_.openRead(joined(name));
        if (!fd) throw OsError(errno, joined(name));
        return readerOf(std::move(fd), joined(name));
    }

    std::unique_ptr<TempFile> createTemp(const std::string& prefix) override {
        return std::make_unique<Temp>(fd_, path_, prefix);
    }

    void unlink(const std::string& name) override {
        if (!isPlainName(name)) return files_.unlink(joined(name));
        if (::unlinkat(fd_->get(), name.c_str(), 0) != 0) throw OsError(errno, joined(name));
    }

    void sync() override {
        // Some file systems cannot sync a folder (EINVAL); their renames are
        // written back in their own time, and nothing more can be done here.
        if (retryOnInterrupt([&] { return ::fsync(fd_->get()); }) != 0 && errno != EINVAL) {
            throw OsError(errno, path_);
        }
    }

    std::unique_ptr<FolderLock> lock() override {
        if (retryOnInterrupt([&] { return ::flock(fd_->get(), LOCK_EX); }) != 0) throw OsError(errno, path_);
        return std::make_unique<Lock>(fd_);
    }

    std::vector<std::string> list() override {
        // A descriptor of its own: reading entries moves its offset.
        Fd fd(retryOnInterrupt([&] { return ::openat(fd_->get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
        if (!fd) throw OsError(errno, path_);
        Dir dir(::fdopendir(fd.get()));
        if (!dir) throw OsError(errno, path_);
        fd.release();  // the DIR owns it now
        std::vector<std::string> names;
        for (;;) {
            errno = 0;
            const dirent* entry = ::readdir(dir.get());
            if (entry == nullptr) {
                if (errno != 0) throw OsError(errno, path_);
                return names;
            }
            const std::string_view name = entry->d_name;
            if (name != "." && name != "..") names.emplace_back(name);
        }
    }

private:
    std::string joined(const std::string& name) const { return joinPath(path_, name); }

    RootedFileSystem& files_;
    std::string path_;
    std::shared_ptr<const Fd> fd_;
};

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

std::unique_ptr<FileReader> RootedFileSystem::openRead(const std::string& path) {
    const Location location = locateOrThrow(root_, path, true);
    Fd fd = openReadAt(location.folder.get(), location.name);
    if (!fd) throw OsError(errno, path);
    return readerOf(std::move(fd), path);
}

void RootedFileSystem::unlink(const std::string& path) {
    const Location location = locateOrThrow(root_, path, false);
    if (::unlinkat(location.folder.get(), location.name.c_str(), 0) != 0) throw OsError(errno, path);
}

std::unique_ptr<Folder> RootedFileSystem::openFolder(const std::string& path) {
    return std::make_unique<RootedFolder>(*this, path, openFolderAt(root_, path, O_RDONLY));
}

}  // namespace corvexin::host
