/*
 * Passes status reads and time writes to the process's one KernelFallbacks, which picks each
 * system call by what the running kernel offers.
 */
#include "os/file_times.h"

#include <fcntl.h>

#include "os/kernel_fallbacks.h"

namespace corvexin::host {

int fileStatusAt(int folder, const char* name, bool follow_link, EntryStatus& out) {
    return runningKernel().status(folder, name, follow_link ? 0 : AT_SYMLINK_NOFOLLOW, out);
}

// An empty name with AT_EMPTY_PATH makes the call read `fd` itself.
int fileStatus(int fd, EntryStatus& out) { return runningKernel().status(fd, "", AT_EMPTY_PATH, out); }

int setFileTimes(int fd, const FileTime& accessed, const FileTime& modified) {
    return runningKernel().setTimes(fd, accessed, modified);
}

}  // namespace corvexin::host
