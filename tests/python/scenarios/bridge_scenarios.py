# -*- coding: utf-8 -*-
# The compiled module at its boundary with the host's Python: errors going
# both ways, the references it takes and gives back, the lifetime of what it
# hands the host, and its state per module object. These drive the compiled
# module.
import gc
import importlib
import os
import sys
import weakref

import checks
import root_files
from plugin_fixtures import boot, boot_with_screen, expect_progress, setting
from registry import scenario

from Host import faults, family
from Host.boot import FakeHost

_PACKAGE = "Plugins.Extensions.Corvexin"
# The compiled module of this Python, and what its file errors are.
_CORE = "_corvexin27" if family.PYTHON_2 else "_corvexin"
_FILE_NOT_FOUND = IOError if family.PYTHON_2 else FileNotFoundError  # noqa: F821
_SKIN = root_files.PLUGIN_FOLDER + "/skin/skin.xml"


@scenario(needs_module=True)
def a_host_exception_inside_a_plugin_call_comes_back_as_itself():
    """The prompt's setTitle fails inside ok(), called by the host's timer:
    the host gets the very exception with the host's own frames; the prompt
    stays open and the wait label is gone."""
    host, plugin, screen = boot_with_screen()
    error = ValueError("the title cannot be set")
    faults.arm("setTitle", error)
    host.press("OK")
    host.advance(100)
    checks.equal([(crash.where, crash.exception) for crash in host.crashes],
                 [("timer callback", error)], "crashes")
    checks.true(host.crashes[0].exception is error, "the host got another exception object")
    checks.contains(host.crashes[0].traceback_text, "faults.py",
                    "the traceback lost the host's frames")
    checks.equal(type(host.top).__name__, "MessageBox", "screen on top")
    checks.equal(screen["wait"].instance.visible, False, "the wait label")


@scenario(needs_module=True)
def a_host_exception_the_plugin_handles_keeps_its_text():
    """configfile.save() fails: the screen catches it, puts the mode back and
    shows the host's own words for the failure."""
    from Screens.MessageBox import MessageBox
    host, plugin, screen = boot_with_screen()
    faults.arm("configfile.save", OSError(28, "No space left on device", "/etc/enigma2/settings"))
    host.press("RIGHT", "OK")
    host.advance(100)
    checks.no_crash(host)
    box = host.top
    checks.equal((type(box).__name__, box.type, box.text),
                 ("MessageBox", MessageBox.TYPE_ERROR,
                  "Settings could not be saved: OSError: [Errno 28] No space left on device: "
                  "'/etc/enigma2/settings'"), "the error box (type, text)")
    checks.equal(setting().value, False, "the setting after the failed save")


@scenario(needs_module=True)
def a_missing_skin_file_is_an_os_error_with_its_errno_and_path():
    os.unlink(_SKIN)
    FakeHost()
    error = checks.raises(EnvironmentError, importlib.import_module, _PACKAGE + ".plugin")
    checks.equal((type(error), error.errno, error.strerror, error.filename),
                 (_FILE_NOT_FOUND, 2, "No such file or directory", _SKIN),
                 "the error (type, errno, strerror, filename)")


@scenario(needs_module=True)
def a_skin_file_that_is_not_utf8_fails_the_load_naming_it():
    root_files.write(_SKIN, b"<screen name=\"CorvexinConfig\">\xff</screen>")
    FakeHost()
    error = checks.raises(UnicodeError, importlib.import_module, _PACKAGE + ".plugin")
    checks.contains(str(error), _SKIN, "the error")


