#pragma once

#include <string>

namespace corvexin::host {

// A message box the session opened (Session::openWithCallback). The reference
// the session returns is valid until the box closes.
class MessageBox {
public:
    // The box types; only TYPE_YESNO is used by the plug-in.
    enum Type : int { TYPE_YESNO = 0, TYPE_INFO = 1, TYPE_WARNING = 2, TYPE_ERROR = 3 };

    virtual ~MessageBox() = default;
    virtual void setTitle(const std::string& title) = 0;
};

}  // namespace corvexin::host
