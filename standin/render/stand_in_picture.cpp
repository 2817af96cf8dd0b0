#include "standin/render/stand_in_picture.h"

#include <algorithm>
#include <charconv>
#include <utility>
#include <vector>

#include "standin/message_box.h"
#include "host/screen.h"
#include "standin/skin_applier.h"
#include "standin/host.h"
#include "standin/render/message_box_picture.h"
#include "standin/render/render_error.h"
#include "standin/render/skin_style.h"

namespace corvexin::render {

namespace {

// Accepts a leading '-' but no '+', spaces or trailing characters. For example, "-2" gives -2,
// while "3 " is refused.
int parseZ(const std::string& text, const std::string& where) {
    int z = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), z);
    if (error != std::errc() || end != text.data() + text.size()) {
        throw RenderError(where + ": zPosition '" + text + "' is not a whole number");
    }
    return z;
}

// The style the skin gives an element, its geometry, and nothing of its
// current state.
WidgetPicture styled(const host::SkinWidget& skin, const std::string& where, WidgetPicture::Kind kind,
                     const RealPath& real_path) {
    // Only attributes the skin actually gives are set below; any other field keeps WidgetPicture's
    // own default.
    WidgetPicture widget;
    widget.name = where;
    widget.kind = kind;
    // The geometry is taken from the skin. Callers for live widgets then overwrite x and y, but
    // width and height always stay as the skin gives them.
    widget.rect = {skin.position.x(), skin.position.y(), skin.size.width, skin.size.height};
    const auto attribute = [&](const char* name) -> const std::string* {
        const auto found = skin.attributes.find(name);
        return found == skin.attributes.end() ? nullptr : &found->second;
    };
    if (const std::string* z = attribute("zPosition")) widget.z = parseZ(*z, where);
    if (const std::string* font = attribute("font")) widget.font = parseFont(*font, where);
    if (const std::string* colour = attribute("foregroundColor")) widget.foreground = parseSkinColour(*colour, where);
    if (const std::string* colour = attribute("backgroundColor")) widget.background = parseSkinColour(*colour, where);
    if (const std::string* transparent = attribute("transparent")) widget.transparent = parseSwitch(*transparent, where);
    if (const std::string* halign = attribute("halign")) widget.halign = parseHAlign(*halign, where);
    if (const std::string* valign = attribute("valign")) widget.valign = parseVAlign(*valign, where);
    // Label widgets ignore pixmap, alphatest and scale even when the skin sets them, so a bad
    // value there is never parsed or refused.
    if (kind == WidgetPicture::Kind::Pixmap) {
        // A missing or empty pixmap attribute leaves widget.pixmap unset. Otherwise the skin's
        // path is passed through real_path.
        if (const std::string* pixmap = attribute("pixmap"); pixmap != nullptr && !pixmap->empty()) {
            widget.pixmap = real_path(*pixmap);
        }
        if (const std::string* alphatest = attribute("alphatest")) widget.alphatest = parseAlphaTest(*alphatest, where);
        if (const std::string* scale = attribute("scale")) widget.scale = parseSwitch(*scale, where);
    }
    return widget;
}

ScreenPicture skinnedPicture(const host::Screen& screen, const RealPath& real_path) {
    const std::string_view text = screen.skin();
    // Checked before findScreenSkin is called, so a screen without skin text fails with this
    // screen-specific message.
    if (text.empty()) throw RenderError("screen " + screen.skinName + " has no skin to draw it by");
    const host::ScreenSkin skin = host::findScreenSkin(text, screen.skinName);
    const std::string where = "skin of screen '" + screen.skinName + "'";

    ScreenPicture picture;
    picture.rect = {skin.position.x(), skin.position.y(), skin.size.width, skin.size.height};
    picture.title = screen.title();
    if (const auto flags = skin.attributes.find("flags"); flags != skin.attributes.end()) {
        // With a flags attribute, the title bar is drawn unless wfNoBorder appears anywhere in it.
        // Without one, title_bar keeps its default.
        picture.title_bar = flags->second.find("wfNoBorder") == std::string::npos;
    }
    if (const auto colour = skin.attributes.find("backgroundColor"); colour != skin.attributes.end()) {
        picture.background = parseSkinColour(colour->second, where);
    }

    // In the skin's document order; the renderer then orders by z.
    std::vector<std::pair<std::size_t, WidgetPicture>> elements;
    for (const host::SkinWidget& decoration : skin.decorations) {
        const bool image = decoration.element == "ePixmap";
        // Each decoration is named by its element and document order, for example "skin of screen
        // 'X', ePixmap 3". This keeps errors and widget lookups apart for repeated elements.
        WidgetPicture widget = styled(decoration, where + ", " + decoration.element + " " + std::to_string(decoration.order),
                                      image ? WidgetPicture::Kind::Pixmap : WidgetPicture::Kind::Label, real_path);
        // Only non-image decorations take the skin's text attribute as their label.
        if (const auto label = decoration.attributes.find("text"); !image && label != decoration.attributes.end()) {
            widget.text = label->second;
        }
        elements.emplace_back(decoration.order, std::move(widget));
    }
    for (const auto& [name, component] : screen.components()) {
        const auto* gui = dynamic_cast<const host::GUIComponent*>(component.get());
        if (gui == nullptr || !gui->hasInstance()) continue;
        const auto* on_screen = dynamic_cast<const host::StandInWidget*>(&gui->instance());
        if (on_screen == nullptr) continue;
        const bool image = dynamic_cast<const host::Pixmap*>(gui) != nullptr;
        WidgetPicture widget = styled(on_screen->skin(), where + ", widget '" + name + "'",
                                      image ? WidgetPicture::Kind::Pixmap : WidgetPicture::Kind::Label, real_path);
        // The live position replaces the skin's, so a widget the plug-in moved is drawn where it
        // now is.
        widget.rect.x = on_screen->position().x();
        widget.rect.y = on_screen->position().y();
        widget.visible = on_screen->visible();
        if (!image) widget.text = on_screen->text();
        // The component's skin order is used as its sort key, so it lands among the decorations by
        // document position.
        elements.emplace_back(on_screen->skin().order, std::move(widget));
    }
    // stable_sort keeps equal orders in insertion order, so decorations come before components,
    // and components keep the order of screen.components().
    std::stable_sort(elements.begin(), elements.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [order, widget] : elements) picture.widgets.push_back(std::move(widget));
    return picture;
}

}  // namespace

ScreenPicture pictureOf(const host::Screen& screen, const RealPath& real_path) {
    // Message boxes are drawn from their state alone; their skin is never read here.
    if (const auto* box = dynamic_cast<const host::StandInMessageBox*>(&screen)) {
        std::vector<std::string> choices;
        for (const host::StandInMessageBox::Choice& choice : box->choices()) choices.push_back(choice.label);
        return messageBoxPicture(box->title(), box->text(), choices, box->selected());
    }
    return skinnedPicture(screen, real_path);
}

FontTable fontsOf(const host::StandInHost& host, const std::string& host_font_file) {
    FontTable fonts;
    // The host font is entered first, so a font the host registers under the same name replaces
    // it.
    fonts[kHostFont] = host_font_file;
    for (const auto& [name, font] : host.fonts()) fonts[name] = host.realPath(font.file);
    return fonts;
}

// The path is fixed at build time by CORVEXIN_HOST_FONT.
std::string defaultHostFontFile() { return CORVEXIN_HOST_FONT; }

}  // namespace corvexin::render
