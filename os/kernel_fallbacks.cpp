#include "os/kernel_fallbacks.h"

#include <sys/sysmacros.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <type_traits>

namespace corvexin::host {

namespace {

EntryKind kindOf(unsigned mode) {
    if (S_ISREG(mode)) return EntryKind::Regular;
    if (S_ISDIR(mode)) return EntryKind::Directory;
    if (S_ISLNK(mode)) return EntryKind::Symlink;
    return EntryKind::Other;
}

// Seconds as fstatat64 gives them. The kernel's struct stat64 of a 32-bit
// machine holds them unsigned, the C library's signed: read back as unsigned,
// 2038 to 2106 come out right (and nothing before 1970, which no receiver
// file carries).
std::int64_t secondsOf(time_t seconds) {
    if constexpr (sizeof(time_t) < sizeof(std::int64_t)) {
        return static_cast<std::int64_t>(static_cast<std::make_unsigned_t<time_t>>(seconds));
    } else {
        return seconds;
    }
}

bool fitsTimeT(const FileTime& time) {
    return time.seconds >= std::numeric_limits<time_t>::min() && time.seconds <= std::numeric_limits<time_t>::max();
}

// splitmix64's finaliser: a bijection that spreads every input bit.
std::uint64_t mixed(std::uint64_t x) {
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9u;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebu;
    return x ^ (x >> 31);
}

}  // namespace

int KernelFallbacks::status(int folder, const char* name, int flags, EntryStatus& out) {
    if (!no_statx_.load(std::memory_order_relaxed)) {
        struct statx st {};
        const int error = calls_.statx(folder, name, flags | AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS, st);
        if (error == 0) {
            out.kind = kindOf(st.stx_mode);
            out.mode = st.stx_mode & 07777;
            out.size = st.stx_size;
            out.device = makedev(st.stx_dev_major, st.stx_dev_minor);
            out.inode = st.stx_ino;
            out.accessed = {st.stx_atime.tv_sec, st.stx_atime.tv_nsec};
            out.modified = {st.stx_mtime.tv_sec, st.stx_mtime.tv_nsec};
            return 0;
        }
        if (error != ENOSYS) return error;
        no_statx_.store(true, std::memory_order_relaxed);
    }
    struct stat64 st {};
    if (const int error = calls_.fstatat(folder, name, flags, st)) return error;
    out.kind = kindOf(st.st_mode);
    out.mode = st.st_mode & 07777;
    out.size = static_cast<std::uint64_t>(st.st_size);
    out.device = st.st_dev;
    out.inode = st.st_ino;
    out.accessed = {secondsOf(st.st_atim.tv_sec), st.st_atim.tv_nsec};
    out.modified = {secondsOf(st.st_mtim.tv_sec), st.st_mtim.tv_nsec};
    return 0;
}

int KernelFallbacks::setTimes(int fd, const FileTime& accessed, const FileTime& modified) {
    if (sizeof(time_t) < sizeof(std::int64_t) && !no_time64_.load(std::memory_order_relaxed)) {
        const KernelTime times[2] = {{accessed.seconds, accessed.nanoseconds},
                                     {modified.seconds, modified.nanoseconds}};
        const int error = calls_.setTimes64(fd, times);
        if (error != ENOSYS) return error;
        no_time64_.store(true, std::memory_order_relaxed);
    }
    timespec times[2];
    const FileTime* wanted[2] = {&accessed, &modified};
    for (int i = 0; i < 2; ++i) {
        if (fitsTimeT(*wanted[i])) {
            times[i] = {static_cast<time_t>(wanted[i]->seconds), static_cast<long>(wanted[i]->nanoseconds)};
        } else {
            times[i] = {0, UTIME_OMIT};
        }
    }
    return calls_.setTimes(fd, times);
}

void KernelFallbacks::uniqueBytes(unsigned char* buffer, std::size_t size) {
    std::size_t done = 0;
    while (done < size && !no_getrandom_.load(std::memory_order_relaxed)) {
        std::size_t got = 0;
        const int error = calls_.getRandom(buffer + done, size - done, got);
        if (error == ENOSYS) {
            no_getrandom_.store(true, std::memory_order_relaxed);
        } else if ((error != 0 && error != EINTR) || (error == 0 && got == 0)) {
            break;
        }
        done += got;
    }
    if (done == size) return;
    if (calls_.readUrandom(buffer, size) == 0) return;
    // No random bytes at all: the counter keeps this process's names apart,
    // the process id and the clock tell them from other processes'. O_EXCL
    // makes a collision safe; this only makes one unlikely.
    const std::uint64_t seed = calls_.clockNs() ^ (calls_.processId() << 40);
    const std::uint32_t count = counter_.fetch_add(1, std::memory_order_relaxed);
    for (std::size_t i = 0; i < size; i += sizeof(std::uint64_t)) {
        const std::uint64_t word = mixed(mixed(seed ^ i) + count);
        std::memcpy(buffer + i, &word, std::min(sizeof word, size - i));
    }
}

KernelFallbacks& runningKernel() {
    // Both trivially destructible: nothing to run at exit.
    static_assert(std::is_trivially_destructible_v<RealKernelCalls>);
    static_assert(std::is_trivially_destructible_v<KernelFallbacks>);
    static RealKernelCalls calls;
    static KernelFallbacks fallbacks(calls);
    return fallbacks;
}

}  // namespace corvexin::host
