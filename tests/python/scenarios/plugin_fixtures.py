# What the scenarios that drive the compiled module share: booting the fake
# host with the plug-in, the expected progress lines and the state of the
# root's library folders.
import os
import stat

import checks
import root_files

from Host.boot import FakeHost

SETTING_KEY = "config.plugins.corvexin.autocorrection"
PERIOD_MS = 1080000  # 18 minutes
LIBRARIES = ("libcrypto.so.1.0.0", "libssl.so.1.0.0")
DESTINATIONS = ["/usr/lib/libcrypto.so.1.0.0", "/usr/lib/libssl.so.1.0.0",
                "/lib/libcrypto.so.1.0.0", "/lib/libssl.so.1.0.0"]
SOURCES = [root_files.PLUGIN_FOLDER + "/libs/" + name for name in LIBRARIES] * 2
ANOTHER_PLUGINS_SETTING = "config.plugins.zapper.lastchannel=1:0:19:283D:3FB:1:C00000:0:0:0:\n"

_BANNER = "-" * 49
_COPY = "Corvexin - Copying libs to destination_folder - "


def one_pass(removed_links=()):
    """The lines of one pass without errors, each as one write."""
    lines = [_BANNER, "Corvexin Action started..."]
    lines += ["Corvexin - Removing symbolic link: " + path for path in removed_links]
    lines += [_COPY + " /usr/lib/"] * 2 + [_COPY + " /lib/"] * 2 + [_BANNER]
    return [line + "\n" for line in lines]


def one_run(removed_in_lib=(), removed_in_usr_lib=()):
    return one_pass(removed_in_lib) + one_pass(removed_in_usr_lib)


def boot(automatic=None, settings_tail=ANOTHER_PLUGINS_SETTING, language=None):
    """Writes the settings file (the mode stored when `automatic` is not
    None, then `settings_tail`), boots the host and loads the plug-ins.
    Returns the host and the module `plugin`."""
    settings = ""
    if automatic is not None:
        settings += "%s=%s\n" % (SETTING_KEY, "true" if automatic else "false")
    root_files.write(root_files.SETTINGS, settings + settings_tail)
    if language is not None:
        os.environ["LANGUAGE"] = language
    host = FakeHost()
    host.load_plugins()
    checks.equal(host.plugin_warnings, [], "plug-in warnings after the load")
    from Plugins.Extensions.Corvexin import plugin
    return host, plugin


def boot_with_screen(automatic=None, settings_tail=ANOTHER_PLUGINS_SETTING):
    """Boots, starts the session and opens the screen from the plug-in list."""
    host, plugin = boot(automatic, settings_tail)
    host.start_session()
    host.run_from_plugin_list("Corvexin")
    checks.no_crash(host)
    checks.true(isinstance(host.top, plugin.CorvexinConf_Screen),
                "screen on top: %r" % type(host.top).__name__)
    return host, plugin, host.top


def setting():
    from Components.config import config
    return config.plugins.corvexin.autocorrection


def position(component):
    point = component.instance.position()
    return (point.x(), point.y())


def expect_progress(host, lines, what):
    checks.equal(host.log.writes(), lines, what + ": what went to the host's sys.stdout")
    checks.equal(host.log.unflushed_writes(), [], what + ": lines written without a flush")


def expect_libraries_installed():
    for source, destination in zip(SOURCES, DESTINATIONS):
        status = os.lstat(destination)
        checks.true(stat.S_ISREG(status.st_mode), "%s is not a regular file" % destination)
        checks.equal(stat.S_IMODE(status.st_mode), 0o755, "mode of %s" % destination)
        checks.true(root_files.read(destination) == root_files.read(source),
                    "%s does not hold %s" % (destination, source))


def expect_settings_file(content, what):
    checks.equal(root_files.read_text(root_files.SETTINGS), content, what)
