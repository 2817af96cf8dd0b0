#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <termios.h>

#include "standin/key.h"

namespace corvexin::host {

// What a terminal's bytes mean to the live simulator: a key of the remote,
// or the wish to quit.
struct TerminalInput {
    enum class Kind { Key, Quit };
    Kind kind = Kind::Key;
    Key key = Key::Ok;
    bool operator==(const TerminalInput&) const = default;
};

// Turns terminal bytes into keys: the arrows (ESC [ A..D, or ESC O A..D) into
// UP, DOWN, RIGHT, LEFT; Enter into OK; a lone ESC into EXIT; "q", Ctrl-C and
// Ctrl-D into Quit. Other bytes and sequences are dropped. A sequence may come
// split over several reads.
class KeyDecoder {
public:
    std::vector<TerminalInput> feed(std::string_view bytes);
    // An ESC with nothing after it is EXIT once no further byte came for a
    // moment; the caller decides when that moment has passed.
    std::vector<TerminalInput> flush();
    bool pending() const { return !pending_.empty(); }

private:
    std::string pending_;
};

// The terminal on `fd` without line buffering, echo or signal keys, for the
// life of the object; output processing (line ends) stays as it was.
class RawTerminal {
public:
    // Throws std::runtime_error when `fd` is not a terminal.
    explicit RawTerminal(int fd);
    ~RawTerminal();
    RawTerminal(const RawTerminal&) = delete;
    RawTerminal& operator=(const RawTerminal&) = delete;

    static bool isTerminal(int fd);

private:
    int fd_;
    termios saved_{};
};

}  // namespace corvexin::host
