#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace corvexin::host {

class Host;
class Session;

// A named argument the host passes to a plug-in function.
using KwargValue = std::variant<std::reference_wrapper<Session>, std::string, std::int64_t>;

// The named arguments of one call, by name.
class Kwargs {
public:
    Kwargs() = default;
    Kwargs(std::initializer_list<std::pair<const std::string, KwargValue>> values) : values_(values) {}

    void set(const std::string& name, KwargValue value) { values_.insert_or_assign(name, std::move(value)); }
    bool contains(const std::string& name) const { return values_.count(name) != 0; }
    // Throws KeyError when the argument was not passed.
    const KwargValue& at(const std::string& name) const;
    // The argument "session"; throws KeyError when it was not passed, and
    // HostError when it holds something else.
    Session& session() const;

private:
    std::map<std::string, KwargValue> values_;
};

// One entry of a menu: the name shown, the function called with the session
// when the entry is chosen, the entry's id and its weight in the menu.
struct MenuEntry {
    std::string name;
    std::function<void(Session&, const Kwargs&)> fnc;
    std::string id;
    int weight = 0;
};

// Tells the host what a plug-in offers where.
struct PluginDescriptor {
    // The places. Plug-in code uses the names only; each host maps them to
    // its own values.
    enum Where : int {
        WHERE_EXTENSIONSMENU = 1,
        WHERE_MAINMENU = 2,
        WHERE_PLUGINMENU = 3,
        WHERE_MENU = 4,
        WHERE_SESSIONSTART = 5,
        WHERE_AUTOSTART = 6,
    };

    // Called at session start, and at its end, with reason 0 (start) or 1.
    using SessionStartFnc = std::function<void(int reason, const Kwargs& kwargs)>;
    // Called with the session when the entry is chosen from a list.
    using SessionFnc = std::function<void(Session& session, const Kwargs& kwargs)>;
    // Called with the id of each menu the host builds; returns its entries.
    using MenuFnc = std::function<std::vector<MenuEntry>(const std::string& menuid, const Kwargs& kwargs)>;
    using Fnc = std::variant<std::monostate, SessionStartFnc, SessionFnc, MenuFnc>;

    std::optional<std::string> name;
    std::optional<std::string> description;
    // A single place or a list of places, kept as the plug-in gave it.
    std::variant<Where, std::vector<Where>> where = WHERE_PLUGINMENU;
    // A file name in the plug-in folder.
    std::optional<std::string> icon;
    Fnc fnc;

    // Whether `place` is where, or among the places in where.
    bool isAt(Where place) const;
};

// What a plug-in module's load hands its host: the module object (kept alive
// while the user interface runs) and its Plugins entry point.
struct LoadedPlugin {
    std::shared_ptr<void> module;
    std::function<std::vector<PluginDescriptor>(const Kwargs& kwargs)> Plugins;
};

}  // namespace corvexin::host
