#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "host/screen.h"
#include "host/session.h"
#include "host/timer.h"
#include "screen/conf_screen_context.h"

namespace corvexin {

// The plug-in's one configuration screen: two options, manual (0) and
// automatic (1) correction, a selection marker that LEFT and RIGHT move, a
// check mark on the mode in force, and OK running the option under the marker
// behind a "Please wait" label, then offering a restart of the user interface.
class CorvexinConf_Screen : public host::Screen {
public:
    // Where the check mark sits from an option label's top-left corner.
    static constexpr int kCheckOffsetX = 185;
    static constexpr int kCheckOffsetY = 113;
    // Between the OK key and the option's work, so that "wait" is on screen
    // before the blocking installer runs.
    static constexpr std::int64_t kMessageDelayMs = 100;
    static constexpr const char* kRestartCommand = "killall -9 enigma2";

    // REQUIRES: what `context` refers to outlives the screen.
    CorvexinConf_Screen(host::Session& session, ConfScreenContext context);

    // The class's skin: the text of skin/skin.xml as the module read it.
    std::string_view skin() const override;
    const std::string& skinfile() const;

    // The option under the marker: 0 manual, 1 automatic.
    int index = 0;
    // The result message of the last option run.
    std::string my_text;
    // One shot, started by ok0; its expiry runs ok.
    std::unique_ptr<host::ETimer> msg_timer;
    // Top-left corners of "text0" and "text1" as the latest show found them;
    // unset before the first show.
    std::optional<int> text0_left;
    std::optional<int> text0_top;
    std::optional<int> text1_left;
    std::optional<int> text1_top;

    void showHideButtons();
    void ok0();
    void ok();
    void left();
    void right();
    void save();
    void restartGUI(const host::Answer& answer);
    void exit();

private:
    void onSHOW();
    // Moves a widget's on-screen object.
    void moveTo(const std::string& widget, int x, int y);

    ConfScreenContext context_;
};

}  // namespace corvexin
