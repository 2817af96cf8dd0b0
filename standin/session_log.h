#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "standin/main_loop.h"
#include "host/output.h"
#include "host/session.h"

namespace corvexin::host {

// The stand-in host's own account of what happens, as lines
// "host: [hh:mm:ss.mmm] text" on the output the progress lines go to. The
// stamp is the clock's time since the log began, so a virtual run and a live
// run read alike; progress lines never start with "host: ".
class SessionLog {
public:
    // REQUIRES: `out` and `clock` outlive the log.
    SessionLog(Output& out, const Clock& clock);

    void line(std::string_view text);

    // "[00:18:00.500]" for 1,080,500 ms.
    static std::string timeStamp(std::int64_t ms);
    // The text in double quotes, with line breaks, tabs, quotes and
    // backslashes written as \n, \t, \" and \\.
    static std::string quote(std::string_view text);
    // "true", "false", "none", a number or a quoted text.
    static std::string describe(const Answer& answer);

private:
    Output& out_;
    const Clock& clock_;
    std::int64_t origin_ms_;
};

}  // namespace corvexin::host
