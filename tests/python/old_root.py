# Scenarios inside a Debian armhf root (scripts/make-roots: an old receiver
# image's C library and CPython) instead of a root made from this machine's
# Python: each run gets a fresh throwaway view of that root from
# tests/in_old_root.sh (an overlay on a tmpfs, chrooted, its ARM programs
# under qemu-arm-static), so the root's own /lib, /usr/lib and Python are the
# ones the plug-in meets, and whatever a scenario changes is gone afterwards.
#
# What the view gets on top of the root comes from a staging folder of this
# machine, bound read-only and copied in by the root's own cp: the fake host
# at /usr/lib/enigma2/python (compiled once by the root's Python), the
# scenario scripts at /scenarios, the settings and menu-icon folders, and the
# plug-in folder; or, instead of the folder, a package's data.tar.gz unpacked
# at / by the root's own tar, as opkg lays it out.
import json
import os
import shutil
import subprocess
import tarfile

import isolated_root
import pythons

HERE = os.path.dirname(os.path.abspath(__file__))
IN_OLD_ROOT = os.path.join(HERE, "..", "in_old_root.sh")
# The root's Pythons: its CPython 3 and its CPython 2.7.
ROOT_PYTHON = "/usr/bin/python3"
ROOT_PYTHON_2 = "/usr/bin/python2.7"

# Runs inside the view: $1 staging folder, $2 folder for the result, $3 a
# data.tar.gz to unpack at / (or empty), $4 the Python, then its arguments. The
# result file is copied out whatever Python's exit status; that status is the
# script's. Nothing is written to descriptor 1 but what Python writes.
_INSIDE = r"""
stage=$1 out=$2 data=$3 python=$4
shift 4
cp -a "$stage/." / || exit 120
if [ -n "$data" ]; then tar -xzf "$data" -C / || exit 121; fi
cd /
status=0
"$python" "$@" || status=$?
if [ -f /result.json ]; then cp /result.json "$out/" || exit 122; fi
exit $status
"""

# The C library's own answer (gnu_get_libc_version): 2.7's
# platform.libc_ver() reads the newest version the interpreter's file needs
# instead (2.29 in Debian 11), and its os.confstr knows no CS_GNU_LIBC_VERSION.
_VERSIONS = r"""
import ctypes
import platform
version = ctypes.CDLL("libc.so.6").gnu_get_libc_version
version.restype = ctypes.c_char_p
debian = open("/etc/debian_version").read().strip()
print("Debian %s %s: C library glibc %s, CPython %s" % (
    debian, platform.machine(), version().decode("ascii"), platform.python_version()))
"""


def in_old_root(root, arguments, ro=(), rw=(), timeout=None):
    """Runs `arguments` (a path inside the root first) in a fresh view of
    `root` with the folders `ro` and `rw` at their own paths; returns the
    CompletedProcess, output captured."""
    command = [IN_OLD_ROOT, "--root", root]
    for folder in ro:
        command += ["--ro", folder]
    for folder in rw:
        command += ["--rw", folder]
    return subprocess.run(command + ["--"] + list(arguments), stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=timeout)


def _checked(process, what):
    if process.returncode != 0:
        raise RuntimeError("%s failed (exit %d): %s" % (
            what, process.returncode, process.stderr.decode("utf-8", "replace").strip()))
    return process.stdout.decode("utf-8", "replace")


class OldRoot(object):
    """The root's Python with what each view gets; `python` describes it
    as pythons.describe does a Python of this machine."""

    def __init__(self, root, work, plugin_folder=None, data_tar=None, python=ROOT_PYTHON, ro=()):
        self.root = os.path.abspath(root)
        self.executable = python
        self.ro = [os.path.abspath(folder) for folder in ro]
        self.data_tar = os.path.abspath(data_tar) if data_tar else ""
        self.stage = os.path.join(work, "stage")
        self._work = work
        self._runs = 0
        description = _checked(in_old_root(self.root, [python, "-E", "-s", "-c",
                                                       pythons._QUERY]),
                               "asking the root's Python")
        self.python = pythons.PythonInfo(json.loads(description))
        self.versions = _checked(in_old_root(self.root, [python, "-E", "-s", "-c",
                                                         _VERSIONS]),
                                 "asking the root's versions").strip()
        self._lay_out(plugin_folder)

    def _lay_out(self, plugin_folder):
        def real(path):
            return os.path.join(self.stage, path.lstrip("/"))
        ignore = shutil.ignore_patterns("__pycache__", "*.pyc")
        shutil.copytree(os.path.join(HERE, "fakehost"), real(isolated_root.PYTHON_ROOT),
                        ignore=ignore)
        shutil.copytree(os.path.join(HERE, "scenarios"), real(isolated_root.SCENARIOS),
                        ignore=ignore)
        for folder in ("/etc/enigma2", isolated_root.ICON_FOLDER, "/usr/share/enigma2/po"):
            os.makedirs(real(folder), exist_ok=True)
        # Compiled by the root's Python before the plug-in folder joins:
        # no view compiles them again, and the folder stays as built.
        _checked(in_old_root(self.root, [self.executable, "-E", "-s", "-m", "compileall", "-q",
                                         self.stage], rw=[self.stage]),
                 "compiling the fake host with the root's Python")
        if plugin_folder:
            shutil.copytree(plugin_folder, real(isolated_root.PLUGIN_FOLDER), symlinks=True,
                            ignore=shutil.ignore_patterns("__pycache__"))
        for parent, folders, _ in os.walk(self.stage):
            os.chmod(parent, 0o755)

    def compiled_modules(self):
        """The compiled modules the view's plug-in folder will hold."""
        if not self.data_tar:
            folder = os.path.join(self.stage, isolated_root.PLUGIN_FOLDER.lstrip("/"))
            return sorted(os.path.join(isolated_root.PLUGIN_FOLDER, name)
                          for name in os.listdir(folder)
                          if name.startswith("_corvexin") and name.endswith(".so"))
        with tarfile.open(self.data_tar) as data:
            names = [os.path.normpath("/" + member.name) for member in data.getmembers()]
        return sorted(name for name in names
                      if os.path.dirname(name) == isolated_root.PLUGIN_FOLDER
                      and os.path.basename(name).startswith("_corvexin")
                      and name.endswith(".so"))

    def run(self, arguments, environment, timeout):
        """Runs the root's Python with `arguments` in a fresh view; returns
        the CompletedProcess and the result file's text (None without one)."""
        self._runs += 1
        out = os.path.join(self._work, "out-%d" % self._runs)
        os.makedirs(out)
        try:
            ro = [self.stage] + ([os.path.dirname(self.data_tar)] if self.data_tar else []) + self.ro
            settings = ["%s=%s" % item for item in sorted(environment.items())]
            process = in_old_root(self.root, ["/usr/bin/env"] + settings + [
                "/bin/sh", "-c", _INSIDE, "sh", self.stage, out, self.data_tar, self.executable]
                + list(arguments),
                ro=ro, rw=[out], timeout=timeout)
            result = os.path.join(out, "result.json")
            text = None
            if os.path.exists(result):
                with open(result) as file:
                    text = file.read()
            return process, text
        finally:
            shutil.rmtree(out, ignore_errors=True)
