#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>

#include "host/message_box.h"

namespace corvexin::host {

class Screen;
class Session;

// The value a screen closes with. A yes/no box closes with a bool, a screen
// closed without a value gives std::monostate. The real host lets a screen
// close with any value, so a caller that asks for "the boolean true itself"
// must treat every other value, 1 included, as not true.
using Answer = std::variant<std::monostate, bool, std::int64_t, std::string>;

// True only for the boolean true itself.
inline bool isTrueItself(const Answer& answer) {
    const bool* value = std::get_if<bool>(&answer);
    return value != nullptr && *value;
}

using AnswerCallback = std::function<void(const Answer&)>;

// Builds a screen of a class with the session as its sole argument.
using ScreenFactory = std::function<std::unique_ptr<Screen>(Session&)>;

// A screen class of the plug-in, as Session::open takes it. The receiver's
// host makes a class of its own Python for each (a subclass of its Screen,
// named `name`) and builds the screen when the host constructs that class.
struct ScreenClass {
    std::string name;
    ScreenFactory construct;
};

// The host's session: the stack of open screens. The top screen receives the
// keys. Every call happens on the host's one user-interface thread.
class Session {
public:
    virtual ~Session() = default;

    // Builds a screen of `screen_class`, applies its skin and shows it on top
    // of the others. Throws what construction or the skin throws; no screen
    // is open then. The reference stays valid until the screen closes.
    virtual Screen& open(const ScreenClass& screen_class) = 0;

    // Opens a message box of `type` with `text` on top and returns it at once.
    // When the box has closed and the screen below has shown again,
    // `callback` runs with the box's answer.
    virtual MessageBox& openWithCallback(AnswerCallback callback, const std::string& text, MessageBox::Type type) = 0;

    // Closes `screen` with `answer` once the current event is over: the
    // screen is torn down, the one below shows again, and the callback it was
    // opened with (if any) gets `answer`.
    virtual void close(Screen& screen, Answer answer) = 0;
};

}  // namespace corvexin::host
