#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace corvexin {

// SHA-256 (FIPS 180-4) over bytes fed in pieces of any size. Written here
// rather than taken from a library: the program links nothing but the C
// library, and what it checks with this is libcrypto itself, which must not
// be loaded to judge whether it is sound.
class Sha256 {
public:
    using Digest = std::array<std::uint8_t, 32>;

    Sha256();
    void update(std::string_view bytes);
    // The digest of everything fed; the object takes no further call after.
    Digest finish();

    // The digest of `bytes`, in lower-case hex (64 characters).
    static std::string hexOf(std::string_view bytes);
    static std::string hex(const Digest& digest);

private:
    void compress(const std::uint8_t* block);

    std::array<std::uint32_t, 8> state_;
    std::array<std::uint8_t, 64> block_{};
    std::size_t used_ = 0;        // bytes waiting in block_
    std::uint64_t length_ = 0;    // bytes fed in all
};

}  // namespace corvexin
