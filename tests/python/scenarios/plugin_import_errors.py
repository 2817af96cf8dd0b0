# What the host shows when the compiled module cannot load: plugin.py's one
# line among the plug-in warnings, with the plug-in folder kept. These run
# without the compiled module (each puts its own file in its place).
import os
import shutil
import struct
import sys

import checks
import root_files
from registry import add

from Host.boot import FakeHost

_PYTHON_2 = sys.version_info[0] == 2
# The compiled module plugin.py loads in this Python, and its init function.
_MODULE = root_files.PLUGIN_FOLDER + ("/_corvexin27.so" if _PYTHON_2 else "/_corvexin.abi3.so")
_INIT = "init_corvexin27" if _PYTHON_2 else "PyInit__corvexin"


def _zeros(count):
    return b"\0" * count


def _arm_elf_header():
    """The start of a 32-bit ARM shared object: a receiver's module."""
    identity = b"\x7fELF\x01\x01\x01" + _zeros(9)
    header = identity + struct.pack("<HHIIIIIHHHHHH", 3, 40, 1, 0, 0, 0, 0x05000400, 52, 32, 0,
                                    40, 0, 0)
    return header + _zeros(4096 - len(header))


def _x86_64_elf_header():
    """The start of a 64-bit x86 shared object: a build machine's module."""
    identity = b"\x7fELF\x02\x01\x01" + _zeros(9)
    header = identity + struct.pack("<HHIQQQIHHHHHH", 3, 62, 1, 0, 0, 0, 0, 64, 56, 0,
                                    64, 0, 0)
    return header + _zeros(4096 - len(header))


def _other_machines_module():
    """(the start of a module built for the other kind of machine, what
    the loader says of it): a receiver's in a 64-bit process, a build
    machine's in the receiver's 32-bit one."""
    if struct.calcsize("P") == 8:
        return _arm_elf_header(), "wrong ELF class: ELFCLASS32"
    return _x86_64_elf_header(), "wrong ELF class: ELFCLASS64"


def _some_shared_library():
    """A shared library of this machine that is no Python module."""
    for folder in ("/usr/lib", "/lib", "/lib64"):
        for dirpath, _subfolders, files in os.walk(folder):
            for name in files:
                if name.startswith("libz.so") or name.startswith("libm.so"):
                    return os.path.join(dirpath, name)
    raise AssertionError("no shared library in the root to stand for the module")


# (name, how the module file is made, what the loader says)
_CASES = [
    ("missing", None, "the file is missing"),
    ("not_an_object", lambda: root_files.write(_MODULE, "#!/bin/sh\n" + "echo no\n" * 40),
     "invalid ELF header"),
    ("empty", lambda: root_files.write(_MODULE, b""), "file too short"),
    ("built_for_another_machine",
     lambda: root_files.write(_MODULE, _other_machines_module()[0]),
     _other_machines_module()[1]),
    ("a_library_that_is_no_module",
     lambda: shutil.copyfile(_some_shared_library(), _MODULE),
     _INIT),
]


def _scenario(make_module, loader_says):
    def run():
        root_files.remove_compiled_modules()
        if make_module is not None:
            make_module()
        host = FakeHost()
        host.load_plugins()
        warnings = dict(host.plugin_warnings)
        line = warnings.get("Corvexin")
        checks.true(line is not None, "no plug-in warning for Corvexin: %r" % host.plugin_warnings)
        checks.true("\n" not in line, "the warning is more than one line: %r" % line)
        checks.true(line.startswith("Corvexin: the compiled module cannot be loaded: "),
                    "the warning does not start with the loader's cause: %r" % line)
        for part in ("machine %s" % os.uname()[4], _MODULE, loader_says):
            checks.contains(line, part, "the plug-in warning")
        # The Python version is fine here: naming it would send the user
        # looking for another image.
        for part in ("Python", "%d.%d.%d" % sys.version_info[:3], "newer needed"):
            checks.true(part not in line, "the warning names %r: %r" % (part, line))
        checks.true(os.path.isfile(root_files.PLUGIN_FOLDER + "/plugin.py"),
                    "the plug-in folder was removed after the failed import")
        checks.equal(host.loader.plugins, [], "descriptors")
        checks.equal(host.log.events, [], "what went to the host's log")
    return run


for _name, _make, _says in _CASES:
    add("compiled_module_%s_gives_the_plugin_py_line" % _name, _scenario(_make, _says),
        doc="plugin.py's one line when the compiled module is %s" % _name.replace("_", " "))
