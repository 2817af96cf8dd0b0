#pragma once

#include <string>
#include <string_view>

namespace corvexin::host {

// Plain ASCII lower case; every other byte is kept as it is, so UTF-8 text
// passes through unchanged.
inline std::string asciiLower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

}  // namespace corvexin::host
