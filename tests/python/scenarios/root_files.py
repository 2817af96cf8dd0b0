# Paths of the isolated root and small helpers for its files. Text is str
# of the running Python: on 2.7 UTF-8 bytes, as the host's is.
import glob
import os
import sys

PYTHON_ROOT = "/usr/lib/enigma2/python"
PLUGIN_FOLDER = PYTHON_ROOT + "/Plugins/Extensions/Corvexin"
ICON_FOLDER = "/usr/share/enigma2/Estuary/menu/shift/icons"
SETTINGS = "/etc/enigma2/settings"


def write(path, content, mode=0o644):
    folder = os.path.dirname(path)
    if not os.path.isdir(folder):
        os.makedirs(folder)
    data = utf8(content)
    with open(path, "wb") as file:
        file.write(data)
    os.chmod(path, mode)


def read(path):
    with open(path, "rb") as file:
        return file.read()


def read_text(path):
    """A UTF-8 file's content as str (on 2.7 its bytes)."""
    return text(read(path))


def utf8(content):
    """The UTF-8 bytes of a text (str, or unicode on 2.7); bytes as they are."""
    return content if isinstance(content, bytes) else content.encode("utf-8")


def text(data):
    """str from UTF-8 bytes: decoded on 3, the bytes themselves on 2.7."""
    return data if sys.version_info[0] == 2 else data.decode("utf-8")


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
    originals = [utf8(key) for key in keys]
    targets = [utf8(entries[key]) for key in keys]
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
