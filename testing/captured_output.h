/*
 * Appends each write, unchanged and unseparated, to one buffer that tests read through text() and
 * empty with clear().
 */
#pragma once

#include <string>
#include <string_view>

#include "host/output.h"

namespace corvexin::host {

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
