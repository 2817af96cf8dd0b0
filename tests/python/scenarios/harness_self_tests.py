# The fake host's own behaviour, checked against the host facts it models.
# These run without the compiled module.
import gc
import os

import checks
import root_files
from registry import scenario

from Host import faults, family, records
from Host.boot import FakeHost
from Host.main_loop import UserInterfaceEnded, loop

_PROBE_SKIN = """<screen name="SomeOtherName" position="center,center" size="600,400">
  <widget name="title" position="10,20" size="200,30" font="Regular;20" />
  <widget name="centred" position="center,300" size="100,40" />
  <widget name="hidden" position="5,6" size="10,10" />
</screen>"""


def _probe_screen_class():
    """A small screen of our own: a label, a hidden label, an OK action that
    opens a yes/no box, and a record of what happened in which order."""
    from Components.ActionMap import ActionMap
    from Components.Label import Label
    from Screens.MessageBox import MessageBox
    from Screens.Screen import Screen

    class ProbeScreen(Screen):
        skin = _PROBE_SKIN

        def __init__(self, session):
            Screen.__init__(self, session)
            self.events = []
            self.instance_in_constructor = None
            self["title"] = Label("before the skin")
            self["centred"] = Label()
            self["hidden"] = Label("x")
            self["hidden"].hide()
            self.instance_in_constructor = self["title"].instance
            self["actions"] = ActionMap(["OkCancelActions"], {
                "ok": self.ask, "cancel": self.close}, -1)
            self.onShow.append(lambda: self.events.append(
                ("shown", self.session.current_dialog is self)))
            self.box = None

        def ask(self):
            self.box = self.session.openWithCallback(self.answered, MessageBox, "Sure?",
                                                     MessageBox.TYPE_YESNO)

        def answered(self, *arguments):  # the answer comes positionally
            answer, = arguments
            self.events.append(("answer", answer, self.session.current_dialog is self,
                                self.box.shown, self.box["text"].instance))

    return ProbeScreen


def _host_with_session():
    host = FakeHost()
    host.start_session()
    return host


def _recording_timer(fired, name=None):
    """A new timer whose expiry appends `name`, or the virtual time, to
    `fired`."""
    from enigma import eTimer
    timer = eTimer()
    timer.callback.append(lambda: fired.append(loop.now_ms if name is None else name))
    return timer


@scenario()
def timer_single_shot_fires_once_at_its_deadline():
    host = _host_with_session()
    fired = []
    timer = _recording_timer(fired)
    timer.start(100, True)
    host.advance(99)
    checks.equal(fired, [], "fired before its deadline")
    host.advance(1)
    checks.equal(fired, [100], "fired at its deadline")
    host.advance(1000)
    checks.equal(fired, [100], "a single shot fired again")
    checks.true(not timer.isActive(), "a fired single shot is still active")


@scenario()
def repeating_timer_rearms_from_its_deadline_and_catches_up_after_a_stall():
    """The first callback blocks for 2.5 s: the timer re-armed for 2000 before
    it ran, so the 2000 and 3000 expiries follow back to back at 3500."""
    from enigma import eTimer
    host = _host_with_session()
    seen = []
    timer = eTimer()

    def callback():
        seen.append((loop.now_ms, timer.isActive(), timer.deadline_ms))
        if len(seen) == 1:
            loop.stall(2500)

    timer.callback.append(callback)
    timer.start(1000, False)
    host.advance(4500)
    checks.equal(seen, [(1000, True, 2000), (3500, True, 3000), (3500, True, 4000),
                        (4000, True, 5000)], "expiries (time, active, next deadline)")


@scenario()
def timer_start_takes_the_hosts_positional_arguments_only():
    from enigma import eTimer
    _host_with_session()
    accepted = [((100,), {}), ((100, True), {}), ((100, False), {}), ((100, 1), {}),
                ((100, 0), {})]
    refused = [((100,), {"singleShot": True}), ((), {"msec": 100}), ((100, None), {}),
               ((100, 1.0), {}), ((100, "1"), {}), (("100",), {})]
    # 2.7's binding truncates a float period silently; 3's refuses it.
    (accepted if family.PYTHON_2 else refused).append(((100.7,), {}))
    for args, kwargs in accepted:
        timer = eTimer()
        timer.start(*args, **kwargs)
        checks.equal(timer.period_ms, 100, "period after start(*%r)" % (args,))
    for args, kwargs in refused:
        checks.raises(TypeError, eTimer().start, *args, **kwargs)


