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

void writeAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

void StandardOutput::write(std::string_view text) { writeAll(STDOUT_FILENO, text); }

}  // namespace corvexin::host
