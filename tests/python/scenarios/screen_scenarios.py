# The configuration screen on the host: opening it, its keys, the OK action
# with its 100 ms timer, the settings file and the restart prompt. These
# drive the compiled module.
import checks
import root_files
from plugin_fixtures import (ANOTHER_PLUGINS_SETTING, PERIOD_MS, SETTING_KEY, boot,
                             boot_with_screen, expect_libraries_installed, expect_progress,
                             expect_settings_file, one_run, position, setting)
from registry import Skip, add, scenario

from Host import faults, family

# Where the shipped skin puts the option labels, and the check mark 185
# right of and 113 below a label.
_TEXT0 = (150, 170)
_TEXT1 = (610, 170)
_CHECK0 = (335, 283)
_CHECK1 = (795, 283)
_WIDGETS = ["actions", "wait", "marker", "check", "text0", "text1", "text0_back", "text1_back"]
_PROMPT_TAIL = "\nRestart is required for the changes to take effect.\nWould you like to restart now?"


def _expect_screen_as_opened(host, plugin, screen, automatic):
    from enigma import eTimer
    from Components.ActionMap import ActionMap
    checks.equal(screen.skinName, "CorvexinConfig", "skinName")
    checks.true(screen.session is host.session, "the screen's session")
    if family.PYTHON_2:  # a 2.7 dict keeps no order
        checks.equal(sorted(screen.keys()), sorted(_WIDGETS), "widgets")
    else:
        checks.equal(list(screen.keys()), _WIDGETS, "widgets, in order")
    actions = screen["actions"]
    checks.true(isinstance(actions, ActionMap), "actions is an ActionMap")
    checks.equal((actions.contexts, sorted(actions.actions), actions.prio),
                 (["OkCancelActions", "DirectionActions"], ["cancel", "left", "ok", "right"], -1),
                 "action map")
    checks.equal([screen[name].getText() for name in ("wait", "marker", "text0", "text1",
                                                      "text0_back", "text1_back")],
                 ["Please wait ...", "", "Manual Enigma2\nCorrection", "Auto Enigma2\nCorrection",
                  "", ""], "label texts")
    checks.equal((screen["wait"].visible, screen["wait"].instance.visible), (False, False),
                 "wait label hidden")
    checks.equal([position(screen[name]) for name in ("text0", "text1")], [_TEXT0, _TEXT1],
                 "option labels where the skin put them")
    checks.equal((screen.text0_left, screen.text0_top, screen.text1_left, screen.text1_top),
                 _TEXT0 + _TEXT1, "label positions recorded on show")
    expected = (1, _TEXT1, _CHECK1) if automatic else (0, _TEXT0, _CHECK0)
    checks.equal((screen.index, position(screen["marker"]), position(screen["check"])), expected,
                 "index, marker and check mark after the show")
    checks.equal(screen.my_text, "", "my_text")
    checks.true(isinstance(screen.msg_timer, eTimer) and not screen.msg_timer.isActive(),
                "msg_timer is a stopped eTimer")
    checks.equal(host.warnings, [], "host warnings (fonts, images, widgets)")


@scenario(needs_module=True)
def screen_opens_from_the_plugin_list():
    from Screens.Screen import Screen
    host, plugin, screen = boot_with_screen()
    checks.true(isinstance(screen, Screen) and isinstance(screen, dict), "screen is a Screen")
    _expect_screen_as_opened(host, plugin, screen, automatic=False)
    expect_progress(host, [], "after opening the screen")


@scenario(needs_module=True)
def screen_opens_from_the_main_menu_in_automatic_mode():
    host, plugin = boot(automatic=True)
    host.start_session()
    host.run_from_main_menu("corvexin")
    checks.no_crash(host)
    menu = host.session.dialog_stack[-2]
    checks.equal([entry[:4] for entry in menu.entries], [("Corvexin", plugin.main, "corvexin", 1)],
                 "main-menu entries")
    _expect_screen_as_opened(host, plugin, host.top, automatic=True)
    checks.equal(host.top["wait"].visible, False, "wait label")


