#!/usr/bin/python3
"""Writes the plug-in's font: the source font cut down, with Debian's
pyftsubset, to the characters the screen can show.

  subset_font.py --font SOURCE --skin SKIN_XML --catalogues DIR --output FILE
                 [--pyftsubset PROGRAM]

Kept: Latin-1 (U+0020-007E, U+00A0-00FF), every character of the skin's
texts and of every catalogue (python/locale/*.po, the English and each
translation), and for Arabic letters their presentation forms, which a
receiver's renderer draws after shaping. The glyphs' hinting stays (the
receiver's FreeType runs it at every size), as do the legacy kerning table
FreeType's kerning call reads, pyftsubset's default layout features (Arabic's
joining forms among them), the font's names and copyright, and the outline
of the glyph that stands for a missing character; the table of mathematical
layout and FontForge's time stamps go. A character the source font lacks is
refused, naming it and where it comes from. The output is replaced whole.
"""
import argparse
import os
import subprocess
import sys
import unicodedata
import xml.etree.ElementTree as ElementTree

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "python", "locale"))

from catalogues import catalogues  # noqa: E402

LATIN_1 = [chr(code) for code in list(range(0x20, 0x7F)) + list(range(0xA0, 0x100))]
# Arabic Presentation Forms-A and -B.
PRESENTATION_FORMS = list(range(0xFB50, 0xFE00)) + list(range(0xFE70, 0xFF00))
# What an Enigma2 renderer's shaping (FriBidi's) writes: a letter's
# isolated, initial, medial or final form, and the lam-alef ligatures.
SHAPED_FORMS = ("<isolated>", "<initial>", "<medial>", "<final>")
LAM_ALEF = range(0xFEF5, 0xFEFD)


def skin_texts(path):
    return [element.get("text") for element in ElementTree.parse(path).iter() if element.get("text")]


def presentation_forms(characters):
    """The shaped forms of the Arabic letters in `characters`: each letter's
    positional forms, and the lam-alef ligatures once both letters are
    there."""
    forms = set()
    for code in PRESENTATION_FORMS:
        parts = unicodedata.decomposition(chr(code)).split()
        letters = {chr(int(part, 16)) for part in parts[1:]}
        shaped = parts and parts[0] in SHAPED_FORMS and (len(letters) == 1 or code in LAM_ALEF)
        if shaped and letters <= characters:
            forms.add(chr(code))
    return forms


def wanted(skin, catalogue_folder):
    """{character: where it comes from}."""
    sources = {character: "Latin-1" for character in LATIN_1}
    for text in skin_texts(skin):
        for character in text:
            sources.setdefault(character, os.path.basename(skin))
    for language, entries in catalogues(catalogue_folder).items():
        for msgid, msgstr in entries.items():
            for character in (msgid + msgstr).replace("\n", ""):
                sources.setdefault(character, "%s.po" % language)
    for character in presentation_forms(set(sources)):
        sources.setdefault(character, "the forms of Arabic letters")
    return sources


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--font", required=True)
    parser.add_argument("--skin", required=True)
    parser.add_argument("--catalogues", required=True)
    parser.add_argument("--output", required=True)
    parser.add_argument("--pyftsubset", default="pyftsubset")
    arguments = parser.parse_args(argv)

    from fontTools.ttLib import TTFont  # Debian's python3-fonttools
    sources = wanted(arguments.skin, arguments.catalogues)
    in_font = TTFont(arguments.font).getBestCmap()
    lacking = sorted(character for character in sources if ord(character) not in in_font
                     and sources[character] != "the forms of Arabic letters")
    for character in lacking:
        print("subset_font.py: %s: no glyph for U+%04X %s (from %s)" % (
            arguments.font, ord(character), unicodedata.name(character, "(unnamed)"), sources[character]),
              file=sys.stderr)
    if lacking:
        return 1

    unicodes = ",".join("U+%04X" % ord(character) for character in sorted(sources))
    partial = arguments.output + ".partial"
    subprocess.run([arguments.pyftsubset, arguments.font, "--unicodes=" + unicodes,
                    "--output-file=" + partial, "--hinting", "--legacy-kern", "--notdef-outline",
                    "--drop-tables+=MATH,FFTM"], check=True)
    os.replace(partial, arguments.output)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
