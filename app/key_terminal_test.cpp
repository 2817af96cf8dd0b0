/*
 * Checks KeyDecoder on byte strings: whole sequences in one feed, a sequence split over several
 * feeds, and a lone ESC that becomes EXIT only on flush.
 */
#include "app/key_terminal.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace corvexin::host {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TerminalInput key(Key k) { return {TerminalInput::Kind::Key, k}; }
const TerminalInput kQuit{TerminalInput::Kind::Quit};

TEST(KeyDecoderTest, TerminalBytesBecomeKeys) {
    struct Case {
        const char* bytes;
        std::vector<TerminalInput> inputs;
    };
    const std::vector<Case> cases = {
        {"\x1b[A\x1b[B\x1b[C\x1b[D", {key(Key::Up), key(Key::Down), key(Key::Right), key(Key::Left)}},
        {"\x1bOC", {key(Key::Right)}},
        {"\r", {key(Key::Ok)}},
        {"\n", {key(Key::Ok)}},
        {"\x1b\x1b[C", {key(Key::Exit), key(Key::Right)}},
        {"x\x1b[5~y", {}},  // Page Up and stray letters mean nothing here
        {"q", {kQuit}},
        {"\x03", {kQuit}},
    };
    // Each case gets a fresh decoder, so a byte left pending by one case cannot leak into the
    // next; pending() being false afterwards shows that every case ends on a complete sequence.
    for (const Case& c : cases) {
        KeyDecoder decoder;
        EXPECT_EQ(decoder.feed(c.bytes), c.inputs) << ::testing::PrintToString(std::string(c.bytes));
        EXPECT_FALSE(decoder.pending());
    }
}

TEST(KeyDecoderTest, ASequenceSplitOverReadsIsKeptUntilComplete) {
    KeyDecoder decoder;
    // A lone ESC yields nothing yet, because it may be the start of an arrow key.
    EXPECT_THAT(decoder.feed("\x1b"), IsEmpty());
    EXPECT_TRUE(decoder.pending());
    EXPECT_THAT(decoder.feed("["), IsEmpty());
    EXPECT_THAT(decoder.feed("D\r"), ElementsAre(key(Key::Left), key(Key::Ok)));
}

TEST(KeyDecoderTest, ALoneEscapeIsExitOnceNothingFollows) {
    KeyDecoder decoder;
    EXPECT_THAT(decoder.feed("\x1b"), IsEmpty());
    EXPECT_THAT(decoder.flush(), ElementsAre(key(Key::Exit)));
    EXPECT_FALSE(decoder.pending());
    // The second flush is empty, so the EXIT is reported once.
    EXPECT_THAT(decoder.flush(), IsEmpty());
}

}  // namespace
}  // namespace corvexin::host
