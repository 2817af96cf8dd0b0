/*
 * Tests RootedFileSystem against a real folder tree. Each test builds files and links under a
 * fresh TempRoot with ordinary system calls, then drives the class through the FileSystem
 * interface and helpers such as replaceWithCopy, replaceWithBytes, readWholeFile and sameContent.
 * It then checks the outcome through TempRoot's own view of the real paths. The groups cover
 * resolution kept inside the root, the text of errors, descriptors left open, replacement that
 * leaves no temp file, times past the 32-bit range, and runs with a second process, either
 * unprivileged or writing at the same time.
 */
#include "os/rooted_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/error.h"
#include "testing/error_of.h"
#include "host/file_operations.h"
#include "os/file_times.h"
#include "testing/temp_root.h"

namespace corvexin::host {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// The usual destination; its folder /lib is also where the temp files of a replacement appear.
constexpr const char* kLibssl = "/lib/libssl.so.1.0.0";

using test_support::errorOf;

// Counts the entries of /proc/self/fd, which include ".", ".." and the descriptor opendir holds.
// That offset is the same on every call, so two counts can be compared to see whether descriptors
// stayed open.
int openDescriptors() {
    int count = 0;
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        while (::readdir(dir) != nullptr) ++count;
        ::closedir(dir);
    }
    return count;
}

// Lowers this process's file-size limit, so that writing a file beyond
// `bytes` fails with EFBIG: a write failure that holds even for root.
class FileSizeLimit {
public:
    // The saved limits come first so the destructor can put them back. SIGXFSZ is ignored because
    // by default going past the limit ends the process instead of letting write fail with EFBIG.
    // The hard limit is kept, so the soft one can be raised again later.
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        previous_ = ::signal(SIGXFSZ, SIG_IGN);
        const rlimit lowered{bytes, saved_.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        ::signal(SIGXFSZ, previous_);
    }

private:
    rlimit saved_{};
    // The SIGXFSZ handler in place before the constructor, restored by the destructor.
    sighandler_t previous_;
};

// root is declared before files, so the folder exists when RootedFileSystem is built from its
// path, and each test gets its own tree.
class RootedFileSystemTest : public ::testing::Test {
protected:
    TempRoot root;
    RootedFileSystem files{root.path()};
};

// --- Resolution stays inside the root ---------------------------------------

TEST_F(RootedFileSystemTest, PathsResolveUnderTheRootWhateverLinksAndDotDotsSay) {
    root.writeFile("/usr/lib/libssl.so.1.0.0", "ssl under usr");
    root.writeFile("/data/file", "data");
    root.writeFile("/usr/data/file", "usr data");
    root.writeFile("/outside", "the root's own /outside");
    root.makeLink("/lib/to-outside", "/outside");
    root.makeLink("/lib/relative", "../usr/lib/libssl.so.1.0.0");
    // Eight ".." steps from /lib would climb far above the root; each one stops at the root, so
    // this reaches the root's own /outside.
    root.makeLink("/lib/climb", "../../../../../../../../outside");
    root.makeLink("/lib/chain", "relative");
    root.makeLink("/lib/folder-link", "/usr/lib");
    // Followed from the root, this target does not exist, so stat must answer Missing rather than
    // reach the machine's shell.
    root.makeLink("/lib/to-host-shell", "/bin/sh");  // exists on the machine, not in the root
    // A two-link cycle: every hop counts toward kMaxLinkHops, so resolution ends in ELOOP instead
    // of spinning.
    root.makeLink("/lib/loop-a", "loop-b");
    root.makeLink("/lib/loop-b", "loop-a");

    struct Case {
        const char* path;
        const char* content;  // nullptr: must be missing
    };
    // Worked cases: "/lib/folder-link/../data/file" first becomes /usr/lib, then ".." steps to
    // /usr, giving "usr data". "/../../../data/file" stays at the root on each ".." and gives
    // "data". "/lib/relative/nothing" treats a regular file as a folder and so is Missing.
    for (const Case& c : {
             Case{"/outside", "the root's own /outside"},
             Case{"/lib/to-outside", "the root's own /outside"},
             Case{"/lib/relative", "ssl under usr"},
             Case{"/lib/climb", "the root's own /outside"},
             Case{"/lib/chain", "ssl under usr"},
             Case{"/lib/folder-link/libssl.so.1.0.0", "ssl under usr"},
             Case{"/lib/folder-link/../data/file", "usr data"},  // ".." after a link leaves its target
             Case{"/../../../data/file", "data"},
             Case{"/lib/../../../outside", "the root's own /outside"},
             Case{"//usr/./lib//libssl.so.1.0.0", "ssl under usr"},
             Case{"/lib/to-host-shell", nullptr},
             Case{"/../../etc/hostname", nullptr},
             Case{"/lib/relative/nothing", nullptr},
         }) {
        // stat reports a missing path as kind Missing without throwing; only the loop case below
        // throws.
        const EntryStatus status = files.stat(c.path);
        if (c.content == nullptr) {
            EXPECT_EQ(status.kind, EntryKind::Missing) << c.path;
        } else {
            EXPECT_EQ(status.kind, EntryKind::Regular) << c.path;
            // readWholeFile resolves the path again through openRead, so this also checks that
            // stat and openRead reach the same file.
            EXPECT_EQ(readWholeFile(files, c.path), c.content) << c.path;
        }
    }
    // errorOf runs the call and returns the text of what it threw, which names the path exactly as
    // given.
    EXPECT_EQ(errorOf([&] { files.stat("/lib/loop-a"); }),
              "[Errno 40] Too many levels of symbolic links: '/lib/loop-a'");
}

