#pragma once

#include <string>

#include "host/host.h"

namespace corvexin {

// The plug-in package's own gettext domain.
inline constexpr const char* kTextDomain = "Corvexin";

// What the package's initialisation gives the module: the translation
// function `_`, bound to the domain's catalogues under
// `<plugin_path>/locale/<lang>/LC_MESSAGES/Corvexin.mo`.
host::Translate packageTranslation(host::Host& host, const std::string& plugin_path);

}  // namespace corvexin
