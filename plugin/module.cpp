#include "plugin/module.h"

#include "base/text.h"
#include "host/file_operations.h"
#include "host/plugin_path.h"
#include "plugin/library_table.h"
#include "plugin/package_init.h"
#include "screen/corvexin_conf_screen.h"

namespace corvexin {

namespace {

// The menu-icon folder of the host skin "Estuary"; never created here.
constexpr const char* kMenuIconFolder = "/usr/share/enigma2/Estuary/menu/shift/icons";

// Whether `name` in `folder` already is the icon `source` opened: a regular
// file with the same mode, modification time and bytes.
bool holdsIcon(host::Folder& folder, const std::string& name, host::FileReader& source) {
    const host::EntryStatus& status = source.status();
    return folder.lstat(name).modified == status.modified && host::holdsCopy(folder, name, source, status.mode);
}

// Copies the plug-in's icon into the host skin's menu-icon folder, with its
// permission bits and times, by the same safe replacement as the libraries: a
// link at the icon's name is replaced, never written through, and a failed
// copy leaves no half-written icon. An icon already there with the same
// bytes, mode and modification time is left alone: nothing is written or
// synced at a load that finds it right. Any failure leaves the step silently:
// the icon is a nicety, and the next load tries again.
void installMenuIcon(host::FileSystem& files, const std::string& plugin_path, const std::string& folder_name) noexcept {
    try {
        const std::string icon = host::asciiLower(folder_name) + ".png";
        const std::string source_path = plugin_path + "/" + icon;
        const std::unique_ptr<host::Folder> folder = files.openFolder(kMenuIconFolder);
        if (holdsIcon(*folder, icon, *files.openRead(source_path))) {
            host::LeftoverTemps(*folder).removeFor(icon);
            return;
        }
        const std::unique_ptr<host::FileReader> source = files.openRead(source_path);
        const host::EntryStatus& status = source->status();
        host::replaceInFolder(*folder, icon, *source, status.mode, host::FileTimes{status.accessed, status.modified});
        host::syncAfterReplacements(*folder);
    } catch (...) {
    }
}

}  // namespace

struct PluginModule::Loaded {
    host::Translate translate;
    std::string plugin_name;
    std::string plugin_path;
    std::string plugin_description;
    std::string folder_name;
    host::ConfigYesNo* autocorrection = nullptr;
    std::string skinfile;
    std::string skin;
    std::vector<LibraryPair> target_file_pairs;
};

std::unique_ptr<PluginModule> PluginModule::load(host::Host& host) {
    Loaded loaded;
    loaded.translate = packageTranslation(host, host::kPluginPath);
    loaded.plugin_name = "Corvexin";
    loaded.plugin_path = host::kPluginPath;
    loaded.plugin_description = loaded.translate("Corvexin Config");
    loaded.folder_name = "Corvexin";

    host::ConfigSubsection& section = host.config().plugins().attachSubsection("corvexin");
    loaded.autocorrection = &section.attachYesNo("autocorrection", false);

    installMenuIcon(host.fileSystem(), loaded.plugin_path, loaded.folder_name);

    loaded.skinfile = loaded.plugin_path + "/skin/skin.xml";
    loaded.skin = readWholeFile(host.fileSystem(), loaded.skinfile);

    loaded.target_file_pairs = libraryTable(loaded.plugin_path);
    return std::unique_ptr<PluginModule>(new PluginModule(host, std::move(loaded)));
}

PluginModule::PluginModule(host::Host& host, Loaded&& loaded)
    : PLUGIN_NAME(std::move(loaded.plugin_name)),
      PLUGIN_PATH(std::move(loaded.plugin_path)),
      PLUGIN_DESCRIPTION(std::move(loaded.plugin_description)),
      FOLDER_NAME(std::move(loaded.folder_name)),
      autocorrection(*loaded.autocorrection),
      skinfile(std::move(loaded.skinfile)),
      skin(std::move(loaded.skin)),
      target_file_pairs(std::move(loaded.target_file_pairs)),
      livemsg_timer([&host] { return host.eTimer(); }, [this] { symlinks(); }),
      confScreenClass{"CorvexinConf_Screen",
                      [this](host::Session& session) -> std::unique_ptr<host::Screen> {
                          return std::make_unique<CorvexinConf_Screen>(session, screenContext());
                      }},
      host_(host),
      translate_(std::move(loaded.translate)),
      log_(host.standardOutput(), host.standardError()),
      installer_(host.fileSystem(), log_, target_file_pairs) {}

void PluginModule::check_and_remove_symlinks(const std::string& lib_folder) {
    installer_.check_and_remove_symlinks(lib_folder);
}

bool PluginModule::runCorrection() { return installer_.symlinks(); }

void PluginModule::symlinks() { runCorrection(); }

ConfScreenContext PluginModule::screenContext() {
    return {host_, autocorrection, translate_, skinfile, skin, [this] { return runCorrection(); },
            [this] { livemsg_timer.stop(); }};
}

}  // namespace corvexin