@scenario()
def restarting_a_running_timer_stops_it_first():
    host = _host_with_session()
    fired = []
    timer = _recording_timer(fired)
    timer.start(100, True)
    host.advance(50)
    timer.start(100, True)
    host.advance(500)
    checks.equal(fired, [150], "expiries after the restart")


@scenario()
def timers_due_together_fire_in_the_order_they_were_started():
    host = _host_with_session()
    fired = []
    timers = [_recording_timer(fired, name) for name in "cab"]
    for timer in timers:
        timer.start(100, True)
    host.advance(100)
    checks.equal(fired, ["c", "a", "b"], "expiries due at the same time")


@scenario()
def a_timer_nobody_holds_never_fires():
    host = _host_with_session()
    fired = []
    timer = _recording_timer(fired)
    timer.start(100, False)
    del timer
    gc.collect()
    host.advance(1000)
    checks.equal(fired, [], "expiries of a released timer")


@scenario()
def an_exception_in_a_timer_callback_is_a_crash_that_ends_the_interface():
    from enigma import eTimer
    host = _host_with_session()
    error = ValueError("from a timer")
    timer = eTimer()

    def fail():
        raise error

    timer.callback.append(fail)
    timer.start(10, True)
    host.advance(10)
    checks.equal(len(host.crashes), 1, "crashes recorded")
    checks.true(host.crashes[0].exception is error, "the crash holds the very exception")
    checks.equal(host.crashes[0].where, "timer callback", "where it crashed")
    checks.raises(UserInterfaceEnded, host.advance, 10)


@scenario()
def an_exception_in_a_key_action_is_a_crash():
    from Components.ActionMap import ActionMap
    from Screens.Screen import Screen
    host = _host_with_session()
    error = KeyError("from a key")

    class Failing(Screen):
        skin = "<screen name=\"Failing\" size=\"10,10\" />"

        def __init__(self, session):
            Screen.__init__(self, session)
            self["actions"] = ActionMap(["DirectionActions"], {"left": self.fail}, -1)

        def fail(self):
            raise error

    host.loop.run_event("open", lambda: host.session.open(Failing))
    host.press("LEFT")
    checks.equal([(crash.where, crash.exception) for crash in host.crashes],
                 [("key LEFT", error)], "crashes recorded")
    checks.raises(UserInterfaceEnded, host.press, "LEFT")


@scenario()
def message_box_answer_comes_after_the_box_closed_and_the_screen_below_showed():
    host = _host_with_session()
    probe = _probe_screen_class()
    table = [(["OK"], True), (["DOWN", "OK"], False), (["EXIT"], False),
             (["DOWN", "UP", "OK"], True), (["RIGHT", "OK"], False)]
    host.loop.run_event("open", lambda: host.session.open(probe))
    screen = host.top
    for keys, answer in table:
        del screen.events[:]
        host.press("OK")
        box = host.top
        checks.equal(type(box).__name__, "MessageBox", "screen on top after OK")
        checks.equal(box.answers(), "[Yes] No", "a yes/no box's answers")
        checks.equal(box.getTitle(), "Question", "a yes/no box's title without setTitle")
        checks.equal(box.type, box.TYPE_YESNO, "box type")
        host.press(*keys)
        checks.equal(screen.events, [("shown", True), ("answer", answer, True, False, None)],
                     "after %s: events (shown again, then answer with the box gone)" % keys)
    checks.no_crash(host)


@scenario()
def message_box_options_go_by_keyword():
    from Screens.MessageBox import MessageBox
    host = _host_with_session()
    checks.raises(TypeError, MessageBox, host.session, "text", MessageBox.TYPE_YESNO, 5)
    box = MessageBox(host.session, "text", MessageBox.TYPE_YESNO, default=False)
    checks.equal(box.answers(), "[No] Yes", "answers with default=False")
    box.setTitle("Information")
    checks.equal(box.getTitle(), "Information", "title after setTitle")


@scenario()
def set_title_needs_the_screen_path_setting():
    from Components.config import config
    from Screens.MessageBox import MessageBox
    host = _host_with_session()
    box = MessageBox(host.session, "text", MessageBox.TYPE_YESNO)
    del config.usage.showScreenPath
    checks.raises(AttributeError, box.setTitle, "Information")