TEST_F(RootedFileSystemTest, LstatSeesTheLinkItselfAndStatWhatItLeadsTo) {
    root.writeFile("/usr/lib/libssl.so.1.0.0", "12345", 0640);
    root.makeLink(kLibssl, "/usr/lib/libssl.so.1.0.0");
    root.makeLink("/lib/libcrypto.so.1.0.0", "/usr/lib/gone");

    EXPECT_EQ(files.lstat(kLibssl).kind, EntryKind::Symlink);
    const EntryStatus target = files.stat(kLibssl);
    EXPECT_EQ(target.kind, EntryKind::Regular);
    // Mode, size and inode all come from the link's target, not from the link.
    EXPECT_EQ(target.mode, 0640u);
    EXPECT_EQ(target.size, 5u);
    EXPECT_EQ(target.inode, root.status("/usr/lib/libssl.so.1.0.0").st_ino);
    EXPECT_EQ(files.readLink(kLibssl), "/usr/lib/libssl.so.1.0.0");

    // A dangling link: lstat still sees the link, while stat, which follows it, finds nothing.
    EXPECT_EQ(files.lstat("/lib/libcrypto.so.1.0.0").kind, EntryKind::Symlink);  // dangling
    EXPECT_EQ(files.stat("/lib/libcrypto.so.1.0.0").kind, EntryKind::Missing);
    EXPECT_EQ(files.lstat("/lib").kind, EntryKind::Directory);
    EXPECT_EQ(files.lstat("/").kind, EntryKind::Directory);
    EXPECT_EQ(files.lstat("/nowhere/at/all").kind, EntryKind::Missing);
    // A name below a regular file is Missing for lstat, while openRead of such a path throws
    // ENOTDIR, as the next test shows.
    EXPECT_EQ(files.lstat("/usr/lib/libssl.so.1.0.0/below-a-file").kind, EntryKind::Missing);
}

