#pragma once

#include <cstdint>

namespace corvexin::host {

// A point in time as file systems keep it: seconds since 1970 and
// nanoseconds, 64 bits wide whatever the width of the C library's time_t.
struct FileTime {
    std::int64_t seconds = 0;
    std::uint32_t nanoseconds = 0;

    bool operator==(const FileTime&) const = default;
};

// What stat tells of a file, read with statx (glibc 2.28): its times are 64
// bits wide, so a file dated after 2038 reads right and never makes the call
// fail. With a 32-bit time_t, stat fails with EOVERFLOW on such a file (the
// calls of glibc 2.33 and later) or truncates its times (the older calls, the
// ones a program built against glibc 2.31 uses on every C library). On a
// kernel without statx (before Linux 4.11) the C library falls back to
// stat64, whose times the kernel truncates.
struct FileStatus {
    unsigned mode = 0;  // type and permission bits, as st_mode
    std::uint64_t size = 0;
    std::uint64_t device = 0;  // as st_dev
    std::uint64_t inode = 0;
    FileTime access;
    FileTime modification;
};

// The status of `name` in the folder `folder` (a descriptor, or AT_FDCWD);
// with `follow_link` false a link's own. Returns 0 or the errno.
int fileStatusAt(int folder, const char* name, bool follow_link, FileStatus& out);

// The status of the open file `fd`. Returns 0 or the errno.
int fileStatus(int fd, FileStatus& out);

// Sets the access and modification times of the open file `fd`. With a 32-bit
// time_t this calls the kernel's 64-bit utimensat (Linux 5.1) directly; a
// kernel without it gets the times that fit 32 bits, and a file time that does
// not fit is left as it was. Returns 0 or the errno.
int setFileTimes(int fd, const FileTime& access, const FileTime& modification);

}  // namespace corvexin::host