@scenario(needs_module=True)
def wrong_calls_are_python_errors_worded_as_python_words_them():
    host, plugin = boot(automatic=True)
    host.start_session()
    table = [
        (TypeError, "main() missing 1 required positional argument: 'session'", plugin.main, (), {}),
        (TypeError, "main() got multiple values for argument 'session'", plugin.main,
         (host.session,), {"session": host.session}),
        (TypeError, "main() takes 1 positional argument but 2 were given", plugin.main,
         (host.session, 1), {}),
        (TypeError, "symlinks() takes no arguments", plugin.symlinks, (1,), {}),
        (TypeError, "lib_folder must be str, not int", plugin.check_and_remove_symlinks, (7,), {}),
        (TypeError, "check_and_remove_symlinks() takes no keyword arguments",
         plugin.check_and_remove_symlinks, ("/lib",), {"extra": 1}),
        (TypeError, "Plugins() takes 0 positional arguments but 1 were given", plugin.Plugins,
         ("/path",), {}),
        (TypeError, "menuid must be str, not int", plugin.menuPanel, (5,), {}),
        (KeyError, "'session'", plugin.autostart, (0,), {}),
    ]
    for kind, message, function, args, kwargs in table:
        error = checks.raises(kind, function, *args, **kwargs)
        checks.equal((type(error), str(error)), (kind, message),
                     "%s(*%r, **%r)" % (function.__name__, args, kwargs))
    not_initialised = plugin.CorvexinConf_Screen.__new__(plugin.CorvexinConf_Screen)
    error = checks.raises(TypeError, not_initialised.ok)
    checks.contains(str(error), "__init__ has not run", "a method before __init__")
    checks.no_crash(host)


@scenario(needs_module=True)
def only_the_boolean_true_itself_restarts():
    """The answer crosses from Python as what it is: 1 and "yes" are true
    values but not True, and close the screen."""
    host, plugin, screen = boot_with_screen()
    for answer in (1, "yes", 1.0, None, [True], False):
        host.loop.run_event("answer %r" % (answer,), lambda: screen.restartGUI(answer))
        checks.no_crash(host)
        checks.equal((host.shell_commands, type(host.top).__name__), ([], "PluginBrowser"),
                     "shell commands and screen on top after the answer %r" % (answer,))
        host.loop.run_event("open again", lambda: plugin.main(host.session))
        screen = host.top
    host.loop.run_event("answer True", lambda: screen.restartGUI(answer=True))
    checks.equal(host.shell_commands, ["killall -9 enigma2"], "shell commands after True")


@scenario(needs_module=True)
def calls_keep_no_references_and_a_closed_screen_goes_with_its_cpp_side():
    from Plugins.Plugin import PluginDescriptor
    host, plugin = boot()
    host.start_session()
    session = host.session

    def counts():
        gc.collect()
        return {"PluginDescriptor": sys.getrefcount(PluginDescriptor),
                "session": sys.getrefcount(session), "main": sys.getrefcount(plugin.main),
                "screen class": sys.getrefcount(plugin.CorvexinConf_Screen)}

    before = counts()
    for _ in range(50):
        plugin.Plugins(path=root_files.PLUGIN_FOLDER)
        plugin.menuPanel("mainmenu", extra=1)
        plugin.menuPanel("setup")
        plugin.autostart(1, session=session)
    checks.equal(counts(), before, "references after 50 rounds of calls")

    gone = []
    kept_actions = None
    for _ in range(5):
        host.loop.run_event("open", lambda: plugin.main(session))
        gone.append(weakref.ref(host.top))
        kept_actions = host.top["actions"].actions
        host.press("RIGHT", "EXIT")
    # A host that keeps its closed dialogs holds them; once it lets them go,
    # nothing of ours does.
    del session.closed_dialogs[:]
    checks.equal(counts(), before, "references after five screens opened and closed")
    checks.equal([screen() for screen in gone], [None] * 5, "closed screens still alive")
    # What the host may keep of a screen that is gone fails cleanly.
    error = checks.raises(RuntimeError, kept_actions["left"])
    checks.contains(str(error), "is gone", "a kept action of a closed screen")
    checks.no_crash(host)


@scenario(needs_module=True)
def a_screen_closed_during_the_wait_runs_no_option():
    """EXIT inside the 100 ms after OK: the screen and its timer go, nothing
    runs later on a screen that is no longer there."""
    host, plugin, screen = boot_with_screen()
    timer = weakref.ref(screen.msg_timer)
    host.press("OK")
    host.advance(50)
    host.press("EXIT")
    del screen
    gc.collect()
    host.advance(1000)
    checks.no_crash(host)
    checks.true(timer() is None or not timer().isActive(), "the screen's timer is still active")
    checks.equal((type(host.top).__name__, setting().value), ("PluginBrowser", False),
                 "screen on top and the setting")
    expect_progress(host, [], "after the wait")


