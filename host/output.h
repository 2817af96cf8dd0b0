#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace corvexin::host {

// The process's standard output, where the plug-in writes its progress lines.
class Output {
public:
    virtual ~Output() = default;
    // Writes `text` as it is; an implementation flushes at once, so a line is
    // out before the next step runs (and survives the process being killed).
    virtual void write(std::string_view text) = 0;
};

// Writes the items separated by one space and ended by a newline, in one write.
void printLine(Output& out, std::initializer_list<std::string_view> items);

}  // namespace corvexin::host
