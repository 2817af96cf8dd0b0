# The module the host imports. The plug-in is a compiled module beside this
# file, one per Python generation: _corvexin27 for Python 2.7,
# _corvexin (.abi3.so, CPython's stable ABI) for 3.9 and later. This file
# loads the one that fits the running Python, exposes its names and, when it
# cannot load, says why in the one line that the host shows among its plug-in
# warnings. A folder holding plugin.py is also one that no host deletes after
# a failed import. Kept valid for every Python a receiver may run.
import importlib
import os
import sys

_PYTHON_2 = sys.version_info[0] == 2
_FITS = sys.version_info[:2] == (2, 7) or sys.version_info >= (3, 9)
_MODULE = "_corvexin27" if _PYTHON_2 else "_corvexin"
_PACKAGE = __name__.rpartition(".")[0]


def _module_file():
    folder = os.path.dirname(os.path.abspath(__file__))
    suffixes = [".so"] if _PYTHON_2 else [".abi3.so", ".so"]
    try:
        from importlib.machinery import EXTENSION_SUFFIXES
        suffixes = EXTENSION_SUFFIXES + suffixes
    except ImportError:
        pass
    for suffix in suffixes:
        path = os.path.join(folder, _MODULE + suffix)
        if os.path.exists(path):
            return path
    return os.path.join(folder, _MODULE + suffixes[-1 if _PYTHON_2 else -2])


def _too_old():
    found = ".".join(str(part) for part in sys.version_info[:3])
    return ("Corvexin: Python %s found, 2.7 or 3.9 or newer needed, machine %s, "
            "compiled module %s not loaded" % (found, os.uname()[4], _module_file()))


def _does_not_load(loader_message):
    # The loader's own cause first: the Python version is fine here.
    return ("Corvexin: the compiled module cannot be loaded: %s (%s, machine %s)"
            % (" ".join(str(loader_message).split()), _module_file(), os.uname()[4]))


def _is_about_the_module(error):
    """Whether an ImportError is the failure to find or load the compiled
    module itself, not one raised while it runs (which names its own
    cause)."""
    if _PYTHON_2:  # its ImportError has neither name nor path
        return _MODULE in str(error)
    where = getattr(error, "path", None) or ""
    return (getattr(error, "name", None) in (_PACKAGE + "." + _MODULE, _MODULE)
            or os.path.basename(where).startswith(_MODULE + "."))


if not _FITS:
    raise ImportError(_too_old())

_failure = None
try:
    _corvexin = importlib.import_module(_PACKAGE + "." + _MODULE)
except ImportError as error:
    if not _is_about_the_module(error):
        raise
    _failure = str(error) if os.path.exists(_module_file()) else "the file is missing"
if _failure is not None:
    raise ImportError(_does_not_load(_failure))

for _name in [name for name in dir(_corvexin) if not name.startswith("_")] + [
        "_FOLDER_NAME", "_PLUGIN_DESCRIPTION", "_PLUGIN_NAME", "_PLUGIN_PATH"]:
    globals()[_name] = getattr(_corvexin, _name)


def __getattr__(name):
    # Names the compiled module binds after the load (livemsg_timer).
    return getattr(_corvexin, name)


if _PYTHON_2:
    # Python 2.7 asks no module's __getattr__, the compiled module's
    # included: this module becomes an instance of a module class that asks
    # it. The original stays referenced: 2.7 empties a module's globals when
    # it goes, and its functions read them.
    import types

    class _PluginModule(types.ModuleType):
        def __getattr__(self, name):
            compiled = self.__dict__["_corvexin"]
            if name in compiled.__dict__:  # __version__, say
                return compiled.__dict__[name]
            return compiled.__getattr__(name)

    _replacement = _PluginModule(__name__, __doc__)
    _replacement.__dict__.update(globals())
    _replacement.__dict__["_original_module"] = sys.modules[__name__]
    sys.modules[__name__] = _replacement
