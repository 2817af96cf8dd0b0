#!/usr/bin/env python3
"""Checks the translation catalogues against the code and the build:
every text the plug-in passes to its translation function has an entry in
every catalogue (python/locale/<lang>.po), every language the plug-in
speaks has one, the catalogues list the same texts and translate each with
the line breaks of the English, msgfmt --check accepts them, each compiled
catalogue in the plug-in folder (locale/<lang>/LC_MESSAGES/Corvexin.mo) gives
what its source says, and the plug-in's font there (skin/MyriadProRegular.ttf,
a subset made by the build) has a glyph for every character they hold.

  check_catalogues.py --sources REPOSITORY --plugin-folder DIR
"""
import argparse
import ast
import gettext
import os
import re
import subprocess
import sys
import unicodedata

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "python", "locale"))

from catalogues import catalogues as read_catalogues  # noqa: E402

DOMAIN = "Corvexin"
# The languages of the largest Enigma2 communities.
LANGUAGES = ("ar", "cs", "de", "el", "es", "fr", "it", "nl", "pl", "ru", "tr", "uk")
FONT = os.path.join("skin", "MyriadProRegular.ttf")
# A C++ call of the translation function on a literal: `_("...")` (also as a
# member, `module_._("...")`) or `translate("...")`.
_CALL = re.compile(r'(?<![A-Za-z0-9])(?:_|translate)\(\s*"((?:[^"\\]|\\.)*)"\s*\)')
# Folders whose texts are not the plug-in's own.
_NOT_PLUGIN = ("build", "tests", "fuzz", "bench", ".git")


def texts_in_code(repository):
    found = {}
    for folder, subfolders, files in os.walk(repository):
        subfolders[:] = [name for name in subfolders
                         if os.path.relpath(os.path.join(folder, name), repository).split(os.sep)[0]
                         not in _NOT_PLUGIN]
        for name in files:
            if not name.endswith((".cpp", ".h")) or name.endswith(("_test.cpp", "_test_support.h")):
                continue
            path = os.path.join(folder, name)
            with open(path, encoding="utf-8") as file:
                for match in _CALL.finditer(file.read()):
                    text = ast.literal_eval('"%s"' % match.group(1))
                    found.setdefault(text, os.path.relpath(path, repository))
    return found


def characters_of_font(path):
    """The characters `path`'s character map draws; None when it is missing."""
    from fontTools.ttLib import TTFont  # Debian's python3-fonttools
    if not os.path.isfile(path):
        return None
    return {chr(code) for code in TTFont(path).getBestCmap()}


def describe(character):
    return "U+%04X %s" % (ord(character), unicodedata.name(character, "(unnamed)"))


def problems(repository, plugin_folder):
    found = []
    catalogues = read_catalogues(os.path.join(repository, "python", "locale"))
    if not catalogues:
        return ["no catalogue sources in python/locale"]
    code = texts_in_code(repository)
    if not code:
        found.append("no translated text found in the code: the pattern no longer matches it")
    for language in LANGUAGES:
        if language not in catalogues:
            found.append("python/locale/%s.po is missing" % language)
    font_characters = characters_of_font(os.path.join(plugin_folder, FONT))
    if font_characters is None:
        found.append("%s is not built" % os.path.join(plugin_folder, FONT))
    first_language, first = sorted(catalogues.items())[0]
    for language, entries in sorted(catalogues.items()):
        for text, where in sorted(code.items()):
            if text not in entries:
                found.append("%s.po lacks %r (used in %s)" % (language, text, where))
        for text, translation in sorted(entries.items()):
            if not translation:
                found.append("%s.po does not translate %r" % (language, text))
            elif translation.count("\n") != text.count("\n"):
                found.append("%s.po breaks %r into %d lines, the English into %d" % (
                    language, translation, translation.count("\n") + 1, text.count("\n") + 1))
            undrawn = set() if font_characters is None else set(text + translation) - font_characters
            for character in sorted(undrawn - {"\n"}):
                found.append("%s.po: %r holds %s, which %s lacks" % (
                    language, translation, describe(character), FONT))
        checked = subprocess.run(["msgfmt", "--check", "-o", os.devnull,
                                  os.path.join(repository, "python", "locale", language + ".po")],
                                 capture_output=True, text=True)
        if checked.returncode != 0:
            found.append("msgfmt --check refuses %s.po:\n%s" % (language, checked.stderr.strip()))
        if set(entries) != set(first):
            found.append("%s.po and %s.po list different texts: %r" % (
                language, first_language, sorted(set(entries) ^ set(first))))
        mo = os.path.join(plugin_folder, "locale", language, "LC_MESSAGES", DOMAIN + ".mo")
        if not os.path.isfile(mo):
            found.append("%s is not built" % mo)
            continue
        with open(mo, "rb") as file:
            compiled = gettext.GNUTranslations(file)
        for text, translation in sorted(entries.items()):
            if compiled.gettext(text) != translation:
                found.append("%s gives %r for %r, its source %r" % (
                    mo, compiled.gettext(text), text, translation))
    return found


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--sources", required=True)
    parser.add_argument("--plugin-folder", required=True)
    arguments = parser.parse_args(argv)
    found = problems(arguments.sources, arguments.plugin_folder)
    for problem in found:
        print("FAIL  " + problem)
    print("catalogues: %d passed, %d failed" % (0 if found else 1, 1 if found else 0))
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
