#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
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

    // The show hook, run on every show; private to the class in the host's
    // Python, where it is `__onSHOW`.
    void onSHOW();
    void showHideButtons();
    void ok0();
    // Never leaves "wait" on screen. When the setting cannot be stored, the
    // setting and the check mark go back to the mode stored before, the
    // automatic mode's runs go on as scheduled, and a message box says what
    // failed; the screen stays open. Does nothing once the screen is closed.
    void ok();
    void left();
    void right();
    // Stores the setting and the settings file, then opens the restart
    // prompt. Throws SettingsNotSaved when the setting or the settings file
    // cannot be stored; then no prompt opens.
    void save();
    void restartGUI(const host::Answer& answer);
    void exit();

private:
    struct SettingsNotSaved : std::runtime_error {
        explicit SettingsNotSaved(const std::string& what);
    };

    void storeSettings();
    void openRestartPrompt();
    // Puts the setting and the check mark back on `automatic`'s option.
    void restoreMode(bool automatic);
    // Asks the host to close the screen, and stops what would still run on it.
    void closeNow();
    // The screen is closed, or about to be: msg_timer stops, and neither
    // ok0 nor ok does anything any more.
    void closing() noexcept;
    // Moves a widget's on-screen object.
    void moveTo(const std::string& widget, int x, int y);

    ConfScreenContext context_;
    bool closed_ = false;
};

}  // namespace corvexin
