// The installer on a real file system, in a temp root.
#include "correction/installer.h"
#include "testing/captured_output.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "testing/progress_lines.h"
#include "testing/faulty_file_system.h"
#include "host/output.h"
#include "os/rooted_file_system.h"
#include "testing/temp_root.h"

namespace corvexin {
namespace {

using ::testing::ElementsAre;

const std::string kPluginPath = "/usr/lib/enigma2/python/Plugins/Extensions/Corvexin";
const std::string kCryptoSource = kPluginPath + "/libs/libcrypto.so.1.0.0";
const std::string kSslSource = kPluginPath + "/libs/libssl.so.1.0.0";
const std::string kUsrCrypto = "/usr/lib/libcrypto.so.1.0.0";
const std::string kUsrSsl = "/usr/lib/libssl.so.1.0.0";
const std::string kLibCrypto = "/lib/libcrypto.so.1.0.0";
const std::string kLibSsl = "/lib/libssl.so.1.0.0";
const std::string kDestinations[] = {kUsrCrypto, kUsrSsl, kLibCrypto, kLibSsl};

using test_support::kCleanPass;

const std::string kOpening = "-------------------------------------------------\nCorvexin Action started...\n";

std::string removalLine(const std::string& path) { return "Corvexin - Removing symbolic link: " + path + "\n"; }

std::string copyLine(const std::string& folder) {
    return "Corvexin - Copying libs to destination_folder -  " + folder + "\n";
}

std::string errorLine(const std::string& text) { return "Corvexin - An error occurred: " + text + "\n"; }

// A full pass with `extra` lines between the start line and the copy lines.
std::string passWith(const std::string& extra) {
    return kOpening + extra + std::string(kCleanPass.substr(kOpening.size()));
}

std::string twice(const std::string& pass) { return pass + pass; }

// Larger than the sources and several pages long, so a library rewritten in
// place would cut a mapping of it short.
std::string oldLibrary(char fill) { return std::string(3 * 4096 + 100, fill); }

class InstallerTest : public ::testing::Test {
protected:
    InstallerTest() {
        root.writeFile(kCryptoSource, crypto, 0644);
        root.writeFile(kSslSource, ssl, 0644);
        root.makeFolder("/lib");
    }

    void expectInstalled(const std::string& destination) {
        const struct ::stat st = root.status(destination);
        EXPECT_TRUE(S_ISREG(st.st_mode)) << destination;
        EXPECT_EQ(st.st_mode & 07777, 0755u) << destination;
        EXPECT_EQ(root.readFile(destination), destination.find("crypto") != std::string::npos ? crypto : ssl)
            << destination;
    }

    void expectAllInstalled() {
        for (const std::string& destination : kDestinations) expectInstalled(destination);
    }

    // No temp file, and nothing but what the test put there, in the two folders.
    void expectOnlyLibrariesIn(const std::string& folder) {
        for (const std::string& name : root.entries(folder)) {
            EXPECT_TRUE(name == "libcrypto.so.1.0.0" || name == "libssl.so.1.0.0" || name == "enigma2" ||
                        name.starts_with("target"))
                << folder << "/" << name;
        }
    }

