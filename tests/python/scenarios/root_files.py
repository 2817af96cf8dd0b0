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
