#!/usr/bin/env python3
"""Runs the plug-in folder on the fake Enigma2 host, one scenario per
process, each in its own isolated root (mount namespace and chroot), under
the chosen CPythons and image families.

  run_host_scenarios.py --plugin-folder DIR [--python PATH ... | --all-pythons]
                        [--family A|B ...] [--only TEXT] [--module optional|required]
                        [--env NAME=VALUE ...] [--proc] [--keep-roots]
  run_host_scenarios.py --old-root ROOT (--plugin-folder DIR | --data-tar FILE) [--ro DIR ...]
                        [--root-python PATH] [--family A|B ...] [--only TEXT]
                        [--module optional|required]
  run_host_scenarios.py --list-pythons

--old-root runs every scenario under a Python of a Debian armhf root
(scripts/make-roots; --root-python, /usr/bin/python3 by default, or
/usr/bin/python2.7) in a fresh view of that root (tests/in_old_root.sh),
on its own C library, /lib and /usr/lib, under qemu-arm-static; the plug-in
folder comes as built, or from a package's data.tar.gz unpacked at / there.

Scenarios that drive the compiled module are skipped while the folder holds
none (unless --module=required). A Python older than the plug-in needs runs
one scenario instead: importing the plug-in gives plugin.py's one-line error.
The last line reads "scenarios: N passed, N failed, N skipped". Exit 0 when
nothing failed, 1 otherwise, 2 on a usage error, 77 when this machine cannot
isolate a root (no mount namespace).
"""
import argparse
import glob
import json
import os
import shutil
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import isolated_root  # noqa: E402
import machine_check  # noqa: E402
import old_root  # noqa: E402
import pythons  # noqa: E402

SKIPPED_EXIT = 77
SCENARIO_TIMEOUT_S = 300


class Tally(object):
    def __init__(self):
        self.passed = self.failed = self.skipped = 0
        self.failures = []

    def record(self, label, status, message=""):
        if status == "passed":
            self.passed += 1
            print("PASS  %s" % label)
        elif status == "skipped":
            self.skipped += 1
            print("SKIP  %s: %s" % (label, message))
        else:
            self.failed += 1
            self.failures.append(label)
            print("FAIL  %s\n%s" % (label, _indent(message)))
        sys.stdout.flush()

    def record_skips(self, label, count, message):
        if count:
            self.skipped += count
            print("SKIP  %d %s: %s" % (count, label, message))
            sys.stdout.flush()


class Prepared(object):
    """A Python of this machine with what its roots copy: its libraries and
    the compiled fake host and scenarios."""

    def __init__(self, python, work, modules, plugin_folder, arguments):
        self.python = python
        self.work = work
        self.plugin_folder = plugin_folder
        self.arguments = arguments
        self.libraries = isolated_root.SystemLibraries(python, work, modules)
        self.template = isolated_root.Template(python, work, os.path.join(HERE, "fakehost"),
                                               os.path.join(HERE, "scenarios"))
        self._roots = 0

    def run(self, arguments, environment, timeout):
        """Runs the Python on `arguments` in a fresh root; returns the
        process and the result file's text."""
        self._roots += 1
        root = isolated_root.IsolatedRoot(self.python, self.libraries, self.work,
                                          "root-%d" % self._roots)
        try:
            root.lay_out(self.template, self.plugin_folder)
            process = root.run(["-E", "-s"] + arguments, environment, timeout,
                               proc=self.arguments.proc)
            return process, root.read_result()
        finally:
            if not self.arguments.keep_roots:
                root.remove()


