/*
 * Tests SimulatedUi against a fake plug-in built in the fixture. Each test makes the UI through
 * makeUi and boots it. It then drives the UI through menu entries, key presses and the loop's
 * virtual clock, and checks the captured output, the counters the loader bumps and the errors
 * reported to the loop. Because the loader counts loads and descriptor queries, a restart shows up
 * as a second load and a second query. The session-start timer exists only when the stored yes/no
 * setting is true, which ties the restart tests to the settings file under the temporary root.
 */
#include "standin/simulated_ui.h"
#include "testing/captured_output.h"
#include "testing/recording_error_reporter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/error.h"
#include "host/screen.h"
#include "testing/temp_root.h"

namespace corvexin::host {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// A plug-in of the tests' own: a yes/no setting; in its automatic mode a
// timer at session start that writes "tick" every second; a screen whose OK
// stores the setting as true and runs `command`, and whose EXIT closes it.
struct FakePlugin {
    FakePlugin(Host& host, std::string command) : host(host), command(std::move(command)) {
        // Attaching here gives each load of the module its own ConfigYesNo from this host's
        // config, with false as the default.
        setting = &host.config().plugins().attachSubsection("fake").attachYesNo("auto", false);
    }
    Host& host;
    std::string command;
    // Points at the entry held by the host's config, so it stays valid only while that host lives.
    ConfigYesNo* setting;
    // Holds the session-start timer; it lives only as long as this plug-in object.
    std::unique_ptr<ETimer> ticker;
};

class FakeScreen final : public Screen {
public:
    FakeScreen(Session& session, FakePlugin& plugin) : Screen(session, "FakeScreen") {
        emplace<Label>("label", "fake");
        emplace<ActionMap>("actions", std::vector<std::string>{"OkCancelActions"},
                           ActionMap::Actions{{"ok",
                                               [&plugin] {
                                                   // The setting is stored and the config file saved
                                                   // before the command runs, because the restart
                                                   // command ends this user interface and the fresh one
                                                   // reads its settings back from that file.
                                                   plugin.setting->setValue(true);
                                                   plugin.setting->save();
                                                   plugin.host.configfile().save();
                                                   plugin.host.shell().popen(plugin.command);
                                               }},
                                              {"cancel", [this] { close(); }}},
                           -1);
    }
};

class SimulatedUiTest : public ::testing::Test {
protected:
    // The settings file is written under /etc/enigma2, so that folder must exist before any test
    // saves or preloads settings.
    SimulatedUiTest() { root_.makeFolder("/etc/enigma2"); }