    const std::string crypto = std::string(5000, 'C') + "crypto end";
    const std::string ssl = std::string(3000, 'S') + "ssl end";
    host::TempRoot root;
    host::RootedFileSystem rooted{root.path()};
    host::FaultyFileSystem files{rooted};
    host::CapturedOutput out;
    const std::vector<LibraryPair> pairs = {
        {kCryptoSource, kUsrCrypto},
        {kSslSource, kUsrSsl},
        {kCryptoSource, kLibCrypto},
        {kSslSource, kLibSsl},
    };
    LibraryInstaller installer{files, out, pairs};
};

TEST_F(InstallerTest, CleanRunWritesTheFourteenLinesAndInstallsEveryLibrary) {
    installer.symlinks();
    EXPECT_EQ(out.text(), twice(std::string(kCleanPass)));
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
        std::function<void(LibraryInstaller&)> run;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"link in /lib", {{kLibSsl, "/usr/lib/target-ssl"}}, [](LibraryInstaller& i) { i.symlinks(); },
         passWith(removalLine(kLibSsl)) + std::string(kCleanPass)},
        {"both links in /lib, crypto first",
         {{kLibSsl, "target-ssl"}, {kLibCrypto, "/usr/lib/target-crypto"}},
         [](LibraryInstaller& i) { i.symlinks(); },
         passWith(removalLine(kLibCrypto) + removalLine(kLibSsl)) + std::string(kCleanPass)},
        {"dangling link", {{kLibCrypto, "/nowhere/libcrypto.so.0.9.8"}}, [](LibraryInstaller& i) { i.symlinks(); },
         passWith(removalLine(kLibCrypto)) + std::string(kCleanPass)},
        {"link in /usr/lib, its own pass",
         {{kUsrCrypto, "/usr/lib/target-crypto"}},
         [](LibraryInstaller& i) { i.check_and_remove_symlinks("/usr/lib"); },
         passWith(removalLine(kUsrCrypto))},
        // The "/lib" pass already replaces the /usr/lib link with a real file
        // when it installs rows 1 and 2, so no pass finds a link to remove.
        {"link in /usr/lib, whole run",
         {{kUsrCrypto, "/usr/lib/target-crypto"}},
         [](LibraryInstaller& i) { i.symlinks(); },
         twice(std::string(kCleanPass))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host::TempRoot fresh;
        fresh.writeFile(kCryptoSource, crypto, 0644);
        fresh.writeFile(kSslSource, ssl, 0644);
        fresh.writeFile("/usr/lib/target-crypto", "old crypto", 0644);
        fresh.writeFile("/lib/target-ssl", "old ssl", 0644);
        fresh.writeFile("/usr/lib/target-ssl", "old ssl", 0644);
        for (const Link& link : c.links) fresh.makeLink(link.path, link.target);
        host::RootedFileSystem fresh_files(fresh.path());
        host::CapturedOutput fresh_out;
        LibraryInstaller fresh_installer(fresh_files, fresh_out, pairs);

        c.run(fresh_installer);

        EXPECT_EQ(fresh_out.text(), c.expected);
        for (const Link& link : c.links) {
            const struct ::stat st = fresh.status(link.path);
            EXPECT_TRUE(S_ISREG(st.st_mode)) << link.path;
            EXPECT_EQ(st.st_mode & 07777, 0755u) << link.path;
        }
        // What the links pointed to is untouched.
        EXPECT_EQ(fresh.readFile("/usr/lib/target-crypto"), "old crypto");
        EXPECT_EQ(fresh.readFile("/lib/target-ssl"), "old ssl");
        EXPECT_EQ(fresh.readFile("/usr/lib/target-ssl"), "old ssl");
    }
}

TEST_F(InstallerTest, LinksToASentinelLeaveTheSentinelAsItWas) {
    root.writeFile("/sentinel", "sentinel bytes", 0600);
    const timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    ::utimensat(AT_FDCWD, root.real("/sentinel").c_str(), times, 0);
    root.makeLink(kLibSsl, "/sentinel");
    root.makeLink(kUsrCrypto, "../../sentinel");
    root.makeLink(kUsrSsl, "/usr/../sentinel");

    installer.symlinks();

    const struct ::stat st = root.status("/sentinel");
    EXPECT_EQ(root.readFile("/sentinel"), "sentinel bytes");
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);
    expectAllInstalled();
}

TEST_F(InstallerTest, RegularFileIsOverwrittenWithoutARemovalLine) {
    root.writeFile(kLibCrypto, "an older libcrypto", 0644);
    root.writeFile(kUsrSsl, ssl, 0644);  // right bytes, wrong mode
    installer.symlinks();
    EXPECT_EQ(out.text(), twice(std::string(kCleanPass)));
    expectAllInstalled();
}

