# The module the host imports. The plug-in is the compiled module _corvexin
# beside this file; this file exposes its names and, when it cannot load, says
# why in the one line that the host shows among its plug-in warnings. A
# folder holding plugin.py is also one that no host deletes after a failed
# import. Kept valid for every Python a receiver may run, 2.7 included.
import importlib
import os
import sys

_NEEDED = (3, 9)
_MODULE = "_corvexin"


def _module_file():
    folder = os.path.dirname(os.path.abspath(__file__))
    suffixes = [".abi3.so", ".so"]
    try:
        from importlib.machinery import EXTENSION_SUFFIXES
        suffixes = EXTENSION_SUFFIXES + suffixes
    except ImportError:
        pass
    for suffix in suffixes:
        path = os.path.join(folder, _MODULE + suffix)
        if os.path.exists(path):
            return path
    return os.path.join(folder, _MODULE + ".abi3.so")


def _too_old():
    found = ".".join(str(part) for part in sys.version_info[:3])
    needed = ".".join(str(part) for part in _NEEDED)
    return ("Corvexin: Python %s found, %s or newer needed, machine %s, compiled module %s "
            "not loaded" % (found, needed, os.uname()[4], _module_file()))


def _does_not_load(loader_message):
    # The loader's own cause first: the Python version is fine here.
    return ("Corvexin: the compiled module cannot be loaded: %s (%s, machine %s)"
            % (" ".join(str(loader_message).split()), _module_file(), os.uname()[4]))


if sys.version_info < _NEEDED:
    raise ImportError(_too_old())

_failure = None
try:
    _corvexin = importlib.import_module(__package__ + "." + _MODULE)
except ImportError as error:
    # Only a failure to find or load the module itself is described here;
    # an ImportError raised while the module runs names its own cause.
    _where = getattr(error, "path", None) or ""
    if (getattr(error, "name", None) not in (__package__ + "." + _MODULE, _MODULE)
            and not os.path.basename(_where).startswith(_MODULE + ".")):
        raise
    _failure = str(error) if os.path.exists(_module_file()) else "the file is missing"
if _failure is not None:
    raise ImportError(_does_not_load(_failure))

from ._corvexin import *  # noqa: E402,F401,F403
from ._corvexin import (  # noqa: E402,F401
    _FOLDER_NAME, _PLUGIN_DESCRIPTION, _PLUGIN_NAME, _PLUGIN_PATH)


def __getattr__(name):
    # Names the compiled module binds after the load (livemsg_timer).
    return getattr(_corvexin, name)
