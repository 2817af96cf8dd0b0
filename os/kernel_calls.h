#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <ctime>

// System calls that some receivers' kernels lack (they run Linux 3.2 and
// later), made directly rather than through the C library: its wrappers for
// them need a newer glibc than the oldest receivers carry (2.17), and give
// their own answers for what the kernel lacks. Only the kernel's ENOSYS says
// a call is missing; os/kernel_fallbacks.h decides what to do then.
namespace corvexin::host {

// The kernel's struct __kernel_timespec: 64-bit seconds on every machine.
struct KernelTime {
    std::int64_t seconds;
    long long nanoseconds;
};

// Each call returns 0 or the errno and retries nothing, EINTR included.
class KernelCalls {
public:
    // statx (Linux 4.11).
    virtual int statx(int folder, const char* name, int flags, unsigned mask, struct statx& out) = 0;
    // fstatat64, on every kernel. On a 32-bit machine its times are 32 bits
    // wide, as the kernel's own struct stat64 holds them.
    virtual int fstatat(int folder, const char* name, int flags, struct stat64& out) = 0;

    // utimensat_time64 (Linux 5.1) on the open file `fd`. ENOSYS on a machine
    // whose time_t is 64 bits wide: its utimensat is that call already.
    virtual int setTimes64(int fd, const KernelTime (&times)[2]) = 0;
    // futimens on the open file `fd`, with the C library's time_t.
    virtual int setTimes(int fd, const timespec (&times)[2]) = 0;

    // getrandom (Linux 3.17) without flags; `got` is the count of bytes read.
    virtual int getRandom(unsigned char* buffer, std::size_t size, std::size_t& got) = 0;
    // Fills `buffer` from /dev/urandom.
    virtual int readUrandom(unsigned char* buffer, std::size_t size) = 0;

    // The calling process's id, and the real-time clock in nanoseconds: what
    // tells two processes' names apart when no random bytes can be had.
    virtual std::uint64_t processId() = 0;
    virtual std::uint64_t clockNs() = 0;

protected:
    // Not destroyed through this interface; so the process's one
    // RealKernelCalls needs no destructor run at exit (a compiled module
    // registers none with the host's C++ runtime).
    ~KernelCalls() = default;
};

// The running kernel's calls.
class RealKernelCalls final : public KernelCalls {
public:
    int statx(int folder, const char* name, int flags, unsigned mask, struct statx& out) override;
    int fstatat(int folder, const char* name, int flags, struct stat64& out) override;
    int setTimes64(int fd, const KernelTime (&times)[2]) override;
    int setTimes(int fd, const timespec (&times)[2]) override;
    int getRandom(unsigned char* buffer, std::size_t size, std::size_t& got) override;
    int readUrandom(unsigned char* buffer, std::size_t size) override;
    std::uint64_t processId() override;
    std::uint64_t clockNs() override;
};

}  // namespace corvexin::host