TEST_F(InstallerTest, LinkWhoseRemovalFailsGivesItsLineAndTheCopiesStillRun) {
    root.writeFile("/sentinel", "sentinel bytes");
    root.makeLink(kLibSsl, "/sentinel");
    // The link goes by a copy renamed over it (see
    // LinkIsNeverLeftMissingWhenAnEarlierRowFails).
    files.failNext("replaceWithCopy", EACCES, kLibSsl);

    installer.symlinks();

    EXPECT_EQ(out.text(), passWith(removalLine(kLibSsl) +
                                   "Corvexin - Error removing symbolic link /lib/libssl.so.1.0.0: "
                                   "[Errno 13] Permission denied: '/lib/libssl.so.1.0.0'\n") +
                              std::string(kCleanPass));
    // Row 4 replaced the link itself all the same.
    expectAllInstalled();
    EXPECT_EQ(root.readFile("/sentinel"), "sentinel bytes");
}

// Regression: the link was unlinked at the removal step and its library only
// copied with the "/lib" rows, after the "/usr/lib" rows. A "/usr/lib" that
// takes no file (full, read-only) ended the pass in between and left
// "/lib/libcrypto.so.1.0.0" missing; a power cut there did the same.
TEST_F(InstallerTest, LinkIsNeverLeftMissingWhenAnEarlierRowFails) {
    root.writeFile("/sentinel", "sentinel bytes", 0600);
    root.makeLink(kLibCrypto, "/sentinel");
    files.failAlways("replaceWithCopy", EROFS, kUsrCrypto);

    installer.symlinks();

    const std::string error = errorLine("[Errno 30] Read-only file system: '/usr/lib/libcrypto.so.1.0.0'");
    EXPECT_EQ(out.text(), kOpening + removalLine(kLibCrypto) + copyLine("/usr/lib/") + error + kOpening +
                              copyLine("/usr/lib/") + error);
    expectInstalled(kLibCrypto);
    EXPECT_EQ(root.readFile("/sentinel"), "sentinel bytes");
    EXPECT_FALSE(root.exists(kLibSsl));  // never a link: the "/lib" rows did not run
}

// Regression: stale temp files were removed only by a replacement of their
// destination. When that removal failed (a read error on the folder) and the
// replacement itself succeeded, the destination was right from then on and
// no later run ever removed them.
TEST_F(InstallerTest, LeftoverTempBesideARightDestinationIsRemoved) {
    installer.symlinks();
    root.writeFile("/usr/lib/.libssl.so.1.0.0.corvexin-0123456789abcdef", "half a library", 0600);
    out.clear();

    installer.symlinks();

    EXPECT_EQ(out.text(), twice(std::string(kCleanPass)));
    expectAllInstalled();
    expectOnlyLibrariesIn("/usr/lib");
}

