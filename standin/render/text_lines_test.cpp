/*
 * Checks wrapLines against a table of texts and widths, and wellFormedUtf8 against valid and
 * broken byte sequences. The measure makes every character ten pixels wide, so each width reads
 * directly as a character count.
 */
#include "standin/render/text_lines.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace corvexin::render {
namespace {

using ::testing::ElementsAreArray;

// Every character (not byte) 10 pixels wide.
double tenPerCharacter(std::string_view text) {
    double width = 0;
    // Bytes of the form 10xxxxxx continue a UTF-8 character, so counting only the other bytes
    // counts characters.
    for (char c : text) {
        if ((static_cast<unsigned char>(c) & 0xc0) != 0x80) width += 10;
    }
    return width;
}

TEST(WrapLinesTest, BreaksAtLineBreaksAndBeforeTheWordThatDoesNotFit) {
    struct Case {
        const char* text;
        double width;
        std::vector<std::string> lines;
    };
    for (const Case& c : {
             // Widths 70 and 69 straddle the measure of "one two", showing that a line exactly as
             // wide as the label still fits.
             Case{"Manual Enigma2\nCorrection", 240, {"Manual Enigma2", "Correction"}},
             Case{"one two three", 70, {"one two", "three"}},
             Case{"one two three", 69, {"one", "two", "three"}},
             Case{"one two three", 1000, {"one two three"}},
             Case{"a\n\nb", 100, {"a", "", "b"}},
             Case{"ends\n", 100, {"ends", ""}},
             Case{"", 100, {}},
             Case{"abcdefghij", 40, {"abcd", "efgh", "ij"}},  // a word wider than the label is cut
             Case{"ab abcdefgh", 40, {"ab", "abcd", "efgh"}},
             Case{"\xc3\xa4\xc3\xb6\xc3\xbc\xc3\x9f", 20, {"\xc3\xa4\xc3\xb6", "\xc3\xbc\xc3\x9f"}},  // cut between characters
             Case{"x", 0, {"x"}},  // no room at all: one character a line, never none
         }) {
        // The text and width are streamed on failure so a failing row of the table can be told
        // apart.
        EXPECT_THAT(wrapLines(c.text, c.width, tenPerCharacter), ElementsAreArray(c.lines))
            << "'" << c.text << "' in " << c.width;
    }
}

TEST(WellFormedUtf8Test, ReplacesBrokenBytesOnly) {
    EXPECT_EQ(wellFormedUtf8("Bitte warten \xe2\x80\xa6"), "Bitte warten \xe2\x80\xa6");
    EXPECT_EQ(wellFormedUtf8("a\xff" "b"), "a\xef\xbf\xbd" "b");
    EXPECT_EQ(wellFormedUtf8("\xc3"), "\xef\xbf\xbd");               // cut short
    EXPECT_EQ(wellFormedUtf8("\xc0\xaf"), "\xef\xbf\xbd\xef\xbf\xbd");  // overlong "/"
    EXPECT_EQ(wellFormedUtf8("\xed\xa0\x80"), "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd");  // a UTF-16 surrogate
}

}  // namespace
}  // namespace corvexin::render
