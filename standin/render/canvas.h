#pragma once

#include <cstdint>

#include "standin/render/cairo_handles.h"

namespace corvexin::render {

// A pixel as it shows: 0..255 channels, not premultiplied.
struct Pixel {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::uint8_t alpha = 0;
    bool operator==(const Pixel&) const = default;
};

// An image in memory, 32-bit ARGB, that drawing code paints on. It starts
// opaque black, as the television does with nothing on it.
class Canvas {
public:
    // Throws RenderError when cairo cannot make a surface of that size.
    Canvas(int width, int height);

    int width() const { return width_; }
    int height() const { return height_; }
    cairo_surface_t* surface() const { return surface_.get(); }

    // REQUIRES: 0 <= x < width(), 0 <= y < height(); drawing is finished
    // (every context on the surface has been released or flushed).
    Pixel pixel(int x, int y) const;

private:
    int width_;
    int height_;
    SurfaceHandle surface_;
};

}  // namespace corvexin::render
