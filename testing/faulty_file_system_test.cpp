/*
 * Checks that faults reach the objects the double hands out, fire on the chosen matching call and
 * then stop, and leave the inner file system untouched when they fire.
 */
#include "testing/faulty_file_system.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "host/error.h"
#include "testing/error_of.h"
#include "host/file_operations.h"
#include "testing/in_memory_file_system.h"

namespace corvexin::host {
namespace {

using ::testing::ElementsAre;

using Call = FaultyFileSystem::Call;

using test_support::errorOf;

// The objects it hands out fail on demand as well: a read half way, a
// temp file's sync, a rename, each matched by the path the header names.
TEST(FaultyFileSystemTest, ReadersAndTempFilesFailOnDemand) {
    InMemoryFileSystem inner;
    inner.putFile("/libs/a", std::string(10, 'a'));
    inner.putFolder("/lib");
    FaultyFileSystem files(inner);

    // The first read of "/libs/a" passes and uses up the one call to let through; the second
    // throws.
    files.failNth("read", 2, EIO, "/libs/a");
    const std::unique_ptr<FileReader> reader = files.openRead("/libs/a");
    char byte = 0;
    EXPECT_EQ(reader->read({&byte, 1}), 1u);
    // OsError's text carries the errno, its message and the quoted path.
    EXPECT_EQ(errorOf([&] { reader->read({&byte, 1}); }), "[Errno 5] Input/output error: '/libs/a'");

    files.failNext("sync", EIO, "/lib");
    files.failNext("renameOver", EROFS, "/lib/a");
    const std::unique_ptr<TempFile> temp = files.openFolder("/lib")->createTemp(".a.corvexin-");
    temp->write("x");
    EXPECT_EQ(errorOf([&] { temp->sync(); }), "[Errno 5] Input/output error: '/lib'");
    EXPECT_EQ(errorOf([&] { temp->renameOver("a"); }), "[Errno 30] Read-only file system: '/lib/a'");
    // Both faults were erased when they fired, so this call reaches the inner file system.
    temp->renameOver("a");  // each fault fired once
    EXPECT_EQ(inner.content("/lib/a"), "x");

    // Failed calls are listed too, in the order they were made.
    EXPECT_THAT(files.calls(),
                ElementsAre(Call{"openRead", "/libs/a"}, Call{"read", "/libs/a"}, Call{"read", "/libs/a"},
                            Call{"openFolder", "/lib"}, Call{"createTemp", "/lib"}, Call{"write", "/lib"}, Call{"sync", "/lib"},
                            Call{"renameOver", "/lib/a"}, Call{"renameOver", "/lib/a"}));
}

// A failing call never reaches the file system behind the double.
TEST(FaultyFileSystemTest, AFailedCallChangesNothingBehindIt) {
    InMemoryFileSystem inner;
    inner.putFile("/lib/a", "old");
    FaultyFileSystem files(inner);
    // No path given, so every unlink on any path is refused until clearFaults.
    files.failAlways("unlink", EACCES);
    files.failNth("lstat", 2, ENOENT, "/lib/a");

    EXPECT_EQ(errorOf([&] { files.unlink("/lib/a"); }), "[Errno 13] Permission denied: '/lib/a'");
    EXPECT_EQ(inner.content("/lib/a"), "old");
    // First lstat passes; the second throws; the third passes again because the fault was erased.
    EXPECT_EQ(files.lstat("/lib/a").kind, EntryKind::Regular);
    EXPECT_EQ(errorOf([&] { files.lstat("/lib/a"); }), "[Errno 2] No such file or directory: '/lib/a'");
    EXPECT_EQ(files.lstat("/lib/a").kind, EntryKind::Regular);
    files.clearFaults();
    files.unlink("/lib/a");
    EXPECT_FALSE(inner.exists("/lib/a"));
}

}  // namespace
}  // namespace corvexin::host
