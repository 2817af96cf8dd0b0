# The CPython interpreters of this machine: pyenv's versions and the
# system's own, each described by asking it (any Python from 2.7 on).
import glob
import json
import os
import re
import subprocess

# What the plug-in folder's plugin.py accepts: 2.7 (its own compiled
# module), and SUPPORTED and later (the stable-ABI one).
SUPPORTED = (3, 9)
PYTHON_2 = (2, 7)

_QUERY = r"""
import json, os, platform, sys, sysconfig
paths = sysconfig.get_paths()
print(json.dumps({
    "executable": os.path.realpath(sys.executable),
    "implementation": platform.python_implementation(),
    "version": list(sys.version_info[:3]),
    "prefix": sys.prefix,
    "exec_prefix": sys.exec_prefix,
    "stdlib": paths["stdlib"],
    "platstdlib": paths["platstdlib"],
    "dynload": sysconfig.get_config_var("DESTSHARED") or os.path.join(paths["platstdlib"], "lib-dynload"),
}))
"""


class PythonInfo(object):
    def __init__(self, description):
        self.executable = description["executable"]
        self.implementation = description["implementation"]
        self.version = tuple(description["version"])
        self.prefix = description["prefix"]
        self.exec_prefix = description["exec_prefix"]
        self.stdlib = description["stdlib"]
        self.platstdlib = description["platstdlib"]
        self.dynload = description["dynload"]

    @property
    def version_text(self):
        return ".".join(str(part) for part in self.version)

    @property
    def supported(self):
        return self.version[:2] == PYTHON_2 or self.version >= SUPPORTED

    def __repr__(self):
        return "Python %s (%s)" % (self.version_text, self.executable)


def describe(executable):
    output = subprocess.run([executable, "-E", "-s", "-c", _QUERY], check=True,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE).stdout
    return PythonInfo(json.loads(output.decode("utf-8")))


def _candidates():
    pyenv_root = os.environ.get("PYENV_ROOT") or os.path.expanduser("~/.pyenv")
    patterns = [os.path.join(pyenv_root, "versions", "*", "bin", "python*"),
                "/usr/bin/python*", "/usr/local/bin/python*"]
    for pattern in patterns:
        for path in sorted(glob.glob(pattern)):
            if re.match(r"^python\d\.\d+$", os.path.basename(path)) and os.access(path, os.X_OK):
                yield path


def find_all():
    """Every CPython found, oldest first, each interpreter once."""
    found = {}
    for path in _candidates():
        real = os.path.realpath(path)
        if real in found:
            continue
        try:
            info = describe(path)
        except (OSError, subprocess.CalledProcessError, ValueError):
            continue
        if info.implementation == "CPython":
            found[real] = info
    return sorted(found.values(), key=lambda info: (info.version, info.executable))
