/*
 * Binds the package's text domain to the plug-in's locale folder through the host.
 */
#include "plugin/package_init.h"

namespace corvexin {

host::Translate packageTranslation(host::Host& host, const std::string& plugin_path) {
    return host.bindTextDomain(kTextDomain, plugin_path + "/locale");
}

}  // namespace corvexin
