/*
 * Wraps a cairo ARGB32 image surface that is painted opaque black when it is made. pixel reads one
 * pixel back from the surface's memory and undoes cairo's premultiplication.
 */
#include "standin/render/canvas.h"

#include <cstring>
#include <string>

#include "standin/render/render_error.h"

namespace corvexin::render {

Canvas::Canvas(int width, int height)
    : width_(width), height_(height), surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)) {
    // cairo reports a failed creation through the surface's status rather than through a null
    // pointer, so the status must be checked.
    if (const cairo_status_t status = cairo_surface_status(surface_.get()); status != CAIRO_STATUS_SUCCESS) {
        throw RenderError("cannot make a " + std::to_string(width) + "x" + std::to_string(height) +
                          " picture: " + cairo_status_to_string(status));
    }
    // A new image surface is all zero: transparent black. Make it opaque.
    const ContextHandle context(cairo_create(surface_.get()));
    cairo_set_source_rgb(context.get(), 0, 0, 0);
    cairo_paint(context.get());
}

Pixel Canvas::pixel(int x, int y) const {
    // Flushing makes any drawing cairo still holds visible in the surface memory before it is
    // read.
    cairo_surface_flush(surface_.get());
    const unsigned char* row = cairo_image_surface_get_data(surface_.get()) +
                               static_cast<std::ptrdiff_t>(y) * cairo_image_surface_get_stride(surface_.get());
    std::uint32_t argb = 0;
    // ARGB32 stores each pixel as one native-endian 32-bit word, so alpha is the top byte whatever
    // the byte order.
    std::memcpy(&argb, row + static_cast<std::ptrdiff_t>(x) * 4, sizeof argb);
    Pixel pixel;
    pixel.alpha = static_cast<std::uint8_t>(argb >> 24);
    // Stored premultiplied by alpha.
    const auto channel = [&](int shift) -> std::uint8_t {
        const unsigned value = (argb >> shift) & 0xff;
        // Un-premultiplies with rounding: alpha 128 and a stored 64 give (64·255 + 64) / 128 =
        // 128. A fully transparent pixel reads as all zeros.
        return pixel.alpha == 0 ? 0 : static_cast<std::uint8_t>((value * 255 + pixel.alpha / 2) / pixel.alpha);
    };
    pixel.red = channel(16);
    pixel.green = channel(8);
    pixel.blue = channel(0);
    return pixel;
}

}  // namespace corvexin::render
