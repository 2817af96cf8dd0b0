/*
 * Draws a ScreenPicture onto a new desktop-sized canvas with cairo. ScreenRenderer holds fixed
 * font options and the font faces; each draw makes a Drawing. The Drawing clips to the picture's
 * frame, paints the title bar and background, then draws the visible widgets in z order, each
 * clipped to its own rectangle, as labels (wrapped, aligned text) or pixmaps (a PNG loaded, sized,
 * and its alpha mode applied). Cairo errors collect in the context and are checked once when
 * screen ends; font and file errors come as RenderError from FontFaces and loadPng.
 */
#include "standin/render/screen_renderer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "standin/render/png_file.h"
#include "standin/render/render_error.h"
#include "standin/render/text_lines.h"

namespace corvexin::render {

namespace {

constexpr Colour kTitleBarBackground{255, 0x30, 0x3a, 0x48};
constexpr Colour kTitleText{255, 0xff, 0xff, 0xff};
constexpr int kTitleFontSize = 26;
constexpr int kTitleIndent = 14;
// With alphatest on, a pixel at least this opaque is drawn, any other not.
constexpr unsigned kAlphaTestThreshold = 128;

void setColour(cairo_t* cr, const Colour& colour) {
    // Cairo takes channels from 0 to 1 and premultiplies them itself.
    cairo_set_source_rgba(cr, colour.red / 255.0, colour.green / 255.0, colour.blue / 255.0, colour.alpha / 255.0);
}

void fill(cairo_t* cr, const Rect& rect, const Colour& colour) {
    setColour(cr, colour);
    cairo_rectangle(cr, rect.x, rect.y, rect.width, rect.height);
    cairo_fill(cr);
}

Rect offset(const Rect& rect, const Rect& origin) {
    return {origin.x + rect.x, origin.y + rect.y, rect.width, rect.height};
}

// Applies the alpha mode to an image surface of premultiplied ARGB pixels.
void applyAlphaTest(cairo_surface_t* image, AlphaTest mode) {
    // Blend leaves the premultiplied pixels for cairo to blend as they are.
    if (mode == AlphaTest::Blend) return;
    cairo_surface_flush(image);
    unsigned char* data = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    const int width = cairo_image_surface_get_width(image);
    const int height = cairo_image_surface_get_height(image);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            unsigned char* at = data + static_cast<std::ptrdiff_t>(y) * stride + static_cast<std::ptrdiff_t>(x) * 4;
            std::uint32_t argb = 0;
            std::memcpy(&argb, at, sizeof argb);
            const unsigned alpha = argb >> 24;
            if (mode == AlphaTest::Off) {
                // The alpha is ignored: the stored colour, over black, shows.
                argb |= 0xff000000u;
            } else if (alpha >= kAlphaTestThreshold) {
                // Un-premultiplies each channel with rounding. With alpha 128 and a stored channel
                // of 64: (64 * 255 + 64) / 128 = 128. min() caps values that round past 255.
                std::uint32_t opaque = 0xff000000u;
                for (int shift : {16, 8, 0}) {
                    const unsigned channel = (argb >> shift) & 0xff;
                    opaque |= std::min(255u, (channel * 255 + alpha / 2) / alpha) << shift;
                }
                argb = opaque;
            } else {
                // Below the threshold the pixel becomes fully transparent.
                argb = 0;
            }
            std::memcpy(at, &argb, sizeof argb);
        }
    }
    // Tells cairo that the pixels were changed directly.
    cairo_surface_mark_dirty(image);
}

}  // namespace

// One picture being drawn on one canvas.
class ScreenRenderer::Drawing {
public:
    Drawing(ScreenRenderer& renderer, Canvas& canvas, const FontTable& fonts)
        : renderer_(renderer), fonts_(fonts), context_(cairo_create(canvas.surface())) {
        // All drawings share the renderer's fixed font options, so text looks the same on each.
        cairo_set_font_options(cr(), renderer_.font_options_.get());
    }

