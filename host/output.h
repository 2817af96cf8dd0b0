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

// Writes all of `text` to the descriptor, going on after short writes and
// EINTR. An error loses the rest of the text and nothing else: reporting must
// never stop the work it reports on.
void writeAll(int fd, std::string_view text);

// Writes the items separated by one space and ended by a newline, in one write.
void printLine(Output& out, std::initializer_list<std::string_view> items);

// Standard output of this process (file descriptor 1), written unbuffered.
class StandardOutput final : public Output {
public:
    void write(std::string_view text) override;
};

// Keeps everything written, for tests.
class CapturedOutput final : public Output {
public:
    void write(std::string_view text) override { text_ += text; }
    const std::string& text() const { return text_; }
    void clear() { text_.clear(); }

private:
    std::string text_;
};

}  // namespace corvexin::host
