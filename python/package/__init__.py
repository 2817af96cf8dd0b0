# The plug-in package. `_` looks a text up in the plug-in's own catalogue
# (locale/<lang>/LC_MESSAGES/Corvexin.mo beside this file) and falls back to
# the host's catalogue. The language is read at each call (LANGUAGE, then the
# locale variables), so a change of the host's language applies at once.
# A catalogue that cannot be read (damaged, truncated) never fails a caller:
# its texts stay untranslated, and one warning on standard error names it.
import gettext
import os
import sys

PluginLanguageDomain = "Corvexin"
_LOCALE_FOLDER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "locale")
gettext.bindtextdomain(PluginLanguageDomain, _LOCALE_FOLDER)

# Catalogue files already warned about.
_unreadable = set()


def _warn_unreadable(domain, folder, error):
    try:
        where = gettext.find(domain, folder) or "%s/<language>/LC_MESSAGES/%s.mo" % (folder, domain)
    except Exception:
        where = "%s/<language>/LC_MESSAGES/%s.mo" % (folder, domain)
    if where in _unreadable:
        return
    _unreadable.add(where)
    try:
        sys.stderr.write("Corvexin: translation catalogue %s cannot be read (%s: %s); "
                         "its texts stay untranslated\n" % (where, type(error).__name__, error))
    except Exception:
        pass  # nowhere left to tell it


def _look_up(lookup, domain, folder, txt):
    try:
        return lookup(txt)
    except Exception as error:
        _warn_unreadable(domain, folder, error)
        return txt


def _(txt):
    if not txt:
        return txt  # gettext maps "" to the catalogue's header
    translated = _look_up(lambda t: gettext.dgettext(PluginLanguageDomain, t),
                          PluginLanguageDomain, _LOCALE_FOLDER, txt)
    if translated == txt:
        host_domain = gettext.textdomain()
        translated = _look_up(gettext.gettext, host_domain, gettext.bindtextdomain(host_domain), txt)
    return translated
