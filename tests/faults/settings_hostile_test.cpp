// Loading settings files that are hostile in size or shape, from a real file
// system: every usable line is kept, every other one is reported, and what
// cannot be read at all is an error naming the path, never a hang or a crash.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "host/error.h"
#include "os/rooted_file_system.h"
#include "standin/settings_store.h"
#include "testing/temp_root.h"

namespace corvexin::host {
namespace {

using ::testing::HasSubstr;
using namespace std::string_literals;

// The path as seen inside the temporary root; the error messages checked below name this path, not
// the real one on disk.
constexpr const char* kPath = "/etc/enigma2/settings";

// Random bytes without a newline, so each chunk is one line.
std::string garbage(std::mt19937& random, std::size_t size) {
    // Every byte value may appear, NUL and CR included.
    std::string bytes(size, '\0');
    for (char& c : bytes) {
        c = static_cast<char>(random() & 0xff);
        // A newline is remapped so the chunk cannot split, which is why each garbage chunk counts
        // as exactly one skipped line.
        if (c == '\n') c = '\x01';
    }
    return bytes;
}

// What a load leaves behind, copied out before the store goes away: its rendering and how many
// lines it reported as skipped.
struct Loaded {
    std::string render;
    std::size_t skipped;
};

// A fresh store over the root on each call, so nothing from an earlier load is reused.
Loaded load(TempRoot& root) {
    RootedFileSystem files(root.path());
    SettingsStore store(files, {});
    return {store.render(), store.skipped().size()};
}

TEST(SettingsHostileInput, EveryUsableLineSurvivesGarbageAndHugeLines) {
    std::mt19937 random(7);
    // Exactly kMaxLineLength bytes; after 'config.huge=' twice over, that line is more than twice
    // the limit.
    const std::string huge_value(SettingsStore::kMaxLineLength, 'x');
    std::string many_lines;
    // Numbers from 100000 to 199999 all have six digits, so text order matches creation order and
    // the expected rendering is the input unchanged.
    for (int i = 100000; i < 200000; ++i) many_lines += "config.n.k" + std::to_string(i) + "=" + std::to_string(i) + "\n";
    struct Case {
        const char* name;
        std::string content;
        std::string kept;
        std::size_t skipped;
    };
    // 'config.a=' is 9 bytes, so the longest-line case is exactly kMaxLineLength without its
    // newline and is kept; in the NUL case the two skipped lines are the one with an embedded NUL
    // and the one of three NULs.
    const std::vector<Case> cases = {
        {"binary garbage between good lines",
         "config.a=1\n" + garbage(random, 300000) + "\nconfig.b=2\n" + garbage(random, 5000) + "\nconfig.c=3",
         "config.a=1\nconfig.b=2\nconfig.c=3\n", 2},
        {"a line longer than the limit, twice the buffer a read starts with",
         "config.a=1\nconfig.huge=" + huge_value + huge_value + "\nconfig.b=2\n", "config.a=1\nconfig.b=2\n", 1},
        {"the longest line taken", "config.a=" + std::string(SettingsStore::kMaxLineLength - 9, 'y') + "\n",
         "config.a=" + std::string(SettingsStore::kMaxLineLength - 9, 'y') + "\n", 0},
        {"NUL bytes", "config.a=1\nconfig.nul=a\0b\n\0\0\0\nconfig.b=2\n"s, "config.a=1\nconfig.b=2\n", 2},
        {"CR-LF everywhere, no final newline", "config.b=2\r\nconfig.a=1\r\nconfig.c=x y",
         "config.a=1\nconfig.b=2\nconfig.c=x y\n", 0},
        {"a lone CR inside a line", "config.a=1\rconfig.b=2\n", "", 1},
        {"duplicate keys: the last wins, the others are reported",
         "config.a=first\nconfig.a=second\nconfig.a=third\n", "config.a=third\n", 2},
        {"a key with no value", "config.a=\nconfig.b=  \n", "config.a=\nconfig.b=\n", 0},
        {"only garbage", garbage(random, 100000), "", 1},
        {"empty", "", "", 0},
        {"a hundred thousand lines", many_lines, many_lines, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new root per case, so no file carries over from the case before.
        TempRoot root;
        root.writeFile(kPath, c.content);
        const Loaded loaded = load(root);
        EXPECT_EQ(loaded.render, c.kept);
        EXPECT_EQ(loaded.skipped, c.skipped);
    }
}

TEST(SettingsHostileInput, WhatCannotBeReadIsAnErrorNamingThePathAndNeverAHang) {
    struct Case {
        const char* name;
        std::function<void(TempRoot&)> arrange;
    };
    // In the loop case the link named settings points at itself, so it can never resolve to a
    // file.
    const std::vector<Case> cases = {
        {"a folder at the path", [](TempRoot& root) { root.makeFolder(kPath); }},
        {"a named pipe at the path, with no writer",
         [](TempRoot& root) {
             root.makeFolder("/etc/enigma2");
             // Opening a FIFO for reading blocks while no writer exists, so this case hangs unless
             // the store avoids blocking on it.
             ASSERT_EQ(::mkfifo(root.real(kPath).c_str(), 0644), 0);
         }},
        {"a link that loops", [](TempRoot& root) { root.makeLink(kPath, "settings"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempRoot root;
        c.arrange(root);
        RootedFileSystem files(root.path());
        try {
            SettingsStore store(files, {});
            // Reached only if construction did not throw; any exception other than HostError
            // escapes and fails the test.
            ADD_FAILURE() << "no error";
        } catch (const HostError& error) {
            EXPECT_THAT(error.what(), HasSubstr("cannot read the settings file '/etc/enigma2/settings'"));
        }
    }
}

TEST(SettingsHostileInput, UnreadableFileIsAnErrorNamingThePath) {
    TempRoot root;
    // Mode 0000 blocks reading only for an unprivileged user, so the load runs under
    // runUnprivileged, which hands back the error text or 'loaded'.
    root.writeFile(kPath, "config.a=1\n", 0000);
    const std::string result = runUnprivileged([&] {
        RootedFileSystem files(root.path());
        try {
            SettingsStore store(files, {});
        } catch (const HostError& error) {
            return std::string(error.what());
        }
        return std::string("loaded");
    });
    EXPECT_THAT(result, HasSubstr("cannot read the settings file '/etc/enigma2/settings'"));
    // The system's text for EACCES must be carried in the message too.
    EXPECT_THAT(result, HasSubstr("Permission denied"));
}

TEST(SettingsHostileInput, DanglingLinkMeansDefaultsAndSaveReplacesTheLinkNotItsTarget) {
    TempRoot root;
    root.writeFile("/sentinel", "sentinel bytes", 0600);
    // The target's folder does not exist, so the load finds no file and starts from defaults.
    root.makeLink(kPath, "/nowhere/settings");
    RootedFileSystem files(root.path());
    {
        SettingsStore store(files, {});
        EXPECT_EQ(store.render(), "");
        ConfigYesNo& setting = store.plugins().attachSubsection("corvexin").attachYesNo("autocorrection", false);
        setting.setValue(true);
        setting.save();
        store.save();
    }
    EXPECT_EQ(root.readFile(kPath), "config.plugins.corvexin.autocorrection=true\n");
    // The save leaves a regular file where the link was and does not create the target's folder.
    EXPECT_FALSE(S_ISLNK(root.status(kPath).st_mode));
    EXPECT_FALSE(root.exists("/nowhere"));

    // A link to a file: the save replaces the link, the file stays as it was.
    root.makeLink("/etc/enigma2/link", "/sentinel");
    // rename replaces the existing settings file with the link in one step, so kPath now points at
    // /sentinel.
    ASSERT_EQ(::rename(root.real("/etc/enigma2/link").c_str(), root.real(kPath).c_str()), 0);
    {
        SettingsStore store(files, {});
        store.save();
    }
    // The target keeps its bytes: the save replaced the link instead of writing through it.
    EXPECT_EQ(root.readFile("/sentinel"), "sentinel bytes");
    EXPECT_FALSE(S_ISLNK(root.status(kPath).st_mode));
}

}  // namespace
}  // namespace corvexin::host
