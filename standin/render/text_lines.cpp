/*
 * Splits label text into display lines and repairs broken UTF-8. wrapLines cuts the text at each
 * newline and hands each paragraph to wrapParagraph. wrapParagraph packs space-separated words
 * greedily, using the caller's measure. A word too wide on its own goes to cutWord, which splits
 * it at the character boundaries that characterLength finds. wellFormedUtf8 uses the same
 * characterLength to keep valid sequences and replace each unusable byte.
 */
#include "standin/render/text_lines.h"

#include <algorithm>
#include <cstdint>

namespace corvexin::render {

namespace {

// The length of the well-formed UTF-8 character at the start of `text`, or 0.
std::size_t characterLength(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    // Precondition: `text` is not empty, since byte(0) is read without a check; every caller tests
    // for emptiness first. Lead bytes 0xc0, 0xc1 and 0xf5 and above are refused, as they can only
    // begin overlong or out-of-range forms. A lone continuation byte falls into the final else.
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    std::uint32_t code = 0;
    if (lead < 0x80) return 1;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
        code = lead & 0x1f;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        code = lead & 0x0f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        code = lead & 0x07;
    } else {
        return 0;
    }
    // A sequence cut short by the end of the text counts as broken, not as a shorter character.
    if (text.size() < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xc0) != 0x80) return 0;
        code = code << 6 | (byte(i) & 0x3f);
    }
    // Overlong forms, UTF-16 surrogates and code points past U+10FFFF.
    if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10ffff)) ||
        (code >= 0xd800 && code <= 0xdfff)) {
        return 0;
    }
    return length;
}

// Cuts `word` into pieces no wider than `width` (at least one character
// each); the last piece is returned, the others appended to `lines`.
std::string cutWord(std::string_view word, double width, const MeasureText& measure, std::vector<std::string>& lines) {
    std::string piece;
    while (!word.empty()) {
        // A broken byte still advances by one, so the loop always ends and the byte stays in the
        // piece for later repair.
        const std::size_t length = std::max<std::size_t>(characterLength(word), 1);
        const std::string longer = piece + std::string(word.substr(0, length));
        // An empty piece always takes its first character, even when that alone is wider than
        // `width`, so width 0 still turns "x" into the line "x". Example at 40 pixels, ten per
        // character: "abcd" is flushed when adding "e" would measure 50.
        if (!piece.empty() && measure(longer) > width) {
            lines.push_back(std::move(piece));
            piece = std::string(word.substr(0, length));
        } else {
            piece = longer;
        }
        word.remove_prefix(length);
    }
    return piece;
}

// Greedy packing: the first word always starts the line, and later words are joined with one space
// while the measured result stays within `width`; otherwise the line is flushed and the word
// starts a new one. Example at width 70, ten pixels per character: "one two" measures 70 and fits,
// "one two three" measures 130, so "three" starts the second line. Splitting at each single space
// means two spaces in a row give an empty word.
void wrapParagraph(std::string_view paragraph, double width, const MeasureText& measure, std::vector<std::string>& lines) {
    std::string line;
    bool first_word = true;
    while (true) {
        const std::size_t space = paragraph.find(' ');
        const std::string_view word = paragraph.substr(0, space);
        std::string candidate = first_word ? std::string(word) : line + " " + std::string(word);
        if (first_word || measure(candidate) <= width) {
            line = std::move(candidate);
        } else {
            lines.push_back(std::move(line));
            line = std::string(word);
        }
        if (measure(line) > width) {
            // The line holds one word only here: a word that fits is never
            // added to a line it would overflow.
            line = cutWord(line, width, measure, lines);
        }
        first_word = false;
        if (space == std::string_view::npos) break;
        paragraph.remove_prefix(space + 1);
    }
    // The last line is always pushed, so every paragraph, even an empty one, yields at least one
    // line.
    lines.push_back(std::move(line));
}

}  // namespace

std::vector<std::string> wrapLines(std::string_view text, double width, const MeasureText& measure) {
    std::vector<std::string> lines;
    if (text.empty()) return lines;
    while (true) {
        const std::size_t newline = text.find('\n');
        wrapParagraph(text.substr(0, newline), width, measure, lines);
        // A text ending in "\n" leaves an empty last paragraph, which becomes an empty line:
        // "ends\n" gives "ends" and "".
        if (newline == std::string_view::npos) break;
        text.remove_prefix(newline + 1);
    }
    return lines;
}

std::string wellFormedUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const std::size_t length = characterLength(text);
        // Only one byte is replaced per failure and the next byte is examined anew. So a two-byte
        // overlong form gives two replacement characters and a three-byte surrogate gives three.
        if (length == 0) {
            out += "\xef\xbf\xbd";
            text.remove_prefix(1);
        } else {
            out.append(text.substr(0, length));
            text.remove_prefix(length);
        }
    }
    return out;
}

}  // namespace corvexin::render
