#pragma once

#include <sys/stat.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace corvexin::host {

// A fresh folder for tests to use as the root of a RootedFileSystem, removed
// with everything in it when the object goes. Paths given to the helpers are
// absolute paths as the plug-in names them ("/lib/libssl.so.1.0.0") and are
// taken under the root, lexically: links are not resolved inside the root.
class TempRoot {
public:
    TempRoot();
    ~TempRoot();
    TempRoot(const TempRoot&) = delete;
    TempRoot& operator=(const TempRoot&) = delete;

    // The root folder on the real file system (no trailing "/").
    const std::string& path() const { return path_; }
    // `path` under the root.
    std::string real(std::string_view path) const;

    // Creates the folders on the way as needed; replaces an existing file.
    void writeFile(std::string_view path, std::string_view bytes, unsigned mode = 0644);
    void makeFolder(std::string_view path);
    // A symbolic link at `path` with the target text `target`, unchanged.
    void makeLink(std::string_view path, std::string_view target);

    std::string readFile(std::string_view path) const;
    bool exists(std::string_view path) const;  // the entry itself, links not followed
    // lstat of the entry; throws when it is missing.
    struct ::stat status(std::string_view path) const;
    // Names in a folder, sorted, without "." and "..".
    std::vector<std::string> entries(std::string_view folder) const;

private:
    std::string path_;
};

// Runs `body` in a child process and returns the text it returned, or a text
// that tells how the child died. When this process is root, the child first
// becomes the unprivileged user "nobody" (65534), so permission bits hold for
// it; the temp root's own folder is left searchable for that user.
std::string runUnprivileged(const std::function<std::string()>& body);

}  // namespace corvexin::host
