# The host's own screens around a plug-in: the info bar at the bottom, the
# plug-in list and the main menu. How the last two call a plug-in depends on
# the image family (Host.family).
from Components.ActionMap import ActionMap
from Host import family
from Plugins.Plugin import PluginDescriptor
from Screens.Screen import Screen


class InfoBar(Screen):
    pass


class _ListScreen(Screen):
    def __init__(self, session, entries):
        Screen.__init__(self, session)
        self.entries = entries
        self.selected = 0
        self["actions"] = ActionMap(["OkCancelActions", "DirectionActions"], {
            "ok": self.run, "cancel": self.close, "up": self.up, "down": self.down}, -1)

    def up(self):
        self.selected = max(self.selected - 1, 0)

    def down(self):
        self.selected = min(self.selected + 1, max(len(self.entries) - 1, 0))

    def run(self):
        raise NotImplementedError


class PluginBrowser(_ListScreen):
    """Lists WHERE_PLUGINMENU descriptors. Family A calls fnc(session=...),
    family B fnc(session=..., onClose=...)."""

    def __init__(self, session, descriptors):
        _ListScreen.__init__(self, session, [descriptor for descriptor in descriptors
                                             if PluginDescriptor.WHERE_PLUGINMENU in descriptor.where])
        self.plugin_closed_calls = 0

    def select(self, name):
        self.selected = [descriptor.name for descriptor in self.entries].index(name)

    def run(self):
        descriptor = self.entries[self.selected]
        if family.NAME == "A":
            descriptor(session=self.session)
        else:
            descriptor(session=self.session, onClose=self._plugin_closed)

    def _plugin_closed(self, *args, **kwargs):
        self.plugin_closed_calls += 1


class MainMenu(_ListScreen):
    """Entries from WHERE_MENU descriptors called with the menu's id: family
    A keeps every (name, function, entry id, weight) tuple and calls
    function(session); family B keeps the first tuple of each descriptor and
    calls function(session, close=...), on 2.7 function(session) or, for an
    entry with a true fifth element, function(session, close)."""

    def __init__(self, session, descriptors, menuid="mainmenu"):
        entries = []
        for descriptor in descriptors:
            if PluginDescriptor.WHERE_MENU not in descriptor.where:
                continue
            result = descriptor(menuid)
            if not result:
                continue
            entries.extend(result[:1] if family.NAME == "B" else result)
        entries.sort(key=lambda entry: entry[3])
        _ListScreen.__init__(self, session, entries)
        self.menuid = menuid
        self.close_calls = []

    def select(self, entry_id):
        self.selected = [entry[2] for entry in self.entries].index(entry_id)

    def run(self):
        entry = self.entries[self.selected]
        function = entry[1]
        if family.PYTHON_2:
            # 2.7: the session alone; family B also passes the menu's close,
            # positionally, to an entry whose fifth element asks for it.
            if family.NAME == "B" and len(entry) > 4 and entry[4]:
                function(self.session, self._close_from_entry)
            else:
                function(self.session)
        elif family.NAME == "A":
            function(self.session)
        else:
            function(self.session, close=self._close_from_entry)

    def _close_from_entry(self, *retval):
        self.close_calls.append(retval)
