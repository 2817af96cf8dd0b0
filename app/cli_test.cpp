// The command line through the real binary, on temp roots.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "base/sha256.h"
#include "corvexin_version.h"
#include "correction/elf_identity.h"
#include "testing/progress_lines.h"
#include "testing/program_run.h"
#include "testing/tiny_library.h"

namespace corvexin::app {
namespace {

namespace fs = std::filesystem;

// Relative path of the plug-in, so it can be joined to each test's temporary root; SetUp copies
// the built plug-in there.
constexpr const char* kPluginFolder = "usr/lib/enigma2/python/Plugins/Extensions/Corvexin";

using Outcome = test_support::ProgramRun;

// Reads a whole file as raw bytes, so outputs and library contents can be compared exactly.
std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Gives each test a fresh receiver root: the plug-in folder copied from the build, plus empty lib
// and usr/lib folders.
class CliTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name make the root differ between tests and between
        // concurrent runs of the suite.
        root_ = fs::temp_directory_path() / ("corvexin-cli-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears anything left by an earlier run that never reached TearDown.
        fs::remove_all(root_);
        fs::create_directories(root_ / kPluginFolder);
        // Each test gets its own copy of the plug-in, including its libs folder and checksum list,
        // which it may then damage.
        fs::copy(CORVEXIN_PLUGIN_DIR, root_ / kPluginFolder, fs::copy_options::recursive);
        fs::create_directories(root_ / "lib");
        fs::create_directories(root_ / "usr/lib");
    }
    void TearDown() override { fs::remove_all(root_); }

    // Runs the real binary with the given arguments and collects its exit code and both output
    // streams.
    static Outcome run(const std::string& arguments) { return test_support::runProgram(CORVEXIN_BINARY, arguments); }

    std::string rootArg() const { return "--root " + root_.string(); }