@scenario(needs_module=True)
def left_and_right_move_the_marker_and_leave_the_check_mark():
    host, plugin, screen = boot_with_screen()
    table = [("RIGHT", 1, _TEXT1), ("RIGHT", 1, _TEXT1), ("LEFT", 0, _TEXT0), ("LEFT", 0, _TEXT0),
             ("RIGHT", 1, _TEXT1)]
    for key, index, marker in table:
        host.press(key)
        checks.equal((screen.index, position(screen["marker"]), position(screen["check"])),
                     (index, marker, _CHECK0), "index, marker, check mark after %s" % key)
    checks.equal(setting().value, False, "the setting after moving the marker")
    checks.no_crash(host)


@scenario(needs_module=True)
def ok_on_the_automatic_option_corrects_after_100_ms_saves_and_asks():
    from Screens.MessageBox import MessageBox
    host, plugin, screen = boot_with_screen()
    host.press("RIGHT", "OK")
    timer = screen.msg_timer
    checks.equal((screen["wait"].instance.visible, timer.isActive(), timer.period_ms,
                  timer.single_shot), (True, True, 100, True), "wait label and msg_timer after OK")
    host.advance(99)
    expect_progress(host, [], "99 ms after OK")
    checks.equal(setting().value, False, "the setting 99 ms after OK")
    host.advance(1)
    checks.no_crash(host)
    expect_progress(host, one_run(), "100 ms after OK")
    expect_libraries_installed()
    checks.equal((setting().value, position(screen["check"]), position(screen["marker"]),
                  screen["wait"].instance.visible), (True, _CHECK1, _TEXT1, False),
                 "setting, check mark, marker, wait label after the run")
    expect_settings_file("%s=true\n%s" % (SETTING_KEY, ANOTHER_PLUGINS_SETTING), "settings file")
    box = host.top
    checks.true(isinstance(box, MessageBox), "screen on top: %r" % type(box).__name__)
    checks.equal((box.type, box.text, box.getTitle(), box.answers()),
                 (MessageBox.TYPE_YESNO, "Auto enigma2 correction done!" + _PROMPT_TAIL,
                  "Information", "[Yes] No"), "prompt (type, text, title, answers)")
    checks.true(not hasattr(plugin, "livemsg_timer"), "the automatic option started a timer")


@scenario(needs_module=True)
def a_key_during_the_wait_changes_the_option_that_runs():
    host, plugin, screen = boot_with_screen()
    host.press("OK")
    host.advance(50)
    host.press("RIGHT")
    host.advance(50)
    checks.no_crash(host)
    checks.equal((setting().value, host.top.text.split("\n")[0]),
                 (True, "Auto enigma2 correction done!"), "setting and message")


@scenario(needs_module=True)
def yes_to_the_prompt_runs_the_restart_command_and_leaves_the_screen():
    host, plugin, screen = boot_with_screen()
    host.press("OK")
    host.advance(100)
    checks.equal(host.top.text, "Manual enigma2 correction done!" + _PROMPT_TAIL, "prompt text")
    host.press("OK")
    checks.no_crash(host)
    checks.equal(host.shell_commands, ["killall -9 enigma2"], "shell commands")
    checks.true(any(dialog is screen for dialog in host.session.dialog_stack),
                "the screen was closed before the restart")
    expect_settings_file(ANOTHER_PLUGINS_SETTING, "settings file (manual: the default, no line)")


def _answer_closes_the_screen(keys):
    def run():
        host, plugin, screen = boot_with_screen(automatic=True)
        host.press("LEFT", "OK")
        host.advance(100)
        host.press(*keys)
        checks.no_crash(host)
        checks.equal(host.shell_commands, [], "shell commands")
        checks.true(all(dialog is not screen for dialog in host.session.dialog_stack),
                    "the screen is still open")
        checks.equal(type(host.top).__name__, "PluginBrowser", "screen on top")
        checks.equal(setting().value, False, "the setting")
        expect_settings_file(ANOTHER_PLUGINS_SETTING, "settings file")
    return run


