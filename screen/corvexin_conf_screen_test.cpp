#include "screen/corvexin_conf_screen.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "plugin/prati.h"
#include "testing/progress_lines.h"
#include "standin/key.h"
#include "standin/message_box.h"
#include "plugin/entry_points.h"
#include "plugin/module.h"
#include "testing/fake_host.h"
#include "testing/captured_output.h"
#include "testing/recording_error_reporter.h"
#include "testing/temp_root.h"
#include "standin/host.h"
#include "standin/session_log.h"
#include "host/host_side.h"
#include "host/error.h"

namespace corvexin {
namespace {

using host::ePoint;
using host::Key;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The option labels where the worked example puts them: "text0" at (100, 200),
// "text1" at (600, 200).
constexpr const char* kSkin = R"(<screen name="CorvexinConfig" position="center,center" size="1000,560" title="Corvexin">
  <widget name="text0_back" position="100,200" size="300,160" />
  <widget name="text1_back" position="600,200" size="300,160" />
  <widget name="marker" position="0,0" size="300,160" />
  <widget name="text0" position="100,200" size="300,160" font="MyriadPro;30" />
  <widget name="text1" position="600,200" size="300,160" font="MyriadPro;30" />
  <widget name="check" position="0,0" size="48,48" />
  <widget name="wait" position="center,460" size="400,50" font="MyriadPro;30" />
</screen>)";

// Option label corners as kSkin places them; the marker sits exactly on these.
constexpr ePoint kOption0{100, 200};
constexpr ePoint kOption1{600, 200};
// Each check position is its option's corner plus kCheckOffsetX and kCheckOffsetY: (100 + 185, 200
// + 113) gives (285, 313), and (600 + 185, 200 + 113) gives (785, 313).
constexpr ePoint kCheck0{285, 313};
constexpr ePoint kCheck1{785, 313};

// The progress text of one correction run that meets no error; tests compare against it, and
// against it repeated, to count runs.
const std::string kCleanRun = test_support::cleanRun();


// Shares one FakeHost and module per test. Tests that need a fresh host per case build their own,
// because a screen, timer or stored setting left from one case would otherwise change the next.
class ScreenTest : public ::testing::Test {
protected:
    // Lays out the plugin folder with `skin` and stores `automatic` in the settings file before
    // loading, since the module reads both at load.
    void load(bool automatic, const char* skin = kSkin) {
        host_.layOutPluginFolder(skin);
        host_.settings_file[testing::FakeHost::kKey] = automatic;
        module_ = PluginModule::load(host_);
    }

    // Opens the screen the way the plug-in entry point does; once this returns the first show has
    // run, so index and the label positions are set.
    CorvexinConf_Screen& open() {
        main(*module_, host_.session, {});
        return screen();
    }

    // Throws rather than returning null, so a test whose screen is covered by a message box fails
    // at the lookup and not at some later dereference.
    CorvexinConf_Screen& screen() {
        auto* top = dynamic_cast<CorvexinConf_Screen*>(host_.session.top());
        if (top == nullptr) throw std::logic_error("the configuration screen is not on top");
        return *top;
    }
    // Null when the top of the session is not a message box.
    host::StandInMessageBox* box() { return dynamic_cast<host::StandInMessageBox*>(host_.session.top()); }

    // A key, then whatever the key posted (a close, for one).
    void press(Key key) {
        host_.session.press(key);
        // Runs what the key posted, so a close requested by the key has taken effect when press
        // returns.
        host_.loop.runPending();
    }
    // Moves the virtual clock and fires every timer that falls due within those milliseconds.
    void advance(std::int64_t ms) { host_.loop.advanceBy(host_.clock, ms); }
    // OK plus exactly kMessageDelayMs, so msg_timer has fired and ok() has finished when this
    // returns.
    void pressOkAndWait() {
        press(Key::Ok);
        advance(CorvexinConf_Screen::kMessageDelayMs);
    }

    // Position of the widget's on-screen object, which moveTo sets.
    ePoint at(const char* widget) { return screen()[widget].instance().position(); }
    bool visible(const char* widget) { return screen()[widget].visible(); }

