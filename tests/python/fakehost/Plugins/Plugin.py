# The host's plug-in descriptor. The WHERE_* numbering depends on the image
# family and the Python generation (Host.family). Arguments are taken by
# keyword only here: plug-ins name them. The loader sets `path` and loads the
# icon from the plug-in folder itself.
#
# Python 3 hosts keep the entry function as `fnc`. The 2.7 host's descriptor
# is an old-style class that keeps it as the instance's own `__call__` and
# has no `fnc` (written without a base class: old-style on 2.7, an ordinary
# class on 3).
import os

from enigma import gPixmap
from Host import family, records

_WHERE_NAMES_3 = (
    "WHERE_EXTENSIONSMENU", "WHERE_MAINMENU", "WHERE_PLUGINMENU", "WHERE_MOVIELIST",
    "WHERE_MENU", "WHERE_NETWORKSETUP", "WHERE_SESSIONSTART", "WHERE_TELETEXT",
    "WHERE_FILESCAN", "WHERE_NETWORKMOUNTS", "WHERE_AUTOSTART", "WHERE_WIZARD",
    "WHERE_EVENTINFO", "WHERE_CHANNEL_CONTEXT_MENU",
)
_WHERE_NAMES_2 = (
    "WHERE_EXTENSIONSMENU", "WHERE_MAINMENU", "WHERE_PLUGINMENU", "WHERE_MOVIELIST",
    "WHERE_MENU", "WHERE_AUTOSTART", "WHERE_WIZARD", "WHERE_SESSIONSTART", "WHERE_TELETEXT",
    "WHERE_FILESCAN", "WHERE_NETWORKSETUP", "WHERE_EVENTINFO", "WHERE_NETWORKMOUNTS",
    "WHERE_CHANNEL_CONTEXT_MENU",
)
_WHERE_NAMES = _WHERE_NAMES_2 if family.PYTHON_2 else _WHERE_NAMES_3

_DEFAULTS = {"name": "Plugin", "where": None, "description": "", "icon": None, "fnc": None,
             "wakeupfnc": None, "needsRestart": None, "internal": False, "weight": 0}


class PluginDescriptor:
    def __init__(self, **arguments):
        unknown = sorted(set(arguments) - set(_DEFAULTS))
        if unknown:
            raise TypeError("PluginDescriptor got an unexpected keyword argument %r" % unknown[0])
        given = dict(_DEFAULTS)
        given.update(arguments)
        where, icon, fnc = given["where"], given["icon"], given["fnc"]
        self.name = given["name"]
        self.description = given["description"]
        # Fake-only: `where` as the plug-in gave it (a value or a list).
        self.where_argument = where
        if where is None:
            self.where = []
        elif isinstance(where, list):
            self.where = list(where)
        else:
            self.where = [where]
        self.iconstr = icon if isinstance(icon, str) else None
        self.icon = None if isinstance(icon, str) else icon
        if not family.PYTHON_2:
            self.fnc = fnc
        elif fnc is not None:
            self.__call__ = fnc
        self.wakeupfnc = given["wakeupfnc"]
        self.needsRestart = given["needsRestart"]
        self.internal = given["internal"]
        self.weight = given["weight"]
        self.path = None

    def updateIcon(self, path):
        self.path = path
        if self.iconstr is None:
            return
        file = os.path.join(path, self.iconstr)
        if os.path.isfile(file):
            self.icon = gPixmap(file)
        else:
            records.warn("plug-in %s: icon %s not found" % (self.name, file))
            self.icon = None

    def __call__(self, *args, **kwargs):
        # On 2.7 a descriptor with a function answers from its own __call__.
        fnc = getattr(self, "fnc", None)
        if fnc is None:
            raise TypeError("plug-in %s has no function" % self.name)
        return fnc(*args, **kwargs)

    def __repr__(self):
        return "PluginDescriptor(name=%r, where=%r)" % (self.name, self.where_argument)


def function_of(descriptor):
    """Fake-only: the entry function a descriptor keeps, `fnc` on 3 and its
    own `__call__` on 2.7 (None without one)."""
    if family.PYTHON_2:
        return descriptor.__dict__.get("__call__")
    return descriptor.fnc


for _number, _name in enumerate(_WHERE_NAMES, family.FIRST_CONSTANT):
    setattr(PluginDescriptor, _name, _number)
