#pragma once

#include "host/file_system.h"

// File status and file times, 64 bits wide whatever the width of the C
// library's time_t: the receiver build has a 32-bit time_t (64-bit time needs
// glibc 2.34, above the C library it is built against).
namespace corvexin::host {

// The status of `name` in the folder `folder` (a descriptor, or AT_FDCWD);
// with `follow_link` false a link's own. Returns 0 or the errno.
//
// Read with statx, whose times are 64 bits wide, so a file dated after 2038
// reads right and never makes the call fail (with a 32-bit time_t, the C
// library's stat fails with EOVERFLOW on such a file, or truncates its times).
// On a kernel without statx (before Linux 4.11), fstatat64
// (os/kernel_fallbacks.h).
int fileStatusAt(int folder, const char* name, bool follow_link, EntryStatus& out);

// The status of the open file `fd`. Returns 0 or the errno.
int fileStatus(int fd, EntryStatus& out);

// Sets the access and modification times of the open file `fd`. With a 32-bit
// time_t this calls the kernel's 64-bit utimensat (Linux 5.1) directly; a
// kernel without it gets the times that fit 32 bits, and a file time that does
// not fit is left as it was. Returns 0 or the errno.
int setFileTimes(int fd, const FileTime& accessed, const FileTime& modified);

}  // namespace corvexin::host
