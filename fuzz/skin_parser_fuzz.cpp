// libFuzzer target for the skin parser: any text either gives a screen skin
// or a HostError that says what is wrong. Any other exception, a crash or a
// sanitizer report is a fault.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/error.h"
#include "standin/skin_applier.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        // The screen name of the plug-in's own skin file.
        const corvexin::host::ScreenSkin skin = corvexin::host::findScreenSkin(text, "CorvexinConfig");
        for (const corvexin::host::SkinWidget& widget : skin.widgets) {
            if (widget.name.empty()) __builtin_trap();  // nameless widgets are to be left out
        }
    } catch (const corvexin::host::HostError&) {
    }
    return 0;
}
