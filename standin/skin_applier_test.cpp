/*
 * Checks how skin text becomes a ScreenSkin and what applySkin does with it. The cases cover
 * centring and relative positions, lookup inside a <skin>, the wording of each parse error, and
 * the warnings and live state of the attached StandInWidget. NoSession lets a Screen be built
 * without any screen ever opening or closing.
 */
#include "standin/skin_applier.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "host/error.h"
#include "host/screen.h"

namespace corvexin::host {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Only what a screen needs to exist; nothing here opens or closes.
class NoSession final : public Session {
public:
    Screen& open(const ScreenFactory&) override { throw HostError("not in this double"); }
    MessageBox& openWithCallback(AnswerCallback, const std::string&, MessageBox::Type) override {
        throw HostError("not in this double");
    }
    void close(Screen&, Answer) override {}
};

TEST(FindScreenSkinTest, ResolvesPositionsSizesAndCentre) {
    const ScreenSkin skin = findScreenSkin(R"(<screen name="S" position="center,center" size="1000,560" title="T">
  <widget name="a" position="100,200" size="300,160" font="MyriadPro;30" />
  <widget name="b" position="center, 460" size="400,50" />
  <widget name="c" />
  <widget source="global.CurrentTime" render="Label" position="1,1" size="1,1" />
</screen>)",
                                           "S");
    // 1280x720 desktop, 1000x560 screen: ((1280-1000)/2, (720-560)/2) = (140, 80).
    EXPECT_EQ(skin.position, ePoint(140, 80));
    EXPECT_EQ(skin.size.width, 1000);
    EXPECT_EQ(skin.title, "T");
    ASSERT_EQ(skin.widgets.size(), 3u) << "a widget fed from a source has no name to attach to";
    EXPECT_EQ(skin.widgets[0].position, ePoint(100, 200));
    EXPECT_EQ(skin.widgets[0].attributes.at("font"), "MyriadPro;30");
    // "center" with width 400 in the 1000-wide screen gives (1000-400)/2 = 300; " 460" is trimmed
    // before parsing.
    EXPECT_EQ(skin.widgets[1].position, ePoint(300, 460)) << "centred in the screen, not the desktop";
    // With no position given, the widget sits at the screen's origin.
    EXPECT_EQ(skin.widgets[2].position, ePoint(0, 0));
}

TEST(FindScreenSkinTest, FindsTheNamedScreenInsideASkinElement) {
    const ScreenSkin skin = findScreenSkin(R"(<skin>
  <screen name="Other" size="10,10"><widget name="x" position="1,1" /></screen>
  <screen name="Wanted" size="20,20"><widget name="y" position="2,3" /></screen>
</skin>)",
                                           "Wanted");
    ASSERT_EQ(skin.widgets.size(), 1u);
    EXPECT_EQ(skin.widgets[0].name, "y");
    EXPECT_EQ(skin.widgets[0].position, ePoint(2, 3));
}

TEST(FindScreenSkinTest, FaultsGiveErrorsThatSayWhatIsWrong) {
    struct Case {
        const char* text;
        const char* error;
    };
    for (const Case& c : {
             // The cases in turn: an unclosed element, empty text, a wrong name, a name differing
             // only in case, a position with no comma, a word for a number, and a number with
             // trailing letters.
             Case{"<screen name=\"S\"><widget name=\"a\"></screen>", "not well-formed XML"},
             Case{"", "not well-formed XML: No document element"},
             Case{"<screen name=\"Other\" />", "no <screen name=\"S\">"},
             Case{"<screen name=\"s\" />", "no <screen name=\"S\">"},
             Case{"<screen name=\"S\"><widget name=\"a\" position=\"10\" /></screen>", "widget 'a' position: '10'"},
             Case{"<screen name=\"S\"><widget name=\"a\" position=\"ten,10\" /></screen>", "'ten' is not a number"},
             Case{"<screen name=\"S\" size=\"100,1x\" />", "'1x' is not a number"},
         }) {
        try {
            findScreenSkin(c.text, "S");
            // ADD_FAILURE rather than FAIL, so the loop goes on to the remaining cases.
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const HostError& error) {
            EXPECT_THAT(error.what(), HasSubstr(c.error)) << c.text;
        }
    }
}

TEST(ApplySkinTest, GivesSkinnedWidgetsAnOnScreenObjectAndKeepsWhatTheyRemembered) {
    NoSession session;
    Screen screen(session, "S");
    Label& label = screen.emplace<Label>("label", "before");
    // Hidden before the skin is applied, to show that the StandInWidget starts from the
    // component's current visibility.
    label.hide();
    Pixmap& unskinned = screen.emplace<Pixmap>("unskinned");
    screen.emplace<ActionMap>("actions", std::vector<std::string>{"OkCancelActions"}, ActionMap::Actions{});

    const ScreenSkin skin = findScreenSkin(R"(<screen name="S" size="200,100">
  <widget name="label" position="10,20" size="50,10" font="Gone;20" />
  <widget name="stray" position="0,0" />
  <widget name="actions" position="0,0" />
</screen>)",
                                           "S");
    const auto warnings = applySkin(screen, skin, [](const std::string& font) { return font == "MyriadPro"; });
    // Warnings come in skin widget order; "actions" names an ActionMap, which is not a GUI
    // component, so it counts as naming no widget.
    EXPECT_THAT(warnings, ElementsAre(HasSubstr("widget 'label' uses font 'Gone'"), HasSubstr("'stray' names no widget"),
                                      HasSubstr("'actions' names no widget")));

    ASSERT_TRUE(label.hasInstance());
    const auto& widget = dynamic_cast<const StandInWidget&>(label.instance());
    EXPECT_FALSE(widget.visible()) << "hide() before the skin holds after it";
    EXPECT_EQ(widget.text(), "before");
    // After attachment, text and visibility changes on the label reach the StandInWidget.
    label.setText("after");
    label.show();
    EXPECT_EQ(widget.text(), "after");
    EXPECT_TRUE(widget.visible());
    label.instance().move(ePoint(7, 8));
    EXPECT_EQ(label.instance().position(), ePoint(7, 8));

    // "unskinned" appears in no skin widget, so applySkin gave it no on-screen object, and asking
    // for one throws.
    EXPECT_FALSE(unskinned.hasInstance());
    try {
        unskinned.instance();
        FAIL() << "no on-screen object without a skin widget";
    } catch (const HostError& error) {
        EXPECT_THAT(error.what(), HasSubstr("widget 'unskinned' has no on-screen object"));
    }
}

}  // namespace
}  // namespace corvexin::host
