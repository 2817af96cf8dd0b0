/*
 * Constructing Prati starts the module's correction timer; the session goes unused.
 */
#include "plugin/prati.h"

#include "plugin/module.h"

namespace corvexin {

Prati::Prati(host::Session& /*session*/, PluginModule& module) { module.livemsg_timer.start(); }

}  // namespace corvexin