    void screen(const ScreenPicture& picture) {
        const Rect frame = frameOf(picture);
        cairo_rectangle(cr(), frame.x, frame.y, frame.width, frame.height);
        // This clip lasts for the whole drawing, so no widget can paint outside the frame.
        cairo_clip(cr());
        if (picture.title_bar) titleBar(picture);
        if (picture.background) fill(cr(), picture.rect, *picture.background);

        std::vector<const WidgetPicture*> order;
        for (const WidgetPicture& widget : picture.widgets) {
            if (widget.visible) order.push_back(&widget);
        }
        // stable_sort keeps widgets of equal z in list order.
        std::stable_sort(order.begin(), order.end(),
                         [](const WidgetPicture* a, const WidgetPicture* b) { return a->z < b->z; });
        for (const WidgetPicture* widget : order) {
            const Rect rect = offset(widget->rect, picture.rect);
            // Empty or negative rectangles are skipped before any clip or drawing.
            if (rect.width <= 0 || rect.height <= 0) continue;
            // save and restore keep one widget's clip from narrowing the next widget's.
            cairo_save(cr());
            cairo_rectangle(cr(), rect.x, rect.y, rect.width, rect.height);
            cairo_clip(cr());
            if (widget->kind == WidgetPicture::Kind::Pixmap) {
                pixmap(*widget, rect);
            } else {
                label(*widget, rect);
            }
            cairo_restore(cr());
        }
        // Cairo's error status stays on the context, so one check here catches a failure from any
        // earlier step.
        if (const cairo_status_t status = cairo_status(cr()); status != CAIRO_STATUS_SUCCESS) {
            throw RenderError(std::string("cannot draw the screen: ") + cairo_status_to_string(status));
        }
    }

private:
    cairo_t* cr() const { return context_.get(); }

    void titleBar(const ScreenPicture& picture) {
        WidgetPicture bar;
        bar.name = "title bar";
        // The rectangle is relative to the client area, so y = -40 puts the bar just above it,
        // indented 14 pixels on each side.
        bar.rect = {kTitleIndent, -kTitleBarHeight, picture.rect.width - 2 * kTitleIndent, kTitleBarHeight};
        bar.text = picture.title;
        bar.font = FontSpec{kHostFont, kTitleFontSize};
        bar.foreground = kTitleText;
        bar.valign = VAlign::Center;
        const Rect area{picture.rect.x, picture.rect.y - kTitleBarHeight, picture.rect.width, kTitleBarHeight};
        // The bar is filled first and then clipped, so the title text cannot spill out of the bar;
        // the frame clip from screen still holds.
        fill(cr(), area, kTitleBarBackground);
        cairo_save(cr());
        cairo_rectangle(cr(), area.x, area.y, area.width, area.height);
        cairo_clip(cr());
        label(bar, offset(bar.rect, picture.rect));
        cairo_restore(cr());
    }

    void label(const WidgetPicture& widget, const Rect& rect) {
        // `transparent` suppresses the background even when one is given.
        if (widget.background && !widget.transparent) fill(cr(), rect, *widget.background);
        if (widget.text.empty()) return;
        const FontSpec font = widget.font.value_or(FontSpec{kHostFont, kDefaultFontSize});
        // A font missing from the table throws a RenderError naming this widget.
        cairo_set_font_face(cr(), renderer_.faces_.face(fonts_, font.name, widget.name));
        cairo_set_font_size(cr(), font.size);
        cairo_font_extents_t metrics{};
        cairo_font_extents(cr(), &metrics);

        const std::string text = wellFormedUtf8(widget.text);
        // Copies the piece because cairo needs a NUL-terminated string. x_advance is how far the
        // pen moves, not the width of the ink.
        const auto measure = [this](std::string_view piece) {
            const std::string line(piece);
            cairo_text_extents_t extents{};
            cairo_text_extents(cr(), line.c_str(), &extents);
            return extents.x_advance;
        };
        const std::vector<std::string> lines = wrapLines(text, rect.width, measure);
        if (lines.empty()) return;
        // Height of the text block: 3 lines with height 30, ascent 22 and descent 6 give 2 * 30 +
        // 28 = 88; centred in 100 pixels, top moves down 6.
        const double block = (static_cast<double>(lines.size()) - 1) * metrics.height + metrics.ascent + metrics.descent;
        double top = rect.y;
        if (widget.valign == VAlign::Center) top += (rect.height - block) / 2;
        if (widget.valign == VAlign::Bottom) top += rect.height - block;

        setColour(cr(), widget.foreground.value_or(Colour{255, 255, 255, 255}));
        for (std::size_t i = 0; i < lines.size(); ++i) {
            double x = rect.x;
            if (widget.halign != HAlign::Left) {
                // `spare` is negative when a line is wider than the widget; the line then starts
                // left of it and the widget's clip cuts it.
                const double spare = rect.width - measure(lines[i]);
                x += widget.halign == HAlign::Center ? spare / 2 : spare;
            }
            // The baseline of line i is `ascent` below that line's top.
            cairo_move_to(cr(), x, top + static_cast<double>(i) * metrics.height + metrics.ascent);
            cairo_show_text(cr(), lines[i].c_str());
        }
    }

