// `corvexin session --screenshot FILE --screenshots FOLDER` and the demo's
// pictures, run as the program `corvexin`, which hands them over to
// corvexin-pictures beside it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>

#include "testing/temp_root.h"
#include "standin/render/png_file.h"
#include "standin/render/simulated_receiver.h"
#include "testing/program_run.h"

namespace corvexin::render {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

using test_support::ProgramRun;

// Runs the built program with the whole argument string; callers put single quotes around each
// path inside it.
ProgramRun corvexin(host::TempRoot& /*work*/, const std::string& arguments) {
    return test_support::runProgram(CORVEXIN_BINARY, arguments);
}

// With keys "RIGHT OK", the story folder gets one picture per key and one for the timer the OK
// starts. The names carry the virtual time: OK at 0.5 s after RIGHT, and the timer expiry 0.1 s
// after OK. The end picture is a full 1280 by 720 frame.
TEST(SessionScreenshotTest, WritesTheEndPictureAndOneAfterEveryKeyAndTimerExpiry) {
    host::TempRoot receiver;
    layOutReceiver(receiver);
    host::TempRoot work;
    const ProgramRun run = corvexin(work, "session --root '" + receiver.path() + "' --keys 'RIGHT OK' --screenshot '" +
                                       work.real("/end.png") + "' --screenshots '" + work.real("/story") + "'");
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_THAT(work.entries("/story"), ElementsAre("0000.000-key-RIGHT.png", "0000.500-key-OK.png", "0000.600-timer.png"));
    const SurfaceHandle end = loadPng(work.real("/end.png"), "end");
    EXPECT_EQ(cairo_image_surface_get_width(end.get()), 1280);
    EXPECT_EQ(cairo_image_surface_get_height(end.get()), 720);
}

TEST(SessionScreenshotTest, AnEndPictureThatCannotBeWrittenFailsTheRunNamingThePath) {
    host::TempRoot receiver;
    layOutReceiver(receiver);
    host::TempRoot work;
    // The folder /missing is never made, so writing the end picture must fail.
    const std::string path = work.real("/missing/end.png");
    const ProgramRun run = corvexin(work, "session --root '" + receiver.path() + "' --screenshot '" + path + "'");
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_THAT(run.err, HasSubstr("cannot write picture '" + path + "'"));
    // The failed run leaves the work root empty.
    EXPECT_THAT(work.entries("/"), IsEmpty());
}

TEST(SessionScreenshotTest, TheDemoSaysWhereItsPicturesAre) {
    host::TempRoot work;
    // The sandbox root is not laid out beforehand; the demo runs on it as given.
    const ProgramRun run = corvexin(work, "demo --root '" + work.real("/sandbox") + "'");
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_THAT(run.out, HasSubstr("demo: 11 pictures of the screen, after every key and timer expiry, in "));
}

// `corvexin` copied alone: pictures fail naming the program that draws them;
// everything else still runs.
TEST(SessionScreenshotTest, WithoutItsSiblingCorvexinNamesThePictureProgramAndRunsTheRest) {
    host::TempRoot receiver;
    layOutReceiver(receiver);
    host::TempRoot work;
    // A copy of the program alone in its own bin folder, with no corvexin-pictures beside it.
    const std::string lone = work.real("/bin/corvexin");
    std::filesystem::create_directories(work.real("/bin"));
    std::filesystem::copy_file(CORVEXIN_PROGRAM_FILE, lone);

    const std::string picture = work.real("/end.png");
    // Each picture option fails on its own, with exit 1 and nothing on stdout. The error names the
    // sibling path it looked for next to the copy, not next to the build's program.
    for (const std::string& asked : {"--screenshot '" + picture + "'", "--screenshots '" + work.real("/story") + "'"}) {
        const ProgramRun run = test_support::runProgram(lone, "session --root '" + receiver.path() + "' " + asked);
        EXPECT_EQ(run.exit_code, 1) << asked;
        EXPECT_THAT(run.err, HasSubstr(work.real("/bin/corvexin-pictures") + ", which cannot be started"));
        EXPECT_EQ(run.out, "") << asked;
    }
    const ProgramRun demo = test_support::runProgram(lone, "demo --root '" + work.real("/sandbox") + "'");
    EXPECT_EQ(demo.exit_code, 1);
    EXPECT_THAT(demo.err, HasSubstr("corvexin-pictures, which cannot be started"));
    // Only bin is left: the failing runs wrote no end picture, no story folder and no sandbox.
    EXPECT_THAT(work.entries("/"), ElementsAre("bin"));

    // Without any picture option, the lone copy runs the session through to its end.
    const ProgramRun session = test_support::runProgram(lone, "session --root '" + receiver.path() + "' --keys RIGHT");
    EXPECT_EQ(session.exit_code, 0) << session.err;
    EXPECT_THAT(session.out, HasSubstr("simulation ends"));
}

TEST(SessionScreenshotTest, PicturesNeedVirtualTime) {
    host::TempRoot work;
    const ProgramRun run =
        corvexin(work, "session --root '" + work.path() + "' --live --screenshot '" + work.real("/end.png") + "'");
    // Exit code 2, unlike the 1 of the failed picture runs above, and the error names the clashing
    // option.
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_THAT(run.err, HasSubstr("--live"));
}

}  // namespace
}  // namespace corvexin::render
