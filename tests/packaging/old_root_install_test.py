#!/usr/bin/python3
"""A package installs and runs on an old receiver image: the Debian 11 armhf
root (scripts/make-roots: glibc 2.31, CPython 3.9, dash as /bin/sh), each
step in a fresh throwaway view of it (tests/in_old_root.sh).

  old_root_install_test.py PACKAGE_SCRIPT BUILD_DIR TEST_LIBRARIES ROOT

The package is made from the build with the test libraries and taken apart
as opkg does (ar, then tar). Its data.tar.gz is unpacked at / in the view
by the root's own tar, and the real-host scenarios run there from the
installed files, under each of the root's Pythons (CPython 3.9 and 2.7: the
one package serves images of either generation), in one image family (the
armhf_old_root_scenarios tests run both from the build's folder, whose files
these are). Then its
maintainer scripts run in the root with the arguments opkg passes, with a
file the package never listed in the folder (as the receiver's Python
leaves its compiled files there):
  postinst configure   exit 0, the restart hint, the folder as installed;
  postrm remove        exit 0, the folder gone, the Extensions folder kept;
  postrm upgrade       exit 0, the folder as it was, the extra file kept.
Exit 77 (skipped) without the root, unless CORVEXIN_REQUIRE_ARMHF=1.
"""

import os
import subprocess
import sys

from ipk_reader import (ARCHITECTURES, PLUGIN_PATH, check, main_of, read_ar, run_package,
                        scratch)

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_DIR = os.path.dirname(os.path.dirname(HERE))
IN_OLD_ROOT = os.path.join(SOURCE_DIR, "tests", "in_old_root.sh")
SCENARIO_RUNNER = os.path.join(SOURCE_DIR, "tests", "python", "run_host_scenarios.py")
EXTENSIONS = os.path.dirname("/" + PLUGIN_PATH)
EXTRA = "/" + PLUGIN_PATH + "/__pycache__/plugin.cpython-39.pyc"
RESTART_HINT = "Corvexin is installed. Restart the user interface (GUI restart) to load it.\n"

# Runs inside the view: installs the package's files and scripts as opkg
# does, adds a file the package never listed, runs one script with the
# arguments given, then reports what it left.
INSIDE = r"""
set -e
work=$1
shift
tar -xzf "$work/data.tar.gz" -C /
mkdir /tmp/control
tar -xzf "$work/control.tar.gz" -C /tmp/control
mkdir -p "$(dirname "$EXTRA")"
echo compiled >"$EXTRA"
echo "shell: $(readlink -f /bin/sh)"
status=0
"/tmp/control/$@" >/tmp/output 2>&1 || status=$?
echo "exit: $status"
echo "output: $(cat /tmp/output)"
echo "extensions: $([ -d "$EXTENSIONS" ] && echo present || echo gone)"
if [ -d "/$PLUGIN_PATH" ]; then
  echo "folder: $(cd "/$PLUGIN_PATH" && find . | LC_ALL=C sort | tr '\n' ' ')"
else
  echo "folder: gone"
fi
"""


def unpack(package, work):
    with open(package, "rb") as source:
        members = {member.name: member.data for member in read_ar(source.read())}
    for name in ("data.tar.gz", "control.tar.gz"):
        with open(os.path.join(work, name), "wb") as out:
            out.write(members[name])


def installed_listing(work):
    listing = subprocess.run(["tar", "-tzf", os.path.join(work, "data.tar.gz")], check=True,
                             capture_output=True, text=True).stdout.split()
    prefix = "./" + PLUGIN_PATH
    return sorted({"." + name[len(prefix):].rstrip("/") for name in listing
                   if name.rstrip("/").startswith(prefix)} | {"."})


def run_script(root, work, script):
    environment = ["EXTRA=" + EXTRA, "EXTENSIONS=" + EXTENSIONS, "PLUGIN_PATH=" + PLUGIN_PATH]
    result = subprocess.run([IN_OLD_ROOT, "--root", root, "--ro", work, "--",
                             "/usr/bin/env", *environment, "/bin/sh", "-c", INSIDE, "sh", work,
                             *script], capture_output=True, text=True, timeout=300)
    check(result.returncode == 0, f"{' '.join(script)}: the view failed:\n{result.stderr}")
    report = {}
    for line in result.stdout.splitlines():
        key, _, value = line.partition(": ")
        report[key] = value
    return report


def scripts_cases(root, work):
    listed = installed_listing(work)
    with_extra = sorted(listed + ["./__pycache__", "./__pycache__/plugin.cpython-39.pyc"])
    cases = [
        # (arguments, output, extensions folder, what is left of the plug-in folder)
        (["postinst", "configure"], RESTART_HINT.rstrip("\n"), "present", with_extra),
        (["postrm", "remove"], "", "present", None),
        (["postrm", "upgrade"], "", "present", with_extra),
    ]
    for arguments, output, extensions, folder in cases:
        report = run_script(root, work, arguments)
        what = " ".join(arguments)
        check(report.get("shell") == "/bin/dash", f"{what}: ran under {report.get('shell')}, not dash")
        check(report.get("exit") == "0", f"{what}: exit {report.get('exit')}")
        check(report.get("output") == output, f"{what}: wrote {report.get('output')!r}, not {output!r}")
        check(report.get("extensions") == extensions, f"{what}: Extensions folder {report.get('extensions')}")
        left = report.get("folder")
        expected = "gone" if folder is None else " ".join(folder) + " "
        check(left == expected, f"{what}: left the plug-in folder as\n  {left}\nexpected\n  {expected}")
        print(f"{what}: exit 0, left the folder {'gone' if folder is None else 'whole'}")


def run():
    package_script, build, libraries, root = (os.path.abspath(argument) for argument in sys.argv[1:5])
    if not all(os.access(os.path.join(root, "usr", "bin", python), os.X_OK)
               for python in ("python3", "python2.7")):
        check(os.environ.get("CORVEXIN_REQUIRE_ARMHF") != "1",
              f"no Debian 11 armhf root with both Pythons at {root} "
              "(scripts/install-deps --armhf makes it)")
        print(f"SKIP: no Debian 11 armhf root with both Pythons at {root} (scripts/install-deps --armhf)")
        sys.exit(77)
    with scratch() as work:
        out = os.path.join(work, "packages")
        result = run_package(package_script, "--libs", os.path.join(libraries, "good"),
                             "--build", build, "--out", out, epoch=1700000000)
        check(result.returncode == 0, f"scripts/package failed:\n{result.stderr}")
        package = os.path.join(out, sorted(name for name in os.listdir(out)
                                           if ARCHITECTURES[0] in name)[0])
        print(f"package: {os.path.basename(package)}, {os.path.getsize(package)} bytes")
        unpack(package, work)
        for python in ("/usr/bin/python3", "/usr/bin/python2.7"):
            scenarios = subprocess.run([sys.executable, SCENARIO_RUNNER, "--old-root", root,
                                        "--root-python", python, "--family", "A",
                                        "--data-tar", os.path.join(work, "data.tar.gz"),
                                        "--module", "required"])
            check(scenarios.returncode == 0,
                  f"the scenarios failed from the installed files under {python}")
        scripts_cases(root, work)


if __name__ == "__main__":
    main_of(run)