TEST_F(RootedFileSystemTest, ErrorsNameThePathAsTheCallerGaveIt) {
    root.writeFile("/usr/lib/plain", "x");
    root.makeLink("/lib/dangling", "/nowhere");
    struct Case {
        const char* operation;
        std::function<void()> call;
        const char* text;
    };
    // Calls made through a Folder name the folder's path joined with the entry, e.g.
    // openFolder("/lib")->openRead("missing") reports '/lib/missing'. A replace into a missing
    // folder reports the destination, not the folder.
    const std::vector<Case> cases = {
        {"openRead missing", [&] { files.openRead("/lib/missing"); },
         "[Errno 2] No such file or directory: '/lib/missing'"},
        {"openRead folder", [&] { files.openRead("/usr/lib"); }, "[Errno 21] Is a directory: '/usr/lib'"},
        {"openRead dangling", [&] { files.openRead("/lib/dangling"); },
         "[Errno 2] No such file or directory: '/lib/dangling'"},
        {"openRead below a file", [&] { files.openRead("/usr/lib/plain/x"); },
         "[Errno 20] Not a directory: '/usr/lib/plain/x'"},
        {"openFolder missing", [&] { files.openFolder("/opt/lib"); },
         "[Errno 2] No such file or directory: '/opt/lib'"},
        {"openFolder of a file", [&] { files.openFolder("/usr/lib/plain"); },
         "[Errno 20] Not a directory: '/usr/lib/plain'"},
        {"a folder's openRead missing", [&] { files.openFolder("/lib")->openRead("missing"); },
         "[Errno 2] No such file or directory: '/lib/missing'"},
        {"a folder's openRead of a folder", [&] { files.openFolder("/usr")->openRead("lib"); },
         "[Errno 21] Is a directory: '/usr/lib'"},
        {"a folder's openRead dangling", [&] { files.openFolder("/lib")->openRead("dangling"); },
         "[Errno 2] No such file or directory: '/lib/dangling'"},
        {"a folder's unlink missing", [&] { files.openFolder("/lib")->unlink("missing"); },
         "[Errno 2] No such file or directory: '/lib/missing'"},
        {"unlink missing", [&] { files.unlink("/lib/missing"); },
         "[Errno 2] No such file or directory: '/lib/missing'"},
        {"readLink of a file", [&] { files.readLink("/usr/lib/plain"); },
         "[Errno 22] Invalid argument: '/usr/lib/plain'"},
        {"replace in a missing folder", [&] { replaceWithBytes(files, "/opt/lib/x", "x", 0644); },
         "[Errno 2] No such file or directory: '/opt/lib/x'"},
    };
    for (const Case& c : cases) {
        const std::string text = errorOf(c.call);
        EXPECT_EQ(text, c.text) << c.operation;
        // No message may leak the real path under the root.
        EXPECT_THAT(text, Not(HasSubstr(root.path()))) << c.operation;
    }
}

TEST_F(RootedFileSystemTest, AReaderHasTheStatusOfWhatThePathLeadsTo) {
    root.writeFile("/libs/libssl.so.1.0.0", "ssl bytes", 0640);
    root.makeLink(kLibssl, "/libs/libssl.so.1.0.0");
    // The reader's status describes what its open descriptor reached: the target of the link,
    // device included.
    const EntryStatus status = files.openRead(kLibssl)->status();
    const struct ::stat st = root.status("/libs/libssl.so.1.0.0");
    EXPECT_EQ(status.kind, EntryKind::Regular);
    EXPECT_EQ(status.mode, 0640u);
    EXPECT_EQ(status.size, 9u);
    EXPECT_EQ(status.inode, st.st_ino);
    EXPECT_EQ(status.device, st.st_dev);
}

TEST_F(RootedFileSystemTest, UnlinkRemovesTheLinkAndLeavesItsTarget) {
    root.writeFile("/usr/lib/libssl.so.1.0.0", "target");
    root.makeLink(kLibssl, "/usr/lib/libssl.so.1.0.0");
    // Removes the name kLibssl only; the file it pointed to keeps its bytes.
    files.unlink(kLibssl);
    EXPECT_FALSE(root.exists(kLibssl));
    EXPECT_EQ(root.readFile("/usr/lib/libssl.so.1.0.0"), "target");
}

TEST_F(RootedFileSystemTest, NoDescriptorOutlivesACall) {
    root.writeFile("/libs/a", std::string(1000, 'a'));
    root.makeLink("/lib/link", "/libs/a");
    // Counted after the fixture is built, so only descriptors opened by the calls below can change
    // the count.
    const int before = openDescriptors();
    files.stat("/lib/link");
    readWholeFile(files, "/lib/link");
    sameContent(files, "/libs/a", "/lib/link");
    root.makeLink("/lib/loop", "loop");
    // The ELOOP failure must close every descriptor taken on the way, not only those of a
    // successful call.
    errorOf([&] { sameContent(files, "/libs/a", "/lib/loop"); });
    replaceWithCopy(files, *files.openRead("/libs/a"), "/lib/copy", 0755);
    // The reader is a temporary inside the lambda, so it is gone once the failed replace has
    // thrown.
    errorOf([&] { replaceWithCopy(files, *files.openRead("/libs/a"), "/missing/copy", 0755); });
    errorOf([&] { files.openRead("/lib/missing"); });
    {
        const std::unique_ptr<Folder> folder = files.openFolder("/lib");
        folder->list();
        folder->lock();
        folder->sync();
        folder->createTemp(".x.");
        folder->openRead("link");
        folder->stat("link");
    }
    EXPECT_EQ(openDescriptors(), before);
}