    // The default command is the one the simulation restarts on; passing any other command
    // exercises the refusal path.
    std::unique_ptr<SimulatedUi> makeUi(std::string command = SimulatedUi::kRestartCommand) {
        SimulatedUi::Options options;
        options.root = root_.path();
        options.plugin_path = "/plugins/Fake";
        // Warnings are collected here instead of going to standard error, so a test can assert
        // that none were raised.
        options.warn = [this](std::string_view w) { warnings_.emplace_back(w); };
        // Runs once per start of the user interface, so loads_ counts boots plus restarts.
        options.loader = [this, command](Host& host) {
            ++loads_;
            // Thrown before anything is built, which boot must log and survive with no module
            // loaded.
            if (fail_load_) throw HostError("the fake plug-in refuses to load");
            auto plugin = std::make_shared<FakePlugin>(host, command);
            // The shared_ptr in loaded.module owns the plug-in; the descriptor lambdas capture
            // only this raw pointer, which is valid while that module is held.
            FakePlugin* raw = plugin.get();
            LoadedPlugin loaded;
            loaded.module = plugin;
            // Descriptors are built afresh on each query. The session-start one is included only
            // if the setting is true at query time, so after OK stores true and the UI restarts,
            // the second query carries it.
            loaded.Plugins = [this, raw](const Kwargs& kwargs) {
                ++queries_;
                paths_.push_back(std::get<std::string>(kwargs.at("path")));
                std::vector<PluginDescriptor> lista;
                if (raw->setting->value()) {
                    PluginDescriptor start;
                    start.where = std::vector<PluginDescriptor::Where>{PluginDescriptor::WHERE_SESSIONSTART};
                    start.fnc = PluginDescriptor::SessionStartFnc([raw](int reason, const Kwargs& kw) {
                        kw.session();
                        // Only reason 0 starts the timer; any other reason leaves it alone.
                        if (reason != 0) return;
                        raw->ticker = raw->host.eTimer();
                        raw->ticker->callback.push_back([raw] { raw->host.standardOutput().write("tick\n"); });
                        // Repeats every 1000 ms, matching the logged "timer fires (every 1000 ms)"
                        // line; started at 0.5 s, it first fires at 1.5 s.
                        raw->ticker->start(1000, false);
                    });
                    lista.push_back(std::move(start));
                }
                PluginDescriptor list;
                list.name = "Fake";
                list.where = PluginDescriptor::WHERE_PLUGINMENU;
                list.fnc = PluginDescriptor::SessionFnc([raw](Session& session, const Kwargs&) {
                    session.open([raw](Session& s) { return std::make_unique<FakeScreen>(s, *raw); });
                });
                lista.push_back(std::move(list));
                PluginDescriptor menu;
                menu.name = "Fake";
                menu.where = PluginDescriptor::WHERE_MENU;
                menu.fnc = PluginDescriptor::MenuFnc([raw](const std::string& menuid, const Kwargs&) {
                    std::vector<MenuEntry> entries;
                    // Only the "mainmenu" query yields an entry, so openFromMainMenu finds exactly
                    // one, with id "fake" and weight 1.
                    if (menuid == "mainmenu") {
                        entries.push_back({"Fake",
                                           [raw](Session& session, const Kwargs&) {
                                               session.open([raw](Session& s) { return std::make_unique<FakeScreen>(s, *raw); });
                                           },
                                           "fake", 1});
                    }
                    return entries;
                });
                lista.push_back(std::move(menu));
                return lista;
            };
            return loaded;
        };
        return std::make_unique<SimulatedUi>(std::move(options), loop_, out_);
    }

    int count(const std::string& line) const {
        int n = 0;
        // Restarts each search one character past the last hit, so overlapping occurrences are
        // counted too.
        for (std::size_t at = out_.text().find(line); at != std::string::npos; at = out_.text().find(line, at + 1)) ++n;
        return n;
    }

