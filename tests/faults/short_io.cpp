// Loaded with LD_PRELOAD into `corvexin correct` by links_and_races.py: every
// read and write moves at most kMost bytes, and every third call is
// interrupted (EINTR) before it moves anything, as slow flash, a pipe or a
// signal would make them. The copy must still come out byte for byte.
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>

namespace {

constexpr std::size_t kMost = 4093;  // not a divisor of any buffer size

template <typename Function>
Function next(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

bool interrupted() {
    static unsigned calls = 0;
    if (++calls % 3 != 0) return false;
    errno = EINTR;
    return true;
}

}  // namespace

extern "C" ssize_t read(int fd, void* buffer, std::size_t count) {
    static const auto real = next<ssize_t (*)(int, void*, std::size_t)>("read");
    if (count > 0 && interrupted()) return -1;
    return real(fd, buffer, std::min(count, kMost));
}

extern "C" ssize_t write(int fd, const void* buffer, std::size_t count) {
    static const auto real = next<ssize_t (*)(int, const void*, std::size_t)>("write");
    if (count > 0 && interrupted()) return -1;
    return real(fd, buffer, std::min(count, kMost));
}
