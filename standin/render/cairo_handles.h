/*
 * unique_ptr deleters for cairo surfaces, contexts, font faces and font options; each handle drops
 * its one reference with the matching cairo destroy call when it is reset or destroyed.
 */
#pragma once

#include <cairo.h>

#include <memory>

namespace corvexin::render {

// Owning handles for cairo's reference-counted objects: each releases its
// one reference when it goes.
struct SurfaceRelease {
    // unique_ptr calls its deleter only for a non-null pointer, so these never see null.
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct ContextRelease {
    void operator()(cairo_t* context) const { cairo_destroy(context); }
};
struct FontFaceRelease {
    void operator()(cairo_font_face_t* face) const { cairo_font_face_destroy(face); }
};
struct FontOptionsRelease {
    void operator()(cairo_font_options_t* options) const { cairo_font_options_destroy(options); }
};

using SurfaceHandle = std::unique_ptr<cairo_surface_t, SurfaceRelease>;
using ContextHandle = std::unique_ptr<cairo_t, ContextRelease>;
using FontFaceHandle = std::unique_ptr<cairo_font_face_t, FontFaceRelease>;
using FontOptionsHandle = std::unique_ptr<cairo_font_options_t, FontOptionsRelease>;

}  // namespace corvexin::render
