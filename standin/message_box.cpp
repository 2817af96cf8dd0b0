#include "standin/message_box.h"

namespace corvexin::host {

namespace {

std::string defaultTitle(MessageBox::Type type) {
    switch (type) {
        case MessageBox::TYPE_YESNO: return "Question";
        case MessageBox::TYPE_INFO: return "Information";
        case MessageBox::TYPE_WARNING: return "Warning";
        case MessageBox::TYPE_ERROR: return "Error";
    }
    // Reached only for a Type value outside the four handled above.
    return "Message";
}

}  // namespace

StandInMessageBox::StandInMessageBox(Session& session, SessionLog& log, std::string text, Type type)
    : Screen(session, "MessageBox"), log_(log), text_(std::move(text)), type_(type) {
    Screen::setTitle(defaultTitle(type));
    if (type == TYPE_YESNO) {
        // Yes comes first, and selected_ starts at 0, so Yes is the default answer.
        choices_ = {{"Yes", true}, {"No", false}};
    } else {
        choices_ = {{"OK", true}};
    }
    emplace<Label>("text", text_);
    // ok answers with the selected choice's value and cancel always answers false. left and right
    // are not bound.
    emplace<ActionMap>("actions", std::vector<std::string>{"OkCancelActions", "DirectionActions"},
                       ActionMap::Actions{
                           {"ok", [this] { close(Answer(choices_[selected_].value)); }},
                           {"cancel", [this] { close(Answer(false)); }},
                           {"up", [this] { move(-1); }},
                           {"down", [this] { move(+1); }},
                       },
                       -1);
}

void StandInMessageBox::setTitle(const std::string& title) {
    Screen::setTitle(title);
    log_.line(skinName + " title " + SessionLog::quote(title));
}

void StandInMessageBox::move(int step) {
    // The selection is clamped at both ends: with two choices, DOWN on the second leaves it on the
    // second.
    if (step < 0 && selected_ > 0) --selected_;
    if (step > 0 && selected_ + 1 < choices_.size()) ++selected_;
}

std::string StandInMessageBox::listText() const {
    std::string list;
    for (std::size_t i = 0; i < choices_.size(); ++i) {
        if (i > 0) list += ' ';
        // With No selected this gives "Yes [No]".
        list += i == selected_ ? "[" + choices_[i].label + "]" : choices_[i].label;
    }
    return list;
}

}  // namespace corvexin::host
