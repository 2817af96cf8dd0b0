#pragma once

#include <map>
#include <memory>
#include <string>

#include "standin/render/cairo_handles.h"

struct FT_LibraryRec_;

namespace corvexin::render {

// Font names as addFont registered them, each to its font file on this
// machine. Fonts are only ever taken from here, never looked up on the
// system, so every machine draws the same pixels.
using FontTable = std::map<std::string, std::string>;

// Font files opened with FreeType and handed to cairo, each opened once for
// the life of the object. A face cairo still holds (in its caches) keeps its
// FreeType face and library alive after this object is gone.
class FontFaces {
public:
    // Throws RenderError when FreeType cannot start.
    FontFaces();
    ~FontFaces();
    FontFaces(const FontFaces&) = delete;
    FontFaces& operator=(const FontFaces&) = delete;

    // The face of font `name` in `fonts`, valid while this object lives.
    // Throws RenderError naming `where` and the font when the name is not in
    // the table, and naming the file when it is missing or not a font.
    cairo_font_face_t* face(const FontTable& fonts, const std::string& name, const std::string& where);

private:
    std::shared_ptr<FT_LibraryRec_> library_;
    std::map<std::string, FontFaceHandle> faces_;  // by file
};

}  // namespace corvexin::render
