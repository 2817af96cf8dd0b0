// The automatic mode's timer on the virtual clock.

#include "plugin/prati.h"
#include "testing/captured_output.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/progress_lines.h"
#include "host/error.h"
#include "host/plugin_path.h"
#include "testing/faulty_file_system.h"
#include "standin/main_loop.h"
#include "testing/recording_error_reporter.h"
#include "os/rooted_file_system.h"
#include "host/session.h"
#include "standin/host.h"
#include "testing/temp_root.h"
#include "testing/tiny_library.h"
#include "plugin/module.h"

namespace corvexin {
namespace {

using ::testing::IsEmpty;

using host::kPluginPath;
// Period of the correction timer on the virtual clock; 86'400'000 holds exactly 80 of them.
constexpr std::int64_t kPeriod = 1'080'000;

// The whole output of one run on this clean root; tests compare printed text against copies of it.
const std::string kCleanRun = test_support::cleanRun();

// Prati takes the session and uses nothing of it.
class UnusedSession final : public host::Session {
public:
    host::Screen& open(const host::ScreenClass&) override { throw host::HostError("session used"); }
    host::MessageBox& openWithCallback(host::AnswerCallback, const std::string&, host::MessageBox::Type) override {
        throw host::HostError("session used");
    }
    void close(host::Screen&, host::Answer) override { throw host::HostError("session used"); }
};

using test_support::NoReports;

// Counts non-overlapping occurrences: the search resumes after each match, so aa in aaaa counts 2.
std::size_t count(const std::string& text, std::string_view line) {
    std::size_t n = 0;
    for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + line.size())) ++n;
    return n;
}

// A clean root: the plug-in folder with small libraries, empty /lib and
// /usr/lib. Every file call goes through a FaultyFileSystem that records it.
class PratiTest : public ::testing::Test {
protected:
    host::TempRoot root;
    host::VirtualClock clock;
    NoReports errors;
    host::MainLoop loop{clock, errors};
    host::CapturedOutput out;
    // Declared in the order of use: files wraps rooted, the host uses files and the module uses
    // the host; destruction runs in reverse, so each goes before what it uses.
    std::unique_ptr<host::RootedFileSystem> rooted;
    std::unique_ptr<host::FaultyFileSystem> files;
    std::unique_ptr<host::StandInHost> host;
    std::unique_ptr<PluginModule> module;
    UnusedSession session;

    void SetUp() override {
        // This root gets only a skin and the two libraries, not the built plug-in folder.
        root.writeFile(std::string(kPluginPath) + "/skin/skin.xml", "<screen name=\"CorvexinConf_Screen\"/>");
        // Sources are 0644, yet a run leaves the destination at 0755, so the copy's mode does not
        // follow the source's.
        root.writeFile(std::string(kPluginPath) + "/libs/libcrypto.so.1.0.0",
                       test_support::tinyLibrary("libcrypto.so.1.0.0", "crypto stand-in"), 0644);
        root.writeFile(std::string(kPluginPath) + "/libs/libssl.so.1.0.0", test_support::tinyLibrary("libssl.so.1.0.0", "ssl stand-in"),
                       0644);
        root.makeFolder("/lib");
        root.makeFolder("/usr/lib");
        rooted = std::make_unique<host::RootedFileSystem>(root.path());
        files = std::make_unique<host::FaultyFileSystem>(*rooted);
        host::StandInHost::Options options;
        options.files = files.get();
        // Any warning fails the test at once.
        options.warn = [](std::string_view w) { ADD_FAILURE() << "warning: " << w; };
        host = std::make_unique<host::StandInHost>(root.path(), loop, out, std::move(options));
        // The module is loaded here, so the load's file calls are already recorded when a test
        // begins.
        module = PluginModule::load(*host);
    }

    // Halved because one run's output holds the start line twice.
    std::size_t runs() const { return count(out.text(), "Corvexin Action started...\n") / 2; }
};

