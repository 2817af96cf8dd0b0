/*
 * Checks against a real temporary folder that times set through setFileTimes read back to the
 * nanosecond, through both fileStatus and fileStatusAt, on either side of the 32-bit time_t limit.
 * It also checks that links are told from their targets and that failures come back as the errno.
 */
#include "os/file_times.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "testing/open_descriptor.h"
#include "testing/temp_root.h"

namespace corvexin::host {
namespace {

// 2038-01-19 03:14:07 UTC, the last second a 32-bit time_t holds.
constexpr std::int64_t kLast32BitSecond = 2147483647;
// 2040-01-01 00:00:00 UTC.
constexpr std::int64_t k2040 = 2208988800;

using Descriptor = test_support::OpenDescriptor;

TEST(FileTimes, TimesOnEitherSideOf2038AreWrittenAndReadBackExactly) {
    struct Case {
        const char* when;
        FileTime accessed;
        FileTime modified;
    };
    // The rows straddle kLast32BitSecond: the third is one second past what a 32-bit time_t holds,
    // and the last pairs a time that fits with one that does not.
    const Case cases[] = {
        {"2001", {1000000000, 5}, {1000000001, 999999999}},
        {"the last 32-bit second", {kLast32BitSecond, 0}, {kLast32BitSecond, 123}},
        {"one second later", {kLast32BitSecond + 1, 0}, {kLast32BitSecond + 1, 456}},
        {"2040", {k2040, 111}, {k2040 + 3600, 222}},
        {"access before, modification after 2038", {1200000000, 7}, {k2040, 8}},
    };
    TempRoot root;
    for (const Case& c : cases) {
        // The file is rewritten on every pass, so each case holds the five bytes that the size
        // check expects.
        root.writeFile("/file", "bytes");
        const Descriptor fd(root.real("/file"));
        ASSERT_GE(fd.get(), 0);
        ASSERT_EQ(setFileTimes(fd.get(), c.accessed, c.modified), 0) << c.when;

        EntryStatus by_fd;
        ASSERT_EQ(fileStatus(fd.get(), by_fd), 0) << c.when;
        EntryStatus by_name;
        ASSERT_EQ(fileStatusAt(AT_FDCWD, root.real("/file").c_str(), true, by_name), 0) << c.when;
        // Reading by descriptor and by name goes through the two ways of calling
        // KernelFallbacks::status, and both must give the times that were set.
        for (const EntryStatus& st : {by_fd, by_name}) {
            EXPECT_EQ(st.accessed, c.accessed) << c.when;
            EXPECT_EQ(st.modified, c.modified) << c.when;
            EXPECT_EQ(st.kind, EntryKind::Regular) << c.when;
            EXPECT_EQ(st.size, 5u) << c.when;
        }
    }
}

TEST(FileTimes, StatusTellsLinkFromTargetAndNamesTheSameFileAsStat) {
    TempRoot root;
    root.writeFile("/target", "twelve bytes", 0640);
    root.makeLink("/link", "target");
    // The C library's own stat of the target gives the device and inode that the followed status
    // must match.
    const struct ::stat st = root.status("/target");

    EntryStatus link;
    ASSERT_EQ(fileStatusAt(AT_FDCWD, root.real("/link").c_str(), false, link), 0);
    EXPECT_EQ(link.kind, EntryKind::Symlink);
    EntryStatus target;
    ASSERT_EQ(fileStatusAt(AT_FDCWD, root.real("/link").c_str(), true, target), 0);
    EXPECT_EQ(target.kind, EntryKind::Regular);
    EXPECT_EQ(target.mode, 0640u);
    EXPECT_EQ(target.size, 12u);
    EXPECT_EQ(target.device, static_cast<std::uint64_t>(st.st_dev));
    EXPECT_EQ(target.inode, static_cast<std::uint64_t>(st.st_ino));
}

TEST(FileTimes, FailuresGiveTheErrno) {
    TempRoot root;
    EntryStatus st;
    EXPECT_EQ(fileStatusAt(AT_FDCWD, root.real("/missing").c_str(), false, st), ENOENT);
    // Descriptor -1 makes both the status call and the time call fail with EBADF, which is
    // returned rather than thrown.
    EXPECT_EQ(fileStatus(-1, st), EBADF);
    EXPECT_EQ(setFileTimes(-1, {k2040, 0}, {k2040, 0}), EBADF);
}

}  // namespace
}  // namespace corvexin::host