    void pixmap(const WidgetPicture& widget, const Rect& rect) {
        if (widget.pixmap.empty()) return;
        // The file is read and decoded on every draw.
        const SurfaceHandle image = loadPng(widget.pixmap, widget.name);
        const int image_width = cairo_image_surface_get_width(image.get());
        const int image_height = cairo_image_surface_get_height(image.get());
        // The image as it will show, at the size it is drawn, before its
        // alpha mode is applied: a cut-out of a scaled image has hard edges.
        const int width = widget.scale ? rect.width : std::min(image_width, rect.width);
        const int height = widget.scale ? rect.height : std::min(image_height, rect.height);
        // An unscaled image is cut from its top-left corner: a 300x200 image in a 200x100 widget
        // gives a 200x100 surface.
        const SurfaceHandle shown(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
        {
            const ContextHandle paint(cairo_create(shown.get()));
            if (widget.scale) {
                // A 100x50 image scaled into a 200x100 widget gets factors 2 and 2.
                cairo_scale(paint.get(), static_cast<double>(width) / image_width,
                            static_cast<double>(height) / image_height);
            }
            cairo_set_source_surface(paint.get(), image.get(), 0, 0);
            cairo_pattern_set_filter(cairo_get_source(paint.get()), CAIRO_FILTER_GOOD);
            cairo_paint(paint.get());
            if (const cairo_status_t status = cairo_status(paint.get()); status != CAIRO_STATUS_SUCCESS) {
                throw RenderError(widget.name + ": cannot draw pixmap file '" + widget.pixmap +
                                  "': " + cairo_status_to_string(status));
            }
        }
        // The alpha mode is applied after scaling, so a cut-out keeps hard edges at the shown
        // size.
        applyAlphaTest(shown.get(), widget.alphatest);
        // Painted at the widget's corner, under the widget's clip set in screen.
        cairo_set_source_surface(cr(), shown.get(), rect.x, rect.y);
        cairo_paint(cr());
    }

    // Both references must outlive the Drawing; draw keeps them alive for its whole run.
    ScreenRenderer& renderer_;
    const FontTable& fonts_;
    ContextHandle context_;
};

ScreenRenderer::ScreenRenderer() : font_options_(cairo_font_options_create()) {
    // Fixed, not the machine's defaults, so that every machine draws alike.
    cairo_font_options_set_antialias(font_options_.get(), CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(font_options_.get(), CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(font_options_.get(), CAIRO_HINT_METRICS_OFF);
}

Canvas ScreenRenderer::draw(const ScreenPicture& picture, const FontTable& fonts) {
    // Each draw starts on a new canvas, so nothing drawn carries over from one picture to the
    // next.
    Canvas canvas(kDesktopWidth, kDesktopHeight);
    // The Drawing is a temporary, so its context is released before the canvas is returned.
    Drawing(*this, canvas, fonts).screen(picture);
    return canvas;
}

}  // namespace corvexin::render
