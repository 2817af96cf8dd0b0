/*
 * Runs parseChecksums over well-formed and malformed sha256sum texts. For each case it checks that
 * the result is marked present, that the problem text matches, and that the entries are exactly
 * those expected, with none kept when a problem is found.
 */
#include "correction/source_check.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace corvexin {
namespace {

TEST(Checksums, ParsesSha256sumsFormatAndRefusesAnythingElse) {
    const std::string sum(64, 'a');
    const std::string upper(64, 'A');
    struct Case {
        const char* name;
        std::string text;
        std::optional<std::string> problem;
        std::vector<std::pair<std::string, std::string>> entries;
    };
    // "no name" is refused because its line is exactly 66 characters long. "upper-case digits"
    // expects the sum back in lower case, and "the same entry twice" with equal sums expects a
    // single entry.
    const std::vector<Case> cases = {
        {"text mode and binary mode", sum + "  libcrypto.so.1.0.0\n" + sum + " *libssl.so.1.0.0\n", std::nullopt,
         {{"libcrypto.so.1.0.0", sum}, {"libssl.so.1.0.0", sum}}},
        {"no final newline, empty lines", "\n" + sum + "  a\n\n" + sum + "  b", std::nullopt, {{"a", sum}, {"b", sum}}},
        {"upper-case digits", upper + "  a\n", std::nullopt, {{"a", sum}}},
        {"the same entry twice", sum + "  a\n" + sum + "  a\n", std::nullopt, {{"a", sum}}},
        {"empty", "", std::nullopt, {}},
        {"a short sum", std::string(63, 'a') + "  a\n", "line 1 is not in sha256sum's format", {}},
        {"no name", sum + "  \n", "line 1 is not in sha256sum's format", {}},
        {"one space", sum + " a\n", "line 1 is not in sha256sum's format", {}},
        {"not hex", std::string(64, 'g') + "  a\n", "line 1 is not in sha256sum's format", {}},
        {"a second line of text", sum + "  a\nhello\n", "line 2 is not in sha256sum's format", {}},
        {"two different sums", sum + "  a\n" + std::string(64, 'b') + "  a\n",
         "line 2 gives a a second, different sum", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Checksums list = parseChecksums(c.text);
        EXPECT_TRUE(list.present);
        EXPECT_EQ(list.problem, c.problem);
        // The size check together with the lookup of each expected name rules out extra entries.
        EXPECT_EQ(list.digests.size(), c.entries.size());
        for (const auto& [name, digest] : c.entries) {
            const auto found = list.digests.find(name);
            ASSERT_NE(found, list.digests.end()) << name;
            EXPECT_EQ(found->second, digest);
        }
    }
}

}  // namespace
}  // namespace corvexin
