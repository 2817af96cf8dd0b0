/*
 * Tests StandInHost against a temporary root folder, a virtual clock, an error reporter that must
 * receive no reports, and captured standard output. Most tests collect the host's warnings in a
 * vector through Options.warn rather than letting them reach standard error. Each test writes
 * files under the root before it builds the host, because the settings are read during
 * construction.
 */
#include "standin/host.h"
#include "testing/captured_output.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "host/file_operations.h"
#include "testing/catalogue.h"
#include "testing/faulty_file_system.h"
#include "testing/recording_error_reporter.h"
#include "testing/temp_root.h"

namespace corvexin::host {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

constexpr const char* kKey = "config.plugins.corvexin.autocorrection";

using test_support::NoReports;

class StandInHostTest : public ::testing::Test {
protected:
    TempRoot root;
    VirtualClock clock;
    NoReports errors;
    // The loop is declared after clock and errors, so both exist when it is built from them.
    MainLoop loop{clock, errors};
    CapturedOutput out;
    std::vector<std::string> warnings;

    StandInHost::Options recordWarnings() {
        StandInHost::Options options;
        options.warn = [this](std::string_view w) { warnings.emplace_back(w); };
        return options;
    }
    // A new host reads the settings file anew, so building it after writing files picks those
    // files up.
    std::unique_ptr<StandInHost> makeHost() {
        return std::make_unique<StandInHost>(root.path(), loop, out, recordWarnings());
    }
};

TEST_F(StandInHostTest, SettingsComeFromTheFileUnderTheRoot) {
    root.writeFile("/etc/enigma2/settings", std::string(kKey) + "=True\nconfig.other.thing=7\n");
    auto host = makeHost();
    ConfigYesNo& setting = host->config().plugins().attachSubsection("corvexin").attachYesNo("autocorrection", false);
    EXPECT_TRUE(setting.value());
}

TEST_F(StandInHostTest, ConfigfileSaveReplacesTheSettingsFileAtomically) {
    root.writeFile("/etc/enigma2/settings", "config.other.thing=7\n", 0600);
    {
        auto host = makeHost();
        ConfigYesNo& setting =
            host->config().plugins().attachSubsection("corvexin").attachYesNo("autocorrection", false);
        setting.setValue(true);
        setting.save();
        host->configfile().save();
    }
    // The new key is appended after the untouched line and written as lower-case "true", while
    // "True" was accepted when reading.
    EXPECT_EQ(root.readFile("/etc/enigma2/settings"), "config.other.thing=7\n" + std::string(kKey) + "=true\n");
    // The old file had mode 0600 and the replacement has 0644, so the save writes a new file
    // rather than rewriting the old one in place.
    EXPECT_EQ(root.status("/etc/enigma2/settings").st_mode & 07777, 0644u);
    EXPECT_THAT(root.entries("/etc/enigma2"), ElementsAre("settings"));  // no temp file left
    auto again = makeHost();
    EXPECT_TRUE(again->config().plugins().attachSubsection("corvexin").attachYesNo("autocorrection", false).value());
}

// No settings folder exists under the root. The error must name the path as the plug-in sees it
// and must not reveal the real root.
TEST_F(StandInHostTest, MissingSettingsFolderMakesSaveFailNamingThePath) {
    auto host = makeHost();
    try {
        host->configfile().save();
        FAIL() << "no error";
    } catch (const HostError& error) {
        EXPECT_THAT(error.what(), HasSubstr("'/etc/enigma2/settings'"));
        EXPECT_THAT(error.what(), ::testing::Not(HasSubstr(root.path())));
    }
}

TEST_F(StandInHostTest, UnreadableSettingsFileGivesDefaultsAndAWarningNamingThePath) {
    root.writeFile("/etc/enigma2/settings", "config.a=1\n");
    RootedFileSystem rooted(root.path());
    FaultyFileSystem faulty(rooted);
    // Every read of the settings file fails with EACCES, while other paths go through to the
    // rooted file system.
    faulty.failAlways("openRead", EACCES, "/etc/enigma2/settings");
    StandInHost::Options options = recordWarnings();
    options.files = &faulty;
    StandInHost host(root.path(), loop, out, std::move(options));
    EXPECT_FALSE(host.config().plugins().attachYesNo("x", false).value());
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_THAT(warnings[0], HasSubstr("cannot read the settings file '/etc/enigma2/settings'"));
    EXPECT_THAT(warnings[0], HasSubstr("Permission denied"));
}

TEST_F(StandInHostTest, SkippedSettingsLinesAreWarnings) {
    root.writeFile("/etc/enigma2/settings", "config.a=1\ngarbage\n");
    auto host = makeHost();
    // Lines are counted from 1, and the valid first line is still taken.
    EXPECT_THAT(warnings, ElementsAre("/etc/enigma2/settings line 2 skipped: no '='"));
}

// No Options are given here, so both the settings warning and the font warning take the default
// sink, in the order they happen.
TEST_F(StandInHostTest, DefaultWarningsGoToStandardError) {
    root.writeFile("/etc/enigma2/settings", "garbage\n");
    ::testing::internal::CaptureStderr();
    StandInHost host(root.path(), loop, out);
    host.addFont("/nowhere.ttf", "Missing", 100, 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "host: warning: /etc/enigma2/settings line 1 skipped: no '='\n"
              "host: warning: font file '/nowhere.ttf' not found; font 'Missing' not registered\n");
}

TEST_F(StandInHostTest, ShellRefusesEveryCommandNamingIt) {
    auto host = makeHost();
    try {
        host->shell().popen("killall -9 enigma2");
        FAIL() << "no error";
    } catch (const HostError& error) {
        EXPECT_THAT(error.what(), HasSubstr("'killall -9 enigma2'"));
    }
}

TEST_F(StandInHostTest, InjectedShellIsUsed) {
    class Recording final : public Shell {
    public:
        explicit Recording(std::vector<std::string>& commands) : commands_(commands) {}
        void popen(const std::string& command) override { commands_.push_back(command); }

    private:
        std::vector<std::string>& commands_;
    };
    std::vector<std::string> commands;
    StandInHost::Options options = recordWarnings();
    options.shell = std::make_unique<Recording>(commands);
    StandInHost host(root.path(), loop, out, std::move(options));
    host.shell().popen("true");
    EXPECT_THAT(commands, ElementsAre("true"));
}

// A missing file and a folder each leave the earlier registration of a.ttf in place. A later valid
// file replaces it along with its scale and replacement values.
TEST_F(StandInHostTest, FontsRegisterOnlyExistingFilesNewestWins) {
    root.writeFile("/plugin/skin/a.ttf", "font a");
    root.writeFile("/plugin/skin/b.ttf", "font b");
    root.makeFolder("/plugin/skin/folder.ttf");
    auto host = makeHost();
    host->addFont("/plugin/skin/a.ttf", "MyriadPro", 100, 0);
    EXPECT_THAT(warnings, IsEmpty());
    host->addFont("/plugin/skin/missing.ttf", "MyriadPro", 100, 0);
    host->addFont("/plugin/skin/folder.ttf", "MyriadPro", 100, 0);
    ASSERT_EQ(host->fonts().count("MyriadPro"), 1u);
    EXPECT_EQ(host->fonts().at("MyriadPro").file, "/plugin/skin/a.ttf");  // failures register nothing
    EXPECT_THAT(warnings, ElementsAre("font file '/plugin/skin/missing.ttf' not found; font 'MyriadPro' not registered",
                                      "font file '/plugin/skin/folder.ttf' not a regular file; font 'MyriadPro' "
                                      "not registered"));
    host->addFont("/plugin/skin/b.ttf", "MyriadPro", 90, 1);
    const StandInHost::Font& font = host->fonts().at("MyriadPro");
    EXPECT_EQ(font.file, "/plugin/skin/b.ttf");
    EXPECT_EQ(font.scale, 90);
    EXPECT_EQ(font.replacement, 1);
}

TEST_F(StandInHostTest, FontFileIsLookedUpUnderTheRoot) {
    auto host = makeHost();
    // Exists on this machine outside the root; not inside it.
    host->addFont("/proc/self/status", "Outside", 100, 0);
    EXPECT_EQ(host->fonts().count("Outside"), 0u);
}

TEST_F(StandInHostTest, TimersRunOnTheGivenLoop) {
    auto host = makeHost();
    auto timer = host->eTimer();
    int fired = 0;
    timer->callback.push_back([&] { ++fired; });
    timer->start(1'000, true);
    // The timer must not fire at 999 and must fire exactly once when the clock reaches 1000.
    loop.advanceBy(clock, 999);
    EXPECT_EQ(fired, 0);
    loop.advanceBy(clock, 1);
    EXPECT_EQ(fired, 1);
}

TEST_F(StandInHostTest, StandardOutputIsTheGivenOutput) {
    auto host = makeHost();
    host->standardOutput().write("line\n");
    EXPECT_EQ(out.text(), "line\n");
}

TEST_F(StandInHostTest, FileSystemIsRooted) {
    root.writeFile("/usr/lib/libssl.so.1.0.0", "bytes");
    auto host = makeHost();
    EXPECT_EQ(readWholeFile(host->fileSystem(), "/usr/lib/libssl.so.1.0.0"), "bytes");
    EXPECT_EQ(host->realPath("/usr/lib"), root.path() + "/usr/lib");
}

TEST_F(StandInHostTest, TextDomainIsBoundUnderTheRoot) {
    const std::string locale = "/usr/lib/enigma2/python/Plugins/Extensions/Corvexin/locale";
    auto host = makeHost();
    {
        ScopedLanguage german("de");
        // A domain with no catalogue returns the message unchanged.
        EXPECT_EQ(host->bindTextDomain("CorvexinHostNone", locale)("Corvexin Config"), "Corvexin Config");
    }
    // Building the catalogue needs msgfmt; without it the test is skipped instead of failing.
    if (!compileCatalogue(root, locale, "de", "CorvexinHostDe", kGermanPo)) GTEST_SKIP() << "no msgfmt";
    ScopedLanguage german("de");
    const Translate _ = host->bindTextDomain("CorvexinHostDe", locale);
    EXPECT_EQ(_("Corvexin Config"), "Corvexin Einstellungen");
}

}  // namespace
}  // namespace corvexin::host
