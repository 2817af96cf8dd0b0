/*
 * Turns skin XML text into ScreenSkin values and attaches on-screen objects to a screen's widgets.
 * Each public lookup parses the text with pugixml and picks one <screen> node. resolve then reads
 * the screen's size, its position (centred against the desktop), its title and attributes, and
 * each widget, eLabel and ePixmap child, whose geometry is taken relative to the screen. applySkin
 * matches skin widgets to the screen's components by name, checks fonts, and attaches a
 * StandInWidget that starts from the component's state. Malformed XML, a missing screen or a bad
 * number throws HostError with text saying where.
 */
#include "standin/skin_applier.h"

#include <charconv>
#include <pugixml.hpp>

#include "host/error.h"
#include "host/host_side.h"
#include "host/screen.h"

namespace corvexin::host {

namespace {

// Strips only spaces and tabs, so " 460" from "center, 460" becomes "460".
std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// Larger pixel counts are refused: no screen comes near them, and keeping
// every coordinate this small lets centring and the offsets that screens add
// never overflow an int.
constexpr int kMaxPixels = 1 << 20;

// One coordinate: an integer, or "center" for centred in `parent` when the
// element is `own` long.
int coordinate(std::string_view text, int parent, int own, const std::string& where) {
    text = trim(text);
    // For example, a 1000x560 screen on the 1280x720 desktop gets x = (1280-1000)/2 = 140 and y =
    // (720-560)/2 = 80. An element with no size is treated as 0 long and centres on parent/2.
    if (text == "center") return (parent - own) / 2;
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be consumed, so "1x" fails because parsing stops at 'x', and an empty
    // text fails as well; a value outside the int range is reported by from_chars as an error.
    if (error != std::errc() || end != text.data() + text.size() || value < -kMaxPixels || value > kMaxPixels) {
        throw HostError(where + ": '" + std::string(text) + "' is not a number of pixels");
    }
    return value;
}

std::pair<std::string_view, std::string_view> splitPair(std::string_view text, const std::string& where) {
    // Splits at the first comma only, so "1,2,3" leaves "2,3" as y, which coordinate then rejects.
    const auto comma = text.find(',');
    if (comma == std::string_view::npos) {
        throw HostError(where + ": '" + std::string(text) + "' is not of the form x,y");
    }
    return {text.substr(0, comma), text.substr(comma + 1)};
}

Size parseSize(const pugi::xml_node& node, const std::string& where) {
    const pugi::xml_attribute attribute = node.attribute("size");
    // A missing size gives 0x0.
    if (!attribute) return {};
    const auto [w, h] = splitPair(attribute.value(), where + " size");
    // A size has no parent to centre in, so "center" in a size gives 0.
    return {coordinate(w, 0, 0, where + " size"), coordinate(h, 0, 0, where + " size")};
}

ePoint parsePosition(const pugi::xml_node& node, Size parent, Size own, const std::string& where) {
    const pugi::xml_attribute attribute = node.attribute("position");
    if (!attribute) return {0, 0};
    const auto [x, y] = splitPair(attribute.value(), where + " position");
    return {coordinate(x, parent.width, own.width, where + " position"),
            coordinate(y, parent.height, own.height, where + " position")};
}

// Looks only at top-level elements: a bare <screen>, or the direct <screen> children of a <skin>.
// Names must match exactly (so "s" does not match "S"), and the first match wins.
pugi::xml_node findScreenNode(const pugi::xml_document& document, const std::string& skin_name) {
    for (const pugi::xml_node& top : document.children()) {
        if (top.type() != pugi::node_element) continue;
        if (std::string_view(top.name()) == "screen") {
            if (skin_name == top.attribute("name").value()) return top;
        } else if (std::string_view(top.name()) == "skin") {
            for (const pugi::xml_node& screen : top.children("screen")) {
                if (skin_name == screen.attribute("name").value()) return screen;
            }
        }
    }
    return {};
}

}  // namespace

namespace {

void parse(pugi::xml_document& document, std::string_view skin_text, const std::string& skin_name) {
    const pugi::xml_parse_result parsed = document.load_buffer(skin_text.data(), skin_text.size());
    // Empty text fails here too, with pugixml's "No document element".
    if (!parsed) {
        throw HostError("skin for screen '" + skin_name + "' is not well-formed XML: " + parsed.description() +
                        " at byte " + std::to_string(parsed.offset));
    }
}

ScreenSkin resolve(const pugi::xml_node& node, const std::string& skin_name) {
    ScreenSkin skin;
    skin.name = skin_name;
    const std::string where = "skin of screen '" + skin_name + "'";
    skin.size = parseSize(node, where);
    // The screen centres against the desktop, while its widgets (below) centre against the
    // screen's own size.
    skin.position = parsePosition(node, kDesktopSize, skin.size, where);
    skin.title = node.attribute("title").value();
    for (const pugi::xml_attribute& attribute : node.attributes()) skin.attributes.emplace(attribute.name(), attribute.value());
    std::size_t order = 0;
    for (const pugi::xml_node& element : node.children()) {
        const std::string_view kind = element.name();
        if (element.type() != pugi::node_element || (kind != "widget" && kind != "eLabel" && kind != "ePixmap")) continue;
        SkinWidget widget;
        widget.element = kind;
        // The order is taken before a nameless <widget> is skipped, so a skipped source-fed widget
        // still uses up an order number.
        widget.order = order++;
        widget.name = element.attribute("name").value();
        // A <widget> without a name is fed from a source, which this host has none of.
        if (kind == "widget" && widget.name.empty()) continue;
        const std::string widget_where =
            where + (kind == "widget" ? ", widget '" + widget.name + "'" : ", " + std::string(kind) + " " + std::to_string(widget.order));
        widget.size = parseSize(element, widget_where);
        widget.position = parsePosition(element, skin.size, widget.size, widget_where);
        for (const pugi::xml_attribute& attribute : element.attributes()) {
            widget.attributes.emplace(attribute.name(), attribute.value());
        }
        (kind == "widget" ? skin.widgets : skin.decorations).push_back(std::move(widget));
    }
    return skin;
}

}  // namespace

// Unlike findScreenSkin, a missing screen gives nullopt, but malformed XML or geometry still
// throws.
std::optional<ScreenSkin> findNamedScreenSkin(std::string_view skin_text, const std::string& skin_name) {
    pugi::xml_document document;
    parse(document, skin_text, skin_name);
    const pugi::xml_node node = findScreenNode(document, skin_name);
    if (!node) return std::nullopt;
    return resolve(node, skin_name);
}

ScreenSkin findScreenSkin(std::string_view skin_text, const std::string& skin_name) {
    std::optional<ScreenSkin> skin = findNamedScreenSkin(skin_text, skin_name);
    if (!skin) throw HostError("the skin has no <screen name=\"" + skin_name + "\">");
    return std::move(*skin);
}

ScreenSkin classScreenSkin(std::string_view skin_text, const std::string& skin_name) {
    pugi::xml_document document;
    parse(document, skin_text, skin_name);
    const pugi::xml_node top = document.document_element();
    // A bare <screen> root is taken whatever its name attribute says, and the result carries
    // `skin_name`. Otherwise the text is parsed again by findScreenSkin and searched by name.
    if (std::string_view(top.name()) == "screen") return resolve(top, skin_name);
    return findScreenSkin(skin_text, skin_name);
}

StandInWidget::StandInWidget(const SkinWidget& skin, const GUIComponent& component)
    : skin_(skin), position_(skin.position), visible_(component.visible()) {
    // Only a Label contributes text; any other component starts with empty text.
    if (const auto* label = dynamic_cast<const Label*>(&component)) text_ = label->getText();
}

std::vector<std::string> applySkin(Screen& screen, const ScreenSkin& skin,
                                   const std::function<bool(const std::string&)>& fontKnown) {
    std::vector<std::string> warnings;
    // A title the screen already has takes precedence over the skin's.
    if (!skin.title.empty() && screen.title().empty()) screen.setTitle(skin.title);
    for (const SkinWidget& widget : skin.widgets) {
        GUIComponent* component = nullptr;
        // Scans every component; if two share a name the last one wins. A non-GUI component such
        // as an ActionMap casts to null and is warned about as naming no widget.
        for (const auto& [name, held] : screen.components()) {
            if (name == widget.name) component = dynamic_cast<GUIComponent*>(held.get());
        }
        if (component == nullptr) {
            warnings.push_back("skin of screen '" + skin.name + "': widget '" + widget.name +
                               "' names no widget of the screen");
            continue;
        }
        // With no fontKnown given, fonts are not checked. The family is the text before the first
        // ';', e.g. "MyriadPro;30" gives "MyriadPro".
        if (const auto font = widget.attributes.find("font"); font != widget.attributes.end() && fontKnown) {
            const std::string family = font->second.substr(0, font->second.find(';'));
            if (!fontKnown(family)) {
                warnings.push_back("skin of screen '" + skin.name + "': widget '" + widget.name + "' uses font '" +
                                   family + "', which is not registered");
            }
        }
        // Only matched components get an on-screen object; one the skin does not name is left
        // without.
        HostSide::attach(*component, std::make_unique<StandInWidget>(widget, *component));
    }
    return warnings;
}

}  // namespace corvexin::host
