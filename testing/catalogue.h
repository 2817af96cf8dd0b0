#pragma once

// Helpers for tests that need a gettext catalogue: a language set for the
// test's scope, and a .mo file compiled from .po text by msgfmt.

#include <clocale>
#include <cstdlib>
#include <optional>
#include <string>

#include "testing/temp_root.h"

namespace corvexin::host {

// Sets gettext's language for the life of the object and puts back what was
// there before. gettext ignores LANGUAGE under the plain "C" locale, so the
// messages locale becomes C.UTF-8 meanwhile.
class ScopedLanguage {
public:
    explicit ScopedLanguage(const char* language) {
        if (const char* old = std::getenv("LANGUAGE")) old_language_ = old;
        old_locale_ = std::setlocale(LC_MESSAGES, nullptr);
        std::setlocale(LC_MESSAGES, "C.UTF-8");
        ::setenv("LANGUAGE", language, 1);
    }
    ~ScopedLanguage() {
        if (old_language_) {
            ::setenv("LANGUAGE", old_language_->c_str(), 1);
        } else {
            ::unsetenv("LANGUAGE");
        }
        std::setlocale(LC_MESSAGES, old_locale_.c_str());
    }
    ScopedLanguage(const ScopedLanguage&) = delete;
    ScopedLanguage& operator=(const ScopedLanguage&) = delete;

private:
    std::optional<std::string> old_language_;
    std::string old_locale_;
};

// Compiles `po` into <locale>/<lang>/LC_MESSAGES/<domain>.mo under `root`
// (`locale` as the plug-in names it). False when msgfmt is not installed or
// fails.
inline bool compileCatalogue(TempRoot& root, const std::string& locale, const std::string& lang,
                             const std::string& domain, const std::string& po) {
    if (std::system("command -v msgfmt >/dev/null 2>&1") != 0) return false;
    const std::string folder = locale + "/" + lang + "/LC_MESSAGES";
    root.writeFile(folder + "/" + domain + ".po", po);
    const std::string command = "msgfmt -o '" + root.real(folder + "/" + domain + ".mo") + "' '" +
                                root.real(folder + "/" + domain + ".po") + "'";
    return std::system(command.c_str()) == 0;
}

// A German catalogue with two entries, one of them beyond ASCII.
inline constexpr const char* kGermanPo =
    "msgid \"\"\n"
    "msgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n"
    "\n"
    "msgid \"Corvexin Config\"\n"
    "msgstr \"Corvexin Einstellungen\"\n"
    "\n"
    "msgid \"Please wait\"\n"
    "msgstr \"Bitte warten \xe2\x80\xa6 Gr\xc3\xbc\xc3\x9f\x65\"\n";

}  // namespace corvexin::host
