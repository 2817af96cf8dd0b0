/*
 * Creates a private temp folder that tests use as a root, maps root-relative paths onto it, and
 * builds and inspects entries there with POSIX calls and std::filesystem, throwing
 * std::system_error with errno or std::runtime_error on failure. runUnprivileged forks a child
 * that, when running as root, drops to user and group 65534, runs the body and writes its text
 * into a pipe that the parent reads to end of file before reaping the child.
 */
#include "testing/temp_root.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace corvexin::host {

namespace fs = std::filesystem;

namespace {

// Reads errno at the throw, so it must come right after the failing call.
[[noreturn]] void fail(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

}  // namespace

TempRoot::TempRoot() {
    const char* tmp = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset; mkdtemp fills in the X's in place, so pattern then holds
    // the new folder's path.
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/corvexin-root-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) fail("mkdtemp " + pattern);
    path_ = pattern;
    // Searchable by others, for runUnprivileged.
    if (::chmod(path_.c_str(), 0755) != 0) fail("chmod " + path_);
}

TempRoot::~TempRoot() {
    // Every step takes an error_code, so the destructor never throws; a failure just ends the walk
    // or leaves entries behind.
    std::error_code ignored;
    // A test may have left folders without write or search permission.
    for (auto it = fs::recursive_directory_iterator(path_, ignored); !ignored && it != fs::end(it);
         it.increment(ignored)) {
        // 0700 lets remove_all list and delete each folder's contents; links are skipped so no
        // target is changed through them.
        if (it->is_directory(ignored) && !it->is_symlink(ignored)) ::chmod(it->path().c_str(), 0700);
    }
    fs::remove_all(path_, ignored);
}

std::string TempRoot::real(std::string_view path) const {
    std::string result = path_;
    // A slash is added only when missing, so "lib" and "/lib" both give <root>/lib.
    if (!path.empty() && path.front() != '/') result += '/';
    result += path;
    return result;
}

void TempRoot::writeFile(std::string_view path, std::string_view bytes, unsigned mode) {
    const fs::path target = real(path);
    fs::create_directories(target.parent_path());
    ::unlink(target.c_str());
    std::ofstream out(target, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) throw std::runtime_error("cannot write " + target.string());
    if (::chmod(target.c_str(), mode) != 0) fail("chmod " + target.string());
}

void TempRoot::makeFolder(std::string_view path) { fs::create_directories(real(path)); }

void TempRoot::makeLink(std::string_view path, std::string_view target) {
    const fs::path link = real(path);
    fs::create_directories(link.parent_path());
    if (::symlink(std::string(target).c_str(), link.c_str()) != 0) fail("symlink " + link.string());
}

std::string TempRoot::readFile(std::string_view path) const {
    std::ifstream in(real(path), std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + real(path));
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

bool TempRoot::exists(std::string_view path) const {
    struct ::stat st {};
    return ::lstat(real(path).c_str(), &st) == 0;
}

struct ::stat TempRoot::status(std::string_view path) const {
    struct ::stat st {};
    if (::lstat(real(path).c_str(), &st) != 0) fail("lstat " + real(path));
    return st;
}

std::vector<std::string> TempRoot::entries(std::string_view folder) const {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(real(folder))) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string runUnprivileged(const std::function<std::string()>& body) {
    int channel[2];
    if (::pipe2(channel, O_CLOEXEC) != 0) fail("pipe");
    const pid_t child = ::fork();
    if (child < 0) fail("fork");
    if (child == 0) {
        ::close(channel[0]);
        std::string result;
        // Groups go first and the user id last, as after setuid the process could no longer change
        // its groups or group id.
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) {
            result = std::string("cannot drop privileges: ") + std::strerror(errno);
        } else {
            try {
                result = body();
            } catch (const std::exception& error) {
                result = std::string("exception: ") + error.what();
            }
        }
        const char* data = result.data();
        std::size_t left = result.size();
        while (left > 0) {
            const ssize_t n = ::write(channel[1], data, left);
            if (n <= 0) break;
            data += n;
            left -= static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(channel[1]);
    std::string result;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(channel[0], buffer, sizeof buffer);
        if (n > 0) {
            result.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    ::close(channel[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // A child killed by a signal gives this message in place of any partial text.
    if (WIFSIGNALED(status)) return "child killed by signal " + std::to_string(WTERMSIG(status));
    return result;
}

}  // namespace corvexin::host
