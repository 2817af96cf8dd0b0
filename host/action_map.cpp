/*
 * Finds the callable for an action: a context this map does not list ends the search at once;
 * otherwise the actions are scanned in order.
 */
#include "host/action_map.h"

#include <algorithm>

namespace corvexin::host {

ActionMap::ActionMap(std::vector<std::string> contexts, Actions actions, int prio)
    : contexts_(std::move(contexts)), actions_(std::move(actions)), prio_(prio) {}

const std::function<void()>* ActionMap::find(const std::string& context, const std::string& action) const {
    if (std::find(contexts_.begin(), contexts_.end(), context) == contexts_.end()) return nullptr;
    for (const auto& [name, fn] : actions_) {
        // The first pair named `action` wins, so later duplicates of that name are never reached.
        if (name == action) return &fn;
    }
    return nullptr;
}

}  // namespace corvexin::host