    testing::FakeHost host_;
    std::unique_ptr<PluginModule> module_;
};

// Loads with the automatic mode stored but builds the screen directly, with no show, so index
// stays 0 and no label position is read.
TEST_F(ScreenTest, ConstructionRegistersTheWidgetsInOrderAndStartsNothing) {
    load(true);
    CorvexinConf_Screen screen(host_.session, module_->screenContext());

    EXPECT_EQ(screen.skinName, "CorvexinConfig");
    EXPECT_EQ(screen.index, 0) << "the first show, not construction, follows the setting";
    EXPECT_EQ(screen.my_text, "");
    std::vector<std::string> names;
    for (const auto& [name, component] : screen.components()) names.push_back(name);
    // Components are expected in the order the constructor registers them, with the action map
    // first.
    EXPECT_THAT(names, ElementsAre("actions", "wait", "marker", "check", "text0", "text1", "text0_back", "text1_back"));
    EXPECT_EQ(dynamic_cast<host::Label&>(screen["wait"]).getText(), "Please wait ...");
    EXPECT_FALSE(screen["wait"].visible());
    EXPECT_EQ(dynamic_cast<host::Label&>(screen["text0"]).getText(), "Manual Enigma2\nCorrection");
    EXPECT_EQ(dynamic_cast<host::Label&>(screen["text1"]).getText(), "Auto Enigma2\nCorrection");
    EXPECT_EQ(dynamic_cast<host::Label&>(screen["marker"]).getText(), "");
    EXPECT_NE(dynamic_cast<host::Pixmap*>(&screen["check"]), nullptr);
    EXPECT_FALSE(screen.text0_left.has_value());
    // No deadline on the loop shows that msg_timer exists but has not been started.
    EXPECT_FALSE(host_.loop.nextDeadline().has_value()) << "msg_timer must not run yet";
    EXPECT_TRUE(module_->autocorrection.value());
    EXPECT_EQ(screen.skin(), module_->skin);

    const auto& actions = dynamic_cast<host::ActionMap&>(screen.component("actions"));
    EXPECT_THAT(actions.contexts(), ElementsAre("OkCancelActions", "DirectionActions"));
    EXPECT_EQ(actions.priority(), -1);
    std::vector<std::string> bound;
    for (const auto& [name, fn] : actions.actions()) bound.push_back(name);
    EXPECT_THAT(bound, ElementsAre("ok", "cancel", "left", "right"));
}

// The catalogue entries for joined strings are traps: they would match only if a label were looked
// up whole, and their translations say so.
TEST_F(ScreenTest, EveryTextIsTranslatedOnItsOwnAndTheSeparatorsAreNot) {
    host_.catalogue = {{"Manual Enigma2", "Manuell Enigma2"},
                       {"Auto Enigma2", "Automatisch Enigma2"},
                       {"Correction", "Korrektur"},
                       {"Please wait", "Bitte warten"},
                       {"Please wait ...", "wrong: the suffix is not translated"},
                       {"Manual Enigma2\nCorrection", "wrong: the label is two lookups"}};
    load(false);
    CorvexinConf_Screen screen(host_.session, module_->screenContext());
    EXPECT_EQ(dynamic_cast<host::Label&>(screen["wait"]).getText(), "Bitte warten ...");
    EXPECT_EQ(dynamic_cast<host::Label&>(screen["text0"]).getText(), "Manuell Enigma2\nKorrektur");
    EXPECT_EQ(dynamic_cast<host::Label&>(screen["text1"]).getText(), "Automatisch Enigma2\nKorrektur");
}

// Clearing looked_up after load keeps only the constructor's lookups; "Correction" appears twice
// because each label looks it up separately.
TEST_F(ScreenTest, TheLabelsAreLookedUpInTheOrderTheyRead) {
    load(false);
    host_.looked_up.clear();
    CorvexinConf_Screen screen(host_.session, module_->screenContext());
    EXPECT_THAT(host_.looked_up, ElementsAre("Please wait", "Manual Enigma2", "Correction", "Auto Enigma2", "Correction"));
}

// Each case loads its own host so that the first show sees the stored mode. Manual puts the marker
// on (100, 200) and the check on (285, 313); automatic puts them on (600, 200) and (785, 313).
TEST_F(ScreenTest, EachShowPutsMarkerAndCheckOnTheModeInForce) {
    struct Case {
        bool automatic;
        int index;
        ePoint marker;
        ePoint check;
    };
    for (const Case& c : {Case{false, 0, kOption0, kCheck0}, Case{true, 1, kOption1, kCheck1}}) {
        SCOPED_TRACE(c.automatic ? "automatic" : "manual");
        testing::FakeHost host;
        host.layOutPluginFolder(kSkin);
        host.settings_file[testing::FakeHost::kKey] = c.automatic;
        auto module = PluginModule::load(host);
        main(*module, host.session, {});
        auto& screen = dynamic_cast<CorvexinConf_Screen&>(*host.session.top());
        EXPECT_EQ(screen.index, c.index);
        EXPECT_EQ(screen["marker"].instance().position(), c.marker);
        EXPECT_EQ(screen["check"].instance().position(), c.check);
        EXPECT_EQ(screen.text0_left, 100);
        EXPECT_EQ(screen.text0_top, 200);
        EXPECT_EQ(screen.text1_left, 600);
        EXPECT_EQ(screen.text1_top, 200);
        for (const char* shown : {"text0_back", "text1_back", "text0", "text1", "marker", "check"}) {
            EXPECT_TRUE(screen[shown].visible()) << shown;
        }
        EXPECT_FALSE(screen["wait"].visible());
        // The streamed front() is evaluated only when the expectation fails, that is, only when
        // reports is not empty.
        EXPECT_TRUE(host.errors.reports.empty()) << host.errors.reports.front();
    }
}

// The last of LEFT or RIGHT wins, and a repeat changes nothing. UP and DOWN are not bound in the
// screen's action map, so they leave index at 0. The check mark and the setting never move, and no
// correction runs.
TEST_F(ScreenTest, LeftAndRightMoveOnlyTheMarker) {
    struct Case {
        std::vector<Key> keys;
        int index;
        ePoint marker;
    };
    const std::vector<Case> cases = {
        {{Key::Left}, 0, kOption0},
        {{Key::Right}, 1, kOption1},
        {{Key::Right, Key::Right}, 1, kOption1},
        {{Key::Right, Key::Left}, 0, kOption0},
        {{Key::Right, Key::Left, Key::Right}, 1, kOption1},
        {{Key::Up, Key::Down}, 0, kOption0},
    };
    for (const Case& c : cases) {
        testing::FakeHost host;
        host.layOutPluginFolder(kSkin);
        auto module = PluginModule::load(host);
        main(*module, host.session, {});
        // No runPending here: LEFT and RIGHT act at once and post nothing.
        for (Key key : c.keys) host.session.press(key);
        auto& screen = dynamic_cast<CorvexinConf_Screen&>(*host.session.top());
        EXPECT_EQ(screen.index, c.index) << c.keys.size();
        EXPECT_EQ(screen["marker"].instance().position(), c.marker);
        EXPECT_EQ(screen["check"].instance().position(), kCheck0) << "the check mark stays on the mode in force";
        EXPECT_FALSE(module->autocorrection.value());
        EXPECT_EQ(host.progress.text(), "");
    }
}

// Opening and then closing a box on top makes the screen show again. onSHOW redoes the layout from
// the stored mode, so the 1 that RIGHT chose falls back to 0.
TEST_F(ScreenTest, TheSelectionIsNotKeptAcrossShows) {
    load(false);
    open();
    press(Key::Right);
    ASSERT_EQ(screen().index, 1);
    // A box on top, closed: the screen shows again and the layout is redone.
    host_.session.openWithCallback([](const host::Answer&) {}, "on top", host::MessageBox::TYPE_YESNO);
    press(Key::Exit);
    EXPECT_EQ(screen().index, 0);
    EXPECT_EQ(at("marker"), kOption0);
}

// Moving text0 to (40, 50) before the next show moves the marker and the check with it: the check
// lands at (40 + 185, 50 + 113) = (225, 163).
TEST_F(ScreenTest, AShowReadsTheLabelPositionsAfresh) {
    load(false);
    open();
    screen()["text0"].instance().move(ePoint(40, 50));
    host_.session.openWithCallback([](const host::Answer&) {}, "on top", host::MessageBox::TYPE_YESNO);
    press(Key::Exit);
    EXPECT_EQ(at("marker"), ePoint(40, 50));
    EXPECT_EQ(at("check"), ePoint(225, 163));
}

// Splitting the 100 ms into 99 and 1 shows that the work runs exactly at kMessageDelayMs and not a
// millisecond earlier, with wait visible throughout.
TEST_F(ScreenTest, OkShowsWaitAndTheWorkRunsOneHundredMillisecondsLater) {
    load(false);
    open();
    press(Key::Right);
    press(Key::Ok);
    EXPECT_TRUE(visible("wait"));
    EXPECT_EQ(host_.progress.text(), "") << "ok0 only starts the timer";
    EXPECT_FALSE(module_->autocorrection.value());
    advance(99);
    EXPECT_EQ(host_.progress.text(), "");
    EXPECT_TRUE(visible("wait"));
    advance(1);
    EXPECT_EQ(host_.progress.text(), kCleanRun);
    ASSERT_NE(box(), nullptr) << "the prompt opens";
}

// The cases cover both switches and both re-runs of the mode in force. Each checks the setting in
// memory and in the file, the check position, my_text, the prompt's text, title and type, and that
// wait is hidden again.
TEST_F(ScreenTest, EachOptionSetsTheModeMovesTheCheckAndPrompts) {
    struct Case {
        bool automatic_before;
        std::vector<Key> keys;
        bool automatic_after;
        ePoint check;
        const char* message;
    };
    const std::vector<Case> cases = {
        {false, {Key::Right}, true, kCheck1, "Auto enigma2 correction done!"},
        {true, {Key::Left}, false, kCheck0, "Manual enigma2 correction done!"},
        {false, {}, false, kCheck0, "Manual enigma2 correction done!"},
        {true, {}, true, kCheck1, "Auto enigma2 correction done!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        testing::FakeHost host;
        host.layOutPluginFolder(kSkin);
        host.settings_file[testing::FakeHost::kKey] = c.automatic_before;
        auto module = PluginModule::load(host);
        main(*module, host.session, {});
        auto& screen = dynamic_cast<CorvexinConf_Screen&>(*host.session.top());
        for (Key key : c.keys) host.session.press(key);
        host.session.press(Key::Ok);
        // 100 equals kMessageDelayMs, so ok() has run by now.
        host.loop.advanceBy(host.clock, 100);

        EXPECT_EQ(module->autocorrection.value(), c.automatic_after);
        EXPECT_EQ(host.storedSetting(), c.automatic_after);
        EXPECT_EQ(screen["check"].instance().position(), c.check);
        EXPECT_EQ(screen.my_text, c.message);
        EXPECT_EQ(host.progress.text(), kCleanRun);
        EXPECT_FALSE(screen["wait"].visible());
        auto* box = dynamic_cast<host::StandInMessageBox*>(host.session.top());
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), std::string(c.message) +
                                   "\nRestart is required for the changes to take effect.\nWould you like to restart now?");
        EXPECT_EQ(box->title(), "Information");
        EXPECT_EQ(box->type(), host::MessageBox::TYPE_YESNO);
        EXPECT_TRUE(host.errors.reports.empty()) << host.errors.reports.front();
    }
}

