/*
 * Constructing one replaces the module's livemsg_timer with a host timer calling module.symlinks()
 * every kAutoCorrectionPeriodMs.
 */
#include "correction/prati.h"

#include "plugin/module.h"

namespace corvexin {

Prati::Prati(host::Session& /*session*/, PluginModule& module) {
    module.livemsg_timer = module.host().eTimer();
    module.livemsg_timer->callback.push_back([&module] { module.symlinks(); });
    module.livemsg_timer->start(kAutoCorrectionPeriodMs, false);
}

}  // namespace corvexin
