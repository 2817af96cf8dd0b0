#include "host/output.h"

#include <cerrno>
#include <unistd.h>

namespace corvexin::host {

void printLine(Output& out, std::initializer_list<std::string_view> items) {
    std::string line;
    bool first = true;
    for (std::string_view item : items) {
        if (!first) line += ' ';
        line += item;
        first = false;
    }
    line += '\n';
    out.write(line);
}

void StandardOutput::write(std::string_view text) {
    // Progress output must not stop the work it reports on: a closed or full
    // pipe loses the text, never the correction.
    while (!text.empty()) {
        const ssize_t n = ::write(STDOUT_FILENO, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

}  // namespace corvexin::host
