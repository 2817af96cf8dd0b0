#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <string>

namespace corvexin::test_support {

// A file a test opens itself (O_CLOEXEC added), closed when it goes; get()
// is -1 when the open failed.
class OpenDescriptor {
public:
    explicit OpenDescriptor(const std::string& path, int flags = O_RDONLY)
        : fd_(::open(path.c_str(), flags | O_CLOEXEC)) {}
    ~OpenDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    OpenDescriptor(const OpenDescriptor&) = delete;
    OpenDescriptor& operator=(const OpenDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

}  // namespace corvexin::test_support
