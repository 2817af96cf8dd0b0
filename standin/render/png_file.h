#pragma once

#include <string>

#include "standin/render/cairo_handles.h"
#include "standin/render/canvas.h"

namespace corvexin::render {

// Images larger than this on either side are refused before they are
// decoded: no skin image comes near, and decoding one would take width x
// height x 4 bytes.
inline constexpr int kMaxImageSide = 4096;
inline constexpr long kMaxImageFileBytes = 16L << 20;

// Reads the PNG file at `path` (a path on this machine) into a new image
// surface. Throws RenderError naming `where` and the file when it is missing,
// unreadable, not a PNG, broken, or too large.
SurfaceHandle loadPng(const std::string& path, const std::string& where);

// Writes `canvas` as an 8-bit RGB PNG file (what the television shows; no
// alpha) at `path`, whole or not at all: the picture is
// written to a temp file in the same folder and renamed over `path` (a link
// there is replaced, not written through). On any failure the temp file is
// removed, whatever was at `path` stays as it was, and RenderError names
// `path` and the reason. Pictures are not synced to disk: a power cut may
// lose the newest, never leave a half-written one under its name.
void writePng(const Canvas& canvas, const std::string& path);

}  // namespace corvexin::render
