/*
 * Tests VerifiedCopies with statuses built from one template that differ in a single field at a
 * time. A changed access time must keep a copy verified; a change of inode, device, size, mode,
 * kind or modification time, of the destination or of the source, must not. The latest record of a
 * destination must replace earlier ones, and clear() must forget every record.
 */
#include "correction/verified_copies.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace corvexin {
namespace {

// Statuses from this helper differ only by inode, so each case below changes exactly one field of
// a status that otherwise matches.
host::EntryStatus file(std::uint64_t inode) {
    host::EntryStatus status;
    status.kind = host::EntryKind::Regular;
    status.mode = 0755;
    status.size = 1000;
    status.device = 7;
    status.inode = inode;
    // The access time is set so that a case can change it and show that reading a file does not
    // count as a change.
    status.accessed = {1'700'000'000, 1};
    status.modified = {1'700'000'000, 2};
    return status;
}

// Any change the status shows, of the destination or of the source, means
// reading both again; reading a file (its access time) does not.
TEST(VerifiedCopiesTest, HoldsOnlyWhileDestinationAndSourceStandAsRemembered) {
    const host::EntryStatus entry = file(10);
    const host::EntryStatus source = file(20);
    VerifiedCopies verified;
    verified.remember("/lib/libssl.so.1.0.0", entry, source);

    struct Case {
        const char* name;
        std::function<void(host::EntryStatus& entry, host::EntryStatus& source)> change;
        bool holds;
    };
    const std::vector<Case> cases = {
        {"nothing changed", [](auto&, auto&) {}, true},
        {"the destination was read", [](auto& e, auto&) { e.accessed.seconds += 60; }, true},
        {"another file under the name", [](auto& e, auto&) { e.inode = 11; }, false},
        {"another file system", [](auto& e, auto&) { e.device = 8; }, false},
        {"written in place, same size", [](auto& e, auto&) { e.modified.nanoseconds += 1; }, false},
        {"grown", [](auto& e, auto&) { e.size += 1; }, false},
        {"another mode", [](auto& e, auto&) { e.mode = 0775; }, false},
        {"now a link", [](auto& e, auto&) { e.kind = host::EntryKind::Symlink; }, false},
        {"the source replaced", [](auto&, auto& s) { s.inode = 21; }, false},
        {"the source written in place", [](auto&, auto& s) { s.modified.seconds += 1; }, false},
    };
    for (const Case& c : cases) {
        host::EntryStatus now_entry = entry;
        host::EntryStatus now_source = source;
        c.change(now_entry, now_source);
        EXPECT_EQ(verified.holds("/lib/libssl.so.1.0.0", now_entry, now_source), c.holds) << c.name;
    }
    // Unchanged statuses under another destination path must not match.
    EXPECT_FALSE(verified.holds("/usr/lib/libssl.so.1.0.0", entry, source)) << "another destination";
}

TEST(VerifiedCopiesTest, TheLatestRecordOfADestinationCountsAndClearForgetsAll) {
    VerifiedCopies verified;
    verified.remember("/lib/a", file(10), file(20));
    // The second record of "/lib/a" replaces the first, so holds must refuse inode 10 and accept
    // inode 12.
    verified.remember("/lib/a", file(12), file(20));  // rewritten since
    verified.remember("/lib/b", file(11), file(20));
    EXPECT_FALSE(verified.holds("/lib/a", file(10), file(20)));
    EXPECT_TRUE(verified.holds("/lib/a", file(12), file(20)));
    verified.clear();
    EXPECT_FALSE(verified.holds("/lib/a", file(12), file(20)));
    EXPECT_FALSE(verified.holds("/lib/b", file(11), file(20)));
}

}  // namespace
}  // namespace corvexin
