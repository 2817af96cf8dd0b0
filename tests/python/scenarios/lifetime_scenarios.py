# What must not bring the receiver's user interface down: a screen closed
# while its 100 ms wait runs, a log that cannot be written, a settings file
# that cannot be saved while the automatic mode runs, a damaged catalogue.
# These drive the compiled module.
import errno
import gc
import os
import sys

import checks
import root_files
from plugin_fixtures import (ANOTHER_PLUGINS_SETTING, PERIOD_MS, boot, boot_with_screen,
                             expect_libraries_installed, expect_progress, one_run, setting)
from registry import add, scenario

from Host import faults


class _Stream(object):
    """Stands for sys.stderr: keeps what was written."""

    def __init__(self):
        self.writes = []

    def write(self, text):
        self.writes.append(text)

    def flush(self):
        pass


def _closed_within_the_wait(gap_ms, keep_reference):
    """OK, then EXIT `gap_ms` into the 100 ms wait. With `keep_reference`
    something still holds the closed screen (a host that keeps its closed
    dialogs, or a late garbage collection); without, nothing does."""
    def run():
        host, plugin, screen = boot_with_screen()
        settings_before = root_files.read(root_files.SETTINGS)
        timer = screen.msg_timer
        host.press("OK")
        host.advance(gap_ms)
        host.press("EXIT")
        if not keep_reference:
            del screen
            gc.collect()
        host.advance(1000)
        checks.no_crash(host)
        checks.equal(type(host.top).__name__, "PluginBrowser", "screen on top")
        checks.true(not timer.isActive(), "msg_timer is still armed after the close")
        expect_progress(host, [], "after the close")
        checks.equal(setting().value, False, "the setting")
        checks.equal(root_files.read(root_files.SETTINGS), settings_before, "settings file")
        if keep_reference:
            # A late expiry, or a key the host still delivers, for the closed
            # screen: nothing runs.
            screen.ok0()
            screen.ok()
            checks.equal((timer.isActive(), host.log.writes(), host.shell_commands),
                         (False, [], []), "after ok0 and ok on the closed screen")
    return run


for _gap in (1, 50, 99):
    for _keep in (True, False):
        add("exit_%d_ms_into_the_wait_%s" % (_gap, "with_the_screen_still_held" if _keep else
                                            "with_nothing_holding_the_screen"),
            _closed_within_the_wait(_gap, _keep), needs_module=True,
            doc="OK then EXIT %d ms later closes the screen and runs nothing" % _gap)


@scenario(needs_module=True)
def no_on_the_prompt_stops_the_wait_of_a_second_ok():
    """OK runs; while the prompt is up nothing is pending; No closes the
    screen, and its timer stays stopped however long the screen is held."""
    host, plugin, screen = boot_with_screen()
    host.press("OK")
    host.advance(100)
    host.press("DOWN", "OK")
    host.advance(1000)
    checks.no_crash(host)
    checks.true(not screen.msg_timer.isActive(), "msg_timer armed after No")
    screen.ok()
    expect_progress(host, one_run(), "one run, none for the closed screen")


def _log_fails(make_failure):
    """The host's log cannot be written: a periodic run and the screen's OK
    both go on, and the first failure is told once on standard error."""
    def run():
        host, plugin = boot(automatic=True)
        errors = _Stream()
        sys.stderr = errors
        try:
            host.start_session()
            make_failure(host)
            host.advance(PERIOD_MS)
            checks.no_crash(host)
            expect_libraries_installed()
            for path in ("/lib/libssl.so.1.0.0", "/usr/lib/libcrypto.so.1.0.0"):
                os.unlink(path)
            host.run_from_plugin_list("Corvexin")
            host.press("LEFT", "OK")
            host.advance(100)
            checks.no_crash(host)
            expect_libraries_installed()
            checks.equal(type(host.top).__name__, "MessageBox", "screen on top")
            checks.equal(host.top.text.split("\n")[0], "Manual enigma2 correction done!",
                         "the prompt")
            checks.equal(root_files.read(root_files.SETTINGS).decode("utf-8"),
                         ANOTHER_PLUGINS_SETTING, "settings file (manual: no line)")
        finally:
            sys.stderr = sys.__stderr__
        told = [text for text in errors.writes if "progress line could not be written" in text]
        checks.equal(len(told), 1, "reports of the failure on standard error: %r" % errors.writes)
    return run


def _raise_on_write(error):
    def fail(host):
        host.log.failure = error
    return fail


def _no_stdout(host):
    sys.stdout = None


for _name, _fail in (
        ("disk_is_full", _raise_on_write(OSError(errno.ENOSPC, "No space left on device"))),
        ("pipe_is_gone", _raise_on_write(OSError(errno.EPIPE, "Broken pipe"))),
        ("stdout_is_none", _no_stdout)):
    add("the_correction_goes_on_when_the_log_%s" % _name, _log_fails(_fail), needs_module=True,
        doc="progress lines that cannot be written (%s) stop nothing" % _name.replace("_", " "))


@scenario(needs_module=True)
def a_failed_save_leaves_the_periodic_runs_going():
    """Automatic mode with its timer running; the manual option's save fails:
    the automatic mode stays, and so do its runs, on their schedule."""
    host, plugin = boot(automatic=True)
    host.start_session()
    host.advance(PERIOD_MS // 2)
    host.run_from_plugin_list("Corvexin")
    faults.arm("configfile.save", OSError(errno.ENOSPC, "No space left on device",
                                          "/etc/enigma2/settings"))
    host.press("LEFT", "OK")
    host.advance(100)
    checks.no_crash(host)
    checks.equal((type(host.top).__name__, setting().value), ("MessageBox", True),
                 "error box and the setting after the failed save")
    checks.true(plugin.livemsg_timer.isActive(), "livemsg_timer stopped by the failed save")
    host.log.events[:] = []
    host.advance(2 * PERIOD_MS)
    checks.no_crash(host)
    expect_progress(host, one_run() * 2, "36 minutes after the failed save")


@scenario(needs_module=True)
def a_damaged_catalogue_leaves_the_texts_untranslated():
    catalogue = root_files.PLUGIN_FOLDER + "/locale/de/LC_MESSAGES/Corvexin.mo"
    # The magic number, then nothing: what a cut-off download leaves.
    root_files.write(catalogue, b"\xde\x12\x04\x95\x00\x00")
    errors = _Stream()
    sys.stderr = errors
    try:
        host, plugin = boot(language="de")
        host.start_session()
        host.run_from_plugin_list("Corvexin")
        checks.no_crash(host)
        texts = [host.top[name].getText() for name in ("wait", "text0")]
    finally:
        sys.stderr = sys.__stderr__
    checks.equal((plugin._PLUGIN_DESCRIPTION, texts),
                 ("Corvexin Config", ["Please wait ...", "Manual Enigma2\nCorrection"]),
                 "texts with the damaged catalogue")
    told = "".join(errors.writes)
    checks.equal(told.count("\n"), 1, "one warning: %r" % told)
    checks.contains(told, catalogue, "the warning")
