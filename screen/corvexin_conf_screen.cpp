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

}  // namespace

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
    emplace<host::Label>("wait", context_._("Please wait") + " ...").hide();
    emplace<host::Label>("marker", "");
    emplace<host::Pixmap>("check");
    emplace<host::Label>("text0", context_._("Manual Enigma2") + "\n" + context_._("Correction"));
    emplace<host::Label>("text1", context_._("Auto Enigma2") + "\n" + context_._("Correction"));
    emplace<host::Label>("text0_back", "");
    emplace<host::Label>("text1_back", "");
    onShow.push_back([this] { onSHOW(); });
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
    (*this)["wait"].show();
    msg_timer->start(kMessageDelayMs, true);
}

void CorvexinConf_Screen::ok() {
    msg_timer->stop();
    if (index == 0) {
        const int x = attribute(text0_left, "text0_left");
        const int y = attribute(text0_top, "text0_top");
        moveTo("check", x + kCheckOffsetX, y + kCheckOffsetY);
        context_.autocorrection.setValue(false);
        // The automatic mode's timer exists only when a session start in this
        // process began it.
        context_.stopPeriodicRuns();
        my_text = context_._("Manual enigma2 correction done!");
    } else if (index == 1) {
        const int x = attribute(text1_left, "text1_left");
        const int y = attribute(text1_top, "text1_top");
        moveTo("check", x + kCheckOffsetX, y + kCheckOffsetY);
        context_.autocorrection.setValue(true);
        my_text = context_._("Auto enigma2 correction done!");
    }
    context_.runCorrection();
    save();
    (*this)["wait"].hide();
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
    context_.autocorrection.save();
    context_.host.configfile().save();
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
        close();
    }
}

void CorvexinConf_Screen::exit() { close(); }

}  // namespace corvexin
