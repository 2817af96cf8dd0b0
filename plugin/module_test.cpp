// The module's load sequence on the stand-in host, in a temp root that holds
// the plug-in folder as the build lays it out.

#include "plugin/module.h"
#include "testing/captured_output.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "os/file_times.h"
#include "os/rooted_file_system.h"
#include "testing/catalogue.h"
#include "testing/faulty_file_system.h"
#include "host/error.h"
#include "standin/main_loop.h"
#include "testing/recording_error_reporter.h"
#include "standin/host.h"
#include "testing/temp_root.h"

namespace corvexin {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// Paths here are as the module sees them inside the temp root; root.real turns one into its
// location on disk, as SetUp does.
constexpr const char* kPluginPath = "/usr/lib/enigma2/python/Plugins/Extensions/Corvexin";
constexpr const char* kIconFolder = "/usr/share/enigma2/Estuary/menu/shift/icons";
// Settings key of the yes/no autocorrection setting; tests write it into the root's settings file
// as a key=value line.
constexpr const char* kKey = "config.plugins.corvexin.autocorrection";

using test_support::NoReports;

// Each test gets a fresh temp root holding a copy of the built plug-in folder, and a main loop on
// a virtual clock, so nothing outside the root and no real time is involved.
class ModuleLoadTest : public ::testing::Test {
protected:
    host::TempRoot root;
    host::VirtualClock clock;
    NoReports errors;
    // Declared after clock and errors because the loop is built from both, and members are
    // constructed in declaration order.
    host::MainLoop loop{clock, errors};
    host::CapturedOutput out;
    // Filled by the warn callback that makeHost installs; most tests expect it to stay empty,
    // meaning the load warned about nothing.
    std::vector<std::string> warnings;

    void SetUp() override {
        // std::filesystem::copy creates only the last folder of a missing directory target, so the
        // parents of the plug-in path are made first.
        std::filesystem::create_directories(root.real(kPluginPath));
        std::filesystem::copy(CORVEXIN_PLUGIN_DIR, root.real(kPluginPath),
                              std::filesystem::copy_options::recursive);
    }

    std::unique_ptr<host::StandInHost> makeHost() {
        host::StandInHost::Options options;
        // The callback captures this, so a host from makeHost must not outlive the fixture.
        options.warn = [this](std::string_view w) { warnings.emplace_back(w); };
        // Shares the fixture's loop and captured output, so out.text() collects everything the
        // hosts and modules of one test print.
        return std::make_unique<host::StandInHost>(root.path(), loop, out, std::move(options));
    }

    static std::string plugin(std::string_view suffix) { return std::string(kPluginPath) + std::string(suffix); }
    static std::string icon() { return std::string(kIconFolder) + "/corvexin.png"; }

