#pragma once

namespace corvexin {

namespace host {
class Session;
}
class PluginModule;

// Owner of the automatic mode's timer. Constructing one starts the module's
// periodic correction afresh (replacing any earlier timer); the first run
// comes one full period later. The object itself holds nothing and may be
// dropped at once.
class Prati {
public:
    // `session` is the host's session, not used further.
    // REQUIRES: `module` outlives its timer.
    Prati(host::Session& session, PluginModule& module);
};

}  // namespace corvexin
