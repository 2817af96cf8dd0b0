#include "standin/session.h"

#include <algorithm>

#include "standin/message_box.h"
#include "standin/skin_applier.h"

namespace corvexin::host {

StandInSession::StandInSession(MainLoop& loop, SessionLog& log, Warn warn, FontKnown font_known)
    : loop_(loop), log_(log), warn_(std::move(warn)), font_known_(std::move(font_known)) {}

// Cleared first so that a close already posted to the loop does nothing once the session is gone.
// Popping from the back destroys the top screen first; the callbacks held in the entries are
// dropped without running.
StandInSession::~StandInSession() {
    *alive_ = false;
    while (!stack_.empty()) stack_.pop_back();
}

Screen* StandInSession::top() const { return stack_.empty() ? nullptr : stack_.back().screen.get(); }

Screen& StandInSession::open(const ScreenClass& screen_class) {
    // If applySkinOf throws, the screen is destroyed here without ever being pushed, so a failed
    // open leaves the stack as it was.
    std::unique_ptr<Screen> screen = screen_class.construct(*this);
    applySkinOf(*screen);
    return push(std::move(screen), nullptr);
}

MessageBox& StandInSession::openWithCallback(AnswerCallback callback, const std::string& text, MessageBox::Type type) {
    auto box = std::make_unique<StandInMessageBox>(*this, log_, text, type);
    StandInMessageBox& ref = *box;
    push(std::move(box), std::move(callback));
    return ref;
}

void StandInSession::loadSkin(std::string skin_text) { loaded_skins_.push_back(std::move(skin_text)); }

void StandInSession::applySkinOf(Screen& screen) {
    std::optional<ScreenSkin> skin;
    // Loaded skins first, the newest first; then the class's own text.
    for (auto it = loaded_skins_.rbegin(); it != loaded_skins_.rend() && !skin; ++it) {
        skin = findNamedScreenSkin(*it, screen.skinName);
    }
    if (!skin) {
        const std::string_view text = screen.skin();
        if (text.empty()) return;  // a screen of the host's own, drawn without a skin
        skin = classScreenSkin(text, screen.skinName);
    }
    // Warnings from applying the skin go to warn_ when one is set, and are dropped otherwise.
    for (const std::string& warning : applySkin(screen, *skin, font_known_)) {
        if (warn_) warn_(warning);
    }
}

Screen& StandInSession::push(std::unique_ptr<Screen> screen, AnswerCallback callback) {
    Screen& ref = *screen;
    // The entry is on the stack before the show hooks run, so a hook that calls top() sees this
    // screen.
    stack_.push_back({std::move(screen), std::move(callback)});
    log_.line("open " + ref.skinName);
    showTop(true);
    return ref;
}

void StandInSession::showTop(bool first) {
    Screen* screen = top();
    if (screen == nullptr) return;
    log_.line("show " + screen->skinName);
    if (first) {
        // On open, a failing show hook fails the open itself; the screen
        // stays, as it stands.
        try {
            runOnShow(*screen);
        } catch (...) {
            describe(*screen);
            throw;
        }
    } else {
        // A reshow runs as a host call, so a failing hook is reported and swallowed by the loop
        // instead of reaching the code that closed the screen above.
        loop_.call("onShow of " + screen->skinName, [screen] { runOnShow(*screen); });
    }
    describe(*screen);
}

void StandInSession::runOnShow(Screen& screen) {
    // A callable may add to the list; the ones present when the show began run.
    const std::vector<std::function<void()>> callables = screen.onShow.items();
    for (const auto& fn : callables) fn();
}

void StandInSession::close(Screen& screen, Answer answer) {
    auto entry = std::find_if(stack_.begin(), stack_.end(), [&](const Entry& e) { return e.screen.get() == &screen; });
    // Unknown screens and a second close of the same screen are ignored, so the first answer is
    // the one delivered.
    if (entry == stack_.end() || entry->closing) return;
    entry->closing = true;
    Screen* target = &screen;
    loop_.post(
        [this, alive = alive_, target, answer = std::move(answer)] {
            if (*alive) finishClose(target, answer);
        },
        "close of " + screen.skinName);
}

void StandInSession::finishClose(Screen* screen, const Answer& answer) {
    auto entry = std::find_if(stack_.begin(), stack_.end(), [&](const Entry& e) { return e.screen.get() == screen; });
    if (entry == stack_.end()) return;
    // Whether the screen was on top has to be known before the erase, because only then does the
    // screen below need showing again.
    const bool was_top = entry + 1 == stack_.end();
    AnswerCallback callback = std::move(entry->callback);
    const std::string name = screen->skinName;
    // The callback and the screen are moved out before the erase so they outlive the removal of
    // their entry.
    std::unique_ptr<Screen> closing = std::move(entry->screen);
    stack_.erase(entry);
    // A callable may add to the list; the ones present when the close began run.
    const std::vector<std::function<void()>> on_close = closing->onClose.items();
    // Each close hook runs as its own host call, before the screen is destroyed.
    for (const auto& fn : on_close) loop_.call("onClose of " + name, fn);
    closing.reset();
    log_.line("close " + name + (callback ? " with answer " + SessionLog::describe(answer) : std::string()));
    // The screen below is shown before the callback runs, so the callback already finds it on top
    // and the closed screen gone.
    if (was_top) showTop(false);
    if (callback) loop_.call("answer of " + name, [&] { callback(answer); });
}

bool StandInSession::press(Key key) {
    log_.line("key " + std::string(keyName(key)));
    Screen* screen = top();
    if (screen == nullptr) {
        log_.line("no screen is open; key " + std::string(keyName(key)) + " ignored");
        return false;
    }
    std::vector<const ActionMap*> maps;
    for (const auto& [name, component] : screen->components()) {
        // Only enabled action maps among the screen's components take part; other components are
        // skipped.
        if (const auto* map = dynamic_cast<const ActionMap*>(component.get()); map != nullptr && map->enabled()) {
            maps.push_back(map);
        }
    }
    // The stable sort keeps maps of equal priority in the order the screen lists its components.
    std::stable_sort(maps.begin(), maps.end(),
                     [](const ActionMap* a, const ActionMap* b) { return a->priority() < b->priority(); });
    // Maps are tried in priority order, and within each map the key's actions in the order
    // actionsOfKey gives them. The first callable found handles the key and ends the search.
    for (const ActionMap* map : maps) {
        for (const ContextAction& delivered : actionsOfKey(key)) {
            if (const std::function<void()>* fn = map->find(delivered.context, delivered.action)) {
                // The callable may close or replace the screen; keep it apart
                // from the map that holds it.
                const std::function<void()> action = *fn;
                loop_.call("action " + delivered.action + " of " + screen->skinName + " (key " +
                               std::string(keyName(key)) + ")",
                           action);
                return true;
            }
        }
    }
    log_.line("key " + std::string(keyName(key)) + " not handled by " + screen->skinName);
    return false;
}

void StandInSession::describeTop() {
    if (Screen* screen = top()) {
        describe(*screen);
    } else {
        log_.line("no screen is open");
    }
}

void StandInSession::describe(const Screen& screen) {
    log_.line("screen " + screen.skinName + (screen.title().empty() ? "" : " title " + SessionLog::quote(screen.title())));
    // A message box is logged by its text and choice list instead of by its widgets.
    if (const auto* box = dynamic_cast<const StandInMessageBox*>(&screen)) {
        log_.line("  text " + SessionLog::quote(box->text()));
        log_.line("  list " + box->listText());
        return;
    }
    for (const auto& [name, component] : screen.components()) {
        const auto* widget = dynamic_cast<const GUIComponent*>(component.get());
        if (widget == nullptr) continue;
        std::string line = "  " + name + (widget->visible() ? " shown" : " hidden");
        // A widget that the skin gave no on-screen object has no position to report.
        if (widget->hasInstance()) {
            const ePoint at = widget->instance().position();
            line += " at " + std::to_string(at.x()) + "," + std::to_string(at.y());
        } else {
            line += " (no on-screen object)";
        }
        if (const auto* label = dynamic_cast<const Label*>(widget)) line += " " + SessionLog::quote(label->getText());
        log_.line(line);
    }
}

}  // namespace corvexin::host
