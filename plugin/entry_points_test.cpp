/*
 * Tests the entry points on a FakeHost. Loaded lays out the plug-in folder with a small skin,
 * stores the automatic setting and loads the module. The tests then check the descriptors' order,
 * places and texts, the font registrations, the menu entry, the screen main opens, autostart's
 * timer and KeyError, and loadPlugin without a skin.
 */
#include "plugin/entry_points.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "plugin/prati.h"
#include "host/error.h"
#include "plugin/module.h"
#include "screen/corvexin_conf_screen.h"
#include "testing/fake_host.h"

namespace corvexin {
namespace {

using host::PluginDescriptor;
using ::testing::ElementsAre;

constexpr const char* kSkin = R"(<screen name="CorvexinConfig" size="1000,560">
  <widget name="text0" position="100,200" size="300,160" />
  <widget name="text1" position="600,200" size="300,160" />
  <widget name="marker" position="0,0" size="300,160" />
  <widget name="check" position="0,0" size="48,48" />
</screen>)";

// The event FakeHost records for the addFont call made by Plugins; counting it shows one
// registration per call.
constexpr const char* kFontEvent =
    "font /usr/lib/enigma2/python/Plugins/Extensions/Corvexin/skin/MyriadProRegular.ttf MyriadPro 100 0";

struct Loaded {
    explicit Loaded(bool automatic) {
        host.layOutPluginFolder(kSkin);
        // Written before the load, so the module's setting starts with this value.
        host.settings_file[testing::FakeHost::kKey] = automatic;
        module = PluginModule::load(host);
    }
    // autostart looks the session up under "session", passed as a reference wrapper.
    host::Kwargs withSession() { return {{"session", std::ref<host::Session>(host.session)}}; }

    testing::FakeHost host;
    std::unique_ptr<PluginModule> module;
};

// where holds either a single place or a list; this turns both forms into a list so they compare
// alike.
std::vector<PluginDescriptor::Where> places(const PluginDescriptor& d) {
    if (const auto* one = std::get_if<PluginDescriptor::Where>(&d.where)) return {*one};
    return std::get<std::vector<PluginDescriptor::Where>>(d.where);
}

TEST(PluginsTest, DescriptorsFollowTheSettingAndTheFontIsRegisteredEveryCall) {
    for (bool automatic : {false, true}) {
        SCOPED_TRACE(automatic);
        Loaded loaded(automatic);
        const std::vector<PluginDescriptor> lista = Plugins(*loaded.module, {{"path", std::string("/x")}});
        // Session start comes first, and only in automatic mode; the list and menu descriptors
        // follow in that order.
        ASSERT_EQ(lista.size(), automatic ? 3u : 2u);
        std::size_t at = 0;
        if (automatic) {
            const PluginDescriptor& start = lista[at++];
            ASSERT_TRUE(std::holds_alternative<std::vector<PluginDescriptor::Where>>(start.where))
                << "session start is a one-element list";
            EXPECT_THAT(places(start), ElementsAre(PluginDescriptor::WHERE_SESSIONSTART));
            EXPECT_TRUE(std::holds_alternative<PluginDescriptor::SessionStartFnc>(start.fnc));
            EXPECT_FALSE(start.name || start.description || start.icon);
        }
        const PluginDescriptor& list = lista[at++];
        ASSERT_TRUE(std::holds_alternative<PluginDescriptor::Where>(list.where)) << "the bare place";
        EXPECT_EQ(std::get<PluginDescriptor::Where>(list.where), PluginDescriptor::WHERE_PLUGINMENU);
        EXPECT_EQ(list.name, "Corvexin");
        EXPECT_EQ(list.description, "Corvexin Config");
        EXPECT_EQ(list.icon, "plugin.png");
        EXPECT_TRUE(std::holds_alternative<PluginDescriptor::SessionFnc>(list.fnc));

        const PluginDescriptor& menu = lista[at++];
        ASSERT_TRUE(std::holds_alternative<PluginDescriptor::Where>(menu.where));
        EXPECT_EQ(std::get<PluginDescriptor::Where>(menu.where), PluginDescriptor::WHERE_MENU);
        EXPECT_EQ(menu.name, "Corvexin");
        EXPECT_EQ(menu.description, "Corvexin Config");
        EXPECT_FALSE(menu.icon);
        EXPECT_TRUE(std::holds_alternative<PluginDescriptor::MenuFnc>(menu.fnc));

        // A second call, with empty kwargs, registers the font again, hence a count of two.
        Plugins(*loaded.module, {});
        EXPECT_EQ(loaded.host.count(kFontEvent), 2);
    }
}

TEST(PluginsTest, TheMenuDescriptionIsTranslatedOnceMoreAndTheListOneIsNot) {
    testing::FakeHost host;
    // The second pair maps the load-time translation onward, so a text translated twice can be
    // told apart.
    host.catalogue = {{"Corvexin Config", "Corvexin Einstellungen"}, {"Corvexin Einstellungen", "zweimal übersetzt"}};
    host.layOutPluginFolder(kSkin);
    auto module = PluginModule::load(host);
    // The language changes after the load; the list keeps the load's text.
    host.catalogue["Corvexin Config"] = "Corvexin Configuration";
    const auto lista = Plugins(*module, {});
    ASSERT_EQ(lista.size(), 2u);
    EXPECT_EQ(lista[0].description, "Corvexin Einstellungen");
    EXPECT_EQ(lista[1].description, "zweimal übersetzt");
}

TEST(PluginsTest, TheSettingIsReadAtEachQuery) {
    Loaded loaded(false);
    EXPECT_EQ(Plugins(*loaded.module, {}).size(), 2u);
    // Setting the live value without a reload already changes the next Plugins result.
    loaded.module->autocorrection.setValue(true);
    EXPECT_EQ(Plugins(*loaded.module, {}).size(), 3u);
}

TEST(MenuPanelTest, OnlyTheMainMenuGetsTheEntry) {
    Loaded loaded(false);
    const std::vector<host::MenuEntry> entries = menuPanel(*loaded.module, "mainmenu", {});
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "Corvexin");
    EXPECT_EQ(entries[0].id, "corvexin");
    EXPECT_EQ(entries[0].weight, 1);
    // Calling the entry's function must open the configuration screen, showing that it forwards to
    // main.
    entries[0].fnc(loaded.host.session, {});
    EXPECT_NE(dynamic_cast<CorvexinConf_Screen*>(loaded.host.session.top()), nullptr) << "the entry calls main";