// --- Safe replacement -------------------------------------------------------

TEST_F(RootedFileSystemTest, ReplaceMakesARegularFileWithTheModeAndLeavesNoTemp) {
    // The extra 17 bytes leave a short last piece after the whole ones, so the final partial write
    // is covered too.
    const std::string big(3 * 256 * 1024 + 17, 'b');  // several pieces of any sensible size
    root.writeFile("/libs/libssl.so.1.0.0", big, 0600);
    root.writeFile(kLibssl, "old", 0644);
    const mode_t saved_umask = ::umask(077);  // the mode is set on the descriptor, whatever the umask
    replaceWithCopy(files, *files.openRead("/libs/libssl.so.1.0.0"), kLibssl, 0755);
    ::umask(saved_umask);
    const struct ::stat st = root.status(kLibssl);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    // Masking with 07777 also covers the setuid, setgid and sticky bits, so none of them may be
    // set.
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    EXPECT_EQ(root.readFile(kLibssl), big);
    // Exactly one entry: the temp file was renamed over the destination and nothing else stays in
    // /lib.
    EXPECT_THAT(root.entries("/lib"), ElementsAre("libssl.so.1.0.0"));

    replaceWithBytes(files, "/lib/new", "fresh", 0640);
    EXPECT_EQ(root.readFile("/lib/new"), "fresh");
    EXPECT_EQ(root.status("/lib/new").st_mode & 07777, 0640u);
    EXPECT_THAT(root.entries("/lib"), ElementsAre("libssl.so.1.0.0", "new"));
}

TEST_F(RootedFileSystemTest, ReplaceSwapsALinkForAFileAndLeavesWhatItPointedTo) {
    // An absolute target, a relative one and one that climbs all lead to the root's /sentinel.
    for (const char* target : {"/sentinel", "../sentinel", "/../../sentinel"}) {
        SCOPED_TRACE(target);
        root.writeFile("/sentinel", "sentinel bytes", 0644);
        root.writeFile("/libs/libssl.so.1.0.0", "new library");
        ::unlink(root.real(kLibssl).c_str());
        root.makeLink(kLibssl, target);

        // The rename replaces the link itself; the sentinel's unchanged bytes and mode show
        // nothing was written through the link.
        replaceWithCopy(files, *files.openRead("/libs/libssl.so.1.0.0"), kLibssl, 0755);

        EXPECT_TRUE(S_ISREG(root.status(kLibssl).st_mode));
        EXPECT_EQ(root.readFile(kLibssl), "new library");
        EXPECT_EQ(root.readFile("/sentinel"), "sentinel bytes");
        EXPECT_EQ(root.status("/sentinel").st_mode & 07777, 0644u);
    }
}

TEST_F(RootedFileSystemTest, AFolderLinkLeadingOutOfTheRootLeadsNoWriteOutOfIt) {
    TempRoot outside;
    // The link holds the real absolute path of a folder outside the root. Resolved from the root,
    // that path does not exist, hence ENOENT.
    root.makeLink("/lib", outside.path());  // the real folder's absolute path
    EXPECT_EQ(errorOf([&] { replaceWithBytes(files, kLibssl, "x", 0755); }),
              "[Errno 2] No such file or directory: '/lib/libssl.so.1.0.0'");
    EXPECT_THAT(outside.entries("/"), ElementsAre());

    // Once the same path exists inside the root, the link resolves there, and the write lands
    // under the root while the outside folder stays empty.
    root.makeFolder(outside.path());  // the same path inside the root is where it goes
    replaceWithBytes(files, kLibssl, "x", 0755);
    EXPECT_EQ(root.readFile(outside.path() + "/libssl.so.1.0.0"), "x");
    EXPECT_THAT(outside.entries("/"), ElementsAre());
}