@scenario()
def numbering_follows_the_image_family():
    from Plugins.Plugin import PluginDescriptor
    from Screens.MessageBox import MessageBox
    first = {"A": 0, "B": 1}[family.NAME]
    wheres = [value for name, value in vars(PluginDescriptor).items()
              if name.startswith("WHERE_")]
    checks.equal(min(wheres), first, "first WHERE_* constant")
    checks.equal(len(set(wheres)), len(wheres), "WHERE_* constants are distinct")
    # The 2.7 generation: TYPE_YESNO is 0 in both families, and the
    # session-start place comes later than on 3.
    checks.equal(MessageBox.TYPE_YESNO, 0 if family.PYTHON_2 else first, "MessageBox.TYPE_YESNO")
    checks.equal((PluginDescriptor.WHERE_PLUGINMENU, PluginDescriptor.WHERE_MENU,
                  PluginDescriptor.WHERE_SESSIONSTART),
                 (first + 2, first + 4, first + (7 if family.PYTHON_2 else 6)),
                 "WHERE_PLUGINMENU, WHERE_MENU, WHERE_SESSIONSTART")


_SETTINGS_BEFORE = (
    "# written by hand\n"
    "config.plugins.zeta.mode=fast\n"
    "\n"
    "config.Plugins.Upper.flag=1\n"
    "not a setting\n"
    "config.plugins.probe.flag=  Enable  \n"
    "config.av.videomode=1080i\n"
)


@scenario()
def settings_keep_other_keys_and_are_written_only_by_configfile_save():
    from Components.config import ConfigSubsection, ConfigYesNo, config, configfile
    root_files.write(root_files.SETTINGS, _SETTINGS_BEFORE, 0o600)
    FakeHost()
    config.plugins.probe = ConfigSubsection()
    config.plugins.probe.flag = ConfigYesNo(default=False)
    config.plugins.probe.other = ConfigYesNo(default=True)
    checks.equal(config.plugins.probe.flag.value, True, "value read from \"  Enable  \"")
    checks.equal(config.plugins.probe.other.value, True, "value with no stored line")

    config.plugins.probe.other.setValue(False)
    config.plugins.probe.other.save()
    checks.equal(root_files.read(root_files.SETTINGS), _SETTINGS_BEFORE.encode(),
                 "file after an element's save() alone")
    inode = os.stat(root_files.SETTINGS).st_ino
    configfile.save()
    checks.equal(root_files.read(root_files.SETTINGS).decode(),
                 "config.av.videomode=1080i\n"
                 "config.plugins.probe.flag=Enable\n"
                 "config.plugins.probe.other=false\n"
                 "config.Plugins.Upper.flag=1\n"
                 "config.plugins.zeta.mode=fast\n",
                 "file after configfile.save()")
    checks.true(os.stat(root_files.SETTINGS).st_ino != inode, "file replaced by rename")
    checks.true(not os.path.exists(root_files.SETTINGS + ".writing"), "temp file left over")

    config.plugins.probe.flag.setValue(False)  # the default: its line goes
    config.plugins.probe.flag.save()
    config.plugins.probe.other.setValue(True)
    config.plugins.probe.other.save()
    configfile.save()
    checks.equal(root_files.read(root_files.SETTINGS).decode(),
                 "config.av.videomode=1080i\n"
                 "config.Plugins.Upper.flag=1\n"
                 "config.plugins.zeta.mode=fast\n",
                 "file after saving both defaults")


@scenario()
def booleans_are_read_in_every_spelling_and_written_lower_case():
    from Components.config import ConfigSubsection, ConfigYesNo, config, configfile
    spellings = {"1": True, "yes": True, "ON": True, "Enable": True, "TRUE": True,
                 "0": False, "no": False, "off": False, "disable": False, "False": False,
                 "maybe": True}  # not a boolean: the default holds
    root_files.write(root_files.SETTINGS, "".join(
        "config.plugins.b.k%d=%s\n" % (index, text) for index, text in enumerate(spellings)))
    FakeHost()
    config.plugins.b = ConfigSubsection()
    for index, (text, value) in enumerate(spellings.items()):
        element = ConfigYesNo(default=True)
        setattr(config.plugins.b, "k%d" % index, element)
        checks.equal(element.value, value, "value read from %r" % text)
    config.plugins.b.k0.setValue(False)
    config.plugins.b.k0.save()
    configfile.save()
    checks.contains(root_files.read(root_files.SETTINGS).decode(), "config.plugins.b.k0=false\n",
                    "settings file")


