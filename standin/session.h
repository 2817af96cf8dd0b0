#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "standin/key.h"
#include "standin/main_loop.h"
#include "host/screen.h"
#include "host/session.h"
#include "standin/session_log.h"

namespace corvexin::host {

// The stand-in host's session: a stack of screens on one main loop, the top
// one receiving the keys. Opening a screen constructs it, applies its skin
// and shows it; closing takes effect after the current event, as on the real
// host. Everything it does is told in the session log.
class StandInSession final : public Session {
public:
    using Warn = std::function<void(std::string_view)>;
    // Whether a font name is registered (addFont); empty: every font is.
    using FontKnown = std::function<bool(const std::string&)>;

    // REQUIRES: `loop` and `log` outlive the session.
    StandInSession(MainLoop& loop, SessionLog& log, Warn warn, FontKnown font_known = {});
    // Screens still open are torn down top first; no callback runs.
    ~StandInSession() override;
    StandInSession(const StandInSession&) = delete;
    StandInSession& operator=(const StandInSession&) = delete;

    Screen& open(const ScreenFactory& factory) override;
    MessageBox& openWithCallback(AnswerCallback callback, const std::string& text, MessageBox::Type type) override;
    void close(Screen& screen, Answer answer) override;

    // The screen receiving the keys; null when none is open.
    Screen* top() const;
    std::size_t openScreens() const { return stack_.size(); }

    // Delivers `key` to the top screen: its enabled action maps in priority
    // order, lower numbers first, until one has a callable for an action the
    // key gives. The callable runs as a host call: what it throws is reported
    // and swallowed. Returns whether some map handled the key.
    bool press(Key key);

    // Logs the top screen with every widget (or says that none is open).
    void describeTop();
    void describe(const Screen& screen);

private:
    struct Entry {
        std::unique_ptr<Screen> screen;
        AnswerCallback callback;
        bool closing = false;
    };

    Screen& push(std::unique_ptr<Screen> screen, AnswerCallback callback);
    void applySkinOf(Screen& screen);
    void showTop(bool first);
    void finishClose(Screen* screen, const Answer& answer);

    MainLoop& loop_;
    SessionLog& log_;
    Warn warn_;
    FontKnown font_known_;
    std::vector<Entry> stack_;
    // Lets a close posted before the session ended find out that it did.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace corvexin::host
