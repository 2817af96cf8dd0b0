#!/usr/bin/env python3
"""Checks the translation catalogues against the code and the build:
every text the plug-in passes to its translation function has an entry in
every catalogue (python/locale/<lang>.po), the catalogues list the same texts
and translate each, and each compiled catalogue in the plug-in folder
(locale/<lang>/LC_MESSAGES/Corvexin.mo) gives what its source says.

  check_catalogues.py --sources REPOSITORY --plugin-folder DIR
"""
import argparse
import ast
import gettext
import glob
import os
import re
import sys

DOMAIN = "Corvexin"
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


def read_po(path):
    """msgid -> msgstr of a catalogue source (the header left out)."""
    entries = {}
    current = None
    key = None
    with open(path, encoding="utf-8") as file:
        for line in file:
            line = line.strip()
            if line.startswith("msgid "):
                current = {"msgid": ast.literal_eval(line[6:]), "msgstr": ""}
                key = "msgid"
            elif line.startswith("msgstr "):
                current["msgstr"] = ast.literal_eval(line[7:])
                key = "msgstr"
            elif line.startswith('"') and current is not None:
                current[key] += ast.literal_eval(line)
            elif not line and current is not None:
                entries[current["msgid"]] = current["msgstr"]
                current = None
    if current is not None:
        entries[current["msgid"]] = current["msgstr"]
    entries.pop("", None)
    return entries


def problems(repository, plugin_folder):
    found = []
    sources = sorted(glob.glob(os.path.join(repository, "python", "locale", "*.po")))
    if not sources:
        return ["no catalogue sources in python/locale"]
    code = texts_in_code(repository)
    if not code:
        found.append("no translated text found in the code: the pattern no longer matches it")
    catalogues = {os.path.basename(path)[:-3]: read_po(path) for path in sources}
    first_language, first = sorted(catalogues.items())[0]
    for language, entries in sorted(catalogues.items()):
        for text, where in sorted(code.items()):
            if text not in entries:
                found.append("%s.po lacks %r (used in %s)" % (language, text, where))
        for text, translation in sorted(entries.items()):
            if not translation:
                found.append("%s.po does not translate %r" % (language, text))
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
