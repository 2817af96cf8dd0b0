/*
 * Tests the settings store through an in-memory file system wrapped by one that can fail chosen
 * calls on chosen paths. Each test puts a settings file (or none), opens a store, attaches
 * settings under config.plugins and checks values, render(), the file after save(), skipped lines
 * and the collected warnings. A change reaches the file only after both the setting's own save()
 * and the store's save().
 */
#include "standin/settings_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <string>
#include <vector>

#include "host/error.h"
#include "testing/faulty_file_system.h"
#include "testing/in_memory_file_system.h"

namespace corvexin::host {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

constexpr const char* kSettings = "/etc/enigma2/settings";
constexpr const char* kKey = "config.plugins.corvexin.autocorrection";

class SettingsStoreTest : public ::testing::Test {
protected:
    // Only the folder exists, so the settings file stays missing until a test puts one there.
    SettingsStoreTest() { fs.putFolder("/etc/enigma2"); }

    InMemoryFileSystem fs;
    // Every store opens through this wrapper, so faults set on it reach the store while tests
    // still read the file straight from fs.
    FaultyFileSystem faulty{fs};
    std::vector<std::string> warnings;

    std::unique_ptr<SettingsStore> open() {
        // Each warning the store gives is appended to warnings; tests that open several stores
        // clear it between them.
        return std::make_unique<SettingsStore>(faulty, [this](std::string_view w) { warnings.emplace_back(w); });
    }
    // Attaches the setting at kKey with default false; calling it again attaches a fresh setting
    // in place of the old one.
    static ConfigYesNo& attachOurs(SettingsStore& store) {
        return store.plugins().attachSubsection("corvexin").attachYesNo("autocorrection", false);
    }
    // Sorted so that tests compare line numbers regardless of the order the store reports them in.
    static std::vector<std::size_t> skippedLines(const SettingsStore& store) {
        std::vector<std::size_t> lines;
        for (const auto& s : store.skipped()) lines.push_back(s.line);
        std::sort(lines.begin(), lines.end());
        return lines;
    }
};

TEST_F(SettingsStoreTest, MissingFileMeansDefaults) {
    auto store = open();
    // With no file each setting shows its own default: false here, true for "other", and nothing
    // is reported.
    EXPECT_FALSE(attachOurs(*store).value());
    EXPECT_TRUE(store->plugins().attachYesNo("other", true).value());
    EXPECT_THAT(warnings, IsEmpty());
}

TEST_F(SettingsStoreTest, SavedValueSurvivesARestart) {
    {
        auto store = open();
        ConfigYesNo& setting = attachOurs(*store);
        setting.setValue(true);
        setting.save();
        store->save();
    }
    // Only the changed value is written, as a single "key=true" line ending in a newline.
    EXPECT_EQ(fs.content(kSettings), std::string(kKey) + "=true\n");
    EXPECT_EQ(fs.lstat(kSettings).mode, 0644u);
    auto store = open();
    EXPECT_TRUE(attachOurs(*store).value());
}

TEST_F(SettingsStoreTest, OnlySavedValuesReachTheFile) {
    auto store = open();
    ConfigYesNo& setting = attachOurs(*store);
    setting.setValue(true);
    store->save();  // setValue alone stores nothing
    EXPECT_EQ(fs.content(kSettings), "");
    setting.save();  // element save alone writes no file
    EXPECT_EQ(fs.content(kSettings), "");
    store->save();
    EXPECT_EQ(fs.content(kSettings), std::string(kKey) + "=true\n");
}

TEST_F(SettingsStoreTest, UnknownKeysAreKeptAndWrittenBackSorted) {
    fs.putFile(kSettings,
        "config.usage.setup_level=expert\n"
        "config.Nims.0.configMode=simple\n"
        "config.plugins.Other.enabled=yes\n"
        "config.misc.language=de_DE\n");
    auto store = open();
    ConfigYesNo& setting = attachOurs(*store);
    setting.setValue(true);
    setting.save();
    store->save();
    // Sorted ignoring case, "misc" precedes "Nims" and "plugins.corvexin" precedes
    // "plugins.Other"; unknown lines come back word for word, so "yes" is not rewritten as "true".
    EXPECT_EQ(fs.content(kSettings),
              "config.misc.language=de_DE\n"
              "config.Nims.0.configMode=simple\n"
              "config.plugins.corvexin.autocorrection=true\n"
              "config.plugins.Other.enabled=yes\n"
              "config.usage.setup_level=expert\n");
}

TEST_F(SettingsStoreTest, SortIgnoresLetterCase) {
    fs.putFile(kSettings, "config.b=1\nconfig.C=1\nconfig.a=1\nconfig.A=1\nconfig.a.b=1\nconfig.a_b=1\n");
    auto store = open();
    // "A" and "a" tie when case is ignored and come out "A" first; "a" precedes "a.b" as its
    // prefix, "." precedes "_" so "a.b" precedes "a_b", and "b" precedes "C".
    EXPECT_EQ(store->render(), "config.A=1\nconfig.a=1\nconfig.a.b=1\nconfig.a_b=1\nconfig.b=1\nconfig.C=1\n");
}

TEST_F(SettingsStoreTest, ValueEqualToDefaultIsNotWritten) {
    fs.putFile(kSettings, std::string(kKey) + "=true\nconfig.misc.x=1\n");
    auto store = open();
    ConfigYesNo& setting = attachOurs(*store);
    ASSERT_TRUE(setting.value());
    setting.setValue(false);
    setting.save();
    store->save();
    // The stored true becomes false, which equals the default, so the key is dropped while the
    // unknown line stays.
    EXPECT_EQ(fs.content(kSettings), "config.misc.x=1\n");
}

TEST_F(SettingsStoreTest, StoredDefaultIsDroppedOnSave) {
    fs.putFile(kSettings, std::string(kKey) + "=False\n");
    auto store = open();
    // "False" reads as false, the default, so once the setting is attached the store writes
    // nothing for it even though no setting's save() ran.
    EXPECT_FALSE(attachOurs(*store).value());
    store->save();
    EXPECT_EQ(fs.content(kSettings), "");
}

TEST_F(SettingsStoreTest, BooleansAreReadInAnyLetterCase) {
    struct Case {
        const char* text;
        bool expected;  // with default true, so false shows
        bool reported;
    };
    const Case cases[] = {
        {"true", true, false},   {"True", true, false},   {"TRUE", true, false},   {"1", true, false},
        {"yes", true, false},    {"On", true, false},     {"ENABLE", true, false}, {"false", false, false},
        {"False", false, false}, {"no", false, false},    {"OFF", false, false},   {"Disable", false, false},
        {"0", false, false},     {"maybe", true, true},   {"", true, true},        {"2", true, true},
        {"truee", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("value '") + c.text + "'");
        // Two blanks before the value and one after check that surrounding blanks are stripped
        // before the boolean is parsed.
        fs.putFile(kSettings, std::string("config.plugins.x=  ") + c.text + " \n");
        warnings.clear();
        auto store = open();
        EXPECT_EQ(store->plugins().attachYesNo("x", true).value(), c.expected);
        EXPECT_EQ(warnings.size(), c.reported ? 1u : 0u);
        if (c.reported) {
            EXPECT_THAT(warnings[0], HasSubstr("/etc/enigma2/settings line 1 skipped"));
        }
    }
}

TEST_F(SettingsStoreTest, EveryUsableLineSurvivesMalformedOnes) {
    // The line is "config.long=" plus this value, so it exceeds kMaxLineLength by the key's length
    // and is skipped.
    const std::string long_value(SettingsStore::kMaxLineLength, 'v');
    fs.putFile(kSettings, std::string() +
                          "config.a=1\r\n"                         // 1 CR-LF line end
                          "\n"                                     // 2 blank
                          "   \t\n"                                // 3 blank
                          "# config.commented=1\n"                 // 4 comment
                          "no equals sign here\n"                  // 5 skipped
                          "config.b=\x01\x02\xff\xfe\n"            // 6 binary: skipped
                          "config.c=first\n"                       // 7 superseded by 12
                          "config.empty=\n"                        // 8 key with no value
                          "=value without key\n"                   // 9 skipped
                          "plugins.nokey=1\n"                      // 10 not under config: skipped
                          "config.a..b=1\n"                        // 11 empty name: skipped
                          "config.c=last\n"                        // 12
                          "config.long=" + long_value + "\n"       // 13 too long: skipped
                          "  config.spaced  =  some value  \n"     // 14 stripped
                          "config.eq=a=b\n"                        // 15 value keeps its '='
                          "config.utf8=Gr\xc3\xbc\xc3\x9f" "e\n"   // 16 UTF-8 text
                          "config.overlong=\xc0\xaf\n"             // 17 overlong UTF-8: skipped
                          "config.tail=no final newline");          // 18
    auto store = open();
    // The first config.c line counts as skipped because a later line repeats its key and the last
    // one wins; blank and "#" lines are ignored without being reported.
    EXPECT_THAT(skippedLines(*store), ElementsAre(5, 6, 7, 9, 10, 11, 13, 17));
    // One warning per skipped line, eight in all.
    EXPECT_EQ(warnings.size(), 8u);
    // The CR is dropped, key and value are trimmed, the value keeps everything after the first
    // '=', and the line without a final newline still gets one.
    EXPECT_EQ(store->render(),
              "config.a=1\n"
              "config.c=last\n"
              "config.empty=\n"
              "config.eq=a=b\n"
              "config.spaced=some value\n"
              "config.tail=no final newline\n"
              "config.utf8=Gr\xc3\xbc\xc3\x9f" "e\n");
}

TEST_F(SettingsStoreTest, WarningsNameThePathLineAndReason) {
    fs.putFile(kSettings, "config.a=1\nbroken\n");
    auto store = open();
    // A warning gives the path, the line counted from 1, "skipped" and the reason.
    EXPECT_THAT(warnings, ElementsAre("/etc/enigma2/settings line 2 skipped: no '='"));
}

TEST_F(SettingsStoreTest, UnreadableFileMeansDefaultsAWarningAndNoSaveOverIt) {
    struct Case {
        int error;
        const char* text;
    };
    for (const Case& c : {Case{EACCES, "Permission denied"}, Case{EIO, "Input/output error"},
                          Case{EISDIR, "Is a directory"}}) {
        SCOPED_TRACE(c.text);
        const std::string before = "config.a=1\n" + std::string(kKey) + "=true\n";
        fs.putFile(kSettings, before);
        faulty.clearFaults();
        // Every read open of the settings file fails with this errno, while its content stays in
        // fs.
        faulty.failAlways("openRead", c.error, kSettings);
        warnings.clear();
        auto store = open();
        ConfigYesNo& setting = attachOurs(*store);
        // Opening still succeeds: the setting falls back to its default and a single warning names
        // the path and the system's error text.
        EXPECT_FALSE(setting.value()) << "the default";
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_THAT(warnings[0], HasSubstr("cannot read the settings file '/etc/enigma2/settings'"));
        EXPECT_THAT(warnings[0], HasSubstr(c.text));

        setting.setValue(true);
        setting.save();
        // save() refuses to write over a file it could not read, so the values held in that file
        // are not replaced.
        try {
            store->save();
            ADD_FAILURE() << "a save over a file that could not be read";
        } catch (const HostError& error) {
            EXPECT_THAT(error.what(), HasSubstr("'/etc/enigma2/settings' could not be read"));
            EXPECT_THAT(error.what(), HasSubstr(c.text));
        }
        // After the refusal the file holds exactly what it held before.
        EXPECT_EQ(fs.content(kSettings), before) << "nothing lost";
    }
}

TEST_F(SettingsStoreTest, UnwritableFileIsAnErrorAndTheOldFileStays) {
    fs.putFile(kSettings, "config.a=1\n");
    auto store = open();
    ConfigYesNo& setting = attachOurs(*store);
    setting.setValue(true);
    setting.save();
    // Creating the temporary file in the settings folder fails, so no part of the new content is
    // written.
    faulty.failAlways("createTemp", EROFS, "/etc/enigma2");
    try {
        store->save();
        FAIL() << "no error";
    } catch (const HostError& error) {
        EXPECT_THAT(error.what(), HasSubstr("cannot write the settings file '/etc/enigma2/settings'"));
        EXPECT_THAT(error.what(), HasSubstr("Read-only file system"));
    }
    EXPECT_EQ(fs.content(kSettings), "config.a=1\n");
    faulty.clearFaults();  // the value is still stored; a later save writes it
    store->save();
    EXPECT_EQ(fs.content(kSettings), "config.a=1\n" + std::string(kKey) + "=true\n");
}

TEST_F(SettingsStoreTest, AttachingAgainReplacesTheSettingAndKeepsTheOldOneAlive) {
    auto store = open();
    ConfigYesNo& first = attachOurs(*store);
    first.setValue(true);
    first.save();
    ConfigYesNo& second = attachOurs(*store);  // a second load of the module
    // The second setting takes the value the first one stored, though no file was ever written.
    EXPECT_TRUE(second.value());               // takes what the first stored
    first.setValue(false);
    first.save();  // detached: no longer reaches the file
    EXPECT_FALSE(first.value());
    store->save();
    // Only the first setting's save of true, made while it was attached, reaches the file; its
    // later false is ignored.
    EXPECT_EQ(fs.content(kSettings), std::string(kKey) + "=true\n");
}

TEST_F(SettingsStoreTest, NestedSubsectionsFormTheKey) {
    fs.putFile(kSettings, "config.plugins.a.b.c=on\n");
    auto store = open();
    // Each subsection adds one dotted name, giving config.plugins.a.b.c, and "on" reads as true.
    ConfigYesNo& c = store->plugins().attachSubsection("a").attachSubsection("b").attachYesNo("c", false);
    EXPECT_TRUE(c.value());
    EXPECT_EQ(store->findYesNo("config.plugins.a.b.c"), &c);
}

TEST_F(SettingsStoreTest, FindYesNoSeesOnlyWhatIsAttached) {
    auto store = open();
    EXPECT_EQ(store->findYesNo(kKey), nullptr);
    ConfigSubsection& first = store->plugins().attachSubsection("corvexin");
    ConfigYesNo& setting = first.attachYesNo("autocorrection", false);
    EXPECT_EQ(store->findYesNo(kKey), &setting);
    ConfigYesNo& replacement = store->plugins().attachSubsection("corvexin").attachYesNo("autocorrection", false);
    EXPECT_EQ(store->findYesNo(kKey), &replacement);
    store->plugins().attachSubsection("corvexin");  // replaces the subsection with an empty one
    EXPECT_EQ(store->findYesNo(kKey), nullptr);
}

TEST_F(SettingsStoreTest, InvalidNamesAreRefused) {
    auto store = open();
    // Empty names and names holding '.', a blank or '=' throw, for settings and subsections alike.
    for (const char* name : {"", "a.b", "a b", "a=b"}) {
        SCOPED_TRACE(name);
        EXPECT_THROW(store->plugins().attachYesNo(name, false), HostError);
        EXPECT_THROW(store->plugins().attachSubsection(name), HostError);
    }
}

}  // namespace
}  // namespace corvexin::host
