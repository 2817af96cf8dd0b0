/*
 * Writes progress text so that a failing output never stops the caller: DroppingLog catches any
 * exception, tells the first one on the error output with its text, and keeps trying later texts;
 * printLine joins items with single spaces and a newline into one write.
 */
#include "host/output.h"

#include <exception>
#include <string>

namespace corvexin::host {

void DroppingLog::write(std::string_view text) noexcept {
    try {
        lines_.write(text);
    } catch (...) {
        if (told_) return;
        told_ = true;
        try {
            std::string reason = "unknown error";
            try {
                // Rethrows the caught exception to read its message when it is a std::exception.
                throw;
            } catch (const std::exception& error) {
                reason = error.what();
            } catch (...) {
            }
            errors_.write("Corvexin: a progress line could not be written (" + reason +
                          "); lines that cannot be written are dropped\n");
        } catch (...) {
            // Nowhere left to tell it.
        }
    }
}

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
