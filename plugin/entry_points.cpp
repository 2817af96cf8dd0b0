/*
 * Entry points the host calls on the plug-in. Plugins builds the descriptors, and their functions
 * capture the module by reference and forward to main, menuPanel and autostart. main opens the
 * configuration screen, and loadPlugin creates the module and pairs it with a Plugins query.
 */
#include "plugin/entry_points.h"

#include <memory>

#include "base/text.h"
#include "plugin/module.h"
#include "plugin/prati.h"
#include "screen/corvexin_conf_screen.h"

namespace corvexin {

std::vector<host::PluginDescriptor> Plugins(PluginModule& module, const host::Kwargs& /*kwargs*/) {
    // The font is registered on every call, not once per load, so a second query registers it
    // again.
    module.host().addFont(module.PLUGIN_PATH + "/skin/MyriadProRegular.ttf", "MyriadPro", 100, 0);
    std::vector<host::PluginDescriptor> lista;
    // The setting is read at each query, so switching it changes the very next list.
    if (module.autocorrection.value()) {
        host::PluginDescriptor session_start;
        session_start.where = std::vector<host::PluginDescriptor::Where>{host::PluginDescriptor::WHERE_SESSIONSTART};
        session_start.fnc = host::PluginDescriptor::SessionStartFnc(
            [&module](int reason, const host::Kwargs& kwargs) { autostart(module, reason, kwargs); });
        lista.push_back(std::move(session_start));
    }
    host::PluginDescriptor plugin_list;
    plugin_list.name = module.PLUGIN_NAME;
    plugin_list.description = module.PLUGIN_DESCRIPTION;
    plugin_list.where = host::PluginDescriptor::WHERE_PLUGINMENU;
    plugin_list.icon = "plugin.png";
    plugin_list.fnc = host::PluginDescriptor::SessionFnc(
        [&module](host::Session& session, const host::Kwargs& kwargs) { main(module, session, kwargs); });
    lista.push_back(std::move(plugin_list));

    host::PluginDescriptor menu;
    menu.name = module.PLUGIN_NAME;
    // The list descriptor takes PLUGIN_DESCRIPTION as translated at load, while the menu sends
    // that stored text through the translation again, so a catalogue entry for the translated text
    // gives a second translation.
    menu.description = module._(module.PLUGIN_DESCRIPTION);
    menu.where = host::PluginDescriptor::WHERE_MENU;
    menu.fnc = host::PluginDescriptor::MenuFnc(
        [&module](const std::string& menuid, const host::Kwargs& kwargs) { return menuPanel(module, menuid, kwargs); });
    lista.push_back(std::move(menu));
    return lista;
}

void main(PluginModule& module, host::Session& session, const host::Kwargs& /*kwargs*/) {
    session.open([&module](host::Session& opened_on) -> std::unique_ptr<host::Screen> {
        return std::make_unique<CorvexinConf_Screen>(opened_on, module.screenContext());
    });
}

std::vector<host::MenuEntry> menuPanel(PluginModule& module, const std::string& menuid, const host::Kwargs& /*kwargs*/) {
    // Exact, case-sensitive match: any other id, "MainMenu" included, gets an empty list.
    if (menuid == "mainmenu") {
        return {{module.PLUGIN_NAME,
                 [&module](host::Session& session, const host::Kwargs& kwargs) { main(module, session, kwargs); },
                 host::asciiLower(module.FOLDER_NAME), 1}};
    }
    return {};
}

void autostart(PluginModule& module, int reason, const host::Kwargs& kwargs) {
    // Reason 0 is session start. Both checks come before kwargs.session(), so every other case
    // returns without needing a session.
    if (reason != 0) return;
    if (!module.autocorrection.value()) return;
    Prati(kwargs.session(), module);
}

host::LoadedPlugin loadPlugin(host::Host& host) {
    std::shared_ptr<PluginModule> module = PluginModule::load(host);
    // The lambda holds only a reference; the shared pointer travels in the result beside it, so
    // the query works only while that result still holds the module.
    PluginModule& loaded = *module;
    return {module, [&loaded](const host::Kwargs& kwargs) { return Plugins(loaded, kwargs); }};
}

}  // namespace corvexin
