/*
 * Loads cairo font faces backed by FreeType and caches them by file path, so two names that map to
 * the same file share one face. One FreeType library is shared through a shared_ptr. Each face
 * carries a FaceKeep as cairo user data, and when cairo drops the face's last reference the
 * FaceKeep closes the FreeType face and gives up its share of the library.
 */
#include "standin/render/font_faces.h"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <sys/stat.h>

#include <cerrno>
#include <utility>
#include <cstring>

#include "standin/render/render_error.h"

namespace corvexin::render {

namespace {

// What a cairo face keeps alive: its FreeType face, and the library the face
// belongs to. Handed to cairo, which deletes it with its last reference.
struct FaceKeep {
    // The library reference keeps FreeType alive for as long as any face made from it, even after
    // FontFaces is gone.
    FaceKeep(std::shared_ptr<FT_LibraryRec_> library, FT_Face face) : library(std::move(library)), face(face) {}
    ~FaceKeep() { FT_Done_Face(face); }
    FaceKeep(const FaceKeep&) = delete;
    FaceKeep& operator=(const FaceKeep&) = delete;

    std::shared_ptr<FT_LibraryRec_> library;
    FT_Face face;
};

void releaseFace(void* data) { delete static_cast<FaceKeep*>(data); }

// Only this key's address matters: it identifies the FaceKeep among the face's user data.
const cairo_user_data_key_t kFaceKey{};

}  // namespace

FontFaces::FontFaces() {
    FT_Library library = nullptr;
    if (const FT_Error error = FT_Init_FreeType(&library); error != 0) {
        throw RenderError("FreeType cannot start (error " + std::to_string(error) + ")");
    }
    library_ = std::shared_ptr<FT_LibraryRec_>(library, [](FT_Library done) { FT_Done_FreeType(done); });
}

FontFaces::~FontFaces() = default;

cairo_font_face_t* FontFaces::face(const FontTable& fonts, const std::string& name, const std::string& where) {
    const auto entry = fonts.find(name);
    if (entry == fonts.end()) throw RenderError(where + ": font '" + name + "' is not registered (addFont)");
    const std::string& path = entry->second;
    // The cache is keyed by path, not by name.
    if (const auto known = faces_.find(path); known != faces_.end()) return known->second.get();

    const std::string about = where + ": font '" + name + "': font file '" + path + "'";
    struct ::stat status {};
    // stat runs first so that a missing file and an unreadable one get different messages, the
    // second with strerror's text.
    if (::stat(path.c_str(), &status) != 0) {
        throw RenderError(about + (errno == ENOENT ? " does not exist" : " cannot be read: " + std::string(std::strerror(errno))));
    }
    FT_Face ft_face = nullptr;
    // Face index 0 is the first face in the file.
    if (const FT_Error error = FT_New_Face(library_.get(), path.c_str(), 0, &ft_face); error != 0) {
        throw RenderError(about + " is not a font FreeType can read (error " + std::to_string(error) + ")");
    }
    // The keeper exists before the cairo face, so on the failure path below it closes the FreeType
    // face.
    auto keep = std::make_unique<FaceKeep>(library_, ft_face);
    FontFaceHandle face(cairo_ft_font_face_create_for_ft_face(ft_face, 0));
    if (cairo_font_face_status(face.get()) != CAIRO_STATUS_SUCCESS ||
        cairo_font_face_set_user_data(face.get(), &kFaceKey, keep.get(), releaseFace) != CAIRO_STATUS_SUCCESS) {
        const std::string reason = cairo_status_to_string(cairo_font_face_status(face.get()));
        face.reset();  // before `keep` closes the FreeType face under it
        throw RenderError(about + " cannot be used: " + reason);
    }
    // From here on cairo frees the keeper through releaseFace.
    static_cast<void>(keep.release());  // cairo owns it now
    // The cache entry holds the face's reference; the returned pointer is borrowed from that
    // entry.
    return faces_.emplace(path, std::move(face)).first->second.get();
}

}  // namespace corvexin::render
