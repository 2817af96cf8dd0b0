// Loads the shared libstdc++ and libgcc_s.
#include <stdexcept>
#include <string>

extern "C" __attribute__((visibility("default"))) unsigned long fixture_length(const char* text) {
    if (text == nullptr) throw std::invalid_argument("no text");
    return std::string(text).size();
}