TEST_F(RootedFileSystemTest, ReplaceRemovesTempFilesAnInterruptedRunLeft) {
    root.writeFile(kLibssl, "old");
    // The two names with sixteen hexadecimal digits after the destination's temp prefix are
    // removed. A suffix that is not hexadecimal, or another name's prefix, stays.
    root.writeFile("/lib/.libssl.so.1.0.0.corvexin-0123456789abcdef", "stale");
    root.writeFile("/lib/.libssl.so.1.0.0.corvexin-fedcba9876543210", "stale");
    root.writeFile("/lib/.libssl.so.1.0.0.corvexin-notatemp", "other");
    root.writeFile("/lib/.libcrypto.so.1.0.0.corvexin-0123456789abcdef", "another name's");

    replaceWithBytes(files, kLibssl, "new", 0755);

    EXPECT_EQ(root.readFile(kLibssl), "new");
    EXPECT_THAT(root.entries("/lib"),
                ElementsAre(".libcrypto.so.1.0.0.corvexin-0123456789abcdef", ".libssl.so.1.0.0.corvexin-notatemp",
                            "libssl.so.1.0.0"));
}

TEST_F(RootedFileSystemTest, LeftoverTempsTakesOnlyThatNamesTempsAndLeavesTheDestination) {
    root.writeFile(kLibssl, "right already", 0755);
    root.writeFile("/lib/.libssl.so.1.0.0.corvexin-0123456789abcdef", "stale");
    root.writeFile("/lib/.libssl.so.1.0.0.corvexin-notatemp", "other");
    root.writeFile("/lib/.libcrypto.so.1.0.0.corvexin-0123456789abcdef", "another name's");

    // Removes stale temps of the given name only and leaves the destination itself untouched.
    LeftoverTemps(*files.openFolder("/lib")).removeFor("libssl.so.1.0.0");

    EXPECT_EQ(root.readFile(kLibssl), "right already");
    EXPECT_THAT(root.entries("/lib"),
                ElementsAre(".libcrypto.so.1.0.0.corvexin-0123456789abcdef", ".libssl.so.1.0.0.corvexin-notatemp",
                            "libssl.so.1.0.0"));
}

// Each failure comes at a different step; after each, the destination is as
// it was and no temp file is left.
TEST_F(RootedFileSystemTest, AFailedReplaceLeavesTheDestinationAndNoTemp) {
    // 4000 bytes of source against a 1000-byte limit, so writing the temp fails part way.
    root.writeFile("/libs/libssl.so.1.0.0", std::string(4000, 'n'));
    root.writeFile(kLibssl, "old library", 0755);

    {  // writing the temp file fails half way (the limit holds for root too)
        // Scoped, so the limit is lifted before the checks and the later replace.
        FileSizeLimit limit(1000);
        // The error names the destination, not the temp file where the write actually failed.
        EXPECT_EQ(errorOf([&] { replaceWithCopy(files, *files.openRead("/libs/libssl.so.1.0.0"), kLibssl, 0755); }),
                  "[Errno 27] File too large: '/lib/libssl.so.1.0.0'");
    }
    EXPECT_EQ(root.readFile(kLibssl), "old library");
    EXPECT_THAT(root.entries("/lib"), ElementsAre("libssl.so.1.0.0"));

    // The rename fails: a folder stands under the name.
    root.writeFile("/usr/lib/libssl.so.1.0.0/inside", "kept");
    // The file is written, then the rename over a folder that is not empty fails. The folder's
    // content survives and no temp is left beside it.
    EXPECT_EQ(errorOf([&] { replaceWithBytes(files, "/usr/lib/libssl.so.1.0.0", "new", 0755); }),
              "[Errno 21] Is a directory: '/usr/lib/libssl.so.1.0.0'");
    EXPECT_EQ(root.readFile("/usr/lib/libssl.so.1.0.0/inside"), "kept");
    EXPECT_THAT(root.entries("/usr/lib"), ElementsAre("libssl.so.1.0.0"));
}

// --- Temp files, times, folders ---------------------------------------------

