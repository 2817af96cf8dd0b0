/*
 * Builds the plain data of a message box for the renderer; nothing is drawn here. estimatedLines
 * guesses how many lines the text needs, and messageBoxPicture sizes the box from that guess and
 * the count of choices. It then centres the box on the desktop and lays out one text widget with
 * the choices stacked below it, the selected one in other colours.
 */
#include "standin/render/message_box_picture.h"

#include <algorithm>

namespace corvexin::render {

namespace {

constexpr int kWidth = 880;
constexpr int kMargin = 30;
constexpr int kFontSize = 26;
constexpr int kLineHeight = 34;
// A rough upper bound of a character's width in the host's font at
// kFontSize, to leave room for lines that wrap.
constexpr int kWideCharacter = 16;
constexpr int kChoiceWidth = 220;
constexpr int kChoiceHeight = 44;
constexpr int kChoiceGap = 6;

constexpr Colour kBackground{255, 0x20, 0x2a, 0x38};
constexpr Colour kText{255, 0xe8, 0xee, 0xf4};
constexpr Colour kChoice{255, 0x2c, 0x3a, 0x4c};
constexpr Colour kSelected{255, 0xff, 0xb0, 0x20};
constexpr Colour kSelectedText{255, 0x10, 0x18, 0x20};

// Lines the text takes at kWidth less the margins, guessed from the count of
// characters (UTF-8 continuation bytes do not count).
int estimatedLines(const std::string& text) {
    // (880 - 2 * 30) / 16 gives 51 characters to a line, rounded down.
    const int per_line = (kWidth - 2 * kMargin) / kWideCharacter;
    int lines = 0;
    int characters = 0;
    // Rounds each line's characters up to whole lines, and an empty line still counts as one: 52
    // characters give (52 + 50) / 51 = 2 lines, and 0 characters give max(1, 0) = 1.
    const auto endLine = [&] { lines += std::max(1, (characters + per_line - 1) / per_line); };
    for (const char c : text) {
        if (c == '\n') {
            endLine();
            characters = 0;
        } else if ((static_cast<unsigned char>(c) & 0xc0) != 0x80) {
            ++characters;
        }
    }
    // The last line is counted even when it is empty, so "" takes one line and "a\n" takes two.
    endLine();
    return lines;
}

}  // namespace

ScreenPicture messageBoxPicture(const std::string& title, const std::string& text,
                                const std::vector<std::string>& choices, std::size_t selected) {
    const int text_height = estimatedLines(text) * kLineHeight;
    const int choices_top = kMargin + text_height + kMargin;
    // One gap less than choices, since none follows the last. For one line of text and two
    // choices: choices_top = 30 + 34 + 30 = 94, and height = 94 + 2 * 50 - 6 + 30 = 218.
    const int height =
        choices_top + static_cast<int>(choices.size()) * (kChoiceHeight + kChoiceGap) - kChoiceGap + kMargin;

    ScreenPicture picture;
    // Centres the client area and the title bar above it together. With height 218, y = (720 - 218
    // + 40) / 2 = 271, so the bar starts at 231 and the box ends at 489.
    picture.rect = {(kDesktopWidth - kWidth) / 2, (kDesktopHeight - height + kTitleBarHeight) / 2, kWidth, height};
    picture.title = title;
    picture.background = kBackground;

    WidgetPicture body;
    body.name = "widget 'text'";
    body.rect = {kMargin, kMargin, kWidth - 2 * kMargin, text_height};
    body.text = text;
    body.font = FontSpec{kHostFont, kFontSize};
    body.foreground = kText;
    picture.widgets.push_back(body);

    for (std::size_t i = 0; i < choices.size(); ++i) {
        WidgetPicture choice;
        choice.name = "choice '" + choices[i] + "'";
        choice.rect = {kMargin, choices_top + static_cast<int>(i) * (kChoiceHeight + kChoiceGap), kChoiceWidth,
                       kChoiceHeight};
        choice.text = choices[i];
        choice.font = FontSpec{kHostFont, kFontSize};
        // A `selected` at or past choices.size() lights no choice.
        choice.background = i == selected ? kSelected : kChoice;
        choice.foreground = i == selected ? kSelectedText : kText;
        choice.halign = HAlign::Center;
        choice.valign = VAlign::Center;
        picture.widgets.push_back(choice);
    }
    return picture;
}

}  // namespace corvexin::render
