// Preloaded into the receiver's program under qemu-arm-static by
// tests/armhf_parity.sh --old-kernel: the system calls that the program makes
// directly through syscall() and that Linux 3.2 lacks answer ENOSYS.
//
// Needed beside the seccomp filter of as_old_kernel.py because the emulator
// answers some guest calls itself: a guest statx that the host refuses is
// carried out with the host's fstatat, and a guest utimensat_time64 is the
// host's utimensat, as the guest's older utimensat is. The filter cannot tell
// those apart; here, inside the guest, they are told apart by number.
//
// Each refusal appends "<process> <call>" to the file CORVEXIN_REFUSED_LOG
// names, so the test can see each call was tried, and how often per process.
// <process> is the pid and the monotonic time of the process's first refusal:
// in the old root every run is pid 1 of a namespace of its own.
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <dlfcn.h>

namespace {

struct Refused {
    long number;
    const char* name;
};

constexpr Refused kRefused[] = {
#if defined(__NR_statx)
    {__NR_statx, "statx"},
#endif
#if defined(__NR_getrandom)
    {__NR_getrandom, "getrandom"},
#endif
#if defined(__NR_utimensat_time64)
    {__NR_utimensat_time64, "utimensat_time64"},
#endif
#if defined(__NR_renameat2)
    {__NR_renameat2, "renameat2"},
#endif
#if defined(__NR_copy_file_range)
    {__NR_copy_file_range, "copy_file_range"},
#endif
#if defined(__NR_openat2)
    {__NR_openat2, "openat2"},
#endif
};

void logRefusal(const char* name) {
    const char* log = std::getenv("CORVEXIN_REFUSED_LOG");
    if (log == nullptr) return;
    static const long long first = [] {
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        return static_cast<long long>(now.tv_sec) * 1000000000 + now.tv_nsec;
    }();
    char line[96];
    const int length =
        std::snprintf(line, sizeof line, "%ld.%lld %s\n", static_cast<long>(::getpid()), first, name);
    const int fd = ::open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    if (::write(fd, line, static_cast<std::size_t>(length)) < 0) {
        // Nothing to be done: the test then finds the call missing.
    }
    ::close(fd);
}

}  // namespace

extern "C" long syscall(long number, ...) {
    for (const Refused& refused : kRefused) {
        if (refused.number == number) {
            logRefusal(refused.name);
            errno = ENOSYS;
            return -1;
        }
    }
    va_list list;
    va_start(list, number);
    long words[6];
    for (long& word : words) word = va_arg(list, long);
    va_end(list);
    using Syscall = long (*)(long, ...);
    static const auto next = reinterpret_cast<Syscall>(::dlsym(RTLD_NEXT, "syscall"));
    return next(number, words[0], words[1], words[2], words[3], words[4], words[5]);
}