@scenario()
def a_missing_settings_file_means_defaults():
    from Components.config import ConfigSubsection, ConfigYesNo, config
    FakeHost()
    config.plugins.probe = ConfigSubsection()
    config.plugins.probe.flag = ConfigYesNo(default=False)
    checks.equal(config.plugins.probe.flag.value, False, "value with no settings file")


@scenario()
def popen_is_recorded_and_nothing_runs():
    host = _host_with_session()
    marker = "/tmp/popen-ran"
    pipe = os.popen("touch %s" % marker)
    checks.equal((pipe.read(), pipe.close()), ("", None), "the pipe's output and status")
    checks.true(not os.path.exists(marker), "the command ran")
    checks.true(host.loop.ended is None, "an ordinary command ended the interface")
    os.popen("killall -9 enigma2").close()
    checks.equal(host.shell_commands, ["touch /tmp/popen-ran", "killall -9 enigma2"],
                 "commands recorded")
    checks.raises(UserInterfaceEnded, host.advance, 1)


@scenario()
def standard_output_goes_to_the_host_log():
    import sys
    host = FakeHost()
    print("one")
    sys.stdout.write("two\n")
    sys.stdout.flush()
    checks.equal(host.log.events, [("write", "one"), ("write", "\n"), ("write", "two\n"),
                                   ("flush", None)], "what the log received")
    checks.equal(host.log.unflushed_writes(), ["one", "\n"], "writes no flush followed")


@scenario()
def skin_comes_by_skin_name_first_then_from_the_class():
    from Host import skins
    host = _host_with_session()
    probe = _probe_screen_class()
    host.loop.run_event("open", lambda: host.session.open(probe))
    screen = host.top
    checks.equal(screen.skinName, "ProbeScreen", "skinName set by Screen.__init__")
    checks.true(screen.instance_in_constructor is None, "a widget instance in the constructor")
    checks.equal((screen["title"].instance.position(), screen["title"].instance.getText()),
                 (_point(10, 20), "before the skin"), "title widget from the class's skin")
    checks.equal(screen["centred"].instance.position(), _point(250, 300), "a centred widget")
    checks.equal(screen["hidden"].instance.visible, False, "hide() before the skin")
    checks.raises(TypeError, screen["title"].instance.move, (1, 2))
    screen["title"].instance.move(_point(7, 8))
    checks.equal(screen["title"].instance.position(), _point(7, 8), "position after move")

    skins.load_skin_text('<skin><screen name="ProbeScreen" size="600,400">'
                         '<widget name="title" position="1,2" size="5,5" /></screen></skin>')
    host.press("EXIT")
    checks.true(screen["title"].instance is None, "a widget instance after close")
    host.loop.run_event("open", lambda: host.session.open(probe))
    checks.equal(host.top["title"].instance.position(), _point(1, 2),
                 "title widget from the loaded skin")
    checks.true(host.top["centred"].instance is None, "widget the loaded skin lacks")
    checks.no_crash(host)


def _point(x, y):
    from enigma import ePoint
    return ePoint(x, y)


@scenario()
def add_font_records_registrations_and_warns_on_a_missing_file():
    from enigma import addFont
    FakeHost()
    font = "/tmp/font.ttf"
    root_files.write(font, "not really a font")
    addFont(font, "Probe", 100, 0)
    addFont("/tmp/absent.ttf", "Absent", 100, 0)
    root_files.write("/tmp/newer.ttf", "newer")
    addFont("/tmp/newer.ttf", "Probe", 90, 1)
    checks.equal(sorted(records.fonts), ["Probe"], "fonts registered")
    checks.equal((records.fonts["Probe"].filename, records.fonts["Probe"].scale), ("/tmp/newer.ttf", 90),
                 "the newest registration")
    checks.equal(len(records.font_registrations), 2, "registrations that took")
    checks.equal(len(records.warnings), 1, "warnings")
    checks.contains(records.warnings[0], "/tmp/absent.ttf", "the warning")
    checks.raises(TypeError, addFont, font, "Probe", scale=100, replacement=0)


_PROBE_PLUGIN = '''
from Plugins.Plugin import PluginDescriptor

calls = []


def autostart(*args, **kwargs):
    calls.append(("autostart", args, kwargs))


def main(*args, **kwargs):
    calls.append(("main", args, kwargs))


def menu(*args, **kwargs):
    calls.append(("menu", args, kwargs))
    # The fifth element asks a 2.7 family-B menu for its close.
    return [("Probe one", main, "probe_one", 10, True), ("Probe two", main, "probe_two", 11)]


def Plugins(*args, **kwargs):
    calls.append(("Plugins", args, kwargs))
    return [PluginDescriptor(where=[PluginDescriptor.WHERE_SESSIONSTART], fnc=autostart),
            PluginDescriptor(name="Probe", description="probe", where=PluginDescriptor.WHERE_PLUGINMENU,
                             icon="probe.png", fnc=main),
            PluginDescriptor(name="Probe", description="probe", where=PluginDescriptor.WHERE_MENU,
                             fnc=menu)]
'''


