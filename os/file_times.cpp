#include "os/file_times.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <limits>

namespace corvexin::host {

namespace {

FileTime fromStatx(const struct statx_timestamp& time) { return {time.tv_sec, time.tv_nsec}; }

EntryKind kindOf(unsigned mode) {
    if (S_ISREG(mode)) return EntryKind::Regular;
    if (S_ISDIR(mode)) return EntryKind::Directory;
    if (S_ISLNK(mode)) return EntryKind::Symlink;
    return EntryKind::Other;
}

int statxInto(int folder, const char* name, int flags, EntryStatus& out) {
    struct statx st {};
    if (::statx(folder, name, flags | AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS, &st) != 0) return errno;
    out.kind = kindOf(st.stx_mode);
    out.mode = st.stx_mode & 07777;
    out.size = st.stx_size;
    out.device = makedev(st.stx_dev_major, st.stx_dev_minor);
    out.inode = st.stx_ino;
    out.accessed = fromStatx(st.stx_atime);
    out.modified = fromStatx(st.stx_mtime);
    return 0;
}

bool fitsTimeT(const FileTime& time) {
    return time.seconds >= std::numeric_limits<time_t>::min() && time.seconds <= std::numeric_limits<time_t>::max();
}

// The C library's futimens; a time that time_t cannot hold is left as it was.
int futimensFitting(int fd, const FileTime& accessed, const FileTime& modified) {
    timespec times[2];
    const FileTime* wanted[2] = {&accessed, &modified};
    for (int i = 0; i < 2; ++i) {
        if (fitsTimeT(*wanted[i])) {
            times[i] = {static_cast<time_t>(wanted[i]->seconds), static_cast<long>(wanted[i]->nanoseconds)};
        } else {
            times[i] = {0, UTIME_OMIT};
        }
    }
    return ::futimens(fd, times) == 0 ? 0 : errno;
}

}  // namespace

int fileStatusAt(int folder, const char* name, bool follow_link, EntryStatus& out) {
    return statxInto(folder, name, follow_link ? 0 : AT_SYMLINK_NOFOLLOW, out);
}

int fileStatus(int fd, EntryStatus& out) { return statxInto(fd, "", AT_EMPTY_PATH, out); }

int setFileTimes(int fd, const FileTime& accessed, const FileTime& modified) {
#if defined(__NR_utimensat_time64)
    if constexpr (sizeof(time_t) < sizeof(std::int64_t)) {
        // The kernel's struct __kernel_timespec.
        struct KernelTime {
            std::int64_t seconds;
            long long nanoseconds;
        };
        const KernelTime times[2] = {{accessed.seconds, accessed.nanoseconds},
                                     {modified.seconds, modified.nanoseconds}};
        // A null name makes utimensat act on `fd` itself, as futimens does.
        if (::syscall(__NR_utimensat_time64, fd, nullptr, times, 0) == 0) return 0;
        if (errno != ENOSYS) return errno;
    }
#endif
    return futimensFitting(fd, accessed, modified);
}

}  // namespace corvexin::host
