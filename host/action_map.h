#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "host/components.h"

namespace corvexin::host {

// Binds action names of host action contexts ("OkCancelActions" gives "ok"
// and "cancel") to callables. The host serves the active maps of the top
// screen in priority order, lower numbers first; a callable that runs counts
// as having handled the action.
class ActionMap : public Component {
public:
    using Actions = std::vector<std::pair<std::string, std::function<void()>>>;

    ActionMap(std::vector<std::string> contexts, Actions actions, int prio = 0);

    const std::vector<std::string>& contexts() const { return contexts_; }
    const Actions& actions() const { return actions_; }
    int priority() const { return prio_; }

    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }

    // The callable for `action` delivered by `context`; null when this map
    // does not listen to that context or has no such action.
    const std::function<void()>* find(const std::string& context, const std::string& action) const;

private:
    std::vector<std::string> contexts_;
    Actions actions_;
    int prio_;
    bool enabled_ = true;
};

}  // namespace corvexin::host
