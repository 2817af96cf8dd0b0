// The operations built on the primitives, on the in-memory file system: the
// replacement's contract at each step that can fail, what a power cut leaves,
// comparison and temp cleanup.
#include "host/file_operations.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "base/path.h"
#include "testing/error_of.h"
#include "testing/faulty_file_system.h"
#include "testing/in_memory_file_system.h"

namespace corvexin::host {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr const char* kLibssl = "/lib/libssl.so.1.0.0";

using test_support::errorOf;

// Operations run through `files`, which can fail a named call once and records calls, while checks
// read `fs` directly so they meet no injected fault; `fs` is declared first so it is built before
// `files`, which is made from it.
class FileOperationsTest : public ::testing::Test {
protected:
    // The destination's folder must exist; a missing folder makes a replacement fail with ENOENT,
    // as the refusal test shows for "/opt/lib".
    FileOperationsTest() { fs.putFolder("/lib"); }

    // The cleanup a run makes for `destination` with a folder of its own.
    void removeLeftoverTemps(const std::string& destination) {
        // Goes through `files` so an armed listFolder fault reaches it; for "/lib/libssl.so.1.0.0"
        // the folder opened is "/lib" and the temps cleaned are those of "libssl.so.1.0.0".
        const std::unique_ptr<Folder> folder = files.openFolder(directoryPart(destination));
        LeftoverTemps(*folder).removeFor(baseName(destination));
    }