TEST_F(RootedFileSystemTest, ATempFileIsNewPrivateAndGoesUnlessRenamed) {
    root.makeFolder("/lib");
    // With umask 0, a mode of 0600 can only come from how the temp file was created.
    const mode_t saved_umask = ::umask(0);
    {
        const std::unique_ptr<TempFile> temp = files.openFolder("/lib")->createTemp(".libssl.so.1.0.0.corvexin-");
        EXPECT_TRUE(isTempOf(temp->name(), "libssl.so.1.0.0")) << temp->name();
        const struct ::stat st = root.status("/lib/" + temp->name());
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        // Size 0: O_EXCL made a new file rather than opening an old one.
        EXPECT_EQ(st.st_size, 0);
        // Written but never renamed, so destroying the TempFile removes it.
        temp->write("never renamed");
    }
    ::umask(saved_umask);
    EXPECT_THAT(root.entries("/lib"), ElementsAre());
}

// Times are 64-bit seconds: a file dated after 2038 keeps its date.
TEST_F(RootedFileSystemTest, ATempFileTakesModeAndTimesOnItsDescriptor) {
    root.makeFolder("/icons");
    // Nanoseconds of 5 and 999'999'999 test both ends of the sub-second range.
    const FileTime accessed{2'000'000'000, 5};
    const FileTime modified{2'208'988'800, 999'999'999};  // 2040-01-01
    {
        const std::unique_ptr<TempFile> temp = files.openFolder("/icons")->createTemp(".corvexin.png.corvexin-");
        temp->write("icon bytes");
        temp->setMode(0604);
        temp->setTimes(accessed, modified);
        // The data reaches the disk before renameOver puts it under the final name.
        temp->sync();
        temp->renameOver("corvexin.png");
    }
    const EntryStatus status = files.lstat("/icons/corvexin.png");
    EXPECT_EQ(status.mode, 0604u);
    EXPECT_EQ(status.accessed, accessed);
    EXPECT_EQ(status.modified, modified);
    EXPECT_EQ(root.readFile("/icons/corvexin.png"), "icon bytes");
    // Once renamed, destroying the TempFile leaves the file, and only the final name remains.
    EXPECT_THAT(root.entries("/icons"), ElementsAre("corvexin.png"));
}

// A library or an icon dated after 2038 (a box whose clock once ran ahead)
// must be examined and copied like any other file. With a 32-bit time_t the
// times reach past what the C library's stat and futimens can carry.
TEST_F(RootedFileSystemTest, FilesDatedAfter2038AreExaminedAndCopiedWithTheirTimes) {
    constexpr std::int64_t k2040 = 2208988800;  // 2040-01-01 00:00:00 UTC
    const FileTime accessed{k2040, 1}, modified{k2040 + 60, 2};
    root.writeFile("/libs/libssl.so.1.0.0", "ssl bytes", 0755);
    root.writeFile(kLibssl, "ssl bytes", 0644);
    root.writeFile("/plugin/corvexin.png", "icon bytes", 0640);
    root.makeFolder("/icons");
    // A link to kLibssl, so stat, openRead and sameContent all follow a link to a file with
    // far-future times.
    root.makeLink("/usr/lib/libssl.so.1.0.0", kLibssl);
    for (const char* path : {"/libs/libssl.so.1.0.0", kLibssl, "/plugin/corvexin.png"}) {
        // The times are set on real files outside the class; ASSERT stops the test if the system
        // refuses them.
        const int fd = ::open(root.real(path).c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0) << path;
        ASSERT_EQ(setFileTimes(fd, accessed, modified), 0) << path;
        ::close(fd);
    }

    EXPECT_EQ(files.lstat(kLibssl).modified, modified);
    EXPECT_EQ(files.stat("/usr/lib/libssl.so.1.0.0").kind, EntryKind::Regular);
    EXPECT_EQ(files.openRead("/usr/lib/libssl.so.1.0.0")->status().accessed, accessed);
    EXPECT_EQ(readWholeFile(files, kLibssl), "ssl bytes");
    EXPECT_TRUE(sameContent(files, "/libs/libssl.so.1.0.0", "/usr/lib/libssl.so.1.0.0"));
    replaceWithCopy(files, *files.openRead("/libs/libssl.so.1.0.0"), kLibssl, 0755);
    EXPECT_EQ(root.readFile(kLibssl), "ssl bytes");

    const std::unique_ptr<FileReader> icon = files.openRead("/plugin/corvexin.png");
    const EntryStatus source = icon->status();
    // The source's own mode and times are passed on, so the copy must carry the far-future times
    // too.
    replaceWithCopy(files, *icon, "/icons/corvexin.png", source.mode, FileTimes{source.accessed, source.modified});
    EntryStatus copied;
    // Read back straight from the real path, not through the class under test.
    ASSERT_EQ(fileStatusAt(AT_FDCWD, root.real("/icons/corvexin.png").c_str(), false, copied), 0);
    EXPECT_EQ(copied.accessed, accessed);
    EXPECT_EQ(copied.modified, modified);
    EXPECT_EQ(copied.mode, 0640u);
}

TEST_F(RootedFileSystemTest, ListFolderNamesEveryEntryButDotAndDotDot) {
    root.writeFile("/lib/a", "a");
    root.makeLink("/lib/b", "/nowhere");
    root.makeFolder("/lib/c");
    // Entry order is not fixed, so the names are sorted first; the dangling link b is still
    // listed.
    std::vector<std::string> names = files.openFolder("/lib")->list();
    std::sort(names.begin(), names.end());
    EXPECT_THAT(names, ElementsAre("a", "b", "c"));
}

// --- With a second process -------------------------------------------------

// Permission bits hold for an unprivileged process even when the tests run
// as root.
TEST_F(RootedFileSystemTest, AFolderThatTakesNoNewFileLeavesTheDestinationAndNoTemp) {
    root.writeFile(kLibssl, "old library", 0755);
    ::chmod(root.real("/lib").c_str(), 0555);
    // The lambda runs unprivileged and its string result is brought back.
    const std::string refused = runUnprivileged([&]() -> std::string {
        RootedFileSystem unprivileged(root.path());
        // A distinct text if the root cannot even be reached, so the test fails with a message
        // that says so, not a misleading errno.
        if (unprivileged.lstat(kLibssl).kind != EntryKind::Regular) return "the root is out of reach";
        return errorOf([&] { replaceWithBytes(unprivileged, kLibssl, "new", 0755); });
    });
    ::chmod(root.real("/lib").c_str(), 0755);
    // Creating the temp file is refused, so neither the destination nor /lib changes.
    EXPECT_EQ(refused, "[Errno 13] Permission denied: '/lib/libssl.so.1.0.0'");
    EXPECT_EQ(root.readFile(kLibssl), "old library");
    EXPECT_THAT(root.entries("/lib"), ElementsAre("libssl.so.1.0.0"));
}

// Two writers of one name at once: without the folder lock, one could take
// the other's temp file for a stale one and remove it under its feet.
TEST_F(RootedFileSystemTest, ConcurrentWritersOfOneFolderDoNotDisturbEachOther) {
    root.makeFolder("/lib");
    // Two contents of different lengths, so a mixed or cut-short result could not equal either.
    const std::string contents[] = {std::string(300000, 'a'), std::string(200000, 'b')};
    std::vector<pid_t> children;
    for (const std::string& content : contents) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Each child builds its own object; the folder locks are flock locks, so they still
            // keep the two processes apart.
            RootedFileSystem own(root.path());
            int failures = 0;
            for (int i = 0; i < 40; ++i) {
                try {
                    replaceWithBytes(own, kLibssl, content, 0755);
                } catch (const std::exception&) {
                    ++failures;
                }
            }
            ::_exit(failures);
        }
        children.push_back(child);
    }
    for (pid_t child : children) {
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a writer failed";
    }
    const std::string final_content = root.readFile(kLibssl);
    // The last completed rename wins whole; the file is always exactly one of the two contents.
    EXPECT_TRUE(final_content == contents[0] || final_content == contents[1]);
    // Neither writer removed a temp the other still needed, and no temp file is left behind.
    EXPECT_THAT(root.entries("/lib"), ElementsAre("libssl.so.1.0.0"));
}

}  // namespace
}  // namespace corvexin::host
