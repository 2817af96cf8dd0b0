// `corvexin session --screenshot FILE --screenshots FOLDER`, run as a program.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>

#include "testing/temp_root.h"
#include "standin/render/png_file.h"
#include "standin/render/simulated_receiver.h"

namespace corvexin::render {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

struct ProgramRun {
    int exit_code = -1;
    std::string err;
};

ProgramRun corvexin(host::TempRoot& work, const std::string& arguments) {
    const std::string command = std::string(CORVEXIN_BINARY) + " " + arguments + " >/dev/null 2>'" +
                                work.real("/err.txt") + "' </dev/null";
    const int status = std::system(command.c_str());
    ProgramRun run;
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.err = work.readFile("/err.txt");
    return run;
}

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
    const std::string path = work.real("/missing/end.png");
    const ProgramRun run = corvexin(work, "session --root '" + receiver.path() + "' --screenshot '" + path + "'");
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_THAT(run.err, HasSubstr("cannot write picture '" + path + "'"));
    EXPECT_THAT(work.entries("/"), ElementsAre("err.txt"));
}

TEST(SessionScreenshotTest, PicturesNeedVirtualTime) {
    host::TempRoot work;
    const ProgramRun run =
        corvexin(work, "session --root '" + work.path() + "' --live --screenshot '" + work.real("/end.png") + "'");
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_THAT(run.err, HasSubstr("--live"));
}

}  // namespace
}  // namespace corvexin::render
