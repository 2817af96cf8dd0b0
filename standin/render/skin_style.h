#pragma once

#include <string>
#include <string_view>

#include "standin/render/screen_picture.h"

namespace corvexin::render {

// Readers of a skin's style attributes. Each throws RenderError naming
// `where` ("widget 'text0'") and the text when the text is not one it knows.

// "#AARRGGBB" with the host's inverted alpha (#00... opaque, #ff... draws
// nothing), or "#RRGGBB", opaque.
Colour parseSkinColour(std::string_view text, const std::string& where);
// "Name;size", size in pixels (1 to 1000).
FontSpec parseFont(std::string_view text, const std::string& where);
// "left", "center" (or "centre"), "right".
HAlign parseHAlign(std::string_view text, const std::string& where);
// "top", "center" (or "centre"), "bottom".
VAlign parseVAlign(std::string_view text, const std::string& where);
// "off", "on", "blend".
AlphaTest parseAlphaTest(std::string_view text, const std::string& where);
// A yes/no attribute ("transparent", "scale"): "1", "on", "true", "yes" or
// "0", "off", "false", "no", "" (any letter case). "scale" also takes
// "scale" and "stretch" as yes.
bool parseSwitch(std::string_view text, const std::string& where);

}  // namespace corvexin::render