TEST_F(InstallerTest, MissingSourceStopsEachPassBeforeAnyLinkGoes) {
    struct Case {
        const char* name;
        std::function<void(host::TempRoot&)> break_source;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"libcrypto missing", [](host::TempRoot& r) { ::unlink(r.real(kCryptoSource).c_str()); },
         "[Errno 2] No such file or directory: '" + kCryptoSource + "'"},
        {"libssl missing", [](host::TempRoot& r) { ::unlink(r.real(kSslSource).c_str()); },
         "[Errno 2] No such file or directory: '" + kSslSource + "'"},
        {"libssl a dangling link",
         [](host::TempRoot& r) {
             ::unlink(r.real(kSslSource).c_str());
             r.makeLink(kSslSource, "libssl.so.1.0.2");
         },
         "[Errno 2] No such file or directory: '" + kSslSource + "'"},
        {"libcrypto a folder",
         [](host::TempRoot& r) {
             ::unlink(r.real(kCryptoSource).c_str());
             r.makeFolder(kCryptoSource);
         },
         "[Errno 21] Is a directory: '" + kCryptoSource + "'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host::TempRoot fresh;
        fresh.writeFile(kCryptoSource, crypto, 0644);
        fresh.writeFile(kSslSource, ssl, 0644);
        fresh.writeFile("/usr/lib/libcrypto.so.1.0.2", "working library");
        fresh.makeLink(kLibCrypto, "/usr/lib/libcrypto.so.1.0.2");
        fresh.makeLink(kUsrCrypto, "libcrypto.so.1.0.2");
        c.break_source(fresh);
        host::RootedFileSystem fresh_files(fresh.path());
        host::CapturedOutput fresh_out;
        LibraryInstaller(fresh_files, fresh_out, pairs).symlinks();

        EXPECT_EQ(fresh_out.text(), twice(kOpening + errorLine(c.error)));
        EXPECT_TRUE(S_ISLNK(fresh.status(kLibCrypto).st_mode));
        EXPECT_TRUE(S_ISLNK(fresh.status(kUsrCrypto).st_mode));
        EXPECT_FALSE(fresh.exists(kLibSsl));
        EXPECT_FALSE(fresh.exists(kUsrSsl));
        EXPECT_EQ(fresh.readFile("/usr/lib/libcrypto.so.1.0.2"), "working library");
    }
}

TEST_F(InstallerTest, FailedCopyEndsThePassWithTheErrorLine) {
    files.failAlways("replaceWithCopy", ENOSPC, kUsrSsl);
    installer.symlinks();
    const std::string pass = kOpening + copyLine("/usr/lib/") + copyLine("/usr/lib/") +
                             errorLine("[Errno 28] No space left on device: '/usr/lib/libssl.so.1.0.0'");
    EXPECT_EQ(out.text(), twice(pass));
    expectInstalled(kUsrCrypto);
    EXPECT_FALSE(root.exists(kUsrSsl));
    EXPECT_FALSE(root.exists(kLibCrypto));
}

TEST_F(InstallerTest, DestinationsAlreadyRightAreNotRewritten) {
    installer.symlinks();
    struct Seen {
        ino_t inode;
        timespec mtime;
        timespec ctime;
    };
    std::vector<Seen> before;
    for (const std::string& destination : kDestinations) {
        const struct ::stat st = root.status(destination);
        before.push_back({st.st_ino, st.st_mtim, st.st_ctim});
    }
    out.clear();
    const int copies_before = files.count("replaceWithCopy");

    installer.symlinks();

    EXPECT_EQ(out.text(), twice(std::string(kCleanPass)));
    EXPECT_EQ(files.count("replaceWithCopy"), copies_before);
    for (std::size_t i = 0; i < before.size(); ++i) {
        const struct ::stat st = root.status(kDestinations[i]);
        EXPECT_EQ(st.st_ino, before[i].inode) << kDestinations[i];
        EXPECT_EQ(st.st_mtim.tv_sec, before[i].mtime.tv_sec) << kDestinations[i];
        EXPECT_EQ(st.st_mtim.tv_nsec, before[i].mtime.tv_nsec) << kDestinations[i];
        EXPECT_EQ(st.st_ctim.tv_nsec, before[i].ctime.tv_nsec) << kDestinations[i];
    }
}

// The second pass of a run meets the four destinations the first one wrote or
// checked; as long as they stand as they were, it does not read them again.
// A new call starts afresh.
TEST_F(InstallerTest, SecondPassOfARunDoesNotReadAgainWhatTheFirstWroteOrChecked) {
    installer.symlinks();
    EXPECT_EQ(files.count("replaceWithCopy"), 4);
    EXPECT_EQ(files.count("sameContent"), 0);

    installer.symlinks();
    EXPECT_EQ(files.count("replaceWithCopy"), 4);
    EXPECT_EQ(files.count("sameContent"), 4);

    installer.check_and_remove_symlinks("/lib");
    installer.check_and_remove_symlinks("/lib");
    EXPECT_EQ(files.count("sameContent"), 12);
    EXPECT_EQ(out.text(), twice(std::string(kCleanPass)) + twice(std::string(kCleanPass)) +
                              twice(std::string(kCleanPass)));

    // Nothing is kept from one call to the next: a byte changed in place,
    // which leaves the entry's status as it was, is found by the next run.
    const int fd = ::open(root.real(kLibCrypto).c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, "X", 1, 10), 1);
    ::close(fd);
    installer.symlinks();
    expectAllInstalled();
}