// With the plugin's libs folder removed, the run's progress shows an error. The prompt then leads
// with the failure line and the log hint, and the chosen mode is still stored.
TEST_F(ScreenTest, ARunThatLeavesTheLibrariesWrongIsAnnouncedAsFailed) {
    struct Case {
        std::vector<Key> keys;
        bool automatic_after;
        const char* message;
    };
    const std::vector<Case> cases = {
        {{}, false, "Manual enigma2 correction failed!"},
        {{Key::Right}, true, "Auto enigma2 correction failed!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        testing::FakeHost host;
        host.layOutPluginFolder(kSkin);
        std::filesystem::remove_all(host.root.real(std::string(testing::FakeHost::kPluginPath) + "/libs"));
        auto module = PluginModule::load(host);
        main(*module, host.session, {});
        for (Key key : c.keys) host.session.press(key);
        host.session.press(Key::Ok);
        host.loop.advanceBy(host.clock, 100);

        auto* box = dynamic_cast<host::StandInMessageBox*>(host.session.top());
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), std::string(c.message) +
                                   "\nSome libraries could not be installed; the log shows which."
                                   "\nRestart is required for the changes to take effect.\nWould you like to restart now?");
        EXPECT_EQ(box->title(), "Information");
        EXPECT_EQ(host.storedSetting(), c.automatic_after) << "the mode is stored all the same";
        EXPECT_THAT(host.progress.text(), HasSubstr("An error occurred"));
    }
}

