#pragma once

#include <string_view>

#include "host/output.h"

namespace corvexin::host {

// Standard output of this process (file descriptor 1), written unbuffered.
class StandardOutput final : public Output {
public:
    void write(std::string_view text) override;
};

}  // namespace corvexin::host