// Each source is read once for both of its destinations: the answer for each
// destination must still be its own.
TEST_F(InstallerTest, OneDestinationChangedInPlaceIsTheOnlyOneRewritten) {
    for (const std::string& changed : kDestinations) {
        SCOPED_TRACE(changed);
        installer.symlinks();
        std::vector<ino_t> before;
        for (const std::string& destination : kDestinations) before.push_back(root.status(destination).st_ino);
        const int fd = ::open(root.real(changed).c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, "X", 1, 100), 1);
        ::close(fd);
        out.clear();

        installer.symlinks();

        EXPECT_EQ(out.text(), twice(std::string(kCleanPass)));
        expectAllInstalled();
        for (std::size_t i = 0; i < before.size(); ++i) {
            if (kDestinations[i] == changed) {
                EXPECT_NE(root.status(kDestinations[i]).st_ino, before[i]) << kDestinations[i];
            } else {
                EXPECT_EQ(root.status(kDestinations[i]).st_ino, before[i]) << kDestinations[i];
            }
        }
    }
}

// A right destination that cannot be read is an error of its own row, never
// of the row that read the same source first, and it is not rewritten.
TEST_F(InstallerTest, ADestinationThatCannotBeReadIsItsOwnRowsError) {
    installer.symlinks();
    std::vector<ino_t> before;
    for (const std::string& destination : kDestinations) before.push_back(root.status(destination).st_ino);
    const std::string io_error = "[Errno 5] Input/output error: '";
    struct Case {
        const char* name;
        std::function<void()> fail;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"the first row's destination, once",
         [&] { files.failNext("sameContent", EIO, kUsrCrypto); },
         kOpening + copyLine("/usr/lib/") + errorLine(io_error + kUsrCrypto + "'") + std::string(kCleanPass)},
        {"the third row's destination, always",
         [&] { files.failAlways("sameContent", EIO, kLibCrypto); },
         twice(kOpening + copyLine("/usr/lib/") + copyLine("/usr/lib/") + copyLine("/lib/") +
               errorLine(io_error + kLibCrypto + "'"))},
        {"the fourth row's destination, always",
         [&] { files.failAlways("sameContent", EIO, kLibSsl); },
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
        for (std::size_t i = 0; i < before.size(); ++i) {
            EXPECT_EQ(root.status(kDestinations[i]).st_ino, before[i]) << kDestinations[i];
        }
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
        root.writeFile(kLibCrypto, c.content, c.mode);
        const ino_t inode = root.status(kLibCrypto).st_ino;
        installer.check_and_remove_symlinks("/lib");
        expectInstalled(kLibCrypto);
        EXPECT_NE(root.status(kLibCrypto).st_ino, inode);
    }
}