    fs::path root_;
};

// The progress lines of one pass that has no link to remove; the first pass below splices a
// removal line in front of its copying lines.
std::string cleanPass() { return std::string(test_support::kCleanPass); }

TEST_F(CliTest, CorrectWritesExactlyTheProgressLinesAndStatusTurnsRight) {
    // A link where libssl belongs leaves the image wrong, so status must exit 1 before any
    // correction.
    fs::create_symlink("/usr/lib/libssl.so.1.0.2", root_ / "lib/libssl.so.1.0.0");
    EXPECT_EQ(run("status " + rootArg()).exit_code, 1);

    const Outcome correct = run("correct " + rootArg());
    EXPECT_EQ(correct.exit_code, 0) << correct.err;
    EXPECT_EQ(correct.err, "");
    // Two passes are printed: the first removes the link and then copies, matching the clean pass
    // from its first copying line on, and the second finds nothing left to remove.
    const std::string first_pass = "-------------------------------------------------\n"
                                   "Corvexin Action started...\n"
                                   "Corvexin - Removing symbolic link: /lib/libssl.so.1.0.0\n" +
                                   cleanPass().substr(cleanPass().find("Corvexin - Copying"));
    EXPECT_EQ(correct.out, first_pass + cleanPass());

    const Outcome status = run("status " + rootArg());
    EXPECT_EQ(status.exit_code, 0) << status.out;
    // Afterwards each of the four destinations is a regular file with the source's bytes and mode
    // 0755.
    EXPECT_EQ(status.out,
              "/usr/lib/libcrypto.so.1.0.0: regular file, bytes match source, mode 0755\n"
              "/usr/lib/libssl.so.1.0.0: regular file, bytes match source, mode 0755\n"
              "/lib/libcrypto.so.1.0.0: regular file, bytes match source, mode 0755\n"
              "/lib/libssl.so.1.0.0: regular file, bytes match source, mode 0755\n");
}

TEST_F(CliTest, CorrectExitsOneWhenTheLibrariesAreNotRightAfterTheRun) {
    // Each case arranges a root, then checks that correct's exit code matches status's, since both
    // judge the libraries as they are after the run.
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> arrange;
        int exit_code;
    };
    // Without a libs folder nothing can be copied, and a folder at a library's path is not
    // replaced, so both cases leave the libraries wrong.
    const std::vector<Case> cases = {
        {"no libs folder", [](const fs::path& root) { fs::remove_all(root / kPluginFolder / "libs"); }, 1},
        {"a folder where a library goes", [](const fs::path& root) { fs::create_directory(root / "lib/libssl.so.1.0.0"); }, 1},
        {"nothing wrong", [](const fs::path&) {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // TearDown followed by SetUp gives every case a fresh root within the one test.
        TearDown();
        SetUp();
        c.arrange(root_);
        const Outcome correct = run("correct " + rootArg());
        EXPECT_EQ(correct.exit_code, c.exit_code) << correct.out << correct.err;
        // A failing run still prints its progress lines; only the exit code carries the outcome.
        EXPECT_NE(correct.out, "") << "the progress lines still come";
        EXPECT_EQ(run("status " + rootArg()).exit_code, c.exit_code) << "correct and status agree";
    }
}

// The reader of the progress lines goes away: the run still installs every
// library, and its exit code still tells whether they are right (141 would be
// death by SIGPIPE).
TEST_F(CliTest, CorrectFinishesWhenItsReaderGoesAway) {
    struct Case {
        const char* name;
        const char* shell;  // %s is the command; prints the command's exit code
        bool libs;
    };
    // The first two cases close the pipe after ten bytes; in the last two the pipe's reader has
    // already exited. PIPESTATUS[0] and $? echo the program's own exit code, not the reader's.
    const std::vector<Case> cases = {
        {"head -c 10", "%s | head -c 10 >/dev/null; echo ${PIPESTATUS[0]}", true},
        {"head -c 10, nothing to install", "%s | head -c 10 >/dev/null; echo ${PIPESTATUS[0]}", false},
        // The reader is gone before the first line: every write fails.
        {"reader gone before the first line", "exec 3> >(true); wait $!; %s >&3; echo $?", true},
        {"reader gone, nothing to install", "exec 3> >(true); wait $!; %s >&3; echo $?", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        // The link gives the pass a removal line to write as well as its copying lines.
        fs::create_symlink("/usr/lib/libssl.so.1.0.2", root_ / "lib/libssl.so.1.0.0");
        // Without the libs folder the libraries cannot come right, so the expected code becomes 1.
        if (!c.libs) fs::remove_all(root_ / kPluginFolder / "libs");
        std::string script = c.shell;
        // Puts the program and its arguments in place of %s; standard error is discarded, so only
        // the echoed code reaches the .rc file.
        script.replace(script.find("%s"), 2, std::string(CORVEXIN_BINARY) + " correct " + rootArg() + " 2>/dev/null");
        const fs::path rc = root_.string() + ".rc";
        // bash is needed for PIPESTATUS and process substitution; the echoed code lands in a file
        // beside the root.
        const int status = std::system(("bash -c '" + script + "' >" + rc.string()).c_str());
        // Only the shell has to succeed; the program's own code is read from the file.
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << script;
        // 0 when the libraries came right and 1 when there was nothing to install.
        EXPECT_EQ(slurp(rc), c.libs ? "0\n" : "1\n");
        fs::remove(rc);
        EXPECT_EQ(run("status " + rootArg()).exit_code, c.libs ? 0 : 1) << "every library installed";
    }
}

// A full disk behind standard output: the run installs every library, exits
// on what it did, and says once on standard error that its lines are lost.
TEST_F(CliTest, CorrectFinishesWithAFullDiskBehindItsOutput) {
    fs::create_symlink("/usr/lib/libssl.so.1.0.2", root_ / "lib/libssl.so.1.0.0");
    const fs::path err = root_.string() + ".err";
    // Every write to /dev/full fails with no space left, while standard error goes to a file that
    // is checked below.
    const std::string command =
        std::string(CORVEXIN_BINARY) + " correct " + rootArg() + " >/dev/full 2>" + err.string();
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << command;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The whole error file is compared, so the notice must appear exactly once, however many lines
    // were dropped.
    EXPECT_EQ(slurp(err),
              "Corvexin: a progress line could not be written ([Errno 28] No space left on device: "
              "'<standard output>'); lines that cannot be written are dropped\n");
    fs::remove(err);
    EXPECT_EQ(run("status " + rootArg()).exit_code, 0) << "every library installed";
}

TEST_F(CliTest, StatusNamesLinksMissingFilesAndWrongBytes) {
    // A regular file with old bytes and mode 0644, plus a relative link whose target is absent,
    // plus two missing names: this covers the kinds that status reports.
    std::ofstream(root_ / "usr/lib/libcrypto.so.1.0.0") << "old bytes";
    fs::permissions(root_ / "usr/lib/libcrypto.so.1.0.0", fs::perms(0644));
    fs::create_symlink("libssl.so.1.0.2", root_ / "usr/lib/libssl.so.1.0.0");
    const Outcome status = run("status " + rootArg());
    EXPECT_EQ(status.exit_code, 1);
    EXPECT_EQ(status.out,
              "/usr/lib/libcrypto.so.1.0.0: regular file, bytes differ from source, mode 0644\n"
              "/usr/lib/libssl.so.1.0.0: link -> libssl.so.1.0.2 (dangling)\n"
              "/lib/libcrypto.so.1.0.0: missing\n"
              "/lib/libssl.so.1.0.0: missing\n");
}

// Every entry under the root's /lib and /usr/lib: its kind, and its bytes or
// link target.
std::map<std::string, std::string> libraryFolders(const fs::path& root) {
    // Keyed by path relative to the root, so two snapshots are equal only when every entry's kind,
    // mode, bytes or link target is unchanged.
    std::map<std::string, std::string> entries;
    for (const char* folder : {"lib", "usr/lib"}) {
        for (const auto& entry : fs::directory_iterator(root / folder)) {
            const std::string name = fs::relative(entry.path(), root).string();
            // Skips the plug-in tree, which sits under usr/lib but is not a destination.
            if (name.starts_with("usr/lib/enigma2")) continue;
            if (entry.is_symlink()) {
                entries[name] = "link -> " + fs::read_symlink(entry.path()).string();
            } else if (entry.is_regular_file()) {
                // The mode is recorded as a number, so a change of permissions alone also makes
                // the snapshots differ.
                entries[name] = "file " + std::to_string(static_cast<unsigned>(entry.status().permissions())) + " " +
                                slurp(entry.path());
            } else {
                entries[name] = "other";
            }
        }
    }
    return entries;
}

// A damaged library in the plug-in's folder never reaches /lib or /usr/lib:
// each pass ends with one line naming it and what is wrong, correct exits 1,
// status names it, and every destination stays as it was.
TEST_F(CliTest, DamagedSourceIsReportedAndNothingIsTouched) {
    // Each case damages libcrypto in the plug-in's libs folder or its checksum list, then checks
    // that both passes stop on it.
    const fs::path libs = root_ / kPluginFolder / "libs";
    const std::string crypto = slurp(libs / "libcrypto.so.1.0.0");
    const std::string ssl = slurp(libs / "libssl.so.1.0.0");
    const std::string source = test_support::kCryptoSource;
    const std::string machine = machineName(runningProgramIdentity().machine);
    const std::string not_elf = "not an ELF shared object for this machine (" + machine + "): ";
    const std::string mismatch = "does not match the package's checksum";
    // A checksum list in the two-space layout: a hex digest, two spaces and a name on each line.
    const auto listOf = [&](const std::string& crypto_bytes) {
        return Sha256::hexOf(crypto_bytes) + "  libcrypto.so.1.0.0\n" + Sha256::hexOf(ssl) + "  libssl.so.1.0.0\n";
    };
    std::string flipped = crypto;
    // Flips one bit of the byte a third of the way in, leaving the size unchanged.
    flipped[flipped.size() / 3] ^= 0x01;
    // A small library built for another machine; its own digest goes in the list, so only the ELF
    // checks can reject it.
    const std::string foreign = test_support::tinyLibrary("libcrypto.so.1.0.0", "x", test_support::otherMachine());
    const std::string text = "not a library\n";
    struct Case {
        const char* name;
        std::string crypto_bytes;
        std::string list;  // "" for a folder in the list's place
        std::string error;   // after the source's path and ": "
        std::string status;  // after "source damaged: "
    };
    // Where the list holds the damaged bytes' own digest, the checksum passes and the ELF checks
    // decide; otherwise the checksum fails first. An empty list field puts a folder in the list's
    // place, so the list cannot be read.
    const std::vector<Case> cases = {
        {"first half", crypto.substr(0, crypto.size() / 2), listOf(crypto), mismatch, "checksum mismatch"},
        {"one flipped byte", flipped, listOf(crypto), mismatch, "checksum mismatch"},
        {"empty", "", listOf(crypto), mismatch, "checksum mismatch"},
        {"another machine's", foreign, listOf(foreign), not_elf + "built for " + describe(test_support::otherMachine()),
         not_elf + "built for " + describe(test_support::otherMachine())},
        {"a text file", text, listOf(text), not_elf + "not an ELF file", not_elf + "not an ELF file"},
        {"libssl under libcrypto's name", ssl, listOf(ssl), not_elf + "its DT_SONAME is not libcrypto.so.1.0.0",
         not_elf + "its DT_SONAME is not libcrypto.so.1.0.0"},
        {"no entry in the list", crypto, Sha256::hexOf(ssl) + "  libssl.so.1.0.0\n",
         "not listed in the package's checksums (SHA256SUMS)", "not in the package's checksums"},
        {"a list that cannot be read", crypto, "",
         "cannot be checked against the package's checksums: [Errno 21] Is a directory: '" +
             std::string(host::kPluginPath) + "/libs/SHA256SUMS'",
         "the package's checksums cannot be read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        // trunc lets the empty case leave a zero-byte source.
        std::ofstream(libs / "libcrypto.so.1.0.0", std::ios::binary | std::ios::trunc) << c.crypto_bytes;
        fs::remove(libs / "SHA256SUMS");
        if (c.list.empty()) {
            fs::create_directory(libs / "SHA256SUMS");
        } else {
            std::ofstream(libs / "SHA256SUMS", std::ios::binary) << c.list;
        }
        // Destinations start out mixed: an absolute link to a working 1.0.2 library, a relative
        // link, an older regular file and an exact copy of libssl.
        std::ofstream(root_ / "usr/lib/libcrypto.so.1.0.2") << "working library";
        fs::create_symlink("/usr/lib/libcrypto.so.1.0.2", root_ / "lib/libcrypto.so.1.0.0");
        fs::create_symlink("libssl.so.0.9.8", root_ / "lib/libssl.so.1.0.0");
        std::ofstream(root_ / "usr/lib/libcrypto.so.1.0.0") << "an older libcrypto";
        fs::copy_file(libs / "libssl.so.1.0.0", root_ / "usr/lib/libssl.so.1.0.0");
        fs::permissions(root_ / "usr/lib/libssl.so.1.0.0", fs::perms(0755));
        // This snapshot must equal the one taken after the run, which shows that no destination
        // was touched.
        const std::map<std::string, std::string> before = libraryFolders(root_);

        const Outcome correct = run("correct " + rootArg());

        // Each of the two passes prints the opening lines and one error line naming the source's
        // path and the case's error.
        const std::string pass = test_support::kOpening + test_support::errorLine(source + ": " + c.error);
        EXPECT_EQ(correct.out, pass + pass);
        EXPECT_EQ(correct.exit_code, 1);
        EXPECT_EQ(libraryFolders(root_), before);
        const Outcome status = run("status " + rootArg());
        EXPECT_EQ(status.exit_code, 1);
        // The status line follows the link to the working library, whose bytes and mode 0644
        // differ from the source's, and then says why the source is damaged.
        EXPECT_NE(status.out.find("/lib/libcrypto.so.1.0.0: link -> /usr/lib/libcrypto.so.1.0.2, bytes differ from "
                                  "source, mode 0644; source damaged: " + c.status + "\n"),
                  std::string::npos)
            << status.out;
    }
}

TEST_F(CliTest, UsageErrorsExitTwoAndHelpExitsZero) {
    struct Case {
        const char* arguments;
        int exit_code;
    };
    // No command, an unknown command or option, a bare session, and a session rooted at / however
    // it is spelled are all usage errors; help for each command exits 0.
    for (const Case& c : {Case{"", 2}, Case{"frobnicate", 2}, Case{"correct --bogus", 2}, Case{"--help", 0},
                          Case{"correct --help", 0}, Case{"status --help", 0}, Case{"demo --help", 0},
                          Case{"session --help", 0}, Case{"session", 2}, Case{"session --root /", 2},
                          Case{"session --root //", 2}, Case{"session --root /./usr/..", 2}}) {
        EXPECT_EQ(run(c.arguments).exit_code, c.exit_code) << c.arguments;
    }
}

TEST_F(CliTest, VersionPrintsTheBuildsVersionAlone) {
    const Outcome version = run("--version");
    EXPECT_EQ(version.exit_code, 0);
    // The flag prints the version fixed at build time and nothing else.
    EXPECT_EQ(version.out, "corvexin " CORVEXIN_VERSION "\n");
    EXPECT_EQ(version.err, "");
}

TEST_F(CliTest, SessionRefusesTheSystemRootAndCorrectAndStatusKeepIt) {
    // The session is refused before anything boots: no standard output, and an error that names /.
    const Outcome session = run("session --root / --keys OK");
    EXPECT_EQ(session.exit_code, 2);
    EXPECT_EQ(session.out, "") << "nothing booted";
    EXPECT_NE(session.err.find("'/' is the system's own root"), std::string::npos) << session.err;
    fs::create_symlink("/", root_ / "slash");
    // Under qemu-arm -L (the armhf suite) every absolute path that exists in
    // the emulator's library root, "/" included, is taken from there, while a
    // link to "/" leads to the real one: to this process as to the program,
    // the two are different folders, so the check means nothing there.
    if (fs::equivalent(root_ / "slash", "/")) {
        EXPECT_EQ(run("session --root " + (root_ / "slash").string()).exit_code, 2) << "a link to / is / too";
    }

    // correct and status still take / as their default root, as their help shows.
    const Outcome correct = run("correct --help");
    EXPECT_NE(correct.out.find("--root TEXT=/"), std::string::npos) << correct.out;
    const Outcome status = run("status --help");
    EXPECT_NE(status.out.find("--root TEXT=/"), std::string::npos) << status.out;
}

TEST_F(CliTest, CorrectRunsWithASettingsFileThatCannotBeRead) {
    // A folder at the settings path makes the file unreadable; correct warns on standard error and
    // still exits 0.
    fs::create_directories(root_ / "etc/enigma2/settings");
    const Outcome correct = run("correct " + rootArg());
    EXPECT_EQ(correct.exit_code, 0) << correct.err;
    EXPECT_NE(correct.err.find("cannot read the settings file '/etc/enigma2/settings'"), std::string::npos)
        << correct.err;
    EXPECT_EQ(run("status " + rootArg()).exit_code, 0) << "the libraries do not depend on the setting";
    // The folder is still there afterwards, so the run did not replace the settings path.
    EXPECT_TRUE(fs::is_directory(root_ / "etc/enigma2/settings"));
}

TEST_F(CliTest, CorrectWithoutSkinFailsNamingThePath) {
    // Without the skin file the plug-in does not load: nothing goes to standard output, the exit
    // code is nonzero and the error names the file's path within the root.
    fs::remove(root_ / kPluginFolder / "skin/skin.xml");
    const Outcome correct = run("correct " + rootArg());
    EXPECT_NE(correct.exit_code, 0);
    EXPECT_EQ(correct.out, "");
    EXPECT_NE(correct.err.find("/usr/lib/enigma2/python/Plugins/Extensions/Corvexin/skin/skin.xml"), std::string::npos)
        << correct.err;
}

TEST_F(CliTest, DemoRunsAgainAndAgainAndRefusesForeignFolders) {
    const fs::path sandbox = root_ / "sandbox";
    // Two rounds show that the demo rebuilds a sandbox made by an earlier demo.
    for (int round = 0; round < 2; ++round) {
        const Outcome demo = run("demo --root " + sandbox.string());
        EXPECT_EQ(demo.exit_code, 0) << demo.out << demo.err;
    }
    EXPECT_EQ(run("status --root " + sandbox.string()).exit_code, 0);

    // A folder holding a foreign file is refused, the error names that folder, and the file keeps
    // its bytes.
    std::ofstream(root_ / "precious.txt") << "keep me";
    const Outcome refused = run("demo --root " + root_.string());
    EXPECT_NE(refused.exit_code, 0);
    EXPECT_NE(refused.err.find(root_.string()), std::string::npos) << refused.err;
    EXPECT_EQ(slurp(root_ / "precious.txt"), "keep me");
}

}  // namespace
}  // namespace corvexin::app
