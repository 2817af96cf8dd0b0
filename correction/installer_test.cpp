// The installer on the in-memory file system: results only (progress lines,
// bytes, modes, inodes, times, what a power cut would leave), never how it
// got there. installer_disk_test.cpp runs it on a real disk.
#include "correction/installer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/path.h"
#include "base/sha256.h"
#include "correction/source_check.h"
#include "testing/captured_output.h"
#include "testing/faulty_file_system.h"
#include "testing/in_memory_file_system.h"
#include "testing/progress_lines.h"
#include "testing/tiny_library.h"

namespace corvexin {
namespace {

using ::testing::ElementsAre;
using namespace test_support;

std::string twice(const std::string& pass) { return pass + pass; }

const std::vector<LibraryPair> kPairs = {
    {kCryptoSource, kUsrCrypto},
    {kSslSource, kUsrSsl},
    {kCryptoSource, kLibCrypto},
    {kSslSource, kLibSsl},
};

// A receiver's file system in memory: the plug-in's two libraries, empty /lib
// and /usr/lib; every call through a FaultyFileSystem.
class InstallerTest : public ::testing::Test {
protected:
    InstallerTest() {
        fs.putFile(kCryptoSource, crypto, 0644);
        fs.putFile(kSslSource, ssl, 0644);
        fs.putFolder("/lib");
        fs.putFolder("/usr/lib");
    }

    void expectInstalled(const std::string& destination) {
        const host::EntryStatus status = fs.lstat(destination);
        EXPECT_EQ(status.kind, host::EntryKind::Regular) << destination;
        EXPECT_EQ(status.mode, 0755u) << destination;
        EXPECT_EQ(fs.content(destination), destination.find("crypto") != std::string::npos ? crypto : ssl)
            << destination;
    }

    void expectAllInstalled() {
        for (const std::string& destination : kDestinations) expectInstalled(destination);
    }

    // No temp file, and nothing but what the test put there, in a folder.
    void expectOnlyLibrariesIn(const std::string& folder) {
        for (const std::string& name : fs.entries(folder)) {
            EXPECT_TRUE(name == "libcrypto.so.1.0.0" || name == "libssl.so.1.0.0" || name == "enigma2" ||
                        name.starts_with("target"))
                << folder << "/" << name;
        }
    }

    std::vector<std::uint64_t> inodes() {
        std::vector<std::uint64_t> result;
        for (const std::string& destination : kDestinations) result.push_back(fs.lstat(destination).inode);
        return result;
    }