    // Writes an icon into the plug-in folder with a mode and times that a
    // fresh file would not have.
    void writeIcon(std::string_view bytes) {
        root.writeFile(plugin("/corvexin.png"), bytes, 0640);
        // utimensat takes the access time first, then the modification time: here 1'000'000'000 s
        // + 123'000'000 ns and 1'100'000'000 s + 456'000'000 ns, which the copy tests later look
        // for on the copied icon.
        const timespec times[2] = {{1'000'000'000, 123'000'000}, {1'100'000'000, 456'000'000}};
        ASSERT_EQ(::utimensat(AT_FDCWD, root.real(plugin("/corvexin.png")).c_str(), times, 0), 0);
    }
};

// A load sets the fixed names from the plug-in folder, reads the skin file whole, starts no timer
// and prints or warns nothing.
TEST_F(ModuleLoadTest, ConstantsAndSkin) {
    auto host = makeHost();
    auto module = PluginModule::load(*host);
    EXPECT_EQ(module->PLUGIN_NAME, "Corvexin");
    EXPECT_EQ(module->PLUGIN_PATH, kPluginPath);
    EXPECT_EQ(module->PLUGIN_DESCRIPTION, "Corvexin Config");
    EXPECT_EQ(module->FOLDER_NAME, "Corvexin");
    EXPECT_EQ(module->skinfile, plugin("/skin/skin.xml"));
    EXPECT_EQ(module->skin, root.readFile(plugin("/skin/skin.xml")));  // unchanged, byte for byte
    EXPECT_FALSE(module->skin.empty());
    // No timer object exists until something starts the timer, as Prati does.
    EXPECT_EQ(module->livemsg_timer.timer(), nullptr);
    EXPECT_THAT(out.text(), IsEmpty());
    EXPECT_THAT(warnings, IsEmpty());
}

TEST_F(ModuleLoadTest, TargetFilePairsAreTheFourLibrariesInOrder) {
    auto host = makeHost();
    auto module = PluginModule::load(*host);
    const std::string libs = std::string(kPluginPath) + "/libs/";
    ASSERT_EQ(module->target_file_pairs.size(), 4u);
    // Each library goes to /usr/lib first and then to /lib, libcrypto before libssl in both
    // folders.
    const std::pair<std::string, std::string> expected[] = {
        {libs + "libcrypto.so.1.0.0", "/usr/lib/libcrypto.so.1.0.0"},
        {libs + "libssl.so.1.0.0", "/usr/lib/libssl.so.1.0.0"},
        {libs + "libcrypto.so.1.0.0", "/lib/libcrypto.so.1.0.0"},
        {libs + "libssl.so.1.0.0", "/lib/libssl.so.1.0.0"},
    };
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i + 1);
        EXPECT_EQ(module->target_file_pairs[i].source, expected[i].first);
        EXPECT_EQ(module->target_file_pairs[i].destination, expected[i].second);
        // rfind with position 0 matches only at the start, so this checks that every source lies
        // under the module's own PLUGIN_PATH/libs/.
        EXPECT_EQ(module->target_file_pairs[i].source.rfind(module->PLUGIN_PATH + "/libs/", 0), 0u);
    }
}

TEST_F(ModuleLoadTest, SettingDefaultsToFalseUnderItsKey) {
    auto host = makeHost();
    auto module = PluginModule::load(*host);
    EXPECT_FALSE(module->autocorrection.value());
    // findYesNo returns the module's own member, so the host's settings and the module share one
    // object and a change through either is seen by both.
    EXPECT_EQ(host->settings().findYesNo(kKey), &module->autocorrection);
    module->autocorrection.setValue(true);
    module->autocorrection.save();
    // save stores the value as lowercase text.
    EXPECT_EQ(host->settings().storedText(kKey), "true");
}

TEST_F(ModuleLoadTest, StoredTrueIsReadAtLoad) {
    // A stored value spelled True, capitalised, is still read as true at load.
    root.writeFile("/etc/enigma2/settings", std::string(kKey) + "=True\n");
    auto host = makeHost();
    auto module = PluginModule::load(*host);
    EXPECT_TRUE(module->autocorrection.value());
}