    // Near misses in case, a trailing space, the empty id and other menu ids all yield nothing.
    for (const char* other : {"MainMenu", "MAINMENU", "mainmenu ", "", "setup", "system"}) {
        EXPECT_TRUE(menuPanel(*loaded.module, other, {}).empty()) << "'" << other << "'";
    }
}

TEST(MainTest, OpensExactlyOneConfigurationScreenOnTheSessionGiven) {
    Loaded loaded(false);
    main(*loaded.module, loaded.host.session, {});
    EXPECT_EQ(loaded.host.session.openScreens(), 1u);
    auto* screen = dynamic_cast<CorvexinConf_Screen*>(loaded.host.session.top());
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(&screen->session, &loaded.host.session);
}

TEST(AutostartTest, OnlyReasonZeroWithTheSettingStartsThePeriodicTimer) {
    struct Case {
        int reason;
        bool automatic;
        bool timer;
    };
    // Only reason 0 with the setting on starts the timer; reason 2 shows that nonzero reasons
    // other than 1 are refused as well.
    for (const Case& c : {Case{0, true, true}, Case{0, false, false}, Case{1, true, false}, Case{1, false, false},
                          Case{2, true, false}}) {
        SCOPED_TRACE("reason " + std::to_string(c.reason) + (c.automatic ? " automatic" : " manual"));
        Loaded loaded(c.automatic);
        autostart(*loaded.module, c.reason, loaded.withSession());
        ASSERT_EQ(loaded.module->livemsg_timer.timer() != nullptr, c.timer);
        EXPECT_EQ(loaded.host.progress.text(), "") << "no run at once";
        if (!c.timer) continue;
        EXPECT_TRUE(loaded.module->livemsg_timer.timer()->isActive());
        // The first deadline lies exactly one period ahead.
        EXPECT_EQ(loaded.host.loop.nextDeadline(), kAutoCorrectionPeriodMs);
        // One millisecond short of the deadline nothing has run yet; the last millisecond triggers
        // the first run.
        loaded.host.loop.advanceBy(loaded.host.clock, kAutoCorrectionPeriodMs - 1);
        EXPECT_EQ(loaded.host.progress.text(), "");
        loaded.host.loop.advanceBy(loaded.host.clock, 1);
        EXPECT_NE(loaded.host.progress.text(), "") << "the first run one period after the start";
    }
}

TEST(AutostartTest, AMissingSessionIsAKeyErrorAndNoTimer) {
    Loaded loaded(true);
    // Missing "session" throws KeyError before any timer is created.
    EXPECT_THROW(autostart(*loaded.module, 0, {{"path", std::string("/x")}}), host::KeyError);
    EXPECT_EQ(loaded.module->livemsg_timer.timer(), nullptr);
    // Without the setting, or with another reason, the session is not looked at.
    loaded.module->autocorrection.setValue(false);
    // With the setting off, empty kwargs do no harm, because autostart returns before reading the
    // session.
    EXPECT_NO_THROW(autostart(*loaded.module, 0, {}));
    loaded.module->autocorrection.setValue(true);
    EXPECT_NO_THROW(autostart(*loaded.module, 1, {}));
}

TEST(DescriptorsTest, EachFunctionReachesItsEntryPoint) {
    Loaded loaded(true);
    const auto lista = Plugins(*loaded.module, {});
    ASSERT_EQ(lista.size(), 3u);
    // Each descriptor function is called through its variant alternative: the session-start one
    // creates the timer, the list one opens a screen, and the menu one answers only "mainmenu".
    std::get<PluginDescriptor::SessionStartFnc>(lista[0].fnc)(0, loaded.withSession());
    EXPECT_NE(loaded.module->livemsg_timer.timer(), nullptr);

    std::get<PluginDescriptor::SessionFnc>(lista[1].fnc)(loaded.host.session, {});
    EXPECT_EQ(loaded.host.session.openScreens(), 1u);

    const auto entries = std::get<PluginDescriptor::MenuFnc>(lista[2].fnc)("mainmenu", {});
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_TRUE(std::get<PluginDescriptor::MenuFnc>(lista[2].fnc)("setup", {}).empty());
}

TEST(LoadPluginTest, KeepsTheModuleAndAnswersThePluginsQuery) {
    testing::FakeHost host;
    host.layOutPluginFolder(kSkin);
    host::LoadedPlugin plugin = loadPlugin(host);
    ASSERT_NE(plugin.module, nullptr);
    EXPECT_EQ(plugin.Plugins({}).size(), 2u);
    EXPECT_EQ(host.count(kFontEvent), 1);

    // A host with no laid-out plug-in folder has no skin file, so the load throws and loadPlugin
    // passes the exception on.
    testing::FakeHost without_skin;
    EXPECT_THROW(loadPlugin(without_skin), std::exception);
}

}  // namespace
}  // namespace corvexin
