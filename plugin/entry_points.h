#pragma once

#include <string>
#include <vector>

#include "host/host.h"
#include "host/plugin_descriptor.h"
#include "host/session.h"

namespace corvexin {

class PluginModule;

// The functions the host calls on the plug-in. None keeps state of its own and
// none guards against failure: every error goes to the host.
// REQUIRES (all): `module` outlives the descriptors and entries returned.

// Registers the skin font, then returns the descriptors: session start (only
// while the automatic mode is set), plug-in list, main menu.
std::vector<host::PluginDescriptor> Plugins(PluginModule& module, const host::Kwargs& kwargs);

// Opens the configuration screen on `session`.
void main(PluginModule& module, host::Session& session, const host::Kwargs& kwargs);

// For "mainmenu", the one entry ("Corvexin", main, "corvexin", 1); else none.
std::vector<host::MenuEntry> menuPanel(PluginModule& module, const std::string& menuid, const host::Kwargs& kwargs);

// At session start (reason 0) with the automatic mode set, starts the
// periodic correction on the session in kwargs["session"] (KeyError without
// one).
void autostart(PluginModule& module, int reason, const host::Kwargs& kwargs);

// Loads the module on `host` and hands it to the host with its Plugins entry
// point. Throws what the load throws.
host::LoadedPlugin loadPlugin(host::Host& host);

}  // namespace corvexin
