#include "os/standard_output.h"

#include <unistd.h>

#include "base/write_all.h"

namespace corvexin::host {

void StandardOutput::write(std::string_view text) { writeAll(STDOUT_FILENO, text); }

}  // namespace corvexin::host
