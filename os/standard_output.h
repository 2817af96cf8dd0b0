#pragma once

#include <string_view>

#include "host/output.h"

namespace corvexin::host {

// Standard output of this process (file descriptor 1), written unbuffered.
// A failed write throws OsError (a full disk, a reader gone).
class StandardOutput final : public Output {
public:
    void write(std::string_view text) override;
};

// Standard error of this process (file descriptor 2), written unbuffered. The
// last place to tell anything: a failed write is lost, never thrown.
class StandardError final : public Output {
public:
    void write(std::string_view text) noexcept override;
};

// This process's standard output as a log (a session's account, say): what
// cannot be written is dropped, the first failure told on standard error.
class StandardLog final : public Output {
public:
    void write(std::string_view text) noexcept override { log_.write(text); }

private:
    StandardOutput out_;
    StandardError errors_;
    DroppingLog log_{out_, errors_};
};

}  // namespace corvexin::host
