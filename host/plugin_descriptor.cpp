/*
 * Looks up named call arguments, turning a missing name into KeyError, and tests a descriptor's
 * place, which holds either one Where or a list of them.
 */
#include "host/plugin_descriptor.h"

#include <algorithm>

#include "host/error.h"

namespace corvexin::host {

const KwargValue& Kwargs::at(const std::string& name) const {
    const auto found = values_.find(name);
    if (found == values_.end()) throw KeyError(name);
    return found->second;
}

Session& Kwargs::session() const {
    const auto* session = std::get_if<std::reference_wrapper<Session>>(&at("session"));
    // The argument exists but holds no Session.
    if (session == nullptr) throw HostError("argument 'session' is not a session");
    return session->get();
}

bool PluginDescriptor::isAt(Where place) const {
    // A single place must equal `place`; otherwise the list is searched.
    if (const auto* one = std::get_if<Where>(&where)) return *one == place;
    const auto& many = std::get<std::vector<Where>>(where);
    return std::find(many.begin(), many.end(), place) != many.end();
}

}  // namespace corvexin::host
