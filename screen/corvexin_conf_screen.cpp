#include "screen/corvexin_conf_screen.h"

#include <stdexcept>
#include <utility>
#include <vector>

#include "host/components.h"

namespace corvexin {

namespace {

// A position attribute that the first show has not set yet fails like the
// attribute lookup it stands for.
int attribute(const std::optional<int>& value, const char* name) {
    if (!value) throw std::logic_error(std::string("'CorvexinConf_Screen' object has no attribute '") + name + "'");
    return *value;
}

// Keeps a widget from staying on screen when the scope is left by an
// exception. On the way out without one, hideNow() hides it, and whatever
// the host raises there reaches the caller; on an exception's way out the
// widget is hidden as far as the host allows: a second error (the host has
// torn the widget down, say) must not replace the first, nor end the process.
class HiddenOnExit {
public:
    explicit HiddenOnExit(host::GUIComponent& widget) : widget_(widget) {}
    ~HiddenOnExit() {
        if (hidden_) return;
        try {
            widget_.hide();
        } catch (...) {
        }
    }
    HiddenOnExit(const HiddenOnExit&) = delete;
    HiddenOnExit& operator=(const HiddenOnExit&) = delete;

    void hideNow() {
        hidden_ = true;
        widget_.hide();
    }

private:
    host::GUIComponent& widget_;
    bool hidden_ = false;
};

}  // namespace

CorvexinConf_Screen::SettingsNotSaved::SettingsNotSaved(const std::string& what) : std::runtime_error(what) {}

CorvexinConf_Screen::CorvexinConf_Screen(host::Session& session, ConfScreenContext context)
    : host::Screen(session, "CorvexinConf_Screen"), context_(std::move(context)) {
    skinName = "CorvexinConfig";
    index = 0;
    my_text = "";

    emplace<host::ActionMap>("actions", std::vector<std::string>{"OkCancelActions", "DirectionActions"},
                             host::ActionMap::Actions{
                                 {"ok", [this] { ok0(); }},
                                 {"cancel", [this] { exit(); }},
                                 {"left", [this] { left(); }},
                                 {"right", [this] { right(); }},
                             },
                             -1);
    // Each text is looked up on its own, in the order the labels name them.
    const std::string please_wait = context_._("Please wait");
    emplace<host::Label>("wait", please_wait + " ...").hide();
    emplace<host::Label>("marker", "");
    emplace<host::Pixmap>("check");
    const std::string manual = context_._("Manual Enigma2");
    const std::string manual_correction = context_._("Correction");
    emplace<host::Label>("text0", manual + "\n" + manual_correction);
    const std::string automatic = context_._("Auto Enigma2");
    const std::string automatic_correction = context_._("Correction");
    emplace<host::Label>("text1", automatic + "\n" + automatic_correction);
    emplace<host::Label>("text0_back", "");
    emplace<host::Label>("text1_back", "");
    onShow.push_back([this] { onSHOW(); });
    onClose.push_back([this] { closing(); });
    msg_timer = context_.host.eTimer();
    msg_timer->callback.push_back([this] { ok(); });
}

std::string_view CorvexinConf_Screen::skin() const { return context_.skin; }

const std::string& CorvexinConf_Screen::skinfile() const { return context_.skinfile; }

void CorvexinConf_Screen::onSHOW() { showHideButtons(); }

void CorvexinConf_Screen::moveTo(const std::string& widget, int x, int y) {
    (*this)[widget].instance().move(host::ePoint(x, y));
}

void CorvexinConf_Screen::showHideButtons() {
    text0_left = (*this)["text0"].instance().position().x();
    text0_top = (*this)["text0"].instance().position().y();
    text1_left = (*this)["text1"].instance().position().x();
    text1_top = (*this)["text1"].instance().position().y();
    (*this)["text0_back"].show();
    (*this)["text1_back"].show();
    (*this)["text0"].show();
    (*this)["text1"].show();
    if (context_.autocorrection.value()) {
        moveTo("marker", *text1_left, *text1_top);
        index = 1;
        moveTo("check", *text1_left + kCheckOffsetX, *text1_top + kCheckOffsetY);
    } else {
        moveTo("marker", *text0_left, *text0_top);
        index = 0;
        moveTo("check", *text0_left + kCheckOffsetX, *text0_top + kCheckOffsetY);
    }
}

void CorvexinConf_Screen::ok0() {
    if (closed_) return;
    (*this)["wait"].show();
    msg_timer->start(kMessageDelayMs, true);
}

void CorvexinConf_Screen::ok() {
    // The host may keep a closed screen, and a late expiry may still reach it;
    // its widgets are gone, and its option no longer the user's wish.
    if (closed_) return;
    msg_timer->stop();
    // Behind the prompt when all goes well; never left on screen otherwise.
    HiddenOnExit wait((*this)["wait"]);
    const bool stored_mode = context_.autocorrection.value();
    const char* done = nullptr;
    const char* failed = nullptr;
    if (index == 0) {
        const int x = attribute(text0_left, "text0_left");
        const int y = attribute(text0_top, "text0_top");
        moveTo("check", x + kCheckOffsetX, y + kCheckOffsetY);
        context_.autocorrection.setValue(false);
        done = "Manual enigma2 correction done!";
        failed = "Manual enigma2 correction failed!";
    } else if (index == 1) {
        const int x = attribute(text1_left, "text1_left");
        const int y = attribute(text1_top, "text1_top");
        moveTo("check", x + kCheckOffsetX, y + kCheckOffsetY);
        context_.autocorrection.setValue(true);
        done = "Auto enigma2 correction done!";
        failed = "Auto enigma2 correction failed!";
    }
    const bool libraries_right = context_.runCorrection();
    if (done != nullptr) {
        if (libraries_right) {
            my_text = context_._(done);
        } else {
            const std::string failure = context_._(failed);
            const std::string which = context_._("Some libraries could not be installed; the log shows which.");
            my_text = failure + "\n" + which;
        }
    }
    try {
        storeSettings();
    } catch (const SettingsNotSaved& error) {
        // The automatic mode's runs were never stopped: they go on as they
        // were scheduled, as the mode restored here says.
        restoreMode(stored_mode);
        const std::string text = context_._("Settings could not be saved:") + " " + error.what();
        session.openWithCallback([](const host::Answer&) {}, text, host::MessageBox::TYPE_ERROR);
        wait.hideNow();
        return;
    }
    // Only once the manual mode is stored: a failed store leaves the
    // automatic mode in force, and its runs with it. The runs cannot fire in
    // between, as everything here happens on the host's one thread. The
    // automatic mode's timer exists only when a session start in this process
    // began it.
    if (index == 0) context_.stopPeriodicRuns();
    openRestartPrompt();
    wait.hideNow();
}

void CorvexinConf_Screen::restoreMode(bool automatic) {
    context_.autocorrection.setValue(automatic);
    try {
        context_.autocorrection.save();
    } catch (const std::exception&) {
        // The setting's own store failing again leaves nothing more to undo.
    }
    const std::optional<int>& left = automatic ? text1_left : text0_left;
    const std::optional<int>& top = automatic ? text1_top : text0_top;
    if (left && top) moveTo("check", *left + kCheckOffsetX, *top + kCheckOffsetY);
}

void CorvexinConf_Screen::left() {
    const int x = attribute(text0_left, "text0_left");
    const int y = attribute(text0_top, "text0_top");
    moveTo("marker", x, y);
    index = 0;
}

void CorvexinConf_Screen::right() {
    const int x = attribute(text1_left, "text1_left");
    const int y = attribute(text1_top, "text1_top");
    moveTo("marker", x, y);
    index = 1;
}

void CorvexinConf_Screen::save() {
    storeSettings();
    openRestartPrompt();
}

void CorvexinConf_Screen::storeSettings() {
    try {
        context_.autocorrection.save();
        context_.host.configfile().save();
    } catch (const std::exception& error) {
        throw SettingsNotSaved(error.what());
    }
}

void CorvexinConf_Screen::openRestartPrompt() {
    // The text is formed left to right, each sentence translated on its own.
    std::string text = my_text;
    text += "\n";
    text += context_._("Restart is required for the changes to take effect.");
    text += "\n";
    text += context_._("Would you like to restart now?");
    host::MessageBox& restartbox = session.openWithCallback(
        [this](const host::Answer& answer) { restartGUI(answer); }, text, host::MessageBox::TYPE_YESNO);
    restartbox.setTitle(context_._("Information"));
}

void CorvexinConf_Screen::restartGUI(const host::Answer& answer) {
    if (host::isTrueItself(answer)) {
        context_.host.shell().popen(kRestartCommand);
    } else {
        closeNow();
    }
}

void CorvexinConf_Screen::exit() { closeNow(); }

void CorvexinConf_Screen::closeNow() {
    close();
    // The host takes the screen down after this event; no expiry in between
    // may run the option.
    closing();
}

void CorvexinConf_Screen::closing() noexcept {
    closed_ = true;
    try {
        msg_timer->stop();
    } catch (...) {
        // A host that cannot stop its timer has torn it down already; ok()
        // ignores a late expiry all the same.
    }
}

}  // namespace corvexin