class Runner(object):
    def __init__(self, arguments, work):
        self.arguments = arguments
        self.work = work
        self.plugin_folder = (os.path.abspath(arguments.plugin_folder)
                              if arguments.plugin_folder else None)
        self.all_modules = (sorted(glob.glob(os.path.join(self.plugin_folder, "_corvexin*.so")))
                            if self.plugin_folder else [])
        self.modules = []
        self.tally = Tally()
        self.environment = dict(setting.split("=", 1) for setting in arguments.env)

    def run_python(self, python, families):
        work = os.path.join(self.work, "python-%s" % python.version_text)
        self.modules = modules_for(python, self.all_modules)
        try:
            prepared = Prepared(python, work, self.modules, self.plugin_folder, self.arguments)
            if python.supported:
                for family in families:
                    self._scenarios(prepared, family)
            else:
                self._old_python(prepared)
        finally:
            if not self.arguments.keep_roots:
                shutil.rmtree(work, ignore_errors=True)

    def run_old_root(self, prepared, families):
        """Every scenario under the old root's Python (an old_root.OldRoot)."""
        self.modules = modules_for(prepared.python, prepared.compiled_modules())
        for family in families:
            self._scenarios(prepared, family)

    def _scenarios(self, prepared, family):
        version = prepared.python.version_text
        listing = self._in_root(prepared, family, ["--list"],
                                "listing [Python %s, family %s]" % (version, family))
        if listing is None:
            return
        missing_module = []
        for scenario in listing["scenarios"]:
            if self.arguments.only and self.arguments.only not in scenario["name"]:
                continue
            label = "%s [Python %s, family %s]" % (scenario["name"], version, family)
            if scenario["needs_module"] and not self.modules:
                missing_module.append(label)
                continue
            result = self._in_root(prepared, family, [scenario["name"]], label)
            if result is not None:
                self.tally.record(label, result["status"], result.get("message", ""))
        if self.arguments.module == "required":
            for label in missing_module:
                self.tally.record(label, "failed", "no compiled module in the plug-in folder")
        else:
            self.tally.record_skips(
                "scenarios that drive the compiled module [Python %s, family %s]"
                % (version, family), len(missing_module),
                "no _corvexin*.so in the plug-in folder yet")

    def _in_root(self, prepared, family, arguments, label):
        """Runs run_in_root.py with `arguments`; returns its result, or None
        after recording a failure."""
        environment = dict(self.environment, FAKEHOST_FAMILY=family)
        process, text = self._run(prepared, [isolated_root.SCENARIOS + "/run_in_root.py"]
                                  + arguments, environment)
        return self._result(label, process, text)

    def _old_python(self, prepared):
        python = prepared.python
        label = "plugin_py_refuses_an_old_python [Python %s]" % python.version_text
        process, text = self._run(prepared, [isolated_root.SCENARIOS + "/old_python_probe.py"],
                                  self.environment)
        result = self._result(label, process, text)
        if result is not None:
            problems = old_python_problems(result, python)
            self.tally.record(label, "failed" if problems else "passed", "\n".join(problems))

    def _run(self, prepared, arguments, environment):
        return prepared.run(["-E", "-s"] + arguments, environment, SCENARIO_TIMEOUT_S)

    def _result(self, label, process, text):
        problems = []
        if process.stdout:
            problems.append("wrote to descriptor 1, behind Python's back: %r"
                            % process.stdout[:2000])
        if process.returncode != 0:
            problems.append("exit status %d" % process.returncode)
        result = json.loads(text) if text else None
        if result is None:
            problems.append("no result written")
        if problems:
            stderr = process.stderr.decode("utf-8", "replace")
            self.tally.record(label, "failed", "\n".join(problems) + "\n" + stderr)
            return None
        return result


def modules_for(python, modules):
    """The compiled modules of the folder that `python` loads: _corvexin27
    for 2.7, _corvexin (the stable ABI's) for 3."""
    prefix = "_corvexin27." if python.version[0] == 2 else "_corvexin."
    return [path for path in modules if os.path.basename(path).startswith(prefix)]


def old_python_problems(result, python):
    """What is wrong with what importing the plug-in did under an old
    Python."""
    if result.get("status") != "raised" or result.get("type") != "ImportError":
        return ["expected an ImportError, got %r" % (result,)]
    message = result["message"]
    problems = []
    expected = ["Python %s found" % python.version_text,
                "%d.%d or newer needed" % pythons.SUPPORTED,
                "machine %s" % os.uname().machine,
                "compiled module %s/_corvexin" % isolated_root.PLUGIN_FOLDER]
    for part in expected:
        if part not in message:
            problems.append("the error %r does not say %r" % (message, part))
    if "\n" in message:
        problems.append("the error is more than one line: %r" % message)
    return problems


