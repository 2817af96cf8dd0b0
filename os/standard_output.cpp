/*
 * Writes text unbuffered to this process's standard output, where a failure throws OsError, and to
 * standard error, where a failure is ignored.
 */
#include "os/standard_output.h"

#include <unistd.h>

#include "base/write_all.h"
#include "host/error.h"

namespace corvexin::host {

void StandardOutput::write(std::string_view text) {
    if (const int error = writeAll(STDOUT_FILENO, text); error != 0) throw OsError(error, "<standard output>");
}

void StandardError::write(std::string_view text) noexcept { writeAll(STDERR_FILENO, text); }

}  // namespace corvexin::host
