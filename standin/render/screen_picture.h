#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvexin::render {

// A colour as drawn: `alpha` 255 is opaque, 0 draws nothing. (Skins write the
// alpha inverted; see parseSkinColour.)
struct Colour {
    std::uint8_t alpha = 255;
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    bool operator==(const Colour&) const = default;
};

// Pixels; x and y of the top-left corner.
struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const Rect&) const = default;
};

enum class HAlign { Left, Center, Right };
enum class VAlign { Top, Center, Bottom };
// How an image's alpha is used: ignored (the image is opaque), as a cut-out
// (a pixel is drawn fully or not at all), or blended.
enum class AlphaTest { Off, On, Blend };

// A font as a skin names it: a registered font name and a size in pixels.
struct FontSpec {
    std::string name;
    int size = 0;
    bool operator==(const FontSpec&) const = default;
};

// One element of a screen as it stands now: a widget with its current
// position, visibility and text, or a decoration of the skin.
struct WidgetPicture {
    enum class Kind { Label, Pixmap };

    // How errors name it: "widget 'text0'", "eLabel 1".
    std::string name;
    Kind kind = Kind::Label;
    Rect rect;  // relative to the screen's client area
    int z = 0;  // higher is drawn later; equal ones keep their order
    bool visible = true;

    // Labels.
    std::string text;
    std::optional<FontSpec> font;      // none: kHostFont at kDefaultFontSize
    std::optional<Colour> foreground;  // none: white
    std::optional<Colour> background;  // none: nothing behind the text
    bool transparent = false;          // true: the background is not drawn
    HAlign halign = HAlign::Left;
    VAlign valign = VAlign::Top;

    // Pixmaps: the image file on this machine ("" draws nothing).
    std::string pixmap;
    AlphaTest alphatest = AlphaTest::Off;
    bool scale = false;  // stretched to the widget's size, else drawn at its own size
};

// A screen as the television would show it, in desktop pixels. Plain data:
// the renderer draws it without knowing where it came from.
struct ScreenPicture {
    // The client area: widgets are placed relative to its corner, and
    // nothing is drawn outside it but the title bar.
    Rect rect;
    std::string title;
    // A bar of kTitleBarHeight pixels just above the client area, holding the
    // title; screens whose skin says wfNoBorder have none.
    bool title_bar = true;
    std::optional<Colour> background;  // none: the desktop shows through
    std::vector<WidgetPicture> widgets;
};

// The host's own font, for title bars, message boxes and labels that name
// none: a font table for a picture that uses it must register it.
inline constexpr const char* kHostFont = "Regular";
inline constexpr int kDefaultFontSize = 20;

inline constexpr int kDesktopWidth = 1280;
inline constexpr int kDesktopHeight = 720;
inline constexpr int kTitleBarHeight = 40;

// The area the screen may draw on: the client area and its title bar.
inline Rect frameOf(const ScreenPicture& picture) {
    if (!picture.title_bar) return picture.rect;
    return {picture.rect.x, picture.rect.y - kTitleBarHeight, picture.rect.width, picture.rect.height + kTitleBarHeight};
}

}  // namespace corvexin::render
