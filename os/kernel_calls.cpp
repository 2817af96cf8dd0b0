/*
 * Makes each kernel call and turns its outcome into 0 or an errno, calling syscall() directly
 * where the C library may have no wrapper. Where the build's headers carry no number for a call,
 * the call answers ENOSYS, as a kernel without it would.
 */
#include "os/kernel_calls.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace corvexin::host {

namespace {

// The result of syscall(): 0 or the errno.
int errorOf(long result) { return result == -1 ? errno : 0; }

}  // namespace

int RealKernelCalls::statx(int folder, const char* name, int flags, unsigned mask, struct statx& out) {
#if defined(__NR_statx)
    // errorOf reads errno straight after the call, before any other call can change it.
    return errorOf(::syscall(__NR_statx, folder, name, flags, mask, &out));
#else
    return ENOSYS;
#endif
}

int RealKernelCalls::fstatat(int folder, const char* name, int flags, struct stat64& out) {
    return ::fstatat64(folder, name, &out, flags) == 0 ? 0 : errno;
}

int RealKernelCalls::setTimes64(int fd, const KernelTime (&times)[2]) {
#if defined(__NR_utimensat_time64)
    // A null name makes utimensat act on `fd` itself, as futimens does.
    return errorOf(::syscall(__NR_utimensat_time64, fd, nullptr, times, 0));
#else
    (void)fd;
    (void)times;
    return ENOSYS;
#endif
}

int RealKernelCalls::setTimes(int fd, const timespec (&times)[2]) { return ::futimens(fd, times) == 0 ? 0 : errno; }

int RealKernelCalls::getRandom(unsigned char* buffer, std::size_t size, std::size_t& got) {
    got = 0;
#if defined(__NR_getrandom)
    // A short count is still a success, and `got` tells the caller how many bytes remain to be
    // asked for.
    const long n = ::syscall(__NR_getrandom, buffer, size, 0u);
    if (n < 0) return errno;
    got = static_cast<std::size_t>(n);
    return 0;
#else
    (void)buffer;
    (void)size;
    return ENOSYS;
#endif
}

int RealKernelCalls::readUrandom(unsigned char* buffer, std::size_t size) {
    int fd;
    do {
        // Only EINTR repeats the open; any other failure is returned at once.
        fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return errno;
    int error = 0;
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, buffer + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        // A read of 0 bytes before `size` is reached counts as EIO, so a caller never takes a
        // partial fill for a full one.
        if (n <= 0) {
            error = n < 0 ? errno : EIO;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return error;
}

std::uint64_t RealKernelCalls::processId() { return static_cast<std::uint64_t>(::getpid()); }

std::uint64_t RealKernelCalls::clockNs() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // Whole seconds times 10^9 plus the nanoseconds: 2 s and 5 ns give 2000000005.
    return static_cast<std::uint64_t>(now.tv_sec) * 1'000'000'000u + static_cast<std::uint64_t>(now.tv_nsec);
}

}  // namespace corvexin::host
