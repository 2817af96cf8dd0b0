#!/usr/bin/env python3
"""The one version, as its three readers give it, is the same: what
`corvexin --version` prints, the Version field of the packages' control
(scripts/package's own text, from the build's version.txt) and the compiled
module's __version__ (a scenario on the fake host under the given Python,
told the version the other two gave).

  version_agrees.py --program CORVEXIN --build DIR --plugin-folder DIR --python PATH

Exit 0 when all three agree, 1 when not, 77 when this machine cannot run a
scenario (no mount namespace).
"""
import argparse
import importlib.machinery
import importlib.util
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_DIR = os.path.dirname(os.path.dirname(HERE))
SCENARIO = "version_is_the_builds_and_read_only"
SKIPPED_EXIT = 77


def program_version(program):
    result = subprocess.run([program, "--version"], capture_output=True, text=True)
    match = re.fullmatch(r"corvexin (\S+)\n", result.stdout)
    if result.returncode != 0 or not match:
        raise AssertionError("%s --version: exit %d, printed %r" % (program, result.returncode, result.stdout))
    return match.group(1)


def control_version(build):
    path = os.path.join(SOURCE_DIR, "scripts", "package")
    loader = importlib.machinery.SourceFileLoader("corvexin_package_script", path)
    package = importlib.util.module_from_spec(importlib.util.spec_from_loader(loader.name, loader))
    loader.exec_module(package)
    text = package.control_text(package.read_version(build), package.ARCHITECTURES[0])
    versions = re.findall(r"^Version: (.*)$", text, re.MULTILINE)
    if len(versions) != 1:
        raise AssertionError("the control text holds %d Version fields:\n%s" % (len(versions), text))
    return versions[0]


def module_agrees(plugin_folder, python, version, forwarded):
    """Runs the scenario (with `forwarded`, more arguments of the scenario
    runner: a sanitizer build's preload); returns its exit code and output."""
    result = subprocess.run(
        [sys.executable, os.path.join(HERE, "run_host_scenarios.py"), "--plugin-folder", plugin_folder,
         "--python", python, "--module=required", "--only", SCENARIO, "--env", "CORVEXIN_VERSION=" + version]
        + forwarded,
        capture_output=True, text=True)
    return result.returncode, result.stdout + result.stderr


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--program", required=True)
    parser.add_argument("--build", required=True)
    parser.add_argument("--plugin-folder", required=True)
    parser.add_argument("--python", required=True)
    # What this script does not know goes on to the scenario runner.
    arguments, forwarded = parser.parse_known_args(argv)

    program = program_version(arguments.program)
    control = control_version(arguments.build)
    print("corvexin --version: %s\ncontrol Version:    %s" % (program, control))
    if control != program:
        print("FAIL  the packages' Version %r is not the program's %r" % (control, program))
        return 1
    code, output = module_agrees(arguments.plugin_folder, arguments.python, program, forwarded)
    if code == SKIPPED_EXIT:
        print(output)
        return SKIPPED_EXIT
    ran = re.search(r"scenarios: (\d+) passed, (\d+) failed, (\d+) skipped", output)
    if code != 0 or not ran or ran.group(1) == "0" or ran.group(3) != "0":
        print("FAIL  the module's __version__ is not %r, or the scenario did not run:\n%s" % (program, output))
        return 1
    print("_corvexin.__version__: %s (read-only)" % program)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