    TempRoot root_;
    VirtualClock clock_;
    test_support::RecordingErrorReporter reports_;
    // clock_ and reports_ are declared above loop_ so that they are built before the loop that
    // refers to them.
    MainLoop loop_{clock_, reports_};
    CapturedOutput out_;
    std::vector<std::string> warnings_;
    int loads_ = 0;
    int queries_ = 0;
    bool fail_load_ = false;
    std::vector<std::string> paths_;
};

TEST_F(SimulatedUiTest, BootLoadsTheModuleAsksForDescriptorsAndStartsASession) {
    auto ui = makeUi();
    ui->boot();
    EXPECT_EQ(loads_, 1);
    EXPECT_EQ(queries_, 1);
    EXPECT_THAT(paths_, ElementsAre("/plugins/Fake"));
    ASSERT_NE(ui->session(), nullptr);
    EXPECT_THAT(out_.text(), HasSubstr("host: [00:00:00.000] session started\n"));
    // The setting is false on a fresh root, so no session-start descriptor is given and no timer
    // is started.
    EXPECT_THAT(out_.text(), Not(HasSubstr("session start: reason 0")));

    EXPECT_TRUE(ui->openFromMainMenu());
    EXPECT_THAT(out_.text(), HasSubstr("main menu entry \"Fake\" id fake weight 1"));
    ui->press(Key::Exit);
    EXPECT_EQ(ui->session()->openScreens(), 0u);
    EXPECT_TRUE(ui->openFromPluginList());
    EXPECT_EQ(ui->session()->openScreens(), 1u);
    EXPECT_THAT(warnings_, ElementsAre()) << "the fake descriptor has no icon to miss";
}

TEST_F(SimulatedUiTest, TheRestartCommandStartsAFreshUserInterfaceWithTheStoredSettings) {
    auto ui = makeUi();
    ui->boot();
    ui->openFromPluginList();
    loop_.advanceBy(clock_, 500);
    // Timeline: boot at 0 ms, OK at 500 ms stores true and runs the restart command, so the second
    // start is logged at 00:00:00.500.
    ui->press(Key::Ok);  // stores true and kills the user interface

    EXPECT_EQ(ui->starts(), 2);
    EXPECT_EQ(loads_, 2) << "the module is loaded again";
    EXPECT_EQ(queries_, 2) << "the descriptors are asked for again";
    EXPECT_EQ(ui->session()->openScreens(), 0u) << "a new session, no screen";
    EXPECT_THAT(out_.text(), HasSubstr("host: [00:00:00.500] shell \"killall -9 enigma2\"\n"
                                       "host: [00:00:00.500] the user interface process is killed\n"
                                       "host: [00:00:00.500] user interface starts (start 2)\n"));
    EXPECT_THAT(out_.text(), HasSubstr("session start: reason 0")) << "the setting was read back from the file";
    EXPECT_TRUE(reports_.reports.empty()) << reports_.reports.front();

    // The new session's timer started at 500 ms, so advancing to 1500 ms gives exactly one tick.
    loop_.advanceBy(clock_, 1000);
    EXPECT_EQ(count("tick\n"), 1);
    EXPECT_THAT(out_.text(), HasSubstr("host: [00:00:01.500] timer fires (every 1000 ms)\ntick\n"));
}

TEST_F(SimulatedUiTest, TimersOfTheKilledUserInterfaceNeverFireAgain) {
    // The setting is stored as true before boot, so the first session also starts a timer at 0 ms,
    // due to tick at 1000 ms.
    root_.writeFile("/etc/enigma2/settings", "config.plugins.fake.auto=true\n");
    auto ui = makeUi();
    ui->boot();
    loop_.advanceBy(clock_, 500);
    ui->openFromPluginList();
    ui->press(Key::Ok);
    ASSERT_EQ(ui->starts(), 2);
    // The restart at 500 ms came before the old timer's first tick; by 1500 ms only the new timer,
    // started at 500 ms, has fired once.
    loop_.advanceBy(clock_, 1000);
    EXPECT_EQ(count("tick\n"), 1) << "only the new session's timer, at 1.5 s; the old one would have ticked at 1 s";
}

TEST_F(SimulatedUiTest, AnyOtherCommandIsRefusedAndTheUserInterfaceGoesOn) {
    // A command other than the restart command is reported to the loop's error reporter; the UI is
    // not restarted and the screen stays open.
    auto ui = makeUi("reboot");
    ui->boot();
    ui->openFromPluginList();
    ui->press(Key::Ok);
    EXPECT_EQ(ui->starts(), 1);
    ASSERT_EQ(reports_.reports.size(), 1u);
    EXPECT_THAT(reports_.reports[0], HasSubstr("refused 'reboot'"));
    EXPECT_EQ(ui->session()->openScreens(), 1u);
}

TEST_F(SimulatedUiTest, APluginThatFailsToLoadIsLeftOut) {
    fail_load_ = true;
    auto ui = makeUi();
    ui->boot();
    // Since the loader threw, no module is held, no descriptors exist, and both open calls have
    // nothing to find.
    EXPECT_FALSE(ui->pluginLoaded());
    EXPECT_THAT(out_.text(), HasSubstr("plug-in failed to load: the fake plug-in refuses to load"));
    EXPECT_FALSE(ui->openFromPluginList());
    EXPECT_FALSE(ui->openFromMainMenu());
    ui->press(Key::Ok);
    EXPECT_THAT(out_.text(), HasSubstr("no screen is open; key OK ignored"));
}

}  // namespace
}  // namespace corvexin::host