@scenario()
def loader_and_menus_call_plugins_as_the_family_does():
    folder = root_files.PYTHON_ROOT + "/Plugins/Extensions/Probe"
    root_files.write(folder + "/__init__.py", "")
    root_files.write(folder + "/plugin.py", _PROBE_PLUGIN)
    root_files.write(folder + "/probe.png", "png")
    root_files.remove_compiled_modules()
    host = FakeHost()
    host.load_plugins()
    host.start_session()
    host.run_from_plugin_list("Probe")
    host.run_from_main_menu("probe_one")
    checks.no_crash(host)
    import Plugins.Extensions.Probe.plugin as probe
    session = host.session
    names = [name for name, _args, _kwargs in probe.calls]
    checks.equal(names, ["Plugins", "autostart", "main", "menu", "main"], "calls in order")
    checks.equal(probe.calls[0][1:], ((), {"path": folder}), "Plugins() arguments")
    checks.equal(probe.calls[1][1:], ((), {"reason": 0, "session": session}),
                 "session start arguments")
    browser_call = probe.calls[2]
    menu_entry_call = probe.calls[4]
    menu_screen = host.top
    entries = [entry[2] for entry in menu_screen.entries]
    if family.PYTHON_2:
        positional, named = menu_entry_call[1:]
        checks.equal((positional[0], len(positional), named),
                     (session, 2 if family.NAME == "B" else 1, {}),
                     "main-menu entry call (session, then close in family B)")
    if family.NAME == "A":
        checks.equal(browser_call[1:], ((), {"session": session}), "plug-in list call")
        if not family.PYTHON_2:
            checks.equal(menu_entry_call[1:], ((session,), {}), "main-menu entry call")
        checks.equal(entries, ["probe_one", "probe_two"], "main-menu entries kept")
    else:
        checks.equal((browser_call[1], sorted(browser_call[2])), ((), ["onClose", "session"]),
                     "plug-in list call")
        if not family.PYTHON_2:
            checks.equal((menu_entry_call[1], sorted(menu_entry_call[2])), ((session,), ["close"]),
                         "main-menu entry call")
        checks.equal(entries, ["probe_one"], "main-menu entries kept")
    checks.equal(probe.calls[3][1:], (("mainmenu",), {}), "menu descriptor call")
    icons = [(descriptor.path, descriptor.icon and descriptor.icon.path)
             for descriptor in host.loader.plugins]
    checks.equal(icons[1], (folder, folder + "/probe.png"), "plug-in list descriptor's icon")


@scenario()
def failed_import_without_plugin_py_follows_the_family():
    extensions = root_files.PYTHON_ROOT + "/Plugins/Extensions"
    root_files.write(extensions + "/OnlySo/__init__.py", "")
    root_files.write(extensions + "/OnlySo/plugin.so", "not an object")
    root_files.write(extensions + "/WithPy/__init__.py", "")
    root_files.write(extensions + "/WithPy/plugin.py", "raise ImportError('cannot go on')\n")
    root_files.remove_compiled_modules()
    host = FakeHost()
    host.load_plugins()
    warnings = dict(host.plugin_warnings)
    checks.equal(warnings.get("WithPy"), "cannot go on", "WithPy's plug-in warning")
    checks.true("OnlySo" not in warnings, "a warning for a folder without plugin.py")
    checks.true(os.path.isdir(extensions + "/WithPy"), "the folder with plugin.py kept")
    # Python 3: family A deletes it, B removes it only if empty; 2.7 the
    # other way round.
    checks.equal(os.path.isdir(extensions + "/OnlySo"), (family.NAME == "B") != family.PYTHON_2,
                 "folder without plugin.py still there")


@scenario()
def failures_come_on_demand():
    from enigma import eTimer
    host = _host_with_session()
    error = OSError(28, "No space left on device")
    faults.arm("eTimer.start", error)
    checks.true(checks.raises(OSError, eTimer().start, 10) is error, "the armed exception")
    eTimer().start(10)  # once only
