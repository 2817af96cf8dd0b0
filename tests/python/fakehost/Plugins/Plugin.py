# The host's plug-in descriptor. The WHERE_* numbering depends on the image
# family (Host.family). Arguments are keyword-only here: plug-ins name them.
# The loader sets `path` and loads the icon from the plug-in folder itself.
import os

from enigma import gPixmap
from Host import family, records

_WHERE_NAMES = (
    "WHERE_EXTENSIONSMENU", "WHERE_MAINMENU", "WHERE_PLUGINMENU", "WHERE_MOVIELIST",
    "WHERE_MENU", "WHERE_NETWORKSETUP", "WHERE_SESSIONSTART", "WHERE_TELETEXT",
    "WHERE_FILESCAN", "WHERE_NETWORKMOUNTS", "WHERE_AUTOSTART", "WHERE_WIZARD",
    "WHERE_EVENTINFO", "WHERE_CHANNEL_CONTEXT_MENU",
)


class PluginDescriptor(object):
    def __init__(self, *, name="Plugin", where=None, description="", icon=None, fnc=None,
                 wakeupfnc=None, needsRestart=None, internal=False, weight=0):
        self.name = name
        self.description = description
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
        self.fnc = fnc
        self.wakeupfnc = wakeupfnc
        self.needsRestart = needsRestart
        self.internal = internal
        self.weight = weight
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
        if self.fnc is None:
            raise TypeError("plug-in %s has no function" % self.name)
        return self.fnc(*args, **kwargs)

    def __repr__(self):
        return "PluginDescriptor(name=%r, where=%r)" % (self.name, self.where_argument)


for _number, _name in enumerate(_WHERE_NAMES, family.FIRST_CONSTANT):
    setattr(PluginDescriptor, _name, _number)
