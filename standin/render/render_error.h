#pragma once

#include <stdexcept>

namespace corvexin::render {

// A screen that cannot be drawn or a picture that cannot be written. what()
// names what is at fault: the widget, the font, the file.
class RenderError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace corvexin::render
