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

// A log over an output that may fail (a full disk, a reader gone, a host
// whose stream raises): a text that cannot be written is dropped, and the work
// that writes it goes on. The first failure is told once on `errors`, as far
// as that works; later texts are still tried, so the log resumes when the
// output recovers.
class DroppingLog final : public Output {
public:
    // REQUIRES: both outlive the log.
    DroppingLog(Output& lines, Output& errors) : lines_(lines), errors_(errors) {}

    // Never throws.
    void write(std::string_view text) noexcept override;

private:
    Output& lines_;
    Output& errors_;
    bool told_ = false;
};

// Writes the items separated by one space and ended by a newline, in one write.
void printLine(Output& out, std::initializer_list<std::string_view> items);

}  // namespace corvexin::host
