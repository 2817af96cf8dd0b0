# The plug-in on the host: its load, its descriptors and the automatic mode.
# These drive the compiled module.
import gc
import os
import re
import stat
import weakref

import checks
import root_files
from plugin_fixtures import (ANOTHER_PLUGINS_SETTING, DESTINATIONS, PERIOD_MS, SETTING_KEY,
                             SOURCES, boot, expect_libraries_installed, expect_progress, one_run,
                             setting)
from registry import scenario

from Host import records

_ICON = root_files.ICON_FOLDER + "/corvexin.png"
_ICON_SOURCE = root_files.PLUGIN_FOLDER + "/corvexin.png"
_FONT = root_files.PLUGIN_FOLDER + "/skin/MyriadProRegular.ttf"


def _check_descriptors(host, plugin, automatic):
    from Plugins.Plugin import PluginDescriptor, function_of
    descriptors = host.loader.plugins
    expected = []
    if automatic:
        expected.append(([PluginDescriptor.WHERE_SESSIONSTART], plugin.autostart, "Plugin", "",
                          None, None))
    expected += [
        (PluginDescriptor.WHERE_PLUGINMENU, plugin.main, "Corvexin", "Corvexin Config",
         "plugin.png", root_files.PLUGIN_FOLDER + "/plugin.png"),
        (PluginDescriptor.WHERE_MENU, plugin.menuPanel, "Corvexin", "Corvexin Config", None, None),
    ]
    actual = [(descriptor.where_argument, function_of(descriptor), descriptor.name,
               descriptor.description,
               descriptor.iconstr, descriptor.icon and descriptor.icon.path)
              for descriptor in descriptors]
    checks.equal(actual, expected, "descriptors (where, fnc, name, description, icon, icon file)")
    checks.true(all(descriptor.path == root_files.PLUGIN_FOLDER for descriptor in descriptors),
                "descriptors' path")


@scenario(needs_module=True)
def load_gives_the_module_its_names_and_the_host_its_descriptors():
    os.utime(_ICON_SOURCE, (1000000000, 1200000000))
    os.chmod(_ICON_SOURCE, 0o640)
    host, plugin = boot()
    checks.equal((plugin._PLUGIN_NAME, plugin._PLUGIN_PATH, plugin._PLUGIN_DESCRIPTION,
                  plugin._FOLDER_NAME),
                 ("Corvexin", root_files.PLUGIN_FOLDER, "Corvexin Config", "Corvexin"),
                 "module constants")
    checks.equal(plugin.target_file_pairs, list(zip(SOURCES, DESTINATIONS)), "target_file_pairs")
    checks.true(type(plugin.target_file_pairs) is list
                and all(type(pair) is tuple for pair in plugin.target_file_pairs),
                "target_file_pairs is a list of tuples")
    checks.true(not hasattr(plugin, "livemsg_timer"), "livemsg_timer exists before Prati ran")
    checks.equal(setting().value, False, "the setting with no stored value")
    _check_descriptors(host, plugin, automatic=False)
    font = host.fonts.get("MyriadPro")
    checks.equal(font and (font.filename, font.scale, font.replacement), (_FONT, 100, 0),
                 "font MyriadPro")

    from Screens.Screen import Screen
    screen_class = plugin.CorvexinConf_Screen
    checks.true(issubclass(screen_class, Screen) and issubclass(screen_class, dict),
                "CorvexinConf_Screen is a Screen")
    checks.equal(screen_class.skinfile, root_files.PLUGIN_FOLDER + "/skin/skin.xml", "skinfile")
    checks.equal(screen_class.skin, root_files.read_text(screen_class.skinfile),
                 "skin")
    for method in ("_CorvexinConf_Screen__onSHOW", "showHideButtons", "ok0", "ok", "left",
                   "right", "save", "restartGUI", "exit"):
        checks.true(callable(getattr(screen_class, method, None)),
                    "CorvexinConf_Screen.%s" % method)
    checks.true(isinstance(plugin.Prati, type), "Prati is a class")

    icon = os.stat(_ICON)
    checks.true(root_files.read(_ICON) == root_files.read(_ICON_SOURCE), "menu icon's content")
    checks.equal((stat.S_IMODE(icon.st_mode), int(icon.st_mtime)), (0o640, 1200000000),
                 "menu icon's mode and time")

    checks.equal(plugin.menuPanel("mainmenu"), [("Corvexin", plugin.main, "corvexin", 1)],
                 "menuPanel('mainmenu')")
    for other in ("MainMenu", "setup", ""):
        checks.equal(plugin.menuPanel(other, extra=1), [], "menuPanel(%r)" % other)
    plugin.Plugins(path=root_files.PLUGIN_FOLDER)
    checks.equal(len([registration for registration in records.font_registrations
                      if registration.name == "MyriadPro"]), 2,
                 "registrations of MyriadPro after a second Plugins()")
    checks.equal(host.log.events, [], "what the load wrote to the host's log")
    checks.equal(host.warnings, [], "host warnings")
    checks.no_crash(host)


