# One receiver's user interface in this process, booted as the host does it:
# standard output goes to the host's log, shell commands are intercepted, the
# host's translation domain and skins are set up, the settings file is read;
# then the plug-ins are loaded and the session starts.
#
#   host = FakeHost()
#   host.load_plugins()
#   host.start_session()
#   host.run_from_plugin_list("Corvexin"); host.press("RIGHT", "OK"); host.advance(100)
import gettext
import os
import sys

from Components.config import configfile
from Host import records, shell, skins
from Host.host_screens import InfoBar, MainMenu, PluginBrowser
from Host.loader import PluginLoader
from Host.log import HostLog
from Host.main_loop import loop
from Host.session import Session

PYTHON_ROOT = "/usr/lib/enigma2/python"
# The host's own catalogues: <folder>/<lang>/LC_MESSAGES/enigma2.mo.
HOST_LOCALE = "/usr/share/enigma2/po"
HOST_DOMAIN = "enigma2"


class FakeHost(object):
    def __init__(self):
        if PYTHON_ROOT not in sys.path:
            sys.path.insert(0, PYTHON_ROOT)
        self.log = HostLog()
        sys.stdout = self.log
        shell.install()
        gettext.bindtextdomain(HOST_DOMAIN, HOST_LOCALE)
        gettext.textdomain(HOST_DOMAIN)
        skins.load_host_skin()
        configfile.load()
        self.loop = loop
        self.loader = PluginLoader(os.path.join(PYTHON_ROOT, "Plugins", "Extensions"))
        self.session = None

    # --- what a scenario reads ---
    @property
    def top(self):
        return self.session.current_dialog

    @property
    def crashes(self):
        return self.loop.crashes

    @property
    def warnings(self):
        return records.warnings

    @property
    def fonts(self):
        return records.fonts

    @property
    def shell_commands(self):
        return shell.commands

    @property
    def plugin_warnings(self):
        return self.loader.warnings

    # --- what a scenario does ---
    def load_plugins(self):
        self.loader.load_all()

    def start_session(self):
        self.session = Session()
        self.loop.run_event("session start", self._start_session)

    def press(self, *keys):
        for key in keys:
            self.session.press(key)

    def advance(self, ms):
        self.loop.advance(ms)

    def run_from_plugin_list(self, name):
        """Opens the plug-in list, selects the entry `name` and presses OK."""
        self.loop.run_event("open plug-in list",
                            lambda: self.session.open(PluginBrowser, self.loader.plugins))
        self.top.select(name)
        self.press("OK")

    def run_from_main_menu(self, entry_id, menuid="mainmenu"):
        """Opens the menu `menuid`, selects the entry `entry_id` and presses
        OK."""
        self.loop.run_event("open menu %s" % menuid,
                            lambda: self.session.open(MainMenu, self.loader.plugins, menuid))
        self.top.select(entry_id)
        self.press("OK")

    def _start_session(self):
        self.session.open(InfoBar)
        self.loader.start_session(self.session)
