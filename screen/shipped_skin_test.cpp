// The skin the plug-in folder ships, held to what the screen relies on.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "standin/skin_applier.h"
#include "screen/corvexin_conf_screen.h"

namespace corvexin {
namespace {

namespace fs = std::filesystem;

// An axis-aligned screen rectangle with its left and top edges included and its right and bottom
// edges excluded.
struct Box {
    int x0, y0, x1, y1;  // x1, y1 exclusive
    bool contains(const Box& inner) const {
        return inner.x0 >= x0 && inner.y0 >= y0 && inner.x1 <= x1 && inner.y1 <= y1;
    }
    // Boxes that only share an edge do not overlap: {0,0,10,10} and {10,0,20,10} fail the test 0 <
    // 10 && 10 < 10.
    bool overlaps(const Box& other) const {
        return x0 < other.x1 && other.x0 < x1 && y0 < other.y1 && other.y0 < y1;
    }
};

// Converts a widget's corner and size into the exclusive-edge form that Box uses.
Box boxAt(host::ePoint at, host::Size size) { return {at.x(), at.y(), at.x() + size.width, at.y() + size.height}; }

class ShippedSkinTest : public ::testing::Test {
protected:
    void SetUp() override {
        // CORVEXIN_PLUGIN_DIR comes from the build. SetUp reads the skin file from the plug-in
        // folder as it ships, not from a test copy.
        std::ifstream in(fs::path(CORVEXIN_PLUGIN_DIR) / "skin/skin.xml");
        ASSERT_TRUE(in) << "the plug-in folder has no skin/skin.xml";
        std::stringstream text;
        text << in.rdbuf();
        skin_ = host::findScreenSkin(text.str(), "CorvexinConfig");
        // With emplace, a second widget of the same name keeps the first; the size check on
        // skin_.widgets still counts both.
        for (const host::SkinWidget& widget : skin_.widgets) widgets_.emplace(widget.name, widget);
    }
    // at() throws on an unknown name, which fails the test that asked for it.
    const host::SkinWidget& widget(const std::string& name) { return widgets_.at(name); }

    host::ScreenSkin skin_;
    std::map<std::string, host::SkinWidget> widgets_;
};

TEST_F(ShippedSkinTest, HasTheSevenWidgetsAndTheirLabelsUseMyriadPro) {
    EXPECT_EQ(skin_.widgets.size(), 7u);
    for (const char* name : {"wait", "marker", "check", "text0", "text1", "text0_back", "text1_back"}) {
        EXPECT_EQ(widgets_.count(name), 1u) << name;
    }
    for (const char* text : {"wait", "text0", "text1"}) {
        // rfind(prefix, 0) == 0 is a starts-with test: the font value must begin with
        // "MyriadPro;".
        EXPECT_EQ(widget(text).attributes.at("font").rfind("MyriadPro;", 0), 0u) << text;
    }
    const std::string pixmap = widget("check").attributes.at("pixmap");
    const std::string plugin_path = "/usr/lib/enigma2/python/Plugins/Extensions/Corvexin/";
    ASSERT_EQ(pixmap.rfind(plugin_path, 0), 0u) << pixmap;
    // The pixmap's device path is turned back into a path relative to the plug-in folder, for
    // example ".../Corvexin/skin/x.png" becomes "skin/x.png", and that file must exist.
    EXPECT_TRUE(fs::is_regular_file(fs::path(CORVEXIN_PLUGIN_DIR) / pixmap.substr(plugin_path.size()))) << pixmap;
}

TEST_F(ShippedSkinTest, TheCheckAtItsOffsetsSitsOnItsOptionAndTheMarkerCoversIt) {
    const Box screen{0, 0, skin_.size.width, skin_.size.height};
    const host::Size check_size = widget("check").size;
    const host::Size marker_size = widget("marker").size;
    for (int option : {0, 1}) {
        SCOPED_TRACE(option);
        const std::string label = "text" + std::to_string(option);
        const std::string other = "text" + std::to_string(1 - option);
        const host::ePoint corner = widget(label).position;
        // The check is drawn at the label's corner shifted by the screen's own offset constants,
        // so this test ties the skin to those constants.
        const Box check = boxAt(host::ePoint(corner.x() + CorvexinConf_Screen::kCheckOffsetX,
                                             corner.y() + CorvexinConf_Screen::kCheckOffsetY),
                                check_size);
        const Box marker = boxAt(corner, marker_size);
        const Box backdrop = boxAt(widget(label + "_back").position, widget(label + "_back").size);
        const Box other_backdrop = boxAt(widget(other + "_back").position, widget(other + "_back").size);
        EXPECT_TRUE(screen.contains(backdrop));
        EXPECT_TRUE(backdrop.contains(check)) << "the check reads as on its own option";
        EXPECT_TRUE(backdrop.contains(boxAt(corner, widget(label).size)));
        EXPECT_FALSE(other_backdrop.overlaps(check));
        EXPECT_TRUE(marker.contains(check)) << "the marker lights the option's whole area";
        EXPECT_TRUE(backdrop.contains(marker));
        EXPECT_FALSE(boxAt(widget(label).position, widget(label).size).overlaps(check))
            << "the check does not cover the label's text";
    }
    // The wait text must stay clear of the first option's backdrop.
    EXPECT_FALSE(boxAt(widget("wait").position, widget("wait").size)
                     .overlaps(boxAt(widget("text0_back").position, widget("text0_back").size)));
}

}  // namespace
}  // namespace corvexin