// Only the two failure sentences have translations, so the rest of the prompt stays in English;
// this shows that each sentence is looked up separately.
TEST_F(ScreenTest, TheFailureTextsAreTranslatedOneByOne) {
    host_.catalogue = {{"Manual enigma2 correction failed!", "Fehlgeschlagen!"},
                       {"Some libraries could not be installed; the log shows which.", "Siehe Protokoll."}};
    load(false);
    std::filesystem::remove_all(host_.root.real(std::string(testing::FakeHost::kPluginPath) + "/libs"));
    open();
    pressOkAndWait();
    ASSERT_NE(box(), nullptr);
    EXPECT_EQ(box()->text(),
              "Fehlgeschlagen!\nSiehe Protokoll.\nRestart is required for the changes to take effect.\n"
              "Would you like to restart now?");
}

// The host's call log orders events: configfile.save comes before the message box opens, and the
// box's title is set after the open.
TEST_F(ScreenTest, TheSettingsFileIsWrittenOncePerSaveBeforeThePromptOpens) {
    load(false);
    open();
    press(Key::Right);
    pressOkAndWait();
    EXPECT_EQ(host_.count("configfile.save"), 1);
    const int saved = host_.find("configfile.save");
    const int prompt = host_.find("open MessageBox");
    ASSERT_GE(saved, 0);
    ASSERT_GE(prompt, 0);
    EXPECT_LT(saved, prompt);
    EXPECT_LT(prompt, host_.find("MessageBox title \"Information\""));

    // DOWN moves the prompt to No. Answering stores nothing more, and the stored setting stays
    // true.
    press(Key::Down);
    press(Key::Ok);  // No
    EXPECT_EQ(host_.count("configfile.save"), 1) << "the answer stores nothing more";
    EXPECT_EQ(host_.storedSetting(), true);
}

// With every sentence and the title translated, the pieces are still joined by bare line breaks,
// with no spaces added.
TEST_F(ScreenTest, APromptTextWithATranslatedCatalogueIsJoinedWithBareLineBreaks) {
    host_.catalogue = {{"Auto enigma2 correction done!", "Fertig!"},
                       {"Restart is required for the changes to take effect.", "Neustart nötig."},
                       {"Would you like to restart now?", "Jetzt neu starten?"},
                       {"Information", "Hinweis"}};
    load(false);
    open();
    press(Key::Right);
    pressOkAndWait();
    ASSERT_NE(box(), nullptr);
    EXPECT_EQ(box()->text(), "Fertig!\nNeustart nötig.\nJetzt neu starten?");
    EXPECT_EQ(box()->title(), "Hinweis");
}

