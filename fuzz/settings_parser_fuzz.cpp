// libFuzzer target for the settings file parser. Besides crashes and sanitizer
// reports, it stops on any broken promise of the store:
//  - loading any bytes neither throws nor loses the store;
//  - what a save writes loads again with nothing skipped, and saves again to
//    the very same bytes;
//  - saving our own setting keeps every other line exactly as it was.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "host/file_operations.h"
#include "standin/settings_store.h"
#include "testing/in_memory_file_system.h"

namespace {

using corvexin::host::InMemoryFileSystem;
using corvexin::host::SettingsStore;

constexpr std::string_view kOurKey = "config.plugins.corvexin.autocorrection";

[[noreturn]] void broken(const char* promise, std::string_view detail) {
    std::fprintf(stderr, "settings store broke a promise: %s\n%.*s\n", promise, static_cast<int>(detail.size()),
                 detail.data());
    std::abort();
}

// The rendered text without the line of our own key.
std::string withoutOurKey(std::string_view text) {
    std::string rest;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end == std::string_view::npos ? text.size() : end + 1);
        text.remove_prefix(line.size());
        const bool ours = line.substr(0, kOurKey.size()) == kOurKey && line.size() > kOurKey.size() &&
                          line[kOurKey.size()] == '=';
        if (!ours) rest += line;
    }
    return rest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The settings file alone, in memory: the target looks at the parser, not
    // at failing disks.
    InMemoryFileSystem file;
    const std::string path(SettingsStore::kPath);
    file.putFile(path, std::string_view(reinterpret_cast<const char*>(data), size));
    std::string first;
    {
        SettingsStore store(file, {});
        first = store.render();
        store.save();
    }
    if (file.content(path) != first) broken("save writes what render shows", file.content(path));

    {
        SettingsStore again(file, {});
        if (!again.skipped().empty()) broken("a saved file loads with nothing skipped", first);
        if (again.render() != first) broken("a saved file saves to the same bytes", first);

        corvexin::host::ConfigYesNo& ours =
            again.plugins().attachSubsection("corvexin").attachYesNo("autocorrection", false);
        ours.setValue(!ours.value());
        ours.save();
        again.save();
    }
    SettingsStore last(file, {});
    const std::string saved = file.content(path);
    if (!last.skipped().empty()) broken("our save loads with nothing skipped", saved);
    if (withoutOurKey(saved) != withoutOurKey(first)) broken("our save keeps every other line", saved);
    return 0;
}
