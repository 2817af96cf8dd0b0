/*
 * Wraps gettext: one call binds a domain to a catalogue folder and returns a lookup function for
 * it, and another selects the language through LANGUAGE plus the C.UTF-8 messages locale.
 */
#include "os/translation.h"

#include <libintl.h>

#include <clocale>
#include <cstdlib>
#include <stdexcept>

namespace corvexin::host {

Translate gettextTranslation(const std::string& domain, const std::string& locale_folder) {
    ::bindtextdomain(domain.c_str(), locale_folder.c_str());
    ::bind_textdomain_codeset(domain.c_str(), "UTF-8");
    // The lambda captures domain by value, so it stays valid after the caller's string is gone.
    return [domain](std::string_view text) -> std::string {
        // gettext answers the empty text with the catalogue's header.
        if (text.empty()) return {};
        // dgettext needs a NUL-terminated string, which a string_view does not promise.
        const std::string key(text);
        return ::dgettext(domain.c_str(), key.c_str());
    };
}

void chooseLanguage(const std::string& language) {
    if (std::setlocale(LC_MESSAGES, "C.UTF-8") == nullptr) {
        throw std::runtime_error("language " + language + ": the C library has no C.UTF-8 locale, "
                                 "without which gettext translates nothing");
    }
    ::setenv("LANGUAGE", language.c_str(), 1);
}

}  // namespace corvexin::host