// ok() reads index when the timer fires, not when OK was pressed, so RIGHT at 50 ms switches the
// run to the automatic option.
TEST_F(ScreenTest, AKeyInsideTheHundredMillisecondsChangesTheOptionThatRuns) {
    load(false);
    open();
    press(Key::Ok);
    advance(50);
    press(Key::Right);
    advance(50);
    EXPECT_TRUE(module_->autocorrection.value()) << "ok reads index when the timer fires";
    EXPECT_THAT(box()->text(), HasSubstr("Auto enigma2 correction done!"));
}

// The periodic timer as a test finds it before OK: never started in this
// process, running, or stopped.
enum class Timer { Absent, Running, Stopped };

// Loads the module with the automatic mode stored and the periodic timer in
// `state`.
std::unique_ptr<PluginModule> loadInAutomaticMode(testing::FakeHost& host, Timer state) {
    host.layOutPluginFolder(kSkin);
    host.settings_file[testing::FakeHost::kKey] = true;
    auto module = PluginModule::load(host);
    // autostart is what creates and starts the periodic timer. Absent skips it, so
    // livemsg_timer.timer() stays null.
    if (state != Timer::Absent) autostart(*module, 0, {{"session", std::ref<host::Session>(host.session)}});
    // Stopped keeps the timer object but leaves it inactive.
    if (state == Timer::Stopped) module->livemsg_timer.stop();
    return module;
}

// For each timer state the manual option runs once, the prompt still opens and no error is
// reported; then two periods pass with no run.
TEST_F(ScreenTest, TheManualOptionStopsThePeriodicTimerWhateverItsState) {
    for (Timer state : {Timer::Absent, Timer::Running, Timer::Stopped}) {
        SCOPED_TRACE(static_cast<int>(state));
        testing::FakeHost host;
        auto module = loadInAutomaticMode(host, state);
        main(*module, host.session, {});
        host.session.press(Key::Left);
        host.session.press(Key::Ok);
        host.loop.advanceBy(host.clock, 100);

        EXPECT_EQ(host.progress.text(), kCleanRun);
        EXPECT_TRUE(host.errors.reports.empty()) << host.errors.reports.front();
        EXPECT_EQ(module->livemsg_timer.timer() != nullptr, state != Timer::Absent);
        if (module->livemsg_timer.timer()) {
            EXPECT_FALSE(module->livemsg_timer.timer()->isActive());
        }
        EXPECT_NE(dynamic_cast<host::StandInMessageBox*>(host.session.top()), nullptr) << "the prompt still follows";
        host.progress.clear();
        // Two full periods with no output show that no run is left on the schedule.
        host.loop.advanceBy(host.clock, 2 * kAutoCorrectionPeriodMs);
        EXPECT_EQ(host.progress.text(), "") << "no periodic run after the manual option";
    }
}

// The automatic option leaves the timer alone: a running timer still fires one period later, and
// an absent or stopped one stays quiet.
TEST_F(ScreenTest, TheAutomaticOptionLeavesThePeriodicTimerAsItWas) {
    for (Timer state : {Timer::Absent, Timer::Running, Timer::Stopped}) {
        SCOPED_TRACE(static_cast<int>(state));
        testing::FakeHost host;
        auto module = loadInAutomaticMode(host, state);
        main(*module, host.session, {});
        host.session.press(Key::Ok);
        host.loop.advanceBy(host.clock, 100);

        EXPECT_EQ(module->livemsg_timer.timer() != nullptr, state != Timer::Absent);
        if (module->livemsg_timer.timer()) {
            EXPECT_EQ(module->livemsg_timer.timer()->isActive(), state == Timer::Running);
        }
        host.progress.clear();
        host.loop.advanceBy(host.clock, kAutoCorrectionPeriodMs);
        EXPECT_EQ(host.progress.text(), state == Timer::Running ? kCleanRun : "");
    }
}

