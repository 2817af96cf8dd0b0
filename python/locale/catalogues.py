"""Reads the translation catalogues' sources, python/locale/<lang>.po, for
the build's tools and the checks: the font subset takes every character they
can show, the catalogue check compares them with the code."""
import ast
import glob
import os

HERE = os.path.dirname(os.path.abspath(__file__))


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


def catalogues(folder=HERE):
    """{language: {msgid: msgstr}} of every <language>.po in `folder`."""
    return {os.path.basename(path)[:-3]: read_po(path)
            for path in sorted(glob.glob(os.path.join(folder, "*.po")))}