def _indent(text):
    return "\n".join("      " + line for line in text.rstrip().splitlines())


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--plugin-folder", help="the plug-in folder as the build lays it out")
    parser.add_argument("--python", action="append", default=[],
                        help="a CPython to run under (repeatable)")
    parser.add_argument("--all-pythons", action="store_true",
                        help="every CPython found on this machine")
    parser.add_argument("--family", action="append", choices=("A", "B"),
                        help="image family numbering (repeatable; default both)")
    parser.add_argument("--only", help="only scenarios whose name contains this")
    parser.add_argument("--module", choices=("optional", "required"), default="optional",
                        help="whether a missing compiled module skips (optional) or fails "
                             "(required) the scenarios that drive it")
    parser.add_argument("--env", action="append", default=[], metavar="NAME=VALUE",
                        help="an environment variable for the Python inside the root "
                             "(repeatable; e.g. LD_PRELOAD=libasan.so.8, ASAN_OPTIONS=...)")
    parser.add_argument("--proc", action="store_true",
                        help="mount /proc in each root (sanitizer runtimes read it)")
    parser.add_argument("--keep-roots", action="store_true",
                        help="leave each root in the work folder")
    parser.add_argument("--old-root", metavar="ROOT",
                        help="run under the Python of this Debian armhf root, in views of it")
    parser.add_argument("--ro", action="append", default=[], metavar="DIR",
                        help="with --old-root: a folder of this machine at its own path in "
                             "each view, read-only (a library --env LD_PRELOAD= names)")
    parser.add_argument("--root-python", metavar="PATH", default=old_root.ROOT_PYTHON,
                        help="with --old-root: the root's Python to run under (default %s)"
                             % old_root.ROOT_PYTHON)
    parser.add_argument("--data-tar", metavar="FILE",
                        help="with --old-root: a package's data.tar.gz, unpacked at / in each "
                             "view, instead of --plugin-folder")
    parser.add_argument("--list-pythons", action="store_true",
                        help="print each CPython found as VERSION PATH and exit")
    arguments = parser.parse_args(argv)

    if arguments.list_pythons:
        for python in pythons.find_all():
            print("%s %s" % (python.version_text, python.executable))
        return 0
    if arguments.old_root:
        if bool(arguments.plugin_folder) == bool(arguments.data_tar):
            parser.error("--old-root needs either --plugin-folder or --data-tar")
        if arguments.python or arguments.all_pythons or arguments.proc:
            parser.error("--old-root runs the root's own Python, as it is")
    elif arguments.ro:
        parser.error("--ro goes with --old-root")
    elif not arguments.plugin_folder or not (arguments.python or arguments.all_pythons):
        parser.error("--plugin-folder and --python or --all-pythons are needed")
    elif arguments.data_tar:
        parser.error("--data-tar goes with --old-root")
    if any("=" not in setting for setting in arguments.env):
        parser.error("--env takes NAME=VALUE")
    if arguments.old_root:
        module = ("_corvexin27.so" if os.path.basename(arguments.root_python).startswith("python2")
                  else "_corvexin.abi3.so")
        missing = [path for path in (os.path.join(arguments.old_root,
                                                  arguments.root_python.lstrip("/")),
                                     arguments.data_tar,
                                     arguments.plugin_folder and os.path.join(
                                         arguments.plugin_folder, module))
                   if path and not os.path.exists(path)]
        if missing:
            # CORVEXIN_REQUIRE_ARMHF=1 (scripts/test, after building the armhf
            # preset and the roots): a missing piece fails instead.
            if os.environ.get("CORVEXIN_REQUIRE_ARMHF") == "1":
                print("FAIL  missing: %s" % ", ".join(missing))
                return 1
            print("SKIP  every scenario: missing %s (scripts/install-deps --armhf, "
                  "cmake --build --preset armhf)" % ", ".join(missing))
            return SKIPPED_EXIT
    for file in ("__init__.py", "plugin.py") if arguments.plugin_folder else ():
        if not os.path.isfile(os.path.join(arguments.plugin_folder, file)):
            parser.error("%s has no %s: build the plug-in folder first"
                         % (arguments.plugin_folder, file))
    why_not = isolated_root.isolation_works()
    if why_not is not None:
        print("SKIP  every scenario: no private mount namespace here (%s)" % why_not)
        return SKIPPED_EXIT

    if arguments.old_root:
        chosen = []
    elif arguments.all_pythons:
        chosen = pythons.find_all()
    else:
        chosen = [pythons.describe(path) for path in arguments.python]
    families = arguments.family or ["A", "B"]
    before = machine_check.snapshot()
    started = time.monotonic()
    # Roots come and go by the hundred: memory-backed when there is such a
    # folder (on a disk, removing their folders is most of the time).
    shared_memory = "/dev/shm" if os.access("/dev/shm", os.W_OK) else None
    work = tempfile.mkdtemp(prefix="corvexin-host-scenarios-", dir=shared_memory)
    runner = Runner(arguments, work)
    try:
        if arguments.old_root:
            prepared = old_root.OldRoot(arguments.old_root, work, arguments.plugin_folder,
                                        arguments.data_tar, arguments.root_python,
                                        arguments.ro)
            chosen = [prepared.python]
            print("== old root %s: %s" % (prepared.root, prepared.versions))
            sys.stdout.flush()
            runner.run_old_root(prepared, families)
        else:
            for python in chosen:
                print("== Python %s (%s)" % (python.version_text, python.executable))
                sys.stdout.flush()
                runner.run_python(python, families)
    finally:
        if arguments.keep_roots:
            print("roots kept in %s" % work)
        else:
            shutil.rmtree(work, ignore_errors=True)
    changed = machine_check.changes(before, machine_check.snapshot())
    runner.tally.record("this machine's /lib, /usr/lib, /etc/enigma2 and icon folder untouched",
                        "failed" if changed else "passed", "\n".join(changed))

    print("Pythons run: %s" % ", ".join("%s (%s)" % (python.version_text, python.executable)
                                        for python in chosen))
    print("compiled module: %s" % (", ".join(runner.all_modules or runner.modules)
                                   or "none, module scenarios skipped"))
    print("took %.1f s" % (time.monotonic() - started))
    tally = runner.tally
    print("scenarios: %d passed, %d failed, %d skipped" % (tally.passed, tally.failed,
                                                           tally.skipped))
    return 1 if tally.failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
