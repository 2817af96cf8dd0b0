/*
 * Checks the path helpers against tables of inputs and expected results, naming the failing input
 * in each message.
 */
#include "base/path.h"

#include <gtest/gtest.h>

namespace corvexin::host {
namespace {

TEST(PathTest, JoinAndDirectoryPartAsTheProgressLinesUseThem) {
    struct Case {
        const char* folder;
        const char* name;
        const char* joined;
    };
    for (const Case& c : {Case{"/lib", "libssl.so.1.0.0", "/lib/libssl.so.1.0.0"},
                          Case{"/usr/lib/", "libcrypto.so.1.0.0", "/usr/lib/libcrypto.so.1.0.0"},
                          Case{"/lib", "/etc/x", "/etc/x"}, Case{"", "name", "name"}}) {
        EXPECT_EQ(joinPath(c.folder, c.name), c.joined) << c.folder << " + " << c.name;
    }
    struct Split {
        const char* path;
        const char* directory;
        const char* base;
    };
    for (const Split& c : {Split{"/usr/lib/libssl.so.1.0.0", "/usr/lib", "libssl.so.1.0.0"},
                           Split{"/libssl", "/", "libssl"}, Split{"plain", "", "plain"},
                           Split{"/a//b", "/a", "b"}}) {
        EXPECT_EQ(directoryPart(c.path), c.directory) << c.path;
        EXPECT_EQ(baseName(c.path), c.base) << c.path;
    }
}

TEST(PathTest, ComponentsSkipEmptyNamesAndDotButKeepDotDot) {
    using Parts = std::deque<std::string>;
    EXPECT_EQ(pathComponents("/usr/lib/libssl.so.1.0.0"), (Parts{"usr", "lib", "libssl.so.1.0.0"}));
    EXPECT_EQ(pathComponents("//usr/./lib/"), (Parts{"usr", "lib"}));
    // A leading and a trailing ".." both stay, since only empty names and "." are skipped.
    EXPECT_EQ(pathComponents("../lib/.."), (Parts{"..", "lib", ".."}));
    EXPECT_EQ(pathComponents("/"), Parts{});
    // The root alone and the empty path both give no components.
    EXPECT_EQ(pathComponents(""), Parts{});
}

}  // namespace
}  // namespace corvexin::host
