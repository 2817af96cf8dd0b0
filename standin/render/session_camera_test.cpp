/*
 * Tests pictureName and SessionCamera on a SimulatedReceiver running the shipped skin, with a
 * temporary folder that receives the pictures and a report function that collects failure
 * messages. Keys are pressed on the receiver and then announced to the camera, and time is passed
 * through the camera, so that the files written and the reports collected can be checked against
 * the key and timer events. Skin faults are made by editing one string of the shipped skin or by
 * overwriting one of its images.
 */
#include "standin/render/session_camera.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "standin/render/picture_test_support.h"
#include "standin/render/simulated_receiver.h"

namespace corvexin::render {
namespace {

using namespace test_support;
using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::SizeIs;

// Configuration that makes the receiver run on its own; the tests show its runs at 1080 s and 2160
// s.
constexpr const char* kAutomatic = "config.plugins.corvexin.autocorrection=true\n";

std::string shippedSkin() {
    // A skin file that cannot be opened yields an empty string rather than an error.
    std::ifstream in(std::string(CORVEXIN_PLUGIN_DIR) + "/skin/skin.xml");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The shipped skin with `from` replaced by `to` (once).
std::string shippedSkinWith(const std::string& from, const std::string& to) {
    std::string skin = shippedSkin();
    const std::size_t at = skin.find(from);
    // Throwing here keeps a case from quietly testing the unchanged skin when its text is not
    // found.
    if (at == std::string::npos) throw std::runtime_error("the shipped skin has no '" + from + "'");
    return skin.replace(at, from.size(), to);
}

TEST(PictureNameTest, SecondsWithThreeDecimalsThenTheEvent) {
    EXPECT_EQ(pictureName(500, "key-RIGHT"), "0000.500-key-RIGHT.png");
    EXPECT_EQ(pictureName(0, "key-OK"), "0000.000-key-OK.png");
    EXPECT_EQ(pictureName(1'080'000, "timer"), "1080.000-timer.png");
    EXPECT_EQ(pictureName(2'160'100, "timer"), "2160.100-timer.png");
    // 36000 s has five digits, so the four-digit padding is only a minimum.
    EXPECT_EQ(pictureName(36'000'007, "timer"), "36000.007-timer.png");  // past 9999 s: more digits
}

class SessionCameraTest : public ::testing::Test {
protected:
    std::vector<std::string> pictures() const { return folder.entries("/"); }

    host::TempRoot folder;
    std::vector<std::string> reports;
    // Collects every report in order, so the tests can count failures and read their messages.
    SessionCamera::Report report = [this](std::string_view text) { reports.emplace_back(text); };
};

TEST_F(SessionCameraTest, APictureAfterEveryKeyAndEveryInstantTimersExpired) {
    SimulatedReceiver receiver;
    SessionCamera camera(*receiver.ui, receiver.clock, folder.path(), report);
    receiver.ui->press(host::Key::Right);
    camera.afterKey(host::Key::Right);
    camera.advance(receiver.loop, receiver.clock, 500);
    receiver.ui->press(host::Key::Ok);
    camera.afterKey(host::Key::Ok);
    // The OK key at 500 ms starts a 100 ms timer, whose expiry at 600 ms is the only timer picture
    // of the run.
    camera.advance(receiver.loop, receiver.clock, 500);  // the 100 ms timer runs the option, the prompt opens
    // The first 500 ms pass with no timer due, so no picture is taken between the two keys.
    EXPECT_THAT(pictures(), ElementsAre("0000.000-key-RIGHT.png", "0000.500-key-OK.png", "0000.600-timer.png"));
    EXPECT_EQ(camera.taken(), 3);
    EXPECT_THAT(reports, IsEmpty());
    EXPECT_EQ(receiver.clock.nowMs(), 1000);
}

TEST_F(SessionCameraTest, TheAutomaticModesRunsArePicturedAtTheirTimes) {
    SimulatedReceiver receiver("", kAutomatic);
    SessionCamera camera(*receiver.ui, receiver.clock, folder.path(), report);
    camera.advance(receiver.loop, receiver.clock, 36 * 60'000);
    // The second run falls exactly at the end of the 36 minutes and is still pictured, because a
    // deadline equal to the end is included.
    EXPECT_THAT(pictures(), ElementsAre("1080.000-timer.png", "2160.000-timer.png"));
    EXPECT_EQ(receiver.clock.nowMs(), 36 * 60'000);
}

TEST_F(SessionCameraTest, KeysAtOneInstantGetNamesOfTheirOwn) {
    SimulatedReceiver receiver;
    SessionCamera camera(*receiver.ui, receiver.clock, folder.path(), report);
    for (int i = 0; i < 3; ++i) {
        receiver.ui->press(host::Key::Right);
        camera.afterKey(host::Key::Right);
    }
    EXPECT_THAT(pictures(), ElementsAre("0000.000-key-RIGHT.png", "0000.000-key-RIGHT_2.png", "0000.000-key-RIGHT_3.png"));
}

TEST_F(SessionCameraTest, WithNoScreenOpenTheTelevisionIsBlack) {
    SimulatedReceiver receiver;
    // Exit closes the only screen, which leaves the session with no top screen.
    receiver.ui->press(host::Key::Exit);
    ASSERT_EQ(receiver.ui->session()->top(), nullptr);
    // With an empty folder the camera takes no pictures for events and is used only to draw.
    SessionCamera camera(*receiver.ui, receiver.clock, "", report);
    const Canvas canvas = camera.draw();
    // The drawing must match a fresh desktop-sized canvas pixel for pixel.
    EXPECT_THAT(changed(canvas, Canvas(kDesktopWidth, kDesktopHeight)), IsEmpty());
}

TEST_F(SessionCameraTest, ASkinFaultIsReportedOnceNamingItAndNoPictureIsWritten) {
    struct Case {
        const char* what;
        std::string skin;
        std::vector<std::string> named;
    };
    // The path of the image that the first case replaces in the shipped skin.
    const std::string check = "/usr/lib/enigma2/python/Plugins/Extensions/Corvexin/skin/check.png";
    for (const Case& c : {
             Case{"missing pixmap", shippedSkinWith(check, "/usr/lib/enigma2/nothere.png"),
                  {"widget 'check'", "/usr/lib/enigma2/nothere.png", "does not exist"}},
             Case{"unknown font", shippedSkinWith("MyriadPro;28", "Nonesuch;28"),
                  {"widget 'text0'", "font 'Nonesuch' is not registered"}},
             Case{"unreadable colour", shippedSkinWith("#50ffb020", "amber"), {"widget 'marker'", "'amber'"}},
         }) {
        SCOPED_TRACE(c.what);
        reports.clear();
        SimulatedReceiver receiver(c.skin);
        ASSERT_NE(receiver.ui->session()->top(), nullptr);
        SessionCamera camera(*receiver.ui, receiver.clock, folder.path(), report);
        receiver.ui->press(host::Key::Right);
        camera.afterKey(host::Key::Right);
        receiver.ui->press(host::Key::Left);
        camera.afterKey(host::Key::Left);
        EXPECT_FALSE(camera.take(folder.real("/end.png")));
        // The first key's picture fails and stops event pictures, so the second key adds no
        // report, and the explicit take adds the second.
        ASSERT_THAT(reports, SizeIs(2));  // the first key's picture, and the one asked for
        // Only the first report is checked for the widget and the fault.
        for (const std::string& part : c.named) EXPECT_THAT(reports[0], HasSubstr(part));
        EXPECT_TRUE(camera.failed());
        // A failed draw writes no file, not even a partial one.
        EXPECT_THAT(pictures(), IsEmpty());
    }
}

TEST_F(SessionCameraTest, ABrokenImageIsReportedNamingItAndNoPictureIsWritten) {
    for (const std::string& bytes : {std::string("not an image"), std::string("\x89PNG\r\n\x1a\n", 8) + "cut short"}) {
        reports.clear();
        SimulatedReceiver receiver;
        // The image is overwritten in the receiver's own root, where the skin's path resolves.
        receiver.root.writeFile(std::string(host::kPluginPath) + "/skin/check.png", bytes);
        SessionCamera camera(*receiver.ui, receiver.clock, "", report);
        // The folder is empty, so this take is the only attempt and gives the only report.
        EXPECT_FALSE(camera.take(folder.real("/end.png")));
        ASSERT_THAT(reports, SizeIs(1));
        EXPECT_THAT(reports[0], AllOf(HasSubstr("widget 'check'"), HasSubstr(receiver.root.real(host::kPluginPath) + "/skin/check.png")));
        EXPECT_THAT(pictures(), IsEmpty());
    }
}

TEST_F(SessionCameraTest, AFolderThatCannotBeMadeIsReportedAndTimeStillPasses) {
    folder.writeFile("/file", "a file");
    SimulatedReceiver receiver("", kAutomatic);
    // A folder cannot be made below a regular file, so making it fails in the constructor.
    SessionCamera camera(*receiver.ui, receiver.clock, folder.real("/file/pictures"), report);
    camera.advance(receiver.loop, receiver.clock, 18 * 60'000);
    EXPECT_TRUE(camera.failed());
    // The constructor's report is the only one: the failure stopped event pictures, so the 18
    // minutes pass without further attempts.
    ASSERT_THAT(reports, SizeIs(1));
    EXPECT_THAT(reports[0], HasSubstr(folder.real("/file/pictures")));
    EXPECT_EQ(receiver.clock.nowMs(), 18 * 60'000);
    // The time still passed in full, so the receiver's own periodic run took place.
    EXPECT_THAT(receiver.out.text(), HasSubstr("Corvexin Action started"));  // the periodic run happened
}

}  // namespace
}  // namespace corvexin::render