@scenario(needs_module=True)
def installer_errors_are_lines_and_the_functions_return_none():
    host, plugin = boot()
    missing = root_files.PLUGIN_FOLDER + "/libs/libssl.so.1.0.0"
    os.unlink(missing)
    checks.equal(plugin.check_and_remove_symlinks(lib_folder="/lib"), None, "result")
    lines = ["-" * 49 + "\n", "Corvexin Action started...\n",
             "Corvexin - An error occurred: [Errno 2] No such file or directory: '%s'\n" % missing]
    expect_progress(host, lines, "one pass without libssl")
    checks.equal(plugin.symlinks(), None, "symlinks()")
    expect_progress(host, lines * 3, "and a whole run")


@scenario(needs_module=True)
def each_load_has_its_own_module_state():
    """A second import makes a second module object with its own state; the
    first keeps working. Python 2.7 runs an extension's init once per
    process: its second import is a copy of the first module, the same
    state and classes, and works as well."""
    host, first = boot()
    first_core = sys.modules[_PACKAGE + "." + _CORE]
    for name in (_PACKAGE + ".plugin", _PACKAGE + "." + _CORE):
        del sys.modules[name]
    second = importlib.import_module(_PACKAGE + ".plugin")
    checks.true(sys.modules[_PACKAGE + "." + _CORE] is not first_core, "the same module object")
    checks.equal(second.CorvexinConf_Screen is first.CorvexinConf_Screen, family.PYTHON_2,
                 "the second import has the first one's class")
    host.start_session()
    for plugin in (first, second, first):
        host.loop.run_event("open", lambda: plugin.main(host.session))
        checks.true(type(host.top) is plugin.CorvexinConf_Screen, "the screen of its own module")
        host.press("EXIT")
    checks.no_crash(host)


@scenario(needs_module=True)
def the_module_refuses_to_load_outside_its_package():
    FakeHost()
    sys.path.insert(0, root_files.PLUGIN_FOLDER)
    error = checks.raises(ImportError, importlib.import_module, _CORE)
    checks.contains(str(error), "must be imported from its plug-in package", "the error")


@scenario(needs_module=True)
def the_screens_attributes_are_its_cpp_members():
    """Read and written from Python, they are what the screen's methods use;
    the positions do not exist before the first show."""
    host, plugin = boot()
    host.start_session()
    screen = plugin.CorvexinConf_Screen(host.session)  # built, never shown
    checks.equal((screen.index, screen.my_text, screen.skinName), (0, "", "CorvexinConfig"),
                 "index, my_text and skinName after construction")
    for name in ("text0_left", "text0_top", "text1_left", "text1_top"):
        checks.true(not hasattr(screen, name), "%s exists before the first show" % name)
    screen.my_text = "Ünïcode ✓"
    checks.equal(screen.my_text, "Ünïcode ✓", "my_text written from Python")
    checks.raises(TypeError, setattr, screen, "index", "1")
    if family.PYTHON_2:
        # Text is UTF-8 bytes; a unicode object comes in as its UTF-8.
        screen.my_text = u"Ünïcode ✓"
        checks.equal(screen.my_text, "Ünïcode ✓", "my_text written from Python as unicode")
        checks.raises(TypeError, setattr, screen, "my_text", 7)
    else:
        checks.raises(TypeError, setattr, screen, "my_text", b"bytes")

    host.run_from_plugin_list("Corvexin")
    shown = host.top
    shown.index = 1  # as RIGHT would
    shown.text1_left, shown.text1_top = 10, 20
    host.press("OK")
    host.advance(100)
    checks.no_crash(host)
    checks.equal((setting().value, shown["check"].instance.position().x(),
                  shown["check"].instance.position().y()), (True, 195, 133),
                 "the option and the check mark from the attributes set in Python")
