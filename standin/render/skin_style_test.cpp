/*
 * Checks each reader of skin_style.cpp against texts it must accept, with the values they must
 * give, and against texts it must refuse by throwing RenderError.
 */
#include "standin/render/skin_style.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "standin/render/render_error.h"

namespace corvexin::render {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;

// Covers the inverted alpha at both ends and in between. For example, 0x50 becomes 0xaf.
// Upper-case hex digits, the six-digit form and surrounding spaces are covered too.
TEST(ParseSkinColourTest, TurnsTheInvertedAlphaRound) {
    struct Case {
        const char* text;
        Colour colour;
    };
    for (const Case& c : {
             Case{"#00ffb020", {255, 0xff, 0xb0, 0x20}},  // 00: opaque
             Case{"#ff123456", {0, 0x12, 0x34, 0x56}},    // ff: draws nothing
             Case{"#50ffb020", {0xaf, 0xff, 0xb0, 0x20}},
             Case{"#00FFFFFF", {255, 255, 255, 255}},
             Case{"#101820", {255, 0x10, 0x18, 0x20}},  // no alpha: opaque
             Case{" #00000000 ", {255, 0, 0, 0}},
         }) {
        EXPECT_EQ(parseSkinColour(c.text, "widget 'w'"), c.colour) << c.text;
    }
}

TEST(ParseSkinColourTest, RefusesWhatIsNotAColourNamingWidgetAndText) {
    // Each refused text must come back in the message, quoted, beside the given place. This covers
    // a missing '#', seven or nine hex digits off by one, a non-hex digit, and a sign after '#'.
    for (const char* bad : {"", "#", "00ffb020", "#00ffb02", "#00ffb0201", "#00ffbg20", "red", "#+0ffb020", "#-0ffb020"}) {
        try {
            parseSkinColour(bad, "widget 'marker'");
            ADD_FAILURE() << "accepted '" << bad << "'";
        } catch (const RenderError& error) {
            EXPECT_THAT(error.what(), AllOf(HasSubstr("widget 'marker'"), HasSubstr("'" + std::string(bad) + "'")));
        }
    }
}

TEST(ParseFontTest, TakesNameAndSize) {
    EXPECT_EQ(parseFont("MyriadPro;34", "w"), (FontSpec{"MyriadPro", 34}));
    EXPECT_EQ(parseFont(" Regular ; 20 ", "w"), (FontSpec{"Regular", 20}));
    // Names the refusals one by one: no ';', an empty size, an empty name, zero, a negative size,
    // trailing junk and a size above 1000.
    for (const char* bad : {"MyriadPro", "MyriadPro;", ";20", "MyriadPro;0", "MyriadPro;-3", "MyriadPro;2x", "MyriadPro;5000"}) {
        EXPECT_THROW(parseFont(bad, "w"), RenderError) << bad;
    }
}

// Words from the other axis are refused as well: "left" is not a vertical alignment, and the
// switch word "yes" is not an alphatest value.
TEST(ParseAlignmentTest, KnowsTheHostsWordsOnly) {
    EXPECT_EQ(parseHAlign("left", "w"), HAlign::Left);
    EXPECT_EQ(parseHAlign("center", "w"), HAlign::Center);
    EXPECT_EQ(parseHAlign("Centre", "w"), HAlign::Center);
    EXPECT_EQ(parseHAlign("right", "w"), HAlign::Right);
    EXPECT_EQ(parseVAlign("top", "w"), VAlign::Top);
    EXPECT_EQ(parseVAlign("center", "w"), VAlign::Center);
    EXPECT_EQ(parseVAlign("bottom", "w"), VAlign::Bottom);
    EXPECT_THROW(parseHAlign("middle", "w"), RenderError);
    EXPECT_THROW(parseVAlign("left", "w"), RenderError);
    EXPECT_EQ(parseAlphaTest("off", "w"), AlphaTest::Off);
    EXPECT_EQ(parseAlphaTest("on", "w"), AlphaTest::On);
    EXPECT_EQ(parseAlphaTest("blend", "w"), AlphaTest::Blend);
    EXPECT_THROW(parseAlphaTest("yes", "w"), RenderError);
}

// Mixed case ("True", "No") shows the matching ignores letter case. "2" shows that a number other
// than 1 or 0 is refused rather than read as yes.
TEST(ParseSwitchTest, TakesTheUsualYesAndNoWords) {
    for (const char* yes : {"1", "on", "True", "yes", "scale", "stretch"}) EXPECT_TRUE(parseSwitch(yes, "w")) << yes;
    for (const char* no : {"", "0", "off", "false", "No"}) EXPECT_FALSE(parseSwitch(no, "w")) << no;
    EXPECT_THROW(parseSwitch("2", "w"), RenderError);
}

}  // namespace
}  // namespace corvexin::render
