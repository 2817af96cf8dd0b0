#pragma once

namespace corvexin::app {

// Pictures of the screen are drawn by a sibling program beside `corvexin`
// (corvexin-pictures), which alone links cairo and FreeType, so that every
// other run starts without loading them. Where pictures come from in the
// program being built:
enum class PictureSource {
    None,     // a build that draws no screens: no picture options
    Here,     // this program draws them
    Sibling,  // kPicturesProgram, in this program's folder, draws them
};

#if defined(CORVEXIN_HAVE_RENDER)
inline constexpr PictureSource kPictureSource = PictureSource::Here;
inline constexpr const char* kPicturesProgram = "";
#elif defined(CORVEXIN_PICTURES_PROGRAM)
inline constexpr PictureSource kPictureSource = PictureSource::Sibling;
inline constexpr const char* kPicturesProgram = CORVEXIN_PICTURES_PROGRAM;
#else
inline constexpr PictureSource kPictureSource = PictureSource::None;
inline constexpr const char* kPicturesProgram = "";
#endif

// Thrown by a subcommand asked for pictures where the sibling draws them,
// before it has done anything: run() then hands the command line over.
struct PicturesDrawnBySibling {};

// Replaces this process with kPicturesProgram from the folder of this
// process's own executable (/proc/self/exe), given `argv` unchanged. Returns
// only when it cannot, after saying why on standard error: 1.
int handOverToPicturesProgram(char** argv);

}  // namespace corvexin::app
