/*
 * Writes the session log lines, stamped with the time elapsed since the clock reading taken at
 * construction. Also formats quoted text and answers for those lines.
 */
#include "standin/session_log.h"

#include <cstdio>

namespace corvexin::host {

SessionLog::SessionLog(Output& out, const Clock& clock) : out_(out), clock_(clock), origin_ms_(clock.nowMs()) {}

void SessionLog::line(std::string_view text) {
    std::string line = "host: ";
    line += timeStamp(clock_.nowMs() - origin_ms_);
    line += ' ';
    line += text;
    line += '\n';
    out_.write(line);
}

std::string SessionLog::timeStamp(std::int64_t ms) {
    // A reading earlier than the origin is shown as zero. Hours do not wrap at 24: 90,000,000 ms
    // prints as "[25:00:00.000]", while 1,080,500 ms gives 0 hours, 18 minutes, 0 seconds and 500
    // ms.
    if (ms < 0) ms = 0;
    const std::int64_t hours = ms / 3'600'000;
    char text[48];
    std::snprintf(text, sizeof text, "[%02lld:%02lld:%02lld.%03lld]", static_cast<long long>(hours),
                  static_cast<long long>(ms / 60'000 % 60), static_cast<long long>(ms / 1000 % 60),
                  static_cast<long long>(ms % 1000));
    return text;
}

std::string SessionLog::quote(std::string_view text) {
    std::string quoted = "\"";
    for (char c : text) {
        switch (c) {
            case '\n': quoted += "\\n"; break;
            case '\t': quoted += "\\t"; break;
            case '"': quoted += "\\\""; break;
            case '\\': quoted += "\\\\"; break;
            // Characters other than these four, including other control characters, pass through
            // unchanged.
            default: quoted += c;
        }
    }
    quoted += '"';
    return quoted;
}

std::string SessionLog::describe(const Answer& answer) {
    // An Answer that holds none of a bool, a number or a text is written as "none".
    if (const bool* value = std::get_if<bool>(&answer)) return *value ? "true" : "false";
    if (const auto* number = std::get_if<std::int64_t>(&answer)) return std::to_string(*number);
    if (const auto* text = std::get_if<std::string>(&answer)) return quote(*text);
    return "none";
}

}  // namespace corvexin::host