// The prompt starts on Yes: OK answers Yes, DOWN moves to No, UP moves back, and EXIT closes the
// screen like No. runPending after each key lets a requested close finish.
TEST_F(ScreenTest, TheAnswerDecidesBetweenRestartAndClose) {
    struct Case {
        const char* name;
        std::vector<Key> keys;
        bool restart;
    };
    const std::vector<Case> cases = {
        {"OK on Yes", {Key::Ok}, true},
        {"No", {Key::Down, Key::Ok}, false},
        {"Yes again", {Key::Down, Key::Up, Key::Ok}, true},
        {"EXIT", {Key::Exit}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::FakeHost host;
        host.layOutPluginFolder(kSkin);
        auto module = PluginModule::load(host);
        main(*module, host.session, {});
        host.session.press(Key::Ok);
        host.loop.advanceBy(host.clock, 100);
        for (Key key : c.keys) {
            host.session.press(key);
            host.loop.runPending();
        }
        EXPECT_EQ(host.count("shell killall -9 enigma2"), c.restart ? 1 : 0);
        // Yes leaves the screen open for the command to end the process.
        EXPECT_EQ(host.session.openScreens(), c.restart ? 1u : 0u);
        if (c.restart) {
            EXPECT_NE(dynamic_cast<CorvexinConf_Screen*>(host.session.top()), nullptr);
        }
    }
}

// Integer 1, the string "True", an empty answer and false all close the screen; none of them runs
// the restart command.
TEST_F(ScreenTest, OnlyTheBooleanTrueItselfRestarts) {
    load(false);
    for (const host::Answer& answer : {host::Answer(std::int64_t{1}), host::Answer(std::string("True")),
                                       host::Answer(), host::Answer(false)}) {
        // Each case opens a fresh screen, since the previous answer closed it.
        CorvexinConf_Screen& screen = open();
        screen.restartGUI(answer);
        host_.loop.runPending();
        EXPECT_EQ(host_.session.openScreens(), 0u) << host::SessionLog::describe(answer);
    }
    EXPECT_EQ(host_.count("shell killall -9 enigma2"), 0);
}

// EXIT after RIGHT closes at once: no setting is stored, no prompt opens and the mode in memory is
// unchanged.
TEST_F(ScreenTest, CancelClosesAtOnceAndStoresNothing) {
    load(false);
    open();
    press(Key::Right);
    press(Key::Exit);
    EXPECT_EQ(host_.session.openScreens(), 0u);
    EXPECT_EQ(host_.count("configfile.save"), 0);
    EXPECT_EQ(host_.find("open MessageBox"), -1);
    EXPECT_FALSE(module_->autocorrection.value());
    EXPECT_EQ(host_.progress.text(), "");
}

// close() only asks the host; the screen stays on top until the loop runs what the event posted.
TEST_F(ScreenTest, CloseTakesEffectAfterTheCurrentEvent) {
    load(false);
    CorvexinConf_Screen& screen = open();
    screen.exit();
    EXPECT_EQ(host_.session.top(), &screen) << "still open while the event runs";
    host_.loop.runPending();
    EXPECT_EQ(host_.session.openScreens(), 0u);
}

// A host may keep a closed screen alive, its msg_timer with it: OK, then the
// close inside the 100 ms wait, by EXIT or by the host taking the screen
// down. Nothing runs then, nor when a late expiry or a key still arrives.
TEST_F(ScreenTest, AScreenClosedDuringTheWaitRunsNothing) {
    // Two ways to close: exit(), and the host running the screen's onClose hooks, which include
    // closing().
    struct Case {
        const char* name;
        std::function<void(CorvexinConf_Screen&)> close;
    };
    const std::vector<Case> cases = {
        {"EXIT", [](CorvexinConf_Screen& screen) { screen.exit(); }},
        {"the host",
         [](CorvexinConf_Screen& screen) {
             // Runs every onClose hook as the host would when it takes the screen down.
             for (const auto& fn : screen.onClose.items()) fn();
         }},
    };
    load(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host_.progress.clear();
        // Built directly and never shown, so ok() would fail on the unset positions if it ever got
        // past closed_.
        CorvexinConf_Screen kept(host_.session, module_->screenContext());
        kept.ok0();
        advance(50);
        // Closes at 50 ms, halfway through the wait.
        c.close(kept);
        // Well past the deadline: a timer still running would have fired ok() here.
        advance(1000);
        // These direct calls stand for a late expiry and a late OK key; both return at once.
        kept.ok();
        kept.ok0();
        EXPECT_FALSE(kept.msg_timer->isActive());
        EXPECT_EQ(host_.progress.text(), "");
        EXPECT_TRUE(host_.errors.reports.empty()) << host_.errors.reports.front();
        EXPECT_EQ(host_.count("configfile.save"), 0);
        EXPECT_FALSE(module_->autocorrection.value());
    }
}

// The host's own widget raises on hide() (torn down already). While ok()
// fails for a reason of its own, that second error must neither take the
// first one's place nor end the process.
TEST_F(ScreenTest, AWaitLabelThatCannotBeHiddenLeavesOksOwnErrorStanding) {
    // A peer whose hide raises, as a host's would once it had torn the widget down.
    class TornDown final : public host::ComponentPeer {
    public:
        void visibilityChanged(bool) override { throw host::HostError("the label's instance is gone"); }
        void textChanged(const std::string&) override {}
        host::WidgetInstance* instance() override { return nullptr; }
    };
    load(false);
    CorvexinConf_Screen screen(host_.session, module_->screenContext());
    host::HostSide::attach(screen["wait"], std::make_unique<TornDown>());
    // No show yet: the option labels' positions are unknown.
    EXPECT_THROW(screen.ok(), std::logic_error);
    // The correction never started.
    EXPECT_EQ(host_.progress.text(), "");
}

// Half a period in, the manual option fails to save. restoreMode puts automatic back, and
// stopPeriodicRuns is never reached.
TEST_F(ScreenTest, AFailedSaveOfTheManualOptionLeavesThePeriodicRunsOnTheirSchedule) {
    testing::FakeHost host;
    auto module = loadInAutomaticMode(host, Timer::Running);
    host.loop.advanceBy(host.clock, kAutoCorrectionPeriodMs / 2);
    main(*module, host.session, {});
    host.fail_configfile_save = true;
    host.session.press(Key::Left);
    host.session.press(Key::Ok);
    host.loop.advanceBy(host.clock, 100);
    ASSERT_NE(dynamic_cast<host::StandInMessageBox*>(host.session.top()), nullptr);
    EXPECT_TRUE(module->autocorrection.value()) << "the stored mode, automatic, is back";

    host.progress.clear();
    // The remaining half period, minus the 100 ms the OK wait used, brings the first scheduled
    // run; one more period brings the second.
    host.loop.advanceBy(host.clock, kAutoCorrectionPeriodMs / 2 - 100);
    EXPECT_EQ(host.progress.text(), kCleanRun) << "the run due 18 minutes after the session start";
    host.loop.advanceBy(host.clock, kAutoCorrectionPeriodMs);
    EXPECT_EQ(host.progress.text(), kCleanRun + kCleanRun);
    EXPECT_TRUE(host.errors.reports.empty()) << host.errors.reports.front();
}

// The run comes before the save. When the save fails, a TYPE_ERROR box opens with the host's
// reason appended, the setting is manual again both in memory and in the file, and wait is hidden.
TEST_F(ScreenTest, ASettingsFileThatCannotBeWrittenPutsTheModeBackAndSaysSo) {
    load(false);
    open();
    host_.fail_configfile_save = true;
    press(Key::Right);
    pressOkAndWait();

    EXPECT_TRUE(host_.errors.reports.empty()) << "nothing escapes the timer callback: " << host_.errors.reports.front();
    ASSERT_NE(box(), nullptr);
    EXPECT_EQ(box()->text(), "Settings could not be saved: cannot write /etc/enigma2/settings");
    EXPECT_EQ(box()->type(), host::MessageBox::TYPE_ERROR);
    EXPECT_EQ(host_.storedSetting(), false) << "the file keeps what it held";
    EXPECT_FALSE(module_->autocorrection.value()) << "back to the stored mode";
    EXPECT_EQ(host_.progress.text(), kCleanRun) << "the installer ran before the save";

    // OK closes the error box. The screen is back with the check on manual, and a second try with
    // a writable file succeeds.
    press(Key::Ok);  // the box goes; the screen is usable again
    EXPECT_FALSE(visible("wait"));
    EXPECT_EQ(at("check"), kCheck0);
    host_.fail_configfile_save = false;
    press(Key::Right);
    pressOkAndWait();
    ASSERT_NE(box(), nullptr);
    EXPECT_THAT(box()->text(), HasSubstr("Auto enigma2 correction done!"));
    EXPECT_EQ(host_.storedSetting(), true);
}

TEST_F(ScreenTest, TheSettingsErrorIsTranslatedAndTheErrorAppended) {
    host_.catalogue = {{"Settings could not be saved:", "Einstellungen nicht gespeichert:"}};
    // Starting in automatic mode, the failed save puts automatic back. EXIT closes the error box,
    // and the next show places the check from the restored setting, at (785, 313).
    load(true);
    open();
    host_.fail_configfile_save = true;
    pressOkAndWait();
    ASSERT_NE(box(), nullptr);
    EXPECT_EQ(box()->text(), "Einstellungen nicht gespeichert: cannot write /etc/enigma2/settings");
    EXPECT_TRUE(module_->autocorrection.value());
    press(Key::Exit);
    EXPECT_EQ(at("check"), kCheck1);
}

// The screen on the stand-in host's own settings store, run by an unprivileged
// user so that permission bits hold: RIGHT, OK, then OK on whatever box opens.
// Returns what the user met, one fact a line.
std::string rightOkOnTheStandInHost(const host::TempRoot& root) {
    // Runs unprivileged so that permission bits apply. The clock, loop, host and session are all
    // built inside the call.
    return host::runUnprivileged([&root] {
        host::VirtualClock clock;
        test_support::RecordingErrorReporter errors;
        host::MainLoop loop{clock, errors};
        host::CapturedOutput out;
        host::StandInHost::Options options;
        options.warn = [](std::string_view) {};
        host::StandInHost stand_in(root.path(), loop, out, std::move(options));
        host::CapturedOutput log_out;
        host::SessionLog log{log_out, clock};
        host::StandInSession session{loop, log, {}};
        auto module = PluginModule::load(stand_in);
        main(*module, session, {});
        auto& screen = dynamic_cast<CorvexinConf_Screen&>(*session.top());
        session.press(Key::Right);
        session.press(Key::Ok);
        loop.advanceBy(clock, 100);
        std::string facts;
        if (auto* box = dynamic_cast<host::StandInMessageBox*>(session.top())) facts += "box: " + box->text() + "\n";
        facts += std::string("wait: ") + (screen["wait"].visible() ? "shown" : "hidden") + "\n";
        facts += std::string("setting: ") + (module->autocorrection.value() ? "true" : "false") + "\n";
        const ePoint check = screen["check"].instance().position();
        facts += "check: " + std::to_string(check.x()) + "," + std::to_string(check.y()) + "\n";
        // Any error that escaped to the loop's reporter appears as a "reported:" line, which the
        // callers forbid.
        for (const std::string& report : errors.reports) facts += "reported: " + report + "\n";
        // OK closes whatever box is on top; the last fact says whether the screen is back on top.
        session.press(Key::Ok);
        loop.runPending();
        facts += std::string("top: ") + (session.top() == &screen ? "the screen" : "something else") + "\n";
        return facts;
    });
}

// Two real ways for the settings store to fail: a read-only folder, and a folder where the file
// should be. Each must end in an error box naming the file, with wait hidden, the manual setting
// kept and the screen on top again.
TEST(ScreenOnTheStandInHost, SettingsThatCannotBeStoredKeepTheModeAndTheScreenUsable) {
    struct Case {
        const char* name;
        std::function<void(host::TempRoot&)> arrange;
        const char* error;
    };
    const std::vector<Case> cases = {
        {"an unwritable settings folder",
         [](host::TempRoot& root) {
             // 0555 leaves the folder readable and enterable but not writable for the unprivileged
             // user.
             root.makeFolder("/etc/enigma2");
             ::chmod(root.real("/etc/enigma2").c_str(), 0555);
         },
         "Permission denied"},
        {"a settings file that is a folder", [](host::TempRoot& root) { root.makeFolder("/etc/enigma2/settings"); },
         "could not be read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host::TempRoot root;
        std::filesystem::create_directories(root.real(testing::FakeHost::kPluginPath));
        std::filesystem::copy(CORVEXIN_PLUGIN_DIR, root.real(testing::FakeHost::kPluginPath),
                              std::filesystem::copy_options::recursive);
        c.arrange(root);
        const std::string facts = rightOkOnTheStandInHost(root);
        EXPECT_THAT(facts, HasSubstr("box: Settings could not be saved: "));
        EXPECT_THAT(facts, HasSubstr("'/etc/enigma2/settings'"));
        EXPECT_THAT(facts, ::testing::Not(HasSubstr("reported:")));
        EXPECT_THAT(facts, HasSubstr(c.error));
        // This check position comes from the copied plugin's own skin, not from kSkin.
        EXPECT_THAT(facts, HasSubstr("wait: hidden\nsetting: false\ncheck: 335,283\n"));
        EXPECT_THAT(facts, HasSubstr("top: the screen"));
    }
}

// A skin without text0: the first show's position lookup raises a HostError naming the widget.
TEST_F(ScreenTest, ASkinWithoutAnOptionLabelFailsTheShowNamingTheWidget) {
    const std::string skin = R"(<screen name="CorvexinConfig" size="1000,560">
  <widget name="text1" position="600,200" size="300,160" />
</screen>)";
    load(false, skin.c_str());
    try {
        main(*module_, host_.session, {});
        FAIL() << "the show must fail";
    } catch (const host::HostError& error) {
        EXPECT_THAT(error.what(), HasSubstr("'text0'"));
    }
}

// A skin that does not parse makes main() throw HostError and leaves no screen open.
TEST_F(ScreenTest, AMalformedSkinFailsTheOpen) {
    load(false, "<screen name=\"CorvexinConfig\"><widget name=\"text0\"></screen>");
    EXPECT_THROW(main(*module_, host_.session, {}), host::HostError);
    EXPECT_EQ(host_.session.openScreens(), 0u);
}

// Before any show the positions are unset, so left() throws a logic_error naming text0_left,
// worded like a failed attribute lookup.
TEST_F(ScreenTest, LeftBeforeAnyShowFailsLikeAMissingAttribute) {
    load(false);
    CorvexinConf_Screen screen(host_.session, module_->screenContext());
    try {
        screen.left();
        FAIL() << "left needs the positions of a show";
    } catch (const std::logic_error& error) {
        EXPECT_THAT(error.what(), HasSubstr("text0_left"));
    }
}

}  // namespace
}  // namespace corvexin