    InMemoryFileSystem fs;
    FaultyFileSystem files{fs};
};

TEST_F(FileOperationsTest, ReplaceMakesARegularFileWithModeAndTimesAndLeavesNoTemp) {
    // The source's mode 0600 differs from the 0755 asked for, so the result's mode can only come
    // from the argument.
    fs.putFile("/libs/source", std::string(700000, 'n'), 0600);
    fs.putFile(kLibssl, "old", 0644);
    // Only the modified seconds exceed 2,147,483,647, the largest signed 32-bit count, so the
    // check also shows such times survive.
    const FileTimes times{{2'000'000'000, 1}, {2'208'988'800, 2}};  // modified in 2040

    replaceWithCopy(files, *files.openRead("/libs/source"), kLibssl, 0755, times);

    const EntryStatus status = fs.lstat(kLibssl);
    EXPECT_EQ(status.kind, EntryKind::Regular);
    EXPECT_EQ(status.mode, 0755u);
    EXPECT_EQ(status.accessed, times.accessed);
    EXPECT_EQ(status.modified, times.modified);
    EXPECT_EQ(fs.content(kLibssl), std::string(700000, 'n'));
    // One entry only: the temp was renamed over the destination and nothing is left beside it.
    EXPECT_THAT(fs.entries("/lib"), ElementsAre("libssl.so.1.0.0"));

    // A destination with no entry yet is created the same way, from bytes instead of a reader.
    replaceWithBytes(files, "/lib/new", "fresh", 0640);
    EXPECT_EQ(fs.content("/lib/new"), "fresh");
    EXPECT_EQ(fs.lstat("/lib/new").mode, 0640u);
}

TEST_F(FileOperationsTest, ReplaceSwapsALinkForAFileAndLeavesWhatItPointedTo) {
    fs.putFile("/etc/enigma2/settings", "secret settings", 0600);
    // The destination is a link to another file; the replacement must swap the link entry itself,
    // as renameOver does, not write through it.
    fs.putLink(kLibssl, "/etc/enigma2/settings");

    replaceWithBytes(files, kLibssl, "new library", 0755);

    EXPECT_EQ(fs.lstat(kLibssl).kind, EntryKind::Regular);
    EXPECT_EQ(fs.content(kLibssl), "new library");
    // The link's target keeps both its bytes and its 0600 mode.
    EXPECT_EQ(fs.content("/etc/enigma2/settings"), "secret settings");
    EXPECT_EQ(fs.lstat("/etc/enigma2/settings").mode, 0600u);
}

// Whichever step fails up to the rename, the destination is as it was, no
// temp file is left, and the error names the destination.
TEST_F(FileOperationsTest, AFailureUpToTheRenameLeavesTheDestinationAndNoTemp) {
    fs.putFile(kLibssl, "old library", 0755);
    // failNext arms one failure of the next call of that step, so each pass fails a different step
    // of one replacement.
    for (const char* step : {"lockFolder", "createTemp", "write", "setMode", "sync", "renameOver"}) {
        SCOPED_TRACE(step);
        files.failNext(step, EIO);
        // TempFile errors name the temp's own path, yet every expected text names the destination,
        // so the replacement reports its steps' errors under the destination.
        EXPECT_EQ(errorOf([&] { replaceWithBytes(files, kLibssl, "new library", 0755); }),
                  "[Errno 5] Input/output error: '/lib/libssl.so.1.0.0'");
        EXPECT_EQ(fs.content(kLibssl), "old library");
        EXPECT_EQ(fs.lstat(kLibssl).mode, 0755u);
        // No temp survives any failure, even one after the temp was written and synced.
        EXPECT_THAT(fs.entries("/lib"), ElementsAre("libssl.so.1.0.0"));
        // After a simulated power cut the old library is still what is found, so no failed pass
        // made a change durable.
        fs.cutPower();
        EXPECT_EQ(fs.content(kLibssl), "old library");
    }
    // The loop's replaceWithBytes is given no times, so the failure of setTimes is reached with a
    // copy that passes them.
    files.failNext("setTimes", EIO);
    fs.putFile("/libs/source", "new library");
    EXPECT_EQ(errorOf([&] {
                  replaceWithCopy(files, *files.openRead("/libs/source"), kLibssl, 0755, FileTimes{{1, 0}, {2, 0}});
              }),
              "[Errno 5] Input/output error: '/lib/libssl.so.1.0.0'");
    EXPECT_THAT(fs.entries("/lib"), ElementsAre("libssl.so.1.0.0"));
}

// A read error of the source is the source's, and changes nothing either.
TEST_F(FileOperationsTest, ASourceThatFailsToReadIsNamedAndChangesNothing) {
    fs.putFile("/libs/source", std::string(600000, 's'));
    fs.putFile(kLibssl, "old library", 0755);
    // Fails the second read of the source only, so one read has already succeeded when it fails.
    files.failNth("read", 2, EIO, "/libs/source");
    // Unlike a failed step of the replacement, this error names the source path, not the
    // destination.
    EXPECT_EQ(errorOf([&] { replaceWithCopy(files, *files.openRead("/libs/source"), kLibssl, 0755); }),
              "[Errno 5] Input/output error: '/libs/source'");
    EXPECT_EQ(fs.content(kLibssl), "old library");
    EXPECT_THAT(fs.entries("/lib"), ElementsAre("libssl.so.1.0.0"));
}

// The contract when the folder's sync fails after the rename: the new file is
// in place and readers get it, the error says that a power cut could still
// bring the old one back, and so it would.
TEST_F(FileOperationsTest, AFolderSyncFailingAfterTheRenameIsNotDurableError) {
    fs.putFile(kLibssl, "old library", 0755);
    // Only the sync of "/lib" after the rename fails; every earlier step succeeds.
    files.failNext("syncFolder", EIO, "/lib");
    try {
        replaceWithBytes(files, kLibssl, "new library", 0755);
        // Reached only if nothing was thrown; an exception of another type escapes the test and
        // fails it too.
        FAIL() << "no error";
    } catch (const NotDurableError& error) {
        EXPECT_EQ(error.code(), EIO);
        EXPECT_EQ(error.path(), kLibssl);
        EXPECT_STREQ(error.what(),
                     "[Errno 5] Input/output error: '/lib/libssl.so.1.0.0' (the new file is in place, but its "
                     "folder could not be synced: a power cut may still bring back the old one)");
    }
    EXPECT_EQ(fs.content(kLibssl), "new library");
    EXPECT_THAT(fs.entries("/lib"), ElementsAre("libssl.so.1.0.0"));
    // The rename was never synced to the folder, so a power cut brings back the old content, as
    // the error text warns.
    fs.cutPower();
    EXPECT_EQ(fs.content(kLibssl), "old library");
}

TEST_F(FileOperationsTest, ADestinationThatNamesNoFileIsRefused) {
    // Each of these ends in no file name ("..", ".", a trailing slash, the root), and each is
    // refused with EISDIR naming the path as given.
    for (const char* destination : {"/lib/..", "/lib/.", "/lib/", "/"}) {
        EXPECT_EQ(errorOf([&] { replaceWithBytes(files, destination, "x", 0644); }),
                  std::string("[Errno 21] Is a directory: '") + destination + "'")
            << destination;
    }
    // A destination whose folder does not exist fails with ENOENT naming the full destination, not
    // the folder.
    EXPECT_EQ(errorOf([&] { replaceWithBytes(files, "/opt/lib/x", "x", 0644); }),
              "[Errno 2] No such file or directory: '/opt/lib/x'");
}

TEST_F(FileOperationsTest, LeftoverTempsOfTheNameGoAndNothingElse) {
    fs.putFile(kLibssl, "right already", 0755);
    // Temps of this name are "." + name + ".corvexin-" + 16 lower-case hex digits
    // (FileSystem::kTempSuffixDigits); these two match and are stale.
    fs.putFile("/lib/.libssl.so.1.0.0.corvexin-0123456789abcdef", "stale");
    fs.putFile("/lib/.libssl.so.1.0.0.corvexin-fedcba9876543210", "stale");
    // A suffix of non-hex letters, upper-case hex digits, or another name's prefix do not match,
    // so these three stay.
    fs.putFile("/lib/.libssl.so.1.0.0.corvexin-notatemp", "other");
    fs.putFile("/lib/.libssl.so.1.0.0.corvexin-0123456789ABCDEF", "other");
    fs.putFile("/lib/.libcrypto.so.1.0.0.corvexin-0123456789abcdef", "another name's");
    // In byte order, as fs.entries is compared whole with EXPECT_EQ.
    const std::vector<std::string> kept = {".libcrypto.so.1.0.0.corvexin-0123456789abcdef",
                                           ".libssl.so.1.0.0.corvexin-0123456789ABCDEF",
                                           ".libssl.so.1.0.0.corvexin-notatemp", "libssl.so.1.0.0"};

    removeLeftoverTemps(kLibssl);
    // The cleanup never touches the destination itself.
    EXPECT_EQ(fs.content(kLibssl), "right already");
    EXPECT_EQ(fs.entries("/lib"), kept);

    fs.putFile("/lib/.libssl.so.1.0.0.corvexin-0123456789abcdef", "stale again");
    replaceWithBytes(files, kLibssl, "new", 0755);  // a replacement removes them first
    EXPECT_EQ(fs.entries("/lib"), kept);

    // Best effort: a folder that cannot be listed or a temp that cannot be
    // removed is left for later, without an error.
    fs.putFile("/lib/.libssl.so.1.0.0.corvexin-0123456789abcdef", "stale");
    // The listing fails once: the cleanup gives up quietly and the stale temp stays.
    files.failNext("listFolder", EIO);
    removeLeftoverTemps(kLibssl);
    // The replacement's cleanup meets the failed unlink and leaves the temp, yet the replacement
    // itself completes.
    files.failNext("unlink", EACCES);
    replaceWithBytes(files, kLibssl, "newer", 0755);
    EXPECT_THAT(fs.entries("/lib"), ::testing::Contains(".libssl.so.1.0.0.corvexin-0123456789abcdef"));
    // With no fault armed, a later cleanup removes it.
    removeLeftoverTemps(kLibssl);
    EXPECT_EQ(fs.entries("/lib"), kept);
}

// Where there is nothing to clean, the cleanup of any number of names lists
// the folder once, and takes no lock, removes nothing and writes nothing.
TEST_F(FileOperationsTest, LeftoverTempsCostOneListingWhenThereAreNone) {
    fs.putFile(kLibssl, "right already", 0755);
    fs.putFile("/lib/libcrypto.so.1.0.0", "right already", 0755);
    // A temp, but of a third name, so neither cleanup below removes it.
    fs.putFile("/lib/.libz.so.1.corvexin-0123456789abcdef", "another name's");
    int changes = 0;
    // Counts every change the in-memory file system makes, to prove the cleanup writes nothing.
    fs.afterEachChange = [&](std::string_view) { ++changes; };
    const std::unique_ptr<Folder> folder = files.openFolder("/lib");
    // Calls made before this point, the folder's opening included, are left out of the check.
    const std::size_t before = files.calls().size();

    LeftoverTemps leftovers(*folder);
    // Both names are served by one LeftoverTemps, which the check below shows lists the folder
    // once in all.
    leftovers.removeFor("libssl.so.1.0.0");
    leftovers.removeFor("libcrypto.so.1.0.0");

    EXPECT_THAT(std::vector<FaultyFileSystem::Call>(files.calls().begin() + before, files.calls().end()),
                ::testing::ElementsAre(FaultyFileSystem::Call{"listFolder", "/lib"}));
    EXPECT_EQ(changes, 0);
    // Cleared before `changes`, which the hook captures by reference, goes out of scope.
    fs.afterEachChange = nullptr;
}

TEST_F(FileOperationsTest, SameContentComparesEveryByteOfWhatThePathsLeadTo) {
    // 5 × 262,144 + 100 = 1,310,820 bytes.
    const std::size_t size = 5 * 256 * 1024 + 100;  // several pieces of any sensible size
    std::string base(size, '\0');
    // gcd(7, 251) = 1, so the pattern repeats every 251 bytes; 251 is prime and divides no
    // power-of-two piece size, so pieces compared at the wrong offset would differ.
    for (std::size_t i = 0; i < size; ++i) base[i] = static_cast<char>(i * 7 % 251);
    std::string first_differs = base;
    // One bit flipped at the first, middle (index 655,410) and last byte checks that no position
    // is skipped.
    first_differs.front() ^= 1;
    std::string middle_differs = base;
    middle_differs[size / 2] ^= 1;
    std::string last_differs = base;
    last_differs.back() ^= 1;
    fs.putFile("/a", base);
    fs.putFile("/same", base);
    fs.putFile("/first-differs", first_differs);
    fs.putFile("/middle-differs", middle_differs);
    fs.putFile("/last-differs", last_differs);
    // Length counts too: one byte shorter (the first dropped) and one longer.
    fs.putFile("/shorter", base.substr(1));
    fs.putFile("/longer", base + "x");
    // A relative target, resolved from "/" to "/a".
    fs.putLink("/link-to-a", "a");
    fs.putLink("/dangling", "nowhere");
    fs.putFolder("/folder");
    struct Case {
        const char* other;
        bool same;
    };
    // A missing path, a dangling link and a folder compare as different instead of throwing.
    for (const Case& c : {Case{"/same", true}, Case{"/link-to-a", true}, Case{"/a", true},
                          Case{"/first-differs", false}, Case{"/middle-differs", false},
                          Case{"/last-differs", false}, Case{"/shorter", false}, Case{"/longer", false},
                          Case{"/missing", false}, Case{"/dangling", false}, Case{"/folder", false}}) {
        EXPECT_EQ(sameContent(files, "/a", c.other), c.same) << c.other;
        // Each case is also checked with the arguments swapped, so the result does not depend on
        // which side is odd.
        EXPECT_EQ(sameContent(files, c.other, "/a"), c.same) << c.other;
    }
    // A link to itself is an error (ELOOP), not a difference, unlike the dangling link above.
    fs.putLink("/loop", "loop");
    EXPECT_EQ(errorOf([&] { sameContent(files, "/a", "/loop"); }),
              "[Errno 40] Too many levels of symbolic links: '/loop'");
    // A read failure names the path of the file that failed.
    files.failNext("read", EIO, "/same");
    EXPECT_EQ(errorOf([&] { sameContent(files, "/a", "/same"); }), "[Errno 5] Input/output error: '/same'");
}

TEST_F(FileOperationsTest, HoldsCopyWantsTheEntryItselfTheModeAndTheBytes) {
    fs.putFile("/libs/source", "library", 0644);
    fs.putFile("/lib/right", "library", 0755);
    fs.putFile("/lib/wrong-mode", "library", 0644);
    fs.putFile("/lib/wrong-bytes", "librarY", 0755);
    fs.putLink("/lib/link-to-right", "right");
    fs.putFile("/lib/longer", "library!", 0755);
    const std::unique_ptr<Folder> lib = files.openFolder("/lib");
    // Each call opens a fresh reader through `fs`, since a reader only reads forward from its
    // start; `fs` also keeps armed faults out of it.
    const auto holds = [&](const std::string& name) { return holdsCopy(*lib, name, *fs.openRead("/libs/source"), 0755); };
    EXPECT_TRUE(holds("right"));
    EXPECT_FALSE(holds("wrong-mode"));
    EXPECT_FALSE(holds("wrong-bytes"));
    // The link leads to a right file, but holdsCopy looks at the entry itself, so a link never
    // holds the copy.
    EXPECT_FALSE(holds("link-to-right"));
    EXPECT_FALSE(holds("missing"));
    // Same bytes plus one more: the sizes must agree too.
    EXPECT_FALSE(holds("longer"));
}

TEST_F(FileOperationsTest, ReadWholeFileReadsWhatThePathLeadsTo) {
    // Just over a million bytes, read below through a link to it.
    fs.putFile("/etc/big", std::string(1'000'001, 'b'));
    fs.putFile("/etc/empty", "");
    fs.putLink("/etc/link", "big");
    EXPECT_EQ(readWholeFile(files, "/etc/link"), std::string(1'000'001, 'b'));
    EXPECT_THAT(readWholeFile(files, "/etc/empty"), IsEmpty());
    // A folder is refused with EISDIR, as FileSystem::openRead documents.
    EXPECT_EQ(errorOf([&] { readWholeFile(files, "/etc"); }), "[Errno 21] Is a directory: '/etc'");
}

}  // namespace
}  // namespace corvexin::host
