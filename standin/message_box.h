#pragma once

#include <string>
#include <vector>

#include "host/message_box.h"
#include "host/screen.h"
#include "standin/session_log.h"

namespace corvexin::host {

// The stand-in host's message box, a screen of the host's own. A yes/no box
// lists Yes then No with Yes selected; UP and DOWN move the selection (without
// wrapping), OK closes the box with the selected value, EXIT with false. Any
// other type offers OK alone, which answers true.
class StandInMessageBox final : public Screen, public MessageBox {
public:
    struct Choice {
        std::string label;
        bool value;
    };

    // REQUIRES: `log` outlives the box.
    StandInMessageBox(Session& session, SessionLog& log, std::string text, Type type);

    // Title changes are logged: the plug-in sets the title after the box has
    // opened.
    void setTitle(const std::string& title) override;

    const std::string& text() const { return text_; }
    Type type() const { return type_; }
    const std::vector<Choice>& choices() const { return choices_; }
    std::size_t selected() const { return selected_; }
    // "[Yes] No": the choices, the selected one in brackets.
    std::string listText() const;

private:
    void move(int step);

    SessionLog& log_;
    std::string text_;
    Type type_;
    std::vector<Choice> choices_;
    std::size_t selected_ = 0;
};

}  // namespace corvexin::host