TEST_F(InstallerTest, SourceAndDestinationTheSameFileIsAnErrorLine) {
    ASSERT_EQ(::link(root.real(kCryptoSource).c_str(), root.real(kUsrCrypto).c_str()), 0);

    installer.symlinks();

    const std::string same_crypto = errorLine("'" + kCryptoSource + "' and '" + kUsrCrypto + "' are the same file");
    EXPECT_EQ(out.text(), twice(kOpening + copyLine("/usr/lib/") + same_crypto));
    EXPECT_EQ(root.readFile(kCryptoSource), crypto);
    EXPECT_EQ(root.readFile(kSslSource), ssl);
    EXPECT_EQ(root.status(kCryptoSource).st_mode & 07777, 0644u);

    // A link to the source is the same file for row 2 in the "/lib" pass;
    // the "/usr/lib" pass removes it and installs.
    ::unlink(root.real(kUsrCrypto).c_str());
    root.makeLink(kUsrSsl, kSslSource);
    out.clear();
    installer.symlinks();
    const std::string same_ssl = errorLine("'" + kSslSource + "' and '" + kUsrSsl + "' are the same file");
    EXPECT_EQ(out.text(), kOpening + copyLine("/usr/lib/") + copyLine("/usr/lib/") + same_ssl +
                              passWith(removalLine(kUsrSsl)));
    expectAllInstalled();
    EXPECT_EQ(root.readFile(kSslSource), ssl);
}

// Permission bits stop an unprivileged process even when the tests run as
// root; the installer runs as one in a child process.
TEST_F(InstallerTest, UnwritableDestinationFolderKeepsTheOldLibraryAndLeavesNoTemp) {
    root.writeFile(kLibCrypto, "old libcrypto", 0755);
    ::chmod(root.real("/usr/lib").c_str(), 0777);
    ::chmod(root.real("/lib").c_str(), 0555);

    const std::string text = host::runUnprivileged([&] {
        host::RootedFileSystem unprivileged(root.path());
        host::CapturedOutput captured;
        LibraryInstaller(unprivileged, captured, pairs).symlinks();
        return captured.text();
    });
    ::chmod(root.real("/lib").c_str(), 0755);

    const std::string pass = kOpening + copyLine("/usr/lib/") + copyLine("/usr/lib/") + copyLine("/lib/") +
                             errorLine("[Errno 13] Permission denied: '/lib/libcrypto.so.1.0.0'");
    EXPECT_EQ(text, twice(pass));
    EXPECT_EQ(root.readFile(kLibCrypto), "old libcrypto");
    EXPECT_THAT(root.entries("/lib"), ElementsAre("libcrypto.so.1.0.0"));
    expectInstalled(kUsrCrypto);
    expectInstalled(kUsrSsl);
    expectOnlyLibrariesIn("/usr/lib");
}

// A running program keeps the libraries it loaded mapped. Rewriting one in
// place would change its code under it, and cutting it short kills it with
// SIGBUS; replacing the name leaves its mapping on the old file.
TEST_F(InstallerTest, ProcessWithTheOldLibraryMappedSurvivesAndKeepsItsBytes) {
    const std::string old_bytes = oldLibrary('O');
    root.writeFile(kLibCrypto, old_bytes, 0755);
    int ready[2];
    int go[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(go), 0);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        ::close(go[1]);
        const int fd = ::open(root.real(kLibCrypto).c_str(), O_RDONLY);
        void* mapped = ::mmap(nullptr, old_bytes.size(), PROT_READ, MAP_SHARED, fd, 0);
        ::close(fd);
        if (mapped == MAP_FAILED) ::_exit(3);
        char byte = 'r';
        if (::write(ready[1], &byte, 1) != 1) ::_exit(4);
        (void)::read(go[0], &byte, 1);  // the parent closing its end says go
        const bool same = std::memcmp(mapped, old_bytes.data(), old_bytes.size()) == 0;
        ::_exit(same ? 0 : 1);
    }
    // Only the child keeps these ends, so its death reads as end of file.
    ::close(ready[1]);
    ::close(go[0]);
    char byte = 0;
    const bool mapped = ::read(ready[0], &byte, 1) == 1;
    if (mapped) installer.symlinks();
    ::close(go[1]);
    ::close(ready[0]);
    int status = 0;
    ::waitpid(child, &status, 0);

    ASSERT_TRUE(mapped) << "the child could not map the library";
    EXPECT_FALSE(WIFSIGNALED(status)) << "killed by signal " << WTERMSIG(status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the mapping saw other bytes";
    expectInstalled(kLibCrypto);
}

}  // namespace
}  // namespace corvexin