TEST_F(PratiTest, ConstructionWritesNothingAndTouchesNoFile) {
    // Counted after the load in SetUp, so only Prati's own calls could change it.
    const std::size_t calls_before = files->calls().size();
    Prati prati(session, *module);
    EXPECT_THAT(out.text(), IsEmpty());
    EXPECT_EQ(files->calls().size(), calls_before);
    EXPECT_THAT(root.entries("/lib"), IsEmpty());
    EXPECT_FALSE(root.exists("/usr/lib/libcrypto.so.1.0.0"));
    EXPECT_FALSE(root.exists("/usr/lib/libssl.so.1.0.0"));
    ASSERT_NE(module->livemsg_timer.timer(), nullptr);
    EXPECT_TRUE(module->livemsg_timer.timer()->isActive());
}

TEST_F(PratiTest, FirstRunComesOneFullPeriodLater) {
    Prati(session, *module);  // dropped at once, as autostart does
    // One tick before the period nothing has printed; the tick that reaches it brings exactly one
    // run.
    loop.advanceBy(clock, kPeriod - 1);
    EXPECT_THAT(out.text(), IsEmpty());
    loop.advanceBy(clock, 1);
    EXPECT_EQ(out.text(), kCleanRun);
    EXPECT_EQ(root.readFile("/lib/libssl.so.1.0.0"), test_support::tinyLibrary("libssl.so.1.0.0", "ssl stand-in"));
    EXPECT_EQ(root.status("/usr/lib/libcrypto.so.1.0.0").st_mode & 07777, 0755u);
}

TEST_F(PratiTest, TwoPeriodsGiveTwoCompleteRuns) {
    Prati(session, *module);
    loop.advanceBy(clock, 2 * kPeriod);
    EXPECT_EQ(out.text(), std::string(kCleanRun) + kCleanRun);
}

TEST_F(PratiTest, NoDriftOverADay) {
    Prati(session, *module);
    // 86'400'000 / 1'080'000 = 80: one tick short, 79 runs have happened, and the last tick brings
    // the 80th.
    loop.advanceBy(clock, 86'400'000 - 1);
    EXPECT_EQ(runs(), 79u);
    loop.advanceBy(clock, 1);
    EXPECT_EQ(runs(), 80u);
    // 86'400'000 + kPeriod is the 81st multiple of the period from the start, so deadlines stay on
    // that grid rather than drifting with the time a run takes.
    EXPECT_EQ(loop.nextDeadline(), 86'400'000 + kPeriod);
}

TEST_F(PratiTest, SecondConstructionReplacesTheTimer) {
    Prati(session, *module);
    // The second timer starts at 540'000, so the first would fire at 1'080'000 and the second
    // fires at 1'620'000 and 2'700'000.
    loop.advanceBy(clock, kPeriod / 2);
    Prati(session, *module);  // counts from now
    loop.advanceBy(clock, kPeriod / 2);
    EXPECT_THAT(out.text(), IsEmpty());  // the first timer is gone
    loop.advanceBy(clock, kPeriod / 2);
    EXPECT_EQ(out.text(), kCleanRun);  // one timer only: one run
    loop.advanceBy(clock, kPeriod);
    EXPECT_EQ(runs(), 2u);
}

TEST_F(PratiTest, StoppedTimerRunsNoMore) {
    Prati(session, *module);
    loop.advanceBy(clock, kPeriod);
    module->livemsg_timer.stop();
    // Turning the setting on does not restart a stopped timer.
    module->autocorrection.setValue(true);
    loop.advanceBy(clock, 10 * kPeriod);
    EXPECT_EQ(out.text(), kCleanRun);
}

TEST_F(PratiTest, TimerKeepsFiringAfterAFailedRun) {
    // The libssl source is emptied and its read fails with ENOENT, so every run fails.
    root.writeFile(std::string(kPluginPath) + "/libs/libssl.so.1.0.0", "");
    files->failAlways("openRead", ENOENT, std::string(kPluginPath) + "/libs/libssl.so.1.0.0");
    Prati(session, *module);
    loop.advanceBy(clock, 2 * kPeriod);
    // Each failed run reports two errors, four over two runs, and the timer stays active.
    EXPECT_EQ(count(out.text(), "Corvexin - An error occurred: "), 4u);
    EXPECT_EQ(runs(), 2u);
    EXPECT_TRUE(module->livemsg_timer.timer()->isActive());
}

}  // namespace
}  // namespace corvexin
