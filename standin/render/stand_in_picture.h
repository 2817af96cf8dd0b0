#pragma once

#include <functional>
#include <string>

#include "standin/render/font_faces.h"
#include "standin/render/screen_picture.h"

namespace corvexin::host {
class Screen;
class StandInHost;
}  // namespace corvexin::host

namespace corvexin::render {

// Where a path the plug-in names ("/usr/lib/enigma2/...") lies on this machine.
using RealPath = std::function<std::string(const std::string&)>;

// `screen` as the stand-in host shows it now. A skinned screen: its skin's
// frame, background and decorations (<eLabel>, <ePixmap>), and each widget
// the skin gave an on-screen object, at its current position, with its
// current visibility and text; image paths go through `real_path`. A message
// box of the stand-in host: messageBoxPicture. Throws host::HostError when the
// skin does not parse, RenderError for a style attribute it cannot read or a
// screen that has neither skin nor a look of the host's own.
ScreenPicture pictureOf(const host::Screen& screen, const RealPath& real_path);

// The fonts `host` has registered (addFont), at their files on this machine,
// and the host's own font (kHostFont) at `host_font_file`.
FontTable fontsOf(const host::StandInHost& host, const std::string& host_font_file);

// The file the stand-in host draws its own font from: DejaVu Sans, from
// Debian's fonts-dejavu-core, as the build found it.
std::string defaultHostFontFile();

}  // namespace corvexin::render