for _name, _keys in (("no", ["DOWN", "OK"]), ("exit", ["EXIT"])):
    add("%s_on_the_prompt_closes_the_screen" % _name, _answer_closes_the_screen(_keys),
        needs_module=True, doc="%s on the restart prompt closes the screen" % " ".join(_keys))


@scenario(needs_module=True)
def exit_closes_the_screen_at_once_and_stores_nothing():
    host, plugin, screen = boot_with_screen()
    before = root_files.read(root_files.SETTINGS)
    host.press("RIGHT", "EXIT")
    host.advance(1000)
    checks.no_crash(host)
    checks.equal(type(host.top).__name__, "PluginBrowser", "screen on top")
    checks.equal(root_files.read(root_files.SETTINGS), before, "settings file")
    checks.equal((setting().value, host.shell_commands), (False, []), "setting and commands")
    expect_progress(host, [], "after EXIT")


@scenario(needs_module=True)
def manual_option_stops_the_periodic_runs():
    host, plugin, screen = boot_with_screen(automatic=True)
    host.press("LEFT", "OK")
    host.advance(100)
    checks.true(not plugin.livemsg_timer.isActive(), "livemsg_timer still active")
    host.press("DOWN", "OK")
    host.advance(2 * PERIOD_MS)
    checks.no_crash(host)
    expect_progress(host, one_run(), "36 minutes after the manual option")


@scenario(needs_module=True)
def the_screen_is_laid_out_again_on_every_show():
    """After the marker moved, a box over the screen closes: the show puts
    marker and index back on the mode in force."""
    from Screens.MessageBox import MessageBox
    host, plugin, screen = boot_with_screen()
    host.press("RIGHT")
    host.loop.run_event("a box of the host's", lambda: host.session.open(
        MessageBox, "host message", MessageBox.TYPE_INFO))
    host.press("OK")
    checks.no_crash(host)
    checks.equal((host.top is screen, screen.index, position(screen["marker"])),
                 (True, 0, _TEXT0), "after the screen showed again")


@scenario(needs_module=True)
def an_exception_inside_a_key_action_reaches_the_host_as_itself():
    host, plugin, screen = boot_with_screen()
    error = RuntimeError("the host's widget is gone")
    faults.arm("instance.move", error)
    host.press("RIGHT")
    checks.equal([(crash.where, crash.exception) for crash in host.crashes],
                 [("key RIGHT", error)], "crashes")
    checks.true(host.crashes[0].exception is error, "the host got another exception object")


@scenario(needs_module=True)
def texts_come_from_the_plugins_catalogue_in_the_language_of_the_moment():
    import gettext
    import os

    def catalogue(language):
        return gettext.translation("Corvexin", root_files.PLUGIN_FOLDER + "/locale", [language])

    german = catalogue("de")
    host, plugin = boot(language="de")
    description = german.gettext("Corvexin Config")
    checks.true(description != "Corvexin Config", "the German catalogue lacks the description")
    checks.equal(plugin._PLUGIN_DESCRIPTION, description, "_PLUGIN_DESCRIPTION")
    checks.equal([descriptor.description for descriptor in host.loader.plugins],
                 [description, german.gettext(description)], "descriptions")
    os.environ["LANGUAGE"] = "it"
    italian = catalogue("it")
    host.start_session()
    host.run_from_plugin_list("Corvexin")
    checks.no_crash(host)
    checks.equal(plugin._PLUGIN_DESCRIPTION, description, "_PLUGIN_DESCRIPTION after the change")
    screen = host.top
    checks.equal([screen[name].getText() for name in ("text0", "text1", "wait")],
                 [italian.gettext("Manual Enigma2") + "\n" + italian.gettext("Correction"),
                  italian.gettext("Auto Enigma2") + "\n" + italian.gettext("Correction"),
                  italian.gettext("Please wait") + " ..."], "Italian labels")
    host.press("OK")
    host.advance(100)
    checks.equal((host.top.text, host.top.getTitle()),
                 ("\n".join(italian.gettext(text) for text in (
                     "Manual enigma2 correction done!",
                     "Restart is required for the changes to take effect.",
                     "Would you like to restart now?")), italian.gettext("Information")),
                 "Italian prompt and title")


