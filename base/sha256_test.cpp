/*
 * Checks Sha256 against known digests, both hashed in one call and fed through many updates of
 * uneven sizes.
 */
#include "base/sha256.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>

namespace corvexin {
namespace {

// FIPS 180-4's examples and the usual extra vectors, fed whole and in uneven
// pieces that straddle the 64-byte blocks and the padding's boundary.
TEST(Sha256, KnownVectorsWholeAndInPieces) {
    struct Case {
        std::string input;
        const char* digest;
    };
    // 55 bytes leave room for the padding in one block, 56 do not, and 64 fill a block exactly;
    // the million-byte input crosses many blocks.
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
        {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input.size());
        EXPECT_EQ(Sha256::hexOf(c.input), c.digest);
        Sha256 pieces;
        // Sizes cycle through 1, 63, 64, 65, 127, 7 and 4096, so pieces end before, on and past
        // block boundaries; the last piece is cut to what remains.
        constexpr std::size_t kPieces[] = {1, 63, 64, 65, 127, 7, 4096};
        std::size_t at = 0;
        // The loop stops once every byte is consumed, so the empty input makes no update and tests
        // finish on its own.
        for (std::size_t i = 0; at < c.input.size(); ++i) {
            const std::size_t n = std::min(kPieces[i % std::size(kPieces)], c.input.size() - at);
            pieces.update(std::string_view(c.input).substr(at, n));
            at += n;
        }
        EXPECT_EQ(Sha256::hex(pieces.finish()), c.digest);
    }
}

}  // namespace
}  // namespace corvexin
