/*
 * Turns raw terminal bytes into key presses and quit requests, and keeps a terminal in raw mode
 * for as long as a RawTerminal lives. KeyDecoder holds unfinished escape sequences between feed
 * calls, and flush turns a leftover ESC into the Exit key. RawTerminal saves the terminal settings
 * in its constructor and restores them in its destructor.
 */
#include "app/key_terminal.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <unistd.h>

namespace corvexin::host {

namespace {

constexpr char kEsc = '\x1b';

std::optional<Key> arrow(char final_byte) {
    switch (final_byte) {
        case 'A': return Key::Up;
        case 'B': return Key::Down;
        case 'C': return Key::Right;
        case 'D': return Key::Left;
        default: return std::nullopt;
    }
}

}  // namespace

std::vector<TerminalInput> KeyDecoder::feed(std::string_view bytes) {
    std::vector<TerminalInput> inputs;
    // Bytes left over from the previous call are decoded first, so a sequence split across two
    // reads still decodes.
    pending_ += bytes;
    std::size_t at = 0;
    while (at < pending_.size()) {
        const char c = pending_[at];
        if (c != kEsc) {
            if (c == '\r' || c == '\n') inputs.push_back({TerminalInput::Kind::Key, Key::Ok});
            // With ISIG off, Ctrl-C and Ctrl-D arrive as plain bytes and are read as quit.
            if (c == 'q' || c == 'Q' || c == '\x03' || c == '\x04') inputs.push_back({TerminalInput::Kind::Quit});
            ++at;
            continue;
        }
        if (at + 1 >= pending_.size()) break;  // ESC alone so far: wait for more, or a flush
        const char second = pending_[at + 1];
        // ESC followed by anything other than '[' or 'O' is a lone ESC: Exit is emitted and the
        // next byte is decoded on its own.
        if (second != '[' && second != 'O') {
            inputs.push_back({TerminalInput::Kind::Key, Key::Exit});
            ++at;
            continue;
        }
        // A control sequence: parameters, then a final byte from '@' to '~'.
        std::size_t end = at + 2;
        while (end < pending_.size() && !(pending_[end] >= '@' && pending_[end] <= '~')) ++end;
        if (end >= pending_.size()) break;  // incomplete
        // Only a sequence without parameters counts as an arrow, so ESC [ A gives Up while ESC [ 1
        // ; 5 A is dropped.
        if (end == at + 2) {
            if (const std::optional<Key> key = arrow(pending_[end])) inputs.push_back({TerminalInput::Kind::Key, *key});
        }
        at = end + 1;
    }
    // Only consumed bytes are erased; an unfinished tail waits for the next feed or flush.
    pending_.erase(0, at);
    return inputs;
}

std::vector<TerminalInput> KeyDecoder::flush() {
    std::vector<TerminalInput> inputs;
    // What is left is an ESC, perhaps with an unfinished sequence after it:
    // the ESC key was pressed.
    if (!pending_.empty()) inputs.push_back({TerminalInput::Kind::Key, Key::Exit});
    pending_.clear();
    return inputs;
}

bool RawTerminal::isTerminal(int fd) { return ::isatty(fd) == 1; }

RawTerminal::RawTerminal(int fd) : fd_(fd) {
    if (::tcgetattr(fd_, &saved_) != 0) {
        throw std::runtime_error(std::string("standard input is not a terminal: ") + std::strerror(errno));
    }
    termios raw = saved_;
    // Turns off line buffering, echo and signal keys, and turns off IXON and ICRNL so Ctrl-S and
    // Ctrl-Q reach the program and Enter arrives as CR; a read then waits for a single byte.
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG));
    raw.c_iflag &= static_cast<tcflag_t>(~(IXON | ICRNL));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (::tcsetattr(fd_, TCSANOW, &raw) != 0) {
        throw std::runtime_error(std::string("cannot set up the terminal: ") + std::strerror(errno));
    }
}

RawTerminal::~RawTerminal() { ::tcsetattr(fd_, TCSANOW, &saved_); }

}  // namespace corvexin::host
