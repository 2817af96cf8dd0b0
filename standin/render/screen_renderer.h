#pragma once

#include "standin/render/canvas.h"
#include "standin/render/cairo_handles.h"
#include "standin/render/font_faces.h"
#include "standin/render/screen_picture.h"

namespace corvexin::render {

// Draws screens as the television shows them, on a kDesktopWidth x
// kDesktopHeight canvas: the title bar, the client area's background, then
// every visible widget in z order (equal z in the picture's order), each
// clipped to its own rectangle and all of it to the screen's frame. Keeps the
// font files it opened for the pictures after.
class ScreenRenderer {
public:
    ScreenRenderer();

    // Throws RenderError naming the widget and the font or file at fault: a
    // font `fonts` does not register, a missing or broken font or image file.
    Canvas draw(const ScreenPicture& picture, const FontTable& fonts);

private:
    class Drawing;

    FontFaces faces_;
    FontOptionsHandle font_options_;
};

}  // namespace corvexin::render
