// Saves the settings once, as the configuration screen's save does: loads
// <root>/etc/enigma2/settings, sets config.plugins.corvexin.autocorrection
// and writes the file. The fault harnesses run it under strace.
//
// usage: settings_saver ROOT true|false
// Exit 0 when saved; 1 with the error on stderr; 2 for a usage error.
#include <exception>
#include <iostream>
#include <string>
#include <string_view>

#include "os/rooted_file_system.h"
#include "standin/settings_store.h"

int main(int argc, char** argv) {
    using namespace corvexin::host;
    const std::string_view value = argc == 3 ? argv[2] : "";
    if (value != "true" && value != "false") {
        std::cerr << "usage: settings_saver ROOT true|false\n";
        return 2;
    }
    RootedFileSystem files(argv[1]);
    try {
        SettingsStore store(files, [](std::string_view warning) { std::cerr << warning << "\n"; });
        ConfigYesNo& setting = store.plugins().attachSubsection("corvexin").attachYesNo("autocorrection", false);
        setting.setValue(value == "true");
        setting.save();
        store.save();
    } catch (const std::exception& error) {
        std::cerr << "settings_saver: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
