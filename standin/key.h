#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvexin::host {

// The remote-control keys the stand-in host knows.
enum class Key { Ok, Exit, Left, Right, Up, Down };

// "OK", "EXIT", "LEFT", "RIGHT", "UP", "DOWN".
std::string_view keyName(Key key);
// The key of a name as keyName gives it, in any letter case; nullopt otherwise.
std::optional<Key> parseKey(std::string_view name);
// Splits a list of key names separated by spaces or commas. Throws
// std::invalid_argument naming the first unknown key.
std::vector<Key> parseKeys(std::string_view names);

// What a key press delivers: an action of an action context.
struct ContextAction {
    std::string context;
    std::string action;
};

// The host's key map: OK gives "ok" and EXIT "cancel" of "OkCancelActions";
// the arrows give "left", "right", "up", "down" of "DirectionActions".
std::vector<ContextAction> actionsOfKey(Key key);

}  // namespace corvexin::host
