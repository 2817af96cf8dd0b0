# Paths of the isolated root and small helpers for its files.
import glob
import os

PYTHON_ROOT = "/usr/lib/enigma2/python"
PLUGIN_FOLDER = PYTHON_ROOT + "/Plugins/Extensions/Corvexin"
ICON_FOLDER = "/usr/share/enigma2/Estuary/menu/shift/icons"
SETTINGS = "/etc/enigma2/settings"


def write(path, content, mode=0o644):
    folder = os.path.dirname(path)
    if not os.path.isdir(folder):
        os.makedirs(folder)
    data = content.encode("utf-8") if isinstance(content, str) else content
    with open(path, "wb") as file:
        file.write(data)
    os.chmod(path, mode)


def read(path):
    with open(path, "rb") as file:
        return file.read()


def compiled_modules():
    return sorted(glob.glob(os.path.join(PLUGIN_FOLDER, "_corvexin*.so")))


def remove_compiled_modules():
    for path in compiled_modules():
        os.unlink(path)


def write_mo(path, translations):
    """Writes a compiled gettext catalogue (UTF-8) holding `translations`
    (English text -> translation)."""
    import struct
    entries = dict(translations)
    entries[""] = "Content-Type: text/plain; charset=UTF-8\n"
    keys = sorted(entries)
    originals = [key.encode("utf-8") for key in keys]
    targets = [entries[key].encode("utf-8") for key in keys]
    count = len(keys)
    header_size = 7 * 4
    strings_start = header_size + 2 * count * 8
    tables = []
    blob = b""
    for strings in (originals, targets):
        table = []
        for string in strings:
            table.append((len(string), strings_start + len(blob)))
            blob += string + b"\0"
        tables.append(table)
    data = struct.pack("<7I", 0x950412de, 0, count, header_size, header_size + count * 8, 0, 0)
    for table in tables:
        for length, offset in table:
            data += struct.pack("<2I", length, offset)
    write(path, data + blob)
