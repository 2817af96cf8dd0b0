/*
 * Turns the text of skin style attributes into typed values. Each reader trims surrounding
 * whitespace first, and the keyword readers also lower-case it through lower, so matching ignores
 * letter case. Any text a reader does not know goes to refuse, which throws a RenderError built
 * from the caller's `where`, the quoted original text and the expected form. The readers share no
 * state and may be called in any order.
 */
#include "standin/render/skin_style.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "standin/render/render_error.h"

namespace corvexin::render {

namespace {

// Works on a view and only moves its ends, so no characters are copied; an all-space text becomes
// empty.
std::string_view trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

std::string lower(std::string_view text) {
    std::string out(trim(text));
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// Marked [[noreturn]], so the keyword readers below may end with this call and need no return
// after it.
[[noreturn]] void refuse(const std::string& where, std::string_view what, std::string_view text, std::string_view expected) {
    throw RenderError(where + ": " + std::string(what) + " '" + std::string(text) + "' is not " + std::string(expected));
}

}  // namespace

Colour parseSkinColour(std::string_view text, const std::string& where) {
    const std::string_view hex = trim(text);
    // The size check runs before front(), so an empty text is refused without being read. "#"
    // alone has size 1 and is refused here too.
    if ((hex.size() != 9 && hex.size() != 7) || hex.front() != '#') refuse(where, "colour", text, "#AARRGGBB");
    std::uint32_t value = 0;
    // from_chars reading an unsigned value accepts neither '+' nor '-', and it stops at the first
    // character that is not a hex digit. The end check on the next line turns a stop inside the
    // text, as in "#00ffbg20", into a refusal.
    const auto [end, error] = std::from_chars(hex.data() + 1, hex.data() + hex.size(), value, 16);
    if (error != std::errc() || end != hex.data() + hex.size()) refuse(where, "colour", text, "#AARRGGBB");
    const auto byte = [value](int shift) { return static_cast<std::uint8_t>((value >> shift) & 0xff); };
    // Example: "#50ffb020" gives value 0x50ffb020, byte(24) = 0x50, alpha 255 - 0x50 = 0xaf, and
    // red, green, blue 0xff, 0xb0, 0x20. A seven-character "#RRGGBB" has no alpha byte, so it is
    // opaque (255).
    return Colour{static_cast<std::uint8_t>(hex.size() == 9 ? 255 - byte(24) : 255), byte(16), byte(8), byte(0)};
}

FontSpec parseFont(std::string_view text, const std::string& where) {
    // Only the first ';' splits the text; anything after it, including another ';', must parse as
    // the size.
    const std::size_t semicolon = text.find(';');
    if (semicolon == std::string_view::npos) refuse(where, "font", text, "Name;size");
    FontSpec font{std::string(trim(text.substr(0, semicolon))), 0};
    const std::string_view size = trim(text.substr(semicolon + 1));
    // A signed parse, so "-3" is read as a number and then refused by the range check below; "2x"
    // stops early and fails the end check.
    const auto [end, error] = std::from_chars(size.data(), size.data() + size.size(), font.size);
    // An empty name (";20"), an empty or partial size, or a size outside 1 to 1000 all give the
    // same refusal message.
    if (font.name.empty() || error != std::errc() || end != size.data() + size.size() || font.size < 1 ||
        font.size > 1000) {
        refuse(where, "font", text, "Name;size with a size of 1 to 1000 pixels");
    }
    return font;
}

HAlign parseHAlign(std::string_view text, const std::string& where) {
    const std::string value = lower(text);
    if (value == "left") return HAlign::Left;
    if (value == "center" || value == "centre") return HAlign::Center;
    if (value == "right") return HAlign::Right;
    refuse(where, "halign", text, "left, center or right");
}

VAlign parseVAlign(std::string_view text, const std::string& where) {
    const std::string value = lower(text);
    if (value == "top") return VAlign::Top;
    if (value == "center" || value == "centre") return VAlign::Center;
    if (value == "bottom") return VAlign::Bottom;
    refuse(where, "valign", text, "top, center or bottom");
}

AlphaTest parseAlphaTest(std::string_view text, const std::string& where) {
    const std::string value = lower(text);
    if (value == "off") return AlphaTest::Off;
    if (value == "on") return AlphaTest::On;
    if (value == "blend") return AlphaTest::Blend;
    refuse(where, "alphatest", text, "off, on or blend");
}

bool parseSwitch(std::string_view text, const std::string& where) {
    const std::string value = lower(text);
    // Every caller gets the same yes list, so "scale" and "stretch" count as yes whichever
    // attribute is being read.
    for (const char* yes : {"1", "on", "true", "yes", "scale", "stretch"}) {
        if (value == yes) return true;
    }
    // The empty string is in the no list, so an attribute given as "" or as spaces only reads as
    // false.
    for (const char* no : {"", "0", "off", "false", "no"}) {
        if (value == no) return false;
    }
    refuse(where, "value", text, "1 or 0");
}

}  // namespace corvexin::render
