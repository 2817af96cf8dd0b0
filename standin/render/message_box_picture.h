#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "standin/render/screen_picture.h"

namespace corvexin::render {

// The stand-in host's message box in a plain look of its own, centred on the
// desktop: the title bar with `title`, the text (its lines as given, in the
// host's font), and the choices one under the other, the selected one lit.
// Widgets: "widget 'text'", then "choice '<label>'" for each choice.
ScreenPicture messageBoxPicture(const std::string& title, const std::string& text,
                                const std::vector<std::string>& choices, std::size_t selected);

}  // namespace corvexin::render