@scenario(needs_module=True)
def a_missing_skin_file_fails_the_import_with_a_clear_error():
    import os
    skin = root_files.PLUGIN_FOLDER + "/skin/skin.xml"
    os.unlink(skin)
    from Host.boot import FakeHost
    host = FakeHost()
    host.load_plugins()
    warnings = dict(host.plugin_warnings)
    line = warnings.get("Corvexin", "")
    checks.contains(line, skin, "the plug-in warning")
    checks.true("No such file" in line or "Errno 2" in line,
                "the plug-in warning does not say the file is missing: %r" % line)
    checks.equal(host.loader.plugins, [], "descriptors")
    checks.true(os.path.isdir(root_files.PLUGIN_FOLDER), "the plug-in folder was removed")


@scenario(needs_module=True)
def both_families_open_the_screen_from_the_list_and_the_menu():
    """Family B adds onClose= from the list and close= from the menu."""
    host, plugin = boot()
    host.start_session()
    host.run_from_plugin_list("Corvexin")
    host.press("EXIT")
    host.press("EXIT")  # the plug-in list
    host.run_from_main_menu("corvexin")
    checks.no_crash(host)
    names = [type(dialog).__name__ for dialog in host.session.dialog_stack]
    checks.equal(names, ["InfoBar", "MainMenu", "CorvexinConf_Screen"],
                 "screens after opening from the main menu (family %s)" % family.NAME)


@scenario(needs_module=True)
def a_unicode_translation_reaches_the_host_as_utf8_bytes():
    """Python 2.7: a `_` that returns unicode (as some images' catalogues
    do) still gives the host str, UTF-8 bytes, on labels, prompt and title;
    non-ASCII letters intact."""
    if not family.PYTHON_2:
        raise Skip("only a 2.7 host has two text types")
    import gettext
    import os
    from Host.boot import FakeHost
    root_files.write(root_files.SETTINGS, ANOTHER_PLUGINS_SETTING)
    os.environ["LANGUAGE"] = "de"
    host = FakeHost()
    import Plugins.Extensions.Corvexin as package
    german = gettext.translation("Corvexin", root_files.PLUGIN_FOLDER + "/locale", ["de"])
    package._ = lambda text: german.ugettext(text)  # noqa: E731  (unicode on 2.7)
    host.load_plugins()
    host.start_session()
    host.run_from_plugin_list("Corvexin")
    screen = host.top
    labels = [screen[name].getText() for name in ("text0", "text1", "wait")]
    checks.equal(labels, [german.ugettext(u"Manual Enigma2").encode("utf-8") + "\n"
                          + german.ugettext(u"Correction").encode("utf-8"),
                          german.ugettext(u"Auto Enigma2").encode("utf-8") + "\n"
                          + german.ugettext(u"Correction").encode("utf-8"),
                          german.ugettext(u"Please wait").encode("utf-8") + " ..."],
                 "German labels")
    checks.true(all(type(label) is str for label in labels), "labels are str")
    host.press("OK")
    host.advance(100)
    checks.no_crash(host)
    box = host.top
    expected = "\n".join(german.ugettext(text).encode("utf-8") for text in (
        u"Manual enigma2 correction done!",
        u"Restart is required for the changes to take effect.",
        u"Would you like to restart now?"))
    checks.equal((box.text, box.getTitle()),
                 (expected, german.ugettext(u"Information").encode("utf-8")),
                 "German prompt and title")
    checks.true("\xc3\xa4" in box.text or "\xc3\xb6" in box.text,
                "the prompt has no UTF-8 umlaut: %r" % box.text)