    const std::string crypto = tinyLibrary("libcrypto.so.1.0.0", std::string(5000, 'C') + "crypto end");
    const std::string ssl = tinyLibrary("libssl.so.1.0.0", std::string(3000, 'S') + "ssl end");
    host::InMemoryFileSystem fs;
    host::FaultyFileSystem files{fs};
    host::CapturedOutput out;
    LibraryInstaller installer{files, out, kPairs};
};

TEST_F(InstallerTest, CleanRunWritesTheFourteenLinesInstallsEveryLibraryAndSaysSo) {
    EXPECT_TRUE(installer.symlinks());
    EXPECT_EQ(out.text(), cleanRun());
    expectAllInstalled();
    expectOnlyLibrariesIn("/lib");
    expectOnlyLibrariesIn("/usr/lib");
}

TEST_F(InstallerTest, LinksAreRemovedWithALineAndReplacedByRealFiles) {
    struct Link {
        std::string path;
        std::string target;
    };
    struct Case {
        const char* name;
        std::vector<Link> links;
        std::function<bool(LibraryInstaller&)> run;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"link in /lib", {{kLibSsl, "/usr/lib/target-ssl"}}, [](LibraryInstaller& i) { return i.symlinks(); },
         passWith(removalLine(kLibSsl)) + std::string(kCleanPass)},
        {"both links in /lib, crypto first",
         {{kLibSsl, "target-ssl"}, {kLibCrypto, "/usr/lib/target-crypto"}},
         [](LibraryInstaller& i) { return i.symlinks(); },
         passWith(removalLine(kLibCrypto) + removalLine(kLibSsl)) + std::string(kCleanPass)},
        {"dangling link", {{kLibCrypto, "/nowhere/libcrypto.so.0.9.8"}},
         [](LibraryInstaller& i) { return i.symlinks(); }, passWith(removalLine(kLibCrypto)) + std::string(kCleanPass)},
        {"link in /usr/lib, its own pass",
         {{kUsrCrypto, "/usr/lib/target-crypto"}},
         [](LibraryInstaller& i) { return i.check_and_remove_symlinks("/usr/lib"); },
         passWith(removalLine(kUsrCrypto))},
        // The "/lib" pass already replaces the /usr/lib link with a real file
        // when it installs rows 1 and 2, so no pass finds a link to remove.
        {"link in /usr/lib, whole run",
         {{kUsrCrypto, "/usr/lib/target-crypto"}},
         [](LibraryInstaller& i) { return i.symlinks(); },
         cleanRun()},
        {"all four links to other versions",
         {{kLibCrypto, "target-crypto"},
          {kLibSsl, "target-ssl"},
          {kUsrCrypto, "../../lib/target-crypto"},
          {kUsrSsl, "/lib/target-ssl"}},
         [](LibraryInstaller& i) { return i.symlinks(); },
         passWith(removalLine(kLibCrypto) + removalLine(kLibSsl)) + std::string(kCleanPass)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host::InMemoryFileSystem fresh;
        fresh.putFile(kCryptoSource, crypto, 0644);
        fresh.putFile(kSslSource, ssl, 0644);
        fresh.putFile("/usr/lib/target-crypto", "old crypto", 0644);
        fresh.putFile("/usr/lib/target-ssl", "old ssl", 0644);
        fresh.putFile("/lib/target-crypto", "old crypto", 0644);
        fresh.putFile("/lib/target-ssl", "old ssl", 0644);
        for (const Link& link : c.links) fresh.putLink(link.path, link.target);
        host::CapturedOutput fresh_out;
        LibraryInstaller fresh_installer(fresh, fresh_out, kPairs);

        EXPECT_TRUE(c.run(fresh_installer));

        EXPECT_EQ(fresh_out.text(), c.expected);
        for (const Link& link : c.links) {
            const host::EntryStatus status = fresh.lstat(link.path);
            EXPECT_EQ(status.kind, host::EntryKind::Regular) << link.path;
            EXPECT_EQ(status.mode, 0755u) << link.path;
        }
        // What the links pointed to is untouched.
        for (const char* target : {"/usr/lib/target-crypto", "/lib/target-crypto"}) {
            EXPECT_EQ(fresh.content(target), "old crypto");
        }
        for (const char* target : {"/usr/lib/target-ssl", "/lib/target-ssl"}) EXPECT_EQ(fresh.content(target), "old ssl");
    }
}

TEST_F(InstallerTest, LinksToASentinelLeaveTheSentinelAsItWas) {
    fs.putFile("/sentinel", "sentinel bytes", 0600);
    const host::FileTime long_ago{1'000'000'000, 0};
    fs.putTimes("/sentinel", long_ago, long_ago);
    fs.putLink(kLibSsl, "/sentinel");
    fs.putLink(kUsrCrypto, "../../sentinel");
    fs.putLink(kUsrSsl, "/usr/../sentinel");

    installer.symlinks();

    const host::EntryStatus sentinel = fs.lstat("/sentinel");
    EXPECT_EQ(fs.content("/sentinel"), "sentinel bytes");
    EXPECT_EQ(sentinel.mode, 0600u);
    EXPECT_EQ(sentinel.modified, long_ago);
    expectAllInstalled();
}

TEST_F(InstallerTest, RegularFileIsOverwrittenWithoutARemovalLine) {
    fs.putFile(kLibCrypto, "an older libcrypto", 0644);
    fs.putFile(kUsrSsl, ssl, 0644);  // right bytes, wrong mode
    EXPECT_TRUE(installer.symlinks());
    EXPECT_EQ(out.text(), cleanRun());
    expectAllInstalled();
}

TEST_F(InstallerTest, LinkWhoseRemovalFailsGivesItsLineAndTheCopiesStillRun) {
    fs.putFile("/sentinel", "sentinel bytes");
    fs.putLink(kLibSsl, "/sentinel");
    // The link goes by a copy renamed over it (see
    // LinkIsNeverLeftMissingWhenAnEarlierRowFails).
    files.failNext("renameOver", EACCES, kLibSsl);

    EXPECT_TRUE(installer.symlinks());

    EXPECT_EQ(out.text(), passWith(removalLine(kLibSsl) +
                                   "Corvexin - Error removing symbolic link /lib/libssl.so.1.0.0: "
                                   "[Errno 13] Permission denied: '/lib/libssl.so.1.0.0'\n") +
                              std::string(kCleanPass));
    // Row 4 replaced the link itself all the same.
    expectAllInstalled();
    EXPECT_EQ(fs.content("/sentinel"), "sentinel bytes");
    expectOnlyLibrariesIn("/lib");
}

// Regression: the link was unlinked at the removal step and its library only
// copied with the "/lib" rows, after the "/usr/lib" rows. A "/usr/lib" that
// takes no file (full, read-only) ended the pass in between and left
// "/lib/libcrypto.so.1.0.0" missing; a power cut there did the same.
TEST_F(InstallerTest, LinkIsNeverLeftMissingWhenAnEarlierRowFails) {
    fs.putFile("/sentinel", "sentinel bytes", 0600);
    fs.putLink(kLibCrypto, "/sentinel");
    files.failAlways("renameOver", EROFS, kUsrCrypto);

    EXPECT_FALSE(installer.symlinks());

    const std::string error = errorLine("[Errno 30] Read-only file system: '/usr/lib/libcrypto.so.1.0.0'");
    EXPECT_EQ(out.text(), kOpening + removalLine(kLibCrypto) + copyLine("/usr/lib/") + error + kOpening +
                              copyLine("/usr/lib/") + error);
    expectInstalled(kLibCrypto);
    EXPECT_EQ(fs.content("/sentinel"), "sentinel bytes");
    EXPECT_FALSE(fs.exists(kLibSsl));  // never a link: the "/lib" rows did not run
    expectOnlyLibrariesIn("/usr/lib");
}

// Regression: stale temp files were removed only by a replacement of their
// destination. When that removal failed (a read error on the folder) and the
// replacement itself succeeded, the destination was right from then on and
// no later run ever removed them.
TEST_F(InstallerTest, LeftoverTempBesideARightDestinationIsRemoved) {
    installer.symlinks();
    fs.putFile("/usr/lib/.libssl.so.1.0.0.corvexin-0123456789abcdef", "half a library", 0600);
    out.clear();

    EXPECT_TRUE(installer.symlinks());

    EXPECT_EQ(out.text(), cleanRun());
    expectAllInstalled();
    expectOnlyLibrariesIn("/usr/lib");
}

TEST_F(InstallerTest, MissingSourceStopsEachPassBeforeAnyLinkGoes) {
    struct Case {
        const char* name;
        std::function<void(host::InMemoryFileSystem&)> break_source;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"libcrypto missing", [](host::InMemoryFileSystem& f) { f.unlink(kCryptoSource); },
         "[Errno 2] No such file or directory: '" + kCryptoSource + "'"},
        {"libssl missing", [](host::InMemoryFileSystem& f) { f.unlink(kSslSource); },
         "[Errno 2] No such file or directory: '" + kSslSource + "'"},
        {"libssl a dangling link", [](host::InMemoryFileSystem& f) { f.putLink(kSslSource, "libssl.so.1.0.2"); },
         "[Errno 2] No such file or directory: '" + kSslSource + "'"},
        {"libcrypto a folder",
         [](host::InMemoryFileSystem& f) {
             f.unlink(kCryptoSource);
             f.putFolder(kCryptoSource);
         },
         "[Errno 21] Is a directory: '" + kCryptoSource + "'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host::InMemoryFileSystem fresh;
        fresh.putFile(kCryptoSource, crypto, 0644);
        fresh.putFile(kSslSource, ssl, 0644);
        fresh.putFile("/usr/lib/libcrypto.so.1.0.2", "working library");
        fresh.putLink(kLibCrypto, "/usr/lib/libcrypto.so.1.0.2");
        fresh.putLink(kUsrCrypto, "libcrypto.so.1.0.2");
        c.break_source(fresh);
        host::CapturedOutput fresh_out;

        EXPECT_FALSE(LibraryInstaller(fresh, fresh_out, kPairs).symlinks());

        EXPECT_EQ(fresh_out.text(), twice(kOpening + errorLine(c.error)));
        EXPECT_EQ(fresh.lstat(kLibCrypto).kind, host::EntryKind::Symlink);
        EXPECT_EQ(fresh.lstat(kUsrCrypto).kind, host::EntryKind::Symlink);
        EXPECT_FALSE(fresh.exists(kLibSsl));
        EXPECT_FALSE(fresh.exists(kUsrSsl));
        EXPECT_EQ(fresh.content("/usr/lib/libcrypto.so.1.0.2"), "working library");
    }
}

std::string checksumsOf(const std::vector<std::pair<std::string, std::string>>& files) {
    std::string list;
    for (const auto& [name, bytes] : files) list += Sha256::hexOf(bytes) + "  " + name + "\n";
    return list;
}

// A damaged source is never copied: each pass ends at once with a line naming
// it and what is wrong, before any link goes, and every destination stays as
// it was, byte for byte and kind for kind.
TEST_F(InstallerTest, DamagedSourceIsNeverCopiedAndLeavesEveryDestinationAsItWas) {
    const std::string libs = host::directoryPart(kCryptoSource);
    const std::string list = libs + "/SHA256SUMS";
    const std::string machine = machineName(runningProgramIdentity().machine);
    const std::string not_elf = ": not an ELF shared object for this machine (" + machine + "): ";
    const std::string mismatch = kCryptoSource + ": does not match the package's checksum";
    std::string flipped = crypto;
    flipped[flipped.size() / 2] ^= 0x10;
    const std::string text = "libcrypto.so.1.0.0 is not here: this is a text file.\n";
    const std::string foreign = tinyLibrary("libcrypto.so.1.0.0", "crypto end", otherMachine());
    const std::string good_list = checksumsOf({{"libcrypto.so.1.0.0", crypto}, {"libssl.so.1.0.0", ssl}});
    struct Case {
        const char* name;
        std::string crypto_bytes;  // what the plug-in's libcrypto holds
        std::optional<std::string> checksums;  // the list's text; none: no list
        std::string error;
        std::string status;  // what `corvexin status` says of the source
    };
    const std::vector<Case> cases = {
        {"truncated to its first half", crypto.substr(0, crypto.size() / 2), good_list, mismatch,
         "checksum mismatch"},
        {"one flipped byte", flipped, good_list, mismatch, "checksum mismatch"},
        {"empty", "", good_list, mismatch, "checksum mismatch"},
        {"truncated, no list", crypto.substr(0, 40), std::nullopt, kCryptoSource + not_elf + "truncated",
         "not an ELF shared object for this machine (" + machine + "): truncated"},
        {"empty, no list", "", std::nullopt, kCryptoSource + not_elf + "not an ELF file",
         "not an ELF shared object for this machine (" + machine + "): not an ELF file"},
        {"another machine's library, listed", foreign,
         checksumsOf({{"libcrypto.so.1.0.0", foreign}, {"libssl.so.1.0.0", ssl}}),
         kCryptoSource + not_elf + "built for " + describe(otherMachine()),
         "not an ELF shared object for this machine (" + machine + "): built for " + describe(otherMachine())},
        {"a text file, listed", text, checksumsOf({{"libcrypto.so.1.0.0", text}, {"libssl.so.1.0.0", ssl}}),
         kCryptoSource + not_elf + "not an ELF file",
         "not an ELF shared object for this machine (" + machine + "): not an ELF file"},
        {"libssl under libcrypto's name, listed", ssl,
         checksumsOf({{"libcrypto.so.1.0.0", ssl}, {"libssl.so.1.0.0", ssl}}),
         kCryptoSource + not_elf + "its DT_SONAME is not libcrypto.so.1.0.0",
         "not an ELF shared object for this machine (" + machine + "): its DT_SONAME is not libcrypto.so.1.0.0"},
        {"a program, not a library", tinyLibrary("libcrypto.so.1.0.0", "", runningProgramIdentity(), 2),
         std::nullopt, kCryptoSource + not_elf + "an ELF file of type 2, not a shared object (ET_DYN)",
         "not an ELF shared object for this machine (" + machine +
             "): an ELF file of type 2, not a shared object (ET_DYN)"},
        {"no entry in the list", crypto, checksumsOf({{"libssl.so.1.0.0", ssl}}),
         kCryptoSource + ": not listed in the package's checksums (SHA256SUMS)", "not in the package's checksums"},
        {"a list that is no list", crypto, "these are not sums\n",
         kCryptoSource + ": cannot be checked against the package's checksums: " + list +
             ": line 1 is not in sha256sum's format",
         "the package's checksums cannot be read"},
        {"a list that cannot be read", crypto, "",
         kCryptoSource + ": cannot be checked against the package's checksums: [Errno 13] Permission denied: '" +
             list + "'",
         "the package's checksums cannot be read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host::InMemoryFileSystem fresh;
        fresh.putFile(kCryptoSource, c.crypto_bytes, 0644);
        fresh.putFile(kSslSource, ssl, 0644);
        if (c.checksums) fresh.putFile(list, *c.checksums, 0644);
        // Every kind a destination can be: a link to a working library, a
        // dangling link, an old file, a right copy, a missing one.
        fresh.putFile("/usr/lib/libcrypto.so.1.0.2", "working library");
        fresh.putLink(kLibCrypto, "/usr/lib/libcrypto.so.1.0.2");
        fresh.putLink(kLibSsl, "libssl.so.0.9.8");
        fresh.putFile(kUsrCrypto, "an older libcrypto", 0644);
        fresh.putFile(kUsrSsl, ssl, 0755);
        fresh.putFile("/usr/lib/.libcrypto.so.1.0.0.corvexin-0123456789abcdef", "half a library", 0600);
        host::FaultyFileSystem faulty(fresh);
        if (c.name == std::string("a list that cannot be read")) faulty.failAlways("openRead", EACCES, list);
        const host::InMemoryFileSystem::Tree before = fresh.tree();
        host::CapturedOutput fresh_out;

        EXPECT_FALSE(LibraryInstaller(faulty, fresh_out, kPairs).symlinks());

        EXPECT_EQ(fresh_out.text(), twice(kOpening + errorLine(c.error)));
        EXPECT_EQ(fresh.tree(), before);
        const std::optional<SourceDamage> damage = SourceChecks(faulty).check(kCryptoSource);
        ASSERT_TRUE(damage.has_value());
        EXPECT_EQ(damage->summary, c.status);
        EXPECT_EQ(damage->message, c.error);
    }
}

// The same sources with their list, or without one, install as before.
TEST_F(InstallerTest, SoundSourcesPassWithTheirListOrWithoutOne) {
    for (const bool with_list : {true, false}) {
        SCOPED_TRACE(with_list ? "with a list" : "without a list");
        host::InMemoryFileSystem fresh;
        fresh.putFile(kCryptoSource, crypto, 0644);
        fresh.putFile(kSslSource, ssl, 0644);
        // Entries of other files, and sha256sum's binary mark, are no fault.
        if (with_list) {
            fresh.putFile(host::directoryPart(kCryptoSource) + "/SHA256SUMS",
                          Sha256::hexOf(ssl) + " *libssl.so.1.0.0\n" + Sha256::hexOf("x") + "  README\n\n" +
                              Sha256::hexOf(crypto) + "  libcrypto.so.1.0.0");
        }
        fresh.putFolder("/lib");
        fresh.putFolder("/usr/lib");
        host::CapturedOutput fresh_out;
        EXPECT_TRUE(LibraryInstaller(fresh, fresh_out, kPairs).symlinks());
        EXPECT_EQ(fresh_out.text(), cleanRun());
        for (const std::string& destination : kDestinations) {
            EXPECT_EQ(fresh.content(destination), destination.find("crypto") != std::string::npos ? crypto : ssl);
        }
    }
}

// A power cut in the middle of an upgrade of the plug-in's package: opkg
// writes each file in place, so the folder holds the old list with part of
// the new library, or the new list with the old library. The next periodic
// run must leave the old libraries, installed by the last one, in place.
TEST_F(InstallerTest, UpgradeCutHalfWayDoesNotSpreadAtTheNextPeriodicRun) {
    const std::string list = host::directoryPart(kCryptoSource) + "/SHA256SUMS";
    const std::string new_crypto = tinyLibrary("libcrypto.so.1.0.0", std::string(9000, 'N') + "new crypto");
    const std::string old_list = checksumsOf({{"libcrypto.so.1.0.0", crypto}, {"libssl.so.1.0.0", ssl}});
    const std::string new_list = checksumsOf({{"libcrypto.so.1.0.0", new_crypto}, {"libssl.so.1.0.0", ssl}});
    struct Case {
        const char* name;
        std::string crypto_bytes;
        std::string list_text;
    };
    const std::vector<Case> cases = {
        {"old list, new library half written", new_crypto.substr(0, new_crypto.size() / 2), old_list},
        {"old list, new library whole", new_crypto, old_list},
        {"new list, old library", crypto, new_list},
        {"new list, new library half written", new_crypto.substr(0, new_crypto.size() / 2), new_list},
        {"list cut short, old library", crypto, old_list.substr(0, 70)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host::InMemoryFileSystem fresh;
        fresh.putFile(kCryptoSource, crypto, 0644);
        fresh.putFile(kSslSource, ssl, 0644);
        fresh.putFile(list, old_list, 0644);
        fresh.putFolder("/lib");
        fresh.putFolder("/usr/lib");
        host::CapturedOutput first_out;
        ASSERT_TRUE(LibraryInstaller(fresh, first_out, kPairs).symlinks());
        const host::InMemoryFileSystem::Tree installed = fresh.tree();

        fresh.putFile(kCryptoSource, c.crypto_bytes, 0644);
        fresh.putFile(list, c.list_text, 0644);
        const host::InMemoryFileSystem::Tree upgrade_cut = fresh.tree();
        host::CapturedOutput periodic_out;

        EXPECT_FALSE(LibraryInstaller(fresh, periodic_out, kPairs).symlinks());

        EXPECT_EQ(fresh.tree(), upgrade_cut);
        for (const std::string& destination : kDestinations) {
            EXPECT_EQ(fresh.content(destination), installed.at(destination).content) << destination;
        }
        EXPECT_THAT(periodic_out.text(), ::testing::StartsWith(kOpening + "Corvexin - An error occurred: " +
                                                               kCryptoSource + ": "));
    }
}

// A source rewritten after its check (an upgrade while the installer runs)
// is never copied: the copy is refused before it takes the name.
TEST_F(InstallerTest, SourceRewrittenAfterItsCheckIsNotCopied) {
    fs.putFile(kLibSsl, "an older libssl", 0644);
    bool rewritten = false;
    fs.afterEachChange = [&](std::string_view) {
        if (rewritten) return;
        rewritten = true;
        fs.putBytesAt(kSslSource, 10, "XX");
    };

    EXPECT_FALSE(installer.check_and_remove_symlinks("/lib"));

    EXPECT_THAT(out.text(), ::testing::HasSubstr(errorLine(kSslSource + ": changed after it was checked; nothing "
                                                                        "was copied from it")));
    EXPECT_EQ(fs.content(kLibSsl), "an older libssl");
}

TEST_F(InstallerTest, FailedCopyEndsThePassWithTheErrorLine) {
    fs.putFile(kUsrCrypto, crypto, 0755);  // right: needs no write
    files.failAlways("write", ENOSPC, "/usr/lib");

    EXPECT_FALSE(installer.symlinks());

    const std::string pass = kOpening + copyLine("/usr/lib/") + copyLine("/usr/lib/") +
                             errorLine("[Errno 28] No space left on device: '/usr/lib/libssl.so.1.0.0'");
    EXPECT_EQ(out.text(), twice(pass));
    expectInstalled(kUsrCrypto);
    EXPECT_FALSE(fs.exists(kUsrSsl));
    EXPECT_FALSE(fs.exists(kLibCrypto));
    expectOnlyLibrariesIn("/usr/lib");
}

// The run's result is whether every destination is right at its end: a
// first pass that failed is made good by the second.
TEST_F(InstallerTest, TheResultTellsWhetherTheLastPassLeftEveryDestinationRight) {
    struct Case {
        const char* name;
        std::function<void()> fault;
        bool right;
    };
    const std::vector<Case> cases = {
        {"no fault", [] {}, true},
        {"the first pass's first copy fails", [&] { files.failNext("createTemp", ENOSPC, "/usr/lib"); }, true},
        {"a source cannot be read", [&] { files.failAlways("read", EIO, kSslSource); }, false},
        {"every /lib copy fails", [&] { files.failAlways("createTemp", EROFS, "/lib"); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string& destination : kDestinations) {
            if (fs.exists(destination)) fs.unlink(destination);
        }
        files.clearFaults();
        c.fault();
        EXPECT_EQ(installer.symlinks(), c.right);
    }
}

// A failed sync of a folder after the pass's renames there: the new
// libraries are under their names, but a power cut could still bring back
// the old entries. The pass says so after its last copy line, still syncs the
// other folder, and does not count itself right; the run's next pass syncs
// the folder again.
TEST_F(InstallerTest, AFolderSyncThatFailsAfterTheRenamesIsAnErrorSayingTheFilesAreInPlace) {
    fs.putFile(kUsrCrypto, "old crypto", 0755);
    files.failNext("syncFolder", EIO, "/usr/lib");
    host::InMemoryFileSystem::Tree after_first_pass;
    fs.afterEachChange = [&](std::string_view) {
        if (out.text().find("error occurred") == std::string::npos) after_first_pass = fs.treeAfterPowerCut();
    };

    EXPECT_TRUE(installer.symlinks());

    fs.afterEachChange = nullptr;
    EXPECT_EQ(out.text(), kOpening + copyLine("/usr/lib/") + copyLine("/usr/lib/") + copyLine("/lib/") +
                              copyLine("/lib/") +
                              errorLine("[Errno 5] Input/output error: '/usr/lib' (the new files are in place, but "
                                        "the folder could not be synced: a power cut may still bring back the old "
                                        "ones)") +
                              std::string(kCleanPass));
    EXPECT_EQ(after_first_pass.at(kUsrCrypto).content, "old crypto");
    EXPECT_EQ(after_first_pass.at(kLibSsl).content, ssl);  // /lib was synced all the same
    expectAllInstalled();
    fs.cutPower();
    expectAllInstalled();
}

TEST_F(InstallerTest, DestinationsAlreadyRightAreNotRewritten) {
    installer.symlinks();
    struct Seen {
        std::uint64_t inode;
        host::FileTime modified;
    };
    std::vector<Seen> before;
    for (const std::string& destination : kDestinations) {
        const host::EntryStatus status = fs.lstat(destination);
        before.push_back({status.inode, status.modified});
    }
    const std::uint64_t written = fs.bytesWritten();
    out.clear();

    EXPECT_TRUE(installer.symlinks());

    EXPECT_EQ(out.text(), cleanRun());
    EXPECT_EQ(fs.bytesWritten(), written);
    for (std::size_t i = 0; i < before.size(); ++i) {
        const host::EntryStatus status = fs.lstat(kDestinations[i]);
        EXPECT_EQ(status.inode, before[i].inode) << kDestinations[i];
        EXPECT_EQ(status.modified, before[i].modified) << kDestinations[i];
    }
}

// What a run costs the flash, as the file system counts its changes: a run
// that finds everything right changes nothing at all; one that writes syncs
// each file it writes once and each folder it changes once. Every run
// resolves each of its three folders from the root once.
TEST_F(InstallerTest, ARunWritesAndSyncsOnlyWhatItMust) {
    using Counts = std::map<std::string, int>;
    const auto writing = [](int files, int folders) {
        return Counts{{"createTemp", files}, {"write", files},      {"setMode", files},
                      {"sync", files},       {"renameOver", files}, {"syncFolder", folders}};
    };
    struct Case {
        const char* name;
        std::function<void()> arrange;
        Counts changes;
    };
    const std::vector<Case> cases = {
        {"all four right", [] {}, {}},
        {"all four missing",
         [&] {
             for (const std::string& destination : kDestinations) fs.unlink(destination);
         },
         writing(4, 2)},
        {"one changed in place", [&] { fs.putBytesAt(kLibSsl, 10, "x"); }, writing(1, 1)},
        {"links in /lib, old files in /usr/lib",
         [&] {
             fs.putFile("/lib/libcrypto.so.1.0.2", "old crypto");
             fs.putFile("/lib/libssl.so.1.0.2", "old ssl");
             fs.putLink(kLibCrypto, "libcrypto.so.1.0.2");
             fs.putLink(kLibSsl, "libssl.so.1.0.2");
             fs.putFile(kUsrCrypto, "old crypto", 0755);
             fs.putFile(kUsrSsl, "old ssl", 0755);
         },
         writing(4, 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        installer.symlinks();
        c.arrange();
        Counts changes;
        fs.afterEachChange = [&](std::string_view operation) { ++changes[std::string(operation)]; };
        const std::uint64_t resolutions = fs.resolutions();

        EXPECT_TRUE(installer.symlinks());

        fs.afterEachChange = nullptr;
        EXPECT_EQ(changes, c.changes);
        if (c.changes.empty()) EXPECT_EQ(fs.resolutions() - resolutions, 3u);
        expectAllInstalled();
    }
}

// Every run compares every byte: a destination changed in place, its status
// (size, mode, inode, times) as it was, is found and rewritten, and only it.
TEST_F(InstallerTest, OneDestinationChangedInPlaceIsTheOnlyOneRewritten) {
    for (const std::string& changed : kDestinations) {
        SCOPED_TRACE(changed);
        installer.symlinks();
        const std::vector<std::uint64_t> before = inodes();
        fs.putBytesAt(changed, 100, "X");
        out.clear();

        EXPECT_TRUE(installer.symlinks());

        EXPECT_EQ(out.text(), cleanRun());
        expectAllInstalled();
        const std::vector<std::uint64_t> after = inodes();
        for (std::size_t i = 0; i < before.size(); ++i) {
            if (kDestinations[i] == changed) {
                EXPECT_NE(after[i], before[i]) << kDestinations[i];
            } else {
                EXPECT_EQ(after[i], before[i]) << kDestinations[i];
            }
        }
    }
}

// A right destination that cannot be read is an error of its own row, and it
// is not rewritten.
TEST_F(InstallerTest, ADestinationThatCannotBeReadIsItsOwnRowsError) {
    installer.symlinks();
    const std::vector<std::uint64_t> before = inodes();
    const std::string io_error = "[Errno 5] Input/output error: '";
    struct Case {
        const char* name;
        std::function<void()> fail;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"the first row's destination, always",
         [&] { files.failAlways("read", EIO, kUsrCrypto); },
         twice(kOpening + copyLine("/usr/lib/") + errorLine(io_error + kUsrCrypto + "'"))},
        {"the third row's destination, always",
         [&] { files.failAlways("openRead", EIO, kLibCrypto); },
         twice(kOpening + copyLine("/usr/lib/") + copyLine("/usr/lib/") + copyLine("/lib/") +
               errorLine(io_error + kLibCrypto + "'"))},
        {"the fourth row's destination, always",
         [&] { files.failAlways("read", EIO, kLibSsl); },
         twice(kOpening + copyLine("/usr/lib/") + copyLine("/usr/lib/") + copyLine("/lib/") + copyLine("/lib/") +
               errorLine(io_error + kLibSsl + "'"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        out.clear();
        c.fail();
        installer.symlinks();
        files.clearFaults();
        EXPECT_EQ(out.text(), c.expected);
        EXPECT_EQ(inodes(), before);
        expectAllInstalled();
    }
}

TEST_F(InstallerTest, AlmostRightDestinationsAreRewritten) {
    std::string last_byte_differs = crypto;
    last_byte_differs.back() ^= 1;
    struct Case {
        const char* name;
        std::string content;
        unsigned mode;
    };
    for (const Case& c : {Case{"right bytes, mode 0775", crypto, 0775},
                          Case{"last byte differs, mode 0755", last_byte_differs, 0755},
                          Case{"one byte short, mode 0755", crypto.substr(1), 0755}}) {
        SCOPED_TRACE(c.name);
        fs.putFile(kLibCrypto, c.content, c.mode);
        const std::uint64_t inode = fs.lstat(kLibCrypto).inode;
        installer.check_and_remove_symlinks("/lib");
        expectInstalled(kLibCrypto);
        EXPECT_NE(fs.lstat(kLibCrypto).inode, inode);
    }
}

TEST_F(InstallerTest, SourceAndDestinationTheSameFileIsAnErrorLine) {
    fs.putHardLink(kCryptoSource, kUsrCrypto);

    EXPECT_FALSE(installer.symlinks());

    const std::string same_crypto = errorLine("'" + kCryptoSource + "' and '" + kUsrCrypto + "' are the same file");
    EXPECT_EQ(out.text(), twice(kOpening + copyLine("/usr/lib/") + same_crypto));
    EXPECT_EQ(fs.content(kCryptoSource), crypto);
    EXPECT_EQ(fs.content(kSslSource), ssl);
    EXPECT_EQ(fs.lstat(kCryptoSource).mode, 0644u);

    // A link to the source is the same file for row 2 in the "/lib" pass;
    // the "/usr/lib" pass removes it and installs.
    fs.unlink(kUsrCrypto);
    fs.putLink(kUsrSsl, kSslSource);
    out.clear();
    EXPECT_TRUE(installer.symlinks());
    const std::string same_ssl = errorLine("'" + kSslSource + "' and '" + kUsrSsl + "' are the same file");
    EXPECT_EQ(out.text(), kOpening + copyLine("/usr/lib/") + copyLine("/usr/lib/") + same_ssl +
                              passWith(removalLine(kUsrSsl)));
    expectAllInstalled();
    EXPECT_EQ(fs.content(kSslSource), ssl);
}

}  // namespace
}  // namespace corvexin
