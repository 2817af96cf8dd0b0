#pragma once

// Pixel helpers for the renderer's tests: which pixels two pictures differ
// in, the box around them, a widget of a picture by name.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "standin/simulated_ui.h"
#include "standin/render/canvas.h"
#include "standin/render/screen_picture.h"
#include "standin/render/screen_renderer.h"
#include "standin/render/stand_in_picture.h"

namespace corvexin::render::test_support {

struct Point {
    int x;
    int y;
};

// A box of pixels; x1 and y1 exclusive. Empty: x0 == x1.
struct Box {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x0 >= x1 || y0 >= y1; }
    bool contains(Point p) const { return p.x >= x0 && p.x < x1 && p.y >= y0 && p.y < y1; }
    bool contains(const Box& inner) const {
        return inner.x0 >= x0 && inner.y0 >= y0 && inner.x1 <= x1 && inner.y1 <= y1;
    }
    bool operator==(const Box&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Box& box) {
    return out << "[" << box.x0 << "," << box.y0 << " to " << box.x1 << "," << box.y1 << ")";
}

inline Box boxOf(const Rect& rect) { return {rect.x, rect.y, rect.x + rect.width, rect.y + rect.height}; }

// The widget's rectangle on the desktop.
inline Box onDesktop(const ScreenPicture& picture, const WidgetPicture& widget) {
    return boxOf({picture.rect.x + widget.rect.x, picture.rect.y + widget.rect.y, widget.rect.width,
                  widget.rect.height});
}

inline std::vector<Point> changed(const Canvas& a, const Canvas& b) {
    std::vector<Point> points;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (!(a.pixel(x, y) == b.pixel(x, y))) points.push_back({x, y});
        }
    }
    return points;
}

inline Box bounds(const std::vector<Point>& points) {
    if (points.empty()) return {};
    Box box{points[0].x, points[0].y, points[0].x + 1, points[0].y + 1};
    for (const Point& p : points) {
        box.x0 = std::min(box.x0, p.x);
        box.y0 = std::min(box.y0, p.y);
        box.x1 = std::max(box.x1, p.x + 1);
        box.y1 = std::max(box.y1, p.y + 1);
    }
    return box;
}

inline WidgetPicture& widgetNamed(ScreenPicture& picture, const std::string& name) {
    for (WidgetPicture& widget : picture.widgets) {
        if (widget.name == name || widget.name.ends_with("widget '" + name + "'")) return widget;
    }
    throw std::runtime_error("the picture has no widget '" + name + "'");
}

// The picture of the simulated receiver's top screen, and its fonts.
inline ScreenPicture topPicture(host::SimulatedUi& ui) {
    host::StandInHost* host = ui.host();
    return pictureOf(*ui.session()->top(), [host](const std::string& path) { return host->realPath(path); });
}
inline FontTable topFonts(host::SimulatedUi& ui) { return fontsOf(*ui.host(), defaultHostFontFile()); }

// `picture` drawn, and drawn again with `name` left out: the pixels `name`
// puts on the screen.
inline std::vector<Point> pixelsOf(ScreenRenderer& renderer, const ScreenPicture& picture, const FontTable& fonts,
                                   const std::string& name) {
    ScreenPicture without = picture;
    widgetNamed(without, name).visible = false;
    return changed(renderer.draw(picture, fonts), renderer.draw(without, fonts));
}

}  // namespace corvexin::render::test_support
