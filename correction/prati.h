#pragma once

#include <cstdint>

namespace corvexin {

namespace host {
class Session;
}
class PluginModule;

// Period of the automatic mode's correction: 18 minutes.
inline constexpr std::int64_t kAutoCorrectionPeriodMs = 1'080'000;

// Owner of the automatic mode's timer. Constructing one puts a new repeating
// timer in the module's livemsg_timer (releasing any earlier one) whose every
// expiry runs the installer; the first run comes one full period later. The
// object itself holds nothing and may be dropped at once.
class Prati {
public:
    // `session` is the host's session, not used further.
    // REQUIRES: `module` outlives its timer.
    Prati(host::Session& session, PluginModule& module);
};

}  // namespace corvexin
