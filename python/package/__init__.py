# The plug-in package. `_` looks a text up in the plug-in's own catalogue
# (locale/<lang>/LC_MESSAGES/Corvexin.mo beside this file) and falls back to
# the host's catalogue. The language is read at each call (LANGUAGE, then the
# locale variables), so a change of the host's language applies at once.
import gettext
import os

PluginLanguageDomain = "Corvexin"
gettext.bindtextdomain(PluginLanguageDomain,
                       os.path.join(os.path.dirname(os.path.abspath(__file__)), "locale"))


def _(txt):
    if not txt:
        return txt  # gettext maps "" to the catalogue's header
    translated = gettext.dgettext(PluginLanguageDomain, txt)
    if translated == txt:
        translated = gettext.gettext(txt)
    return translated
