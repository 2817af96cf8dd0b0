#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "host/file_system.h"
#include "os/kernel_calls.h"

namespace corvexin::host {

// One function per system call that old kernels lack: it tries the call,
// remembers the kernel's ENOSYS, and from then on goes straight to a fallback
// that gives the same result. Calls the code does not make at all, on any
// kernel: renameat2 (renameat serves), copy_file_range (read and write),
// openat2 (links are resolved one component at a time).
//
// Safe to share between threads. `calls` must outlive this object.
class KernelFallbacks {
public:
    explicit KernelFallbacks(KernelCalls& calls) : calls_(calls) {}

    // The status of `name` in `folder` (with AT_SYMLINK_NOFOLLOW, AT_EMPTY_PATH
    // in `flags` as for statx). statx (Linux 4.11), else fstatat64: on a
    // 32-bit machine the kernel hands its 32-bit seconds out as unsigned, so
    // times from 1970 to 2106 read right there. Returns 0 or the errno.
    int status(int folder, const char* name, int flags, EntryStatus& out);

    // Sets the access and modification times of the open file `fd`. With a
    // 32-bit time_t, utimensat_time64 (Linux 5.1); else, and on kernels
    // without it, futimens, where a time time_t cannot hold is left as it was.
    // Returns 0 or the errno.
    int setTimes(int fd, const FileTime& accessed, const FileTime& modified);

    // Fills `buffer` with bytes for names that must be unlikely to collide:
    // getrandom (Linux 3.17), else /dev/urandom, else the process id, a
    // counter and the clock. Never fails.
    void uniqueBytes(unsigned char* buffer, std::size_t size);

private:
    KernelCalls& calls_;
    std::atomic<bool> no_statx_{false};
    std::atomic<bool> no_time64_{false};
    std::atomic<bool> no_getrandom_{false};
    std::atomic<std::uint32_t> counter_{0};
};

// The fallbacks over the running kernel's calls, one for the process: what
// the kernel lacks does not change while a process runs.
KernelFallbacks& runningKernel();

}  // namespace corvexin::host
