// The installer on a real disk, in a temp root: what only the real file
// system shows (permission bits for an unprivileged process, a running
// program's mapping). installer_test.cpp has the rest, in memory.
#include "correction/installer.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "os/rooted_file_system.h"
#include "testing/captured_output.h"
#include "testing/progress_lines.h"
#include "testing/temp_root.h"
#include "testing/tiny_library.h"

namespace corvexin {
namespace {

using ::testing::ElementsAre;
using namespace test_support;

// Larger than the sources and several pages long, so a library rewritten in
// place would cut a mapping of it short.
std::string oldLibrary(char fill) { return std::string(3 * 4096 + 100, fill); }

class InstallerOnDiskTest : public ::testing::Test {
protected:
    InstallerOnDiskTest() {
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

    // No temp file, and nothing but the libraries, in a folder.
    void expectOnlyLibrariesIn(const std::string& folder) {
        for (const std::string& name : root.entries(folder)) {
            EXPECT_TRUE(name == "libcrypto.so.1.0.0" || name == "libssl.so.1.0.0" || name == "enigma2")
                << folder << "/" << name;
        }
    }

    const std::string crypto = tinyLibrary("libcrypto.so.1.0.0", std::string(5000, 'C') + "crypto end");
    const std::string ssl = tinyLibrary("libssl.so.1.0.0", std::string(3000, 'S') + "ssl end");
    host::TempRoot root;
    host::RootedFileSystem files{root.path()};
    host::CapturedOutput out;
    const std::vector<LibraryPair> pairs = {
        {kCryptoSource, kUsrCrypto},
        {kSslSource, kUsrSsl},
        {kCryptoSource, kLibCrypto},
        {kSslSource, kLibSsl},
    };
    LibraryInstaller installer{files, out, pairs};
};

TEST_F(InstallerOnDiskTest, CleanRunWritesTheFourteenLinesAndInstallsEveryLibrary) {
    EXPECT_TRUE(installer.symlinks());
    EXPECT_EQ(out.text(), cleanRun());
    expectAllInstalled();
    expectOnlyLibrariesIn("/lib");
    expectOnlyLibrariesIn("/usr/lib");
}

// Permission bits stop an unprivileged process even when the tests run as
// root; the installer runs as one in a child process.
TEST_F(InstallerOnDiskTest, UnwritableDestinationFolderKeepsTheOldLibraryAndLeavesNoTemp) {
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
    EXPECT_EQ(text, pass + pass);
    EXPECT_EQ(root.readFile(kLibCrypto), "old libcrypto");
    EXPECT_THAT(root.entries("/lib"), ElementsAre("libcrypto.so.1.0.0"));
    expectInstalled(kUsrCrypto);
    expectInstalled(kUsrSsl);
    expectOnlyLibrariesIn("/usr/lib");
}

// A running program keeps the libraries it loaded mapped. Rewriting one in
// place would change its code under it, and cutting it short kills it with
// SIGBUS; replacing the name leaves its mapping on the old file.
TEST_F(InstallerOnDiskTest, ProcessWithTheOldLibraryMappedSurvivesAndKeepsItsBytes) {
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
