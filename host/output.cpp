#include "host/output.h"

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

}  // namespace corvexin::host
