#include "os/translation.h"

#include <libintl.h>

namespace corvexin::host {

Translate gettextTranslation(const std::string& domain, const std::string& locale_folder) {
    ::bindtextdomain(domain.c_str(), locale_folder.c_str());
    ::bind_textdomain_codeset(domain.c_str(), "UTF-8");
    return [domain](std::string_view text) -> std::string {
        // gettext answers the empty text with the catalogue's header.
        if (text.empty()) return {};
        const std::string key(text);
        return ::dgettext(domain.c_str(), key.c_str());
    };
}

}  // namespace corvexin::host