@scenario(needs_module=True)
def load_with_the_setting_true_adds_the_session_start_descriptor():
    host, plugin = boot(automatic=True)
    _check_descriptors(host, plugin, automatic=True)


@scenario(needs_module=True)
def load_without_the_icon_folder_goes_on_silently():
    os.rmdir(root_files.ICON_FOLDER)
    host, plugin = boot()
    checks.true(not os.path.exists(root_files.ICON_FOLDER), "icon folder created")
    checks.equal(host.log.events, [], "what the load wrote to the host's log")
    _check_descriptors(host, plugin, automatic=False)


@scenario(needs_module=True)
def session_start_with_the_setting_true_corrects_every_18_minutes():
    """Over 36 virtual minutes: two runs, nothing before the first period; a
    link's target and the other plug-in's setting untouched."""
    root_files.write("/lib/sentinel", "the file /lib/libssl.so.1.0.0 pointed to", 0o600)
    os.symlink("/lib/sentinel", "/lib/libssl.so.1.0.0")
    root_files.write("/usr/lib/sentinel", "the file /usr/lib/libcrypto.so.1.0.0 pointed to", 0o600)
    os.symlink("/usr/lib/sentinel", "/usr/lib/libcrypto.so.1.0.0")
    host, plugin = boot(automatic=True)
    host.start_session()
    checks.equal(host.loader.session_start_errors, [], "session start errors")
    timer = plugin.livemsg_timer
    checks.equal((timer.isActive(), timer.period_ms, timer.single_shot), (True, PERIOD_MS, False),
                 "livemsg_timer (active, period, single shot)")
    host.advance(PERIOD_MS - 1)
    expect_progress(host, [], "before the first period")
    host.advance(1)
    # The /lib pass replaces /usr/lib's link by its copy, so the /usr/lib
    # pass finds no link to remove.
    first = one_run(removed_in_lib=["/lib/libssl.so.1.0.0"])
    expect_progress(host, first, "after one period")
    host.advance(PERIOD_MS)
    expect_progress(host, first + one_run(), "after two periods")
    expect_libraries_installed()
    checks.equal((root_files.read("/lib/sentinel"), oct(os.stat("/lib/sentinel").st_mode)),
                 (b"the file /lib/libssl.so.1.0.0 pointed to", oct(0o100600)),
                 "the file a /lib link pointed to")
    checks.equal(root_files.read("/usr/lib/sentinel"),
                 b"the file /usr/lib/libcrypto.so.1.0.0 pointed to",
                 "the file a /usr/lib link pointed to")
    checks.equal(root_files.read_text(root_files.SETTINGS),
                 "%s=true\n%s" % (SETTING_KEY, ANOTHER_PLUGINS_SETTING), "settings file")
    checks.no_crash(host)


@scenario(needs_module=True)
def session_start_with_the_setting_false_starts_nothing():
    host, plugin = boot(automatic=False)
    host.start_session()
    host.advance(2 * PERIOD_MS)
    checks.true(not hasattr(plugin, "livemsg_timer"), "livemsg_timer exists")
    expect_progress(host, [], "after two periods")
    checks.no_crash(host)


@scenario(needs_module=True)
def autostart_ignores_other_reasons_and_a_second_prati_replaces_the_timer():
    host, plugin = boot(automatic=True)
    checks.raises(Exception, plugin.autostart, 0)  # no session given
    checks.true(not hasattr(plugin, "livemsg_timer"), "a timer without a session")
    host.start_session()
    plugin.autostart(1, session=host.session)
    plugin.autostart(reason=1, session=host.session, extra="ignored")
    first = weakref.ref(plugin.livemsg_timer)
    plugin.autostart(0, session=host.session)
    gc.collect()
    checks.true(first() is None, "the replaced timer is still held")
    host.advance(PERIOD_MS)
    expect_progress(host, one_run(), "after one period with the timer replaced")


@scenario(needs_module=True)
def version_is_the_builds_and_read_only():
    import sys
    host, plugin = boot()
    _corvexin = plugin._corvexin  # the compiled module of this Python
    version = _corvexin.__version__
    checks.true(isinstance(version, str) and re.match(r"^[0-9][A-Za-z0-9.+~]*$", version),
                "__version__ %r" % (version,))
    # CORVEXIN_VERSION: the version the build was given, when the runner passes it on.
    expected = os.environ.get("CORVEXIN_VERSION")
    if expected is not None:
        checks.equal(version, expected, "__version__, against the build's")
    checks.equal(plugin.__version__, version, "plugin.__version__")
    if sys.version_info[0] == 2:
        return  # a 2.7 module cannot change its type: a plain attribute there
    for change in (lambda: setattr(_corvexin, "__version__", "9.9"),
                   lambda: delattr(_corvexin, "__version__")):
        checks.raises(AttributeError, change)
    checks.equal(_corvexin.__version__, version, "__version__ after the attempts to change it")
