#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/components.h"

namespace corvexin::host {

class Screen;

struct Size {
    int width = 0;
    int height = 0;
};

// A <widget> of a screen skin, or an <eLabel> or <ePixmap> drawn on the
// screen without being one of its widgets, with its geometry resolved.
struct SkinWidget {
    std::string element;  // "widget", "eLabel" or "ePixmap"
    std::string name;     // empty for an <eLabel> or <ePixmap>
    std::size_t order = 0;  // place among the screen's elements, in document order
    ePoint position{0, 0};  // relative to the screen
    Size size;
    std::map<std::string, std::string> attributes;  // every attribute as written
};

// A <screen> of a skin, with its geometry resolved.
struct ScreenSkin {
    std::string name;
    ePoint position{0, 0};  // on the desktop
    Size size;
    std::string title;
    std::map<std::string, std::string> attributes;  // every attribute of <screen> as written
    std::vector<SkinWidget> widgets;
    // The <eLabel> and <ePixmap> elements, in document order.
    std::vector<SkinWidget> decorations;
};

// The stand-in host's desktop, which "center" on a screen refers to.
inline constexpr Size kDesktopSize{1280, 720};

// Finds the <screen> named `skin_name` in `skin_text`: a bare <screen>, or a
// <skin> holding several. Positions are "x,y" in pixels; either coordinate
// may be "center", centred in the parent. Throws HostError naming the skin
// when the text is not well-formed XML, holds no screen of that name, or has a
// malformed position or size.
ScreenSkin findScreenSkin(std::string_view skin_text, const std::string& skin_name);
// The same, with no screen of that name giving nothing instead of an error.
std::optional<ScreenSkin> findNamedScreenSkin(std::string_view skin_text, const std::string& skin_name);
// A screen class's own skin text, which the host falls back to when no loaded
// skin names the screen: a bare <screen> is taken whatever name it carries; a
// <skin> holding several gives the one named `skin_name`. Errors as above.
ScreenSkin classScreenSkin(std::string_view skin_text, const std::string& skin_name);

// The on-screen object the stand-in host gives a skinned widget, attached to
// its component as the component's peer.
class StandInWidget final : public ComponentPeer, public WidgetInstance {
public:
    // Starts from what `component` holds: its visibility, a label's text.
    StandInWidget(const SkinWidget& skin, const GUIComponent& component);

    ePoint position() const override { return position_; }
    void move(ePoint point) override { position_ = point; }
    void visibilityChanged(bool visible) override { visible_ = visible; }
    void textChanged(const std::string& text) override { text_ = text; }
    WidgetInstance* instance() override { return this; }

    const SkinWidget& skin() const { return skin_; }
    bool visible() const { return visible_; }
    const std::string& text() const { return text_; }

private:
    SkinWidget skin_;
    ePoint position_;
    bool visible_ = true;
    std::string text_;
};

// Gives every widget of `screen` that `skin` names an on-screen object at its
// skin position. Returns warnings for what does not fit: a skin widget that
// names no widget of the screen, a font `fontKnown` does not know.
std::vector<std::string> applySkin(Screen& screen, const ScreenSkin& skin,
                                   const std::function<bool(const std::string&)>& fontKnown = {});

}  // namespace corvexin::host
