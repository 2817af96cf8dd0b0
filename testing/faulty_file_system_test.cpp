#include "testing/faulty_file_system.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "host/error.h"
#include "os/rooted_file_system.h"
#include "testing/temp_root.h"

namespace corvexin::host {
namespace {

using ::testing::ElementsAre;

using Call = FaultyFileSystem::Call;

// A comparison of one source with several targets fails for any one of them:
// the targets up to the failing one are recorded, and nothing reaches the file
// system behind the double.
TEST(FaultyFileSystemTest, ComparisonWithSeveralTargetsFailsForAnyOfThem) {
    TempRoot root;
    root.writeFile("/libs/a", "bytes");
    root.writeFile("/lib/a", "bytes");
    root.writeFile("/usr/lib/a", "other");
    RootedFileSystem rooted(root.path());
    FaultyFileSystem inner(rooted);
    FileSystem& behind = inner;  // FaultyFileSystem files(inner) would copy it
    FaultyFileSystem files(behind);
    const std::vector<std::string> targets = {"/lib/a", "/usr/lib/a", "/opt/a"};

    files.failNext("sameContent", EIO, "/usr/lib/a");
    try {
        files.sameContent("/libs/a", targets);
        ADD_FAILURE() << "no error";
    } catch (const OsError& error) {
        EXPECT_EQ(error.path(), "/usr/lib/a");
        EXPECT_EQ(error.code(), EIO);
    }
    EXPECT_THAT(files.calls(), ElementsAre(Call{"sameContent", "/lib/a"}, Call{"sameContent", "/usr/lib/a"}));
    EXPECT_TRUE(inner.calls().empty());

    // The fault is spent; the next call goes through with an answer per target.
    EXPECT_THAT(files.sameContent("/libs/a", targets), ElementsAre(true, false, false));
    EXPECT_EQ(files.count("sameContent"), 5);
    EXPECT_EQ(inner.count("sameContent"), 3);
}

}  // namespace
}  // namespace corvexin::host
