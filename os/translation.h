#pragma once

#include <string>

#include "host/host.h"

namespace corvexin::host {

// Binds gettext's `domain` to the catalogues under `locale_folder` (a folder
// of this machine: <folder>/<lang>/LC_MESSAGES/<domain>.mo, in UTF-8) and
// returns a function that looks texts up in that domain. With no catalogue
// for the active language, or no entry, a text comes back unchanged.
//
// The language is gettext's own choice: the LANGUAGE variable, then the
// LC_MESSAGES locale, which the program sets (a program that never calls
// setlocale gets no translation). Bindings are process-wide, as in gettext
// itself: the newest binding of a domain holds for every function returned
// for that domain.
Translate gettextTranslation(const std::string& domain, const std::string& locale_folder);

// Makes `language` ("ru", "de_AT") gettext's choice for the rest of the
// process, as a receiver's language setting does: LANGUAGE, and the messages
// locale C.UTF-8, without which gettext ignores LANGUAGE. Throws
// std::runtime_error when the C library has no C.UTF-8 locale.
void chooseLanguage(const std::string& language);

}  // namespace corvexin::host
