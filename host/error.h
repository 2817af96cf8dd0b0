#pragma once

#include <stdexcept>
#include <string>

namespace corvexin::host {

// A failed operating-system call. what() reads the way the host reports such
// errors, "[Errno 2] No such file or directory: '/lib/libssl.so.1.0.0'", with
// the path as the plug-in named it (never the path under a test root).
class OsError : public std::runtime_error {
public:
    OsError(int error_number, const std::string& path);
    // The same text, then " (" + `note` + ")".
    OsError(int error_number, const std::string& path, const std::string& note);

    int code() const noexcept { return code_; }
    const std::string& path() const noexcept { return path_; }

private:
    int code_;
    std::string path_;
};

// A rule of the host broken by its caller, with a plain message: a widget that
// the skin does not define, a refused shell command, a malformed skin.
class HostError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A named argument that the caller required and the host did not pass.
class KeyError : public std::runtime_error {
public:
    explicit KeyError(const std::string& key) : std::runtime_error("KeyError: '" + key + "'"), key_(key) {}
    const std::string& key() const noexcept { return key_; }

private:
    std::string key_;
};

}  // namespace corvexin::host
