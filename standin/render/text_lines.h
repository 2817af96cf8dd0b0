#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace corvexin::render {

// The width in pixels that a piece of text takes when drawn.
using MeasureText = std::function<double(std::string_view)>;

// The lines a label shows for `text` in `width` pixels: a new line at each
// "\n", and where a line would be wider than `width`, before the word that
// does not fit (words are separated by spaces, which a break swallows). A
// word wider than `width` on its own is cut between characters. An empty
// text is no line; an empty line between two "\n" stays.
std::vector<std::string> wrapLines(std::string_view text, double width, const MeasureText& measure);

// `text` with every byte that is not part of a well-formed UTF-8 character
// replaced by U+FFFD, as cairo draws only well-formed text.
std::string wellFormedUtf8(std::string_view text);

}  // namespace corvexin::render
