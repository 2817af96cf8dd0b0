/*
 * Checks gettextTranslation in three cases: no catalogue at all, a compiled German one, and a
 * chosen language with no catalogue; tests that need msgfmt skip without it.
 */
#include "os/translation.h"

#include <gtest/gtest.h>

#include "testing/catalogue.h"
#include "testing/temp_root.h"

namespace corvexin::host {
namespace {

TEST(GettextTranslation, WithoutCatalogueTextComesBackUnchanged) {
    TempRoot root;
    ScopedLanguage german("de");
    // Each test binds its own domain name, since bindings are process-wide and a later binding of
    // a shared name would change what earlier functions find.
    const Translate _ = gettextTranslation("CorvexinTestNone", root.real("/locale"));
    EXPECT_EQ(_("Corvexin Config"), "Corvexin Config");
    EXPECT_EQ(_(""), "");
}

TEST(GettextTranslation, LooksTextsUpInTheBoundCatalogue) {
    TempRoot root;
    // A false result from compileCatalogue skips the test instead of failing it.
    if (!compileCatalogue(root, "/locale", "de", "CorvexinTestDe", kGermanPo)) GTEST_SKIP() << "no msgfmt";
    ScopedLanguage german("de");
    const Translate _ = gettextTranslation("CorvexinTestDe", root.real("/locale"));
    EXPECT_EQ(_("Corvexin Config"), "Corvexin Einstellungen");
    EXPECT_EQ(_("Please wait"), "Bitte warten \xe2\x80\xa6 Gr\xc3\xbc\xc3\x9f\x65");
    EXPECT_EQ(_("Not in the catalogue"), "Not in the catalogue");
    // The empty text is not the catalogue's header.
    EXPECT_EQ(_(""), "");
}

TEST(GettextTranslation, LanguageWithoutCatalogueIsUnchanged) {
    TempRoot root;
    // The catalogue is compiled only under de while French is chosen, so every lookup falls back
    // to the text itself.
    if (!compileCatalogue(root, "/locale", "de", "CorvexinTestFr", kGermanPo)) GTEST_SKIP() << "no msgfmt";
    ScopedLanguage french("fr");
    const Translate _ = gettextTranslation("CorvexinTestFr", root.real("/locale"));
    EXPECT_EQ(_("Corvexin Config"), "Corvexin Config");
}

}  // namespace
}  // namespace corvexin::host
