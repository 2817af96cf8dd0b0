// Regression tests for faults the fuzzers and the fault harnesses found,
// each named after its fault. Their inputs also sit in fuzz/regressions/.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "host/error.h"
#include "standin/skin_applier.h"

namespace corvexin::host {
namespace {

using ::testing::HasSubstr;

// "center" computed (parent - own) / 2 in int: a size near INT_MIN or INT_MAX
// overflowed (undefined behaviour, caught by UBSan in the skin fuzz target),
// and so would a screen adding its offsets to a position near INT_MAX.
TEST(SkinRegression, CentringAgainstAHugeSizeOverflowedInt) {
    const char* const skins[] = {
        R"(<screen name="S" position="center,0" size="-2147483648,0"/>)",
        R"(<screen name="S" size="1,1"><widget name="w" position="center,center" size="-2147483647,2147483647"/></screen>)",
        R"(<screen name="S" position="2147483647,0" size="10,10"/>)",
    };
    for (const char* skin : skins) {
        SCOPED_TRACE(skin);
        try {
            findScreenSkin(skin, "S");
            ADD_FAILURE() << "no error";
        } catch (const HostError& error) {
            EXPECT_THAT(error.what(), HasSubstr("is not a number of pixels"));
        }
    }
    const ScreenSkin large = findScreenSkin(R"(<screen name="S" position="center,-1048576" size="1048576,1048576"/>)", "S");
    EXPECT_EQ(large.position.x(), (1280 - 1048576) / 2);
}

}  // namespace
}  // namespace corvexin::host