TEST_F(ModuleLoadTest, IconIsCopiedWithModeAndTimesReplacingAnOlderCopy) {
    writeIcon("new icon");
    // The older copy is longer and has another mode, so a replacement that kept its tail or its
    // mode would show in the checks below.
    root.writeFile(icon(), "older, longer copy of the icon", 0600);
    auto host = makeHost();
    auto module = PluginModule::load(*host);
    const struct ::stat copied = root.status(icon());  // before a read moves the access time
    EXPECT_EQ(root.readFile(icon()), "new icon");
    // Masking with 07777 drops the file-type bits; the copy takes the source's 0640, not the old
    // copy's 0600.
    EXPECT_EQ(copied.st_mode & 07777, 0640u);
    // The modification time is kept to the nanosecond, as writeIcon set it.
    EXPECT_EQ(copied.st_mtim.tv_sec, 1'100'000'000);
    EXPECT_EQ(copied.st_mtim.tv_nsec, 456'000'000);
    EXPECT_EQ(copied.st_atim.tv_sec, 1'000'000'000);
    EXPECT_THAT(out.text(), IsEmpty());
}

// Regression: the copy opened the icon's name for writing and followed a link
// there. With the name a link to the settings file, a load overwrote the
// settings with the icon's bytes and made them mode 0644.
TEST_F(ModuleLoadTest, IconCopyWroteThroughALinkIntoTheSettingsFile) {
    writeIcon("icon bytes");
    const std::string settings = std::string(kKey) + "=true\nconfig.other.plugin=secret\n";
    // The settings hold another plug-in's value too, so any write into them would show as a change
    // in their bytes.
    root.writeFile("/etc/enigma2/settings", settings, 0600);
    root.makeFolder(kIconFolder);
    // The icon's name is made a link to the settings file before the host exists, so the first
    // load meets it.
    root.makeLink(icon(), "/etc/enigma2/settings");
    auto host = makeHost();

    auto module = PluginModule::load(*host);

    // The settings' bytes and mode must come through the load exactly as written.
    EXPECT_EQ(root.readFile("/etc/enigma2/settings"), settings);
    EXPECT_EQ(root.status("/etc/enigma2/settings").st_mode & 07777, 0600u);
    const struct ::stat copied = root.status(icon());
    EXPECT_TRUE(S_ISREG(copied.st_mode));  // the link itself was replaced
    EXPECT_EQ(root.readFile(icon()), "icon bytes");
    // The new regular file takes the source icon's mode.
    EXPECT_EQ(copied.st_mode & 07777, 0640u);
    EXPECT_THAT(out.text(), IsEmpty());
}

// A copy that fails at any step leaves the icon that was there, whole, and
// no temp file beside it; the load goes on without a word.
TEST_F(ModuleLoadTest, AFailedIconCopyLeavesTheOldIconWholeAndSaysNothing) {
    // A source of 100000 bytes replaces an older icon with other bytes, so a partly written copy
    // could not pass for either.
    writeIcon(std::string(100000, 'n'));
    root.writeFile(icon(), "the older icon", 0644);
    // Every step of the copy is failed in turn, each with EIO; renameOver is failed at the icon's
    // path, every other step at the icon folder.
    for (const char* step : {"createTemp", "write", "setMode", "setTimes", "sync", "renameOver", "lockFolder"}) {
        SCOPED_TRACE(step);
        // A new file-system wrapper and host for each step keep one fault from carrying into the
        // next, while the shared root keeps the older icon under test.
        host::RootedFileSystem rooted(root.path());
        host::FaultyFileSystem files(rooted);
        files.failAlways(step, EIO, step == std::string("renameOver") ? icon() : kIconFolder);
        host::StandInHost::Options options;
        options.files = &files;
        options.warn = [this](std::string_view w) { warnings.emplace_back(w); };
        host::StandInHost host(root.path(), loop, out, std::move(options));
        ::testing::internal::CaptureStderr();

        // The failed copy does not stop the load: a module still comes back.
        EXPECT_NE(PluginModule::load(host), nullptr);

        // Nothing reaches standard error either, not only the captured output.
        EXPECT_THAT(::testing::internal::GetCapturedStderr(), IsEmpty());
        EXPECT_EQ(root.readFile(icon()), "the older icon");
        // The folder holds only the icon, so any temp file the failing step made is gone.
        EXPECT_THAT(root.entries(kIconFolder), ::testing::ElementsAre("corvexin.png"));
    }
    EXPECT_THAT(out.text(), IsEmpty());
    EXPECT_THAT(warnings, IsEmpty());
}

// The icon's times are 64-bit: one dated in 2040 keeps its date.
TEST_F(ModuleLoadTest, IconDatedAfter2038KeepsItsTimes) {
    // The icon is written with mode 0644, and its times are set below through a file descriptor.
    root.writeFile(plugin("/corvexin.png"), "icon", 0644);
    // 2040-01-01, past what a 32-bit time_t (the receiver build's) holds.
    const host::FileTime accessed{2'208'988'800, 1}, modified{2'208'988'801, 2};
    {
        // Only a descriptor is needed to set the times, so the file is opened read-only.
        const int fd = ::open(root.real(plugin("/corvexin.png")).c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(host::setFileTimes(fd, accessed, modified), 0);
        ::close(fd);
    }
    root.makeFolder(kIconFolder);
    auto host = makeHost();
    PluginModule::load(*host);
    host::EntryStatus copied;
    ASSERT_EQ(host::fileStatusAt(AT_FDCWD, root.real(icon()).c_str(), false, copied), 0);
    // Nanosecond parts of 1 and 2 make the comparison fail if the copy rounds or drops the
    // fraction.
    EXPECT_EQ(copied.modified, modified);
    EXPECT_EQ(copied.accessed, accessed);
}

TEST_F(ModuleLoadTest, IconIsCopiedAgainOnEveryLoad) {
    writeIcon("icon");
    root.makeFolder(kIconFolder);
    auto host = makeHost();
    PluginModule::load(*host);
    // Rewriting the copy between loads, with other bytes and mode 0644, is undone by the next
    // load.
    root.writeFile(icon(), "changed by someone", 0644);
    PluginModule::load(*host);
    EXPECT_EQ(root.readFile(icon()), "icon");
}

// A load that finds the icon already there with the same bytes, mode and
// modification time changes nothing: no temp file, write, sync or rename.
// One that differs in any of them is replaced.
TEST_F(ModuleLoadTest, AnIdenticalIconIsLeftAloneAndADifferentOneReplaced) {
    // The first load, through a host that is dropped at once, leaves a copy identical to the
    // source.
    writeIcon("icon bytes");
    root.makeFolder(kIconFolder);
    PluginModule::load(*makeHost());
    // The source icon's access and modification times as writeIcon set them, used to undo every
    // change except the one under test.
    const timespec source_times[2] = {{1'000'000'000, 123'000'000}, {1'100'000'000, 456'000'000}};
    struct Case {
        const char* name;
        std::function<void()> change;
        bool replaced;
    };
    // Cases run in order on the same copy; each replaced case ends with the copy back in its
    // original state, checked below, so the next case starts from an identical icon.
    const std::vector<Case> cases = {
        {"identical", [] {}, false},
        {"other bytes of the same size",
         [&] {
             // Same length as the source's bytes, so only a byte comparison, not the size, tells
             // them apart; mode and times are restored to match.
             root.writeFile(icon(), "icon BYTES", 0640);
             ::utimensat(AT_FDCWD, root.real(icon()).c_str(), source_times, 0);
         },
         true},
        {"another mode", [&] { ::chmod(root.real(icon()).c_str(), 0644); }, true},
        {"another modification time",
         [&] {
             // One nanosecond later than the source's modification time.
             const timespec times[2] = {source_times[0], {1'100'000'000, 456'000'001}};
             ::utimensat(AT_FDCWD, root.real(icon()).c_str(), times, 0);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        // A replaced icon is a new file with a new inode, so comparing inode numbers tells a
        // replacement from an untouched copy.
        const ino_t inode = root.status(icon()).st_ino;
        // A new wrapper for each case, so calls() holds only this load's file operations.
        host::RootedFileSystem rooted(root.path());
        host::FaultyFileSystem files(rooted);
        host::StandInHost::Options options;
        options.files = &files;
        host::StandInHost host(root.path(), loop, out, std::move(options));

        PluginModule::load(host);

        bool wrote = false;
        // Any recorded call of an operation that creates, changes, renames or removes a file
        // counts as a write.
        for (const auto& call : files.calls()) {
            for (const char* changing : {"createTemp", "write", "setMode", "setTimes", "sync", "renameOver",
                                         "syncFolder", "lockFolder", "unlink"}) {
                wrote = wrote || call.operation == changing;
            }
        }
        EXPECT_EQ(wrote, c.replaced);
        EXPECT_EQ(root.status(icon()).st_ino != inode, c.replaced);
        // Replaced or not, the copy ends with the source's bytes, mode and modification
        // nanoseconds.
        EXPECT_EQ(root.readFile(icon()), "icon bytes");
        EXPECT_EQ(root.status(icon()).st_mode & 07777, 0640u);
        EXPECT_EQ(root.status(icon()).st_mtim.tv_nsec, 456'000'000);
    }
}

TEST_F(ModuleLoadTest, MissingIconOrIconFolderIsSilent) {
    struct Case {
        const char* name;
        bool icon;
        bool folder;
    };
    for (const Case c : {Case{"no icon", false, true}, Case{"no folder", true, false}, Case{"neither", false, false}}) {
        SCOPED_TRACE(c.name);
        // Each case builds its own root so that what one case creates cannot satisfy the next.
        host::TempRoot fresh;
        std::filesystem::create_directories(fresh.real(kPluginPath));
        std::filesystem::copy(CORVEXIN_PLUGIN_DIR, fresh.real(kPluginPath), std::filesystem::copy_options::recursive);
        // Drops the icon that came with the copied plug-in folder; remove returns false rather
        // than failing when there is none.
        std::filesystem::remove(fresh.real(plugin("/corvexin.png")));
        if (c.icon) fresh.writeFile(plugin("/corvexin.png"), "icon");
        if (c.folder) fresh.makeFolder(kIconFolder);
        host::CapturedOutput output;
        std::vector<std::string> seen;
        host::StandInHost::Options options;
        options.warn = [&](std::string_view w) { seen.emplace_back(w); };
        host::StandInHost host(fresh.path(), loop, output, std::move(options));
        ::testing::internal::CaptureStderr();
        auto module = PluginModule::load(host);
        EXPECT_THAT(::testing::internal::GetCapturedStderr(), IsEmpty());
        EXPECT_NE(module, nullptr);
        EXPECT_THAT(output.text(), IsEmpty());
        EXPECT_THAT(seen, IsEmpty());
        // No case ends with an icon: without a source there is nothing to copy, and without the
        // folder no copy is made.
        EXPECT_FALSE(fresh.exists(icon()));
        EXPECT_EQ(fresh.exists(kIconFolder), c.folder);  // never created
    }
}

// A missing skin file makes the load throw host::OsError after the earlier steps have run.
TEST_F(ModuleLoadTest, MissingSkinFailsTheLoadNamingThePath) {
    std::filesystem::remove(root.real(plugin("/skin/skin.xml")));
    writeIcon("icon");
    root.makeFolder(kIconFolder);
    auto host = makeHost();
    try {
        PluginModule::load(*host);
        FAIL() << "the load went through";
    } catch (const host::OsError& error) {
        // The message quotes the path as the module sees it and gives the system's text for
        // ENOENT, never the real temp root path.
        EXPECT_THAT(error.what(), HasSubstr("'" + plugin("/skin/skin.xml") + "'"));
        EXPECT_THAT(error.what(), HasSubstr("No such file or directory"));
        EXPECT_THAT(error.what(), Not(HasSubstr(root.path())));
    }
    // What the steps before did stays done.
    host::ConfigYesNo* setting = host->settings().findYesNo(kKey);
    // The setting is registered and the icon copied before the skin is read, and the throw leaves
    // both in place.
    ASSERT_NE(setting, nullptr);
    EXPECT_FALSE(setting->value());
    EXPECT_EQ(root.readFile(icon()), "icon");
    EXPECT_THAT(out.text(), IsEmpty());
}

TEST_F(ModuleLoadTest, SecondLoadAttachesAnewAndTheFirstModuleStaysUsable) {
    // The stored value is true, so both modules read true at their load.
    root.writeFile("/etc/enigma2/settings", std::string(kKey) + "=true\n");
    auto host = makeHost();
    auto first = PluginModule::load(*host);
    auto second = PluginModule::load(*host);
    EXPECT_TRUE(second->autocorrection.value());
    // The second load registers its own member under the key, in place of the first's.
    EXPECT_EQ(host->settings().findYesNo(kKey), &second->autocorrection);
    EXPECT_TRUE(first->autocorrection.value());  // still a live object
}

TEST_F(ModuleLoadTest, DescriptionKeepsTheLanguageOfTheLoad) {
    // The German catalogue is compiled into the plug-in's locale folder; without the message
    // compiler the test is skipped.
    if (!host::compileCatalogue(root, plugin("/locale"), "de", "Corvexin", host::kGermanPo)) {
        GTEST_SKIP() << "no msgfmt";
    }
    auto host = makeHost();
    std::unique_ptr<PluginModule> module;
    {
        host::ScopedLanguage german("de");
        // The load runs while German is the active language.
        module = PluginModule::load(*host);
        EXPECT_EQ(module->_("Please wait"), "Bitte warten \xe2\x80\xa6 Gr\xc3\xbc\xc3\x9f\x65");
    }
    host::ScopedLanguage portuguese("pt");  // a language the plug-in has no catalogue for
    EXPECT_EQ(module->_("Corvexin Config"), "Corvexin Config");
    // The description was fixed at load, so it stays in German although the active language now
    // has no catalogue.
    EXPECT_EQ(module->PLUGIN_DESCRIPTION, "Corvexin Einstellungen");
}

}  // namespace
}  // namespace corvexin

namespace corvexin {
namespace {

// What the configuration screen and `corvexin correct` learn from a run: all
// four destinations right at its end, or not.
TEST_F(ModuleLoadTest, RunCorrectionTellsWhetherAllFourLibrariesAreRightAfterTheRun) {
    // Each case builds its own root, so one case's change to the libraries or folders cannot reach
    // the next.
    struct Case {
        const char* name;
        std::function<void(host::TempRoot&)> arrange;
        bool right;
    };
    // Only the first case can end right: there a link sits at one destination and the run replaces
    // it, while the others each take away a source or a destination folder, or block a destination
    // with a folder.
    const std::vector<Case> cases = {
        {"links replaced", [](host::TempRoot& r) { r.makeLink("/lib/libssl.so.1.0.0", "libssl.so.1.0.2"); }, true},
        {"no libs folder",
         [](host::TempRoot& r) { std::filesystem::remove_all(r.real(plugin("/libs"))); }, false},
        {"one source missing",
         [](host::TempRoot& r) { std::filesystem::remove(r.real(plugin("/libs/libssl.so.1.0.0"))); }, false},
        {"a folder where a library goes", [](host::TempRoot& r) { r.makeFolder("/lib/libcrypto.so.1.0.0"); }, false},
        {"no /lib folder", [](host::TempRoot& r) { std::filesystem::remove_all(r.real("/lib")); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host::TempRoot fresh;
        std::filesystem::create_directories(fresh.real(kPluginPath));
        std::filesystem::copy(CORVEXIN_PLUGIN_DIR, fresh.real(kPluginPath), std::filesystem::copy_options::recursive);
        // Both destination folders are made before arrange, so a case can remove or fill one of
        // them.
        fresh.makeFolder("/lib");
        fresh.makeFolder("/usr/lib");
        c.arrange(fresh);
        // A host with default options: no fault wrapper and no warn callback.
        host::StandInHost host(fresh.path(), loop, out);
        auto module = PluginModule::load(host);
        // runCorrection is true only when all four destinations are right after the run.
        EXPECT_EQ(module->runCorrection(), c.right);
    }
}

}  // namespace
}  // namespace corvexin
