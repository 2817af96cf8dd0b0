#include "base/write_all.h"

#include <cerrno>
#include <unistd.h>

namespace corvexin::host {

int writeAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        // No progress and no error: a descriptor that takes nothing.
        if (n == 0) return EIO;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

}  // namespace corvexin::host
