# -*- coding: utf-8 -*-
# The package's `_`: the plug-in's own catalogue, then the host's, in the
# language of the moment. Runs without the compiled module.
import os

import checks
import root_files
from registry import scenario

from Host.boot import HOST_LOCALE, FakeHost


@scenario()
def translation_takes_the_plugins_catalogue_then_the_hosts():
    root_files.write_mo(HOST_LOCALE + "/pt/LC_MESSAGES/enigma2.mo",
                        {"Please wait": "Aguarde", "Information": "Informação (anfitrião)"})
    root_files.write_mo(HOST_LOCALE + "/de/LC_MESSAGES/enigma2.mo",
                        {"Please wait": "Moment (Host)", "Yes": "Ja"})
    FakeHost()
    from Plugins.Extensions.Corvexin import _
    table = [
        ("de", "Please wait", "Bitte warten"),  # the plug-in's own wins over the host's
        ("de", "Yes", "Ja"),  # only the host has it
        ("de", "Not in any catalogue", "Not in any catalogue"),
        ("it", "Please wait", "Attendere prego"),
        ("pt", "Please wait", "Aguarde"),  # no plug-in catalogue for pt
        ("pt", "Information", "Informação (anfitrião)"),
        ("ru", "Information", "Информация"),
        ("", "Please wait", "Please wait"),
        ("de", "", ""),
    ]
    for language, text, expected in table:
        os.environ["LANGUAGE"] = language
        checks.equal(_(text), expected, "_(%r) with LANGUAGE=%r" % (text, language))
