#!/usr/bin/env python3
"""What the compiled module shows the process that loads it, read from its
ELF dynamic section and symbol table:

- exactly one exported symbol, its init function: PyInit__corvexin of
  _corvexin.abi3.so (Python 3), init_corvexin27 of _corvexin27.so (2.7);
- no C++ runtime of its own to share: neither libstdc++ nor libgcc_s among
  the libraries it needs, and no C++ symbol left for the host to supply;
- no Python library it needs (the interpreter gives the Python symbols), and
  of Python's private names only those the headers' inline code uses;
- of the 2.7 module, no PyUnicode* symbol: it would bind the module to one
  of 2.7's two unicode widths;
- no call of arc4random, which the largest image family's C library lacks.

  check_module_elf.py MODULE [--readelf PATH]

Prints each fault and exits 1; exit 0 when there is none.
"""
import argparse
import subprocess
import sys

import os

# Libraries a module may need: the C library's own.
ALLOWED_NEEDED = ("libc.so", "libm.so", "ld-linux", "libpthread.so", "libdl.so", "librt.so",
                  # A sanitizer build's runtimes.
                  "libasan.so", "libubsan.so")
# Private names that the headers' inline code refers to: the stable ABI's,
# and 2.7's (whose False is _Py_ZeroStruct).
ALLOWED_PRIVATE_PYTHON = {"_Py_Dealloc", "_Py_NoneStruct", "_Py_TrueStruct", "_Py_FalseStruct",
                          "_Py_NotImplementedStruct", "_Py_EllipsisObject", "_Py_ZeroStruct"}


def is_python27_module(module):
    return os.path.basename(module).startswith("_corvexin27.")


def init_function(module):
    """PyInit_<name> (Python 3) or init<name> (2.7), the name being the
    file's up to its first dot."""
    name = os.path.basename(module).split(".")[0]
    return ("init" if is_python27_module(module) else "PyInit_") + name


def readelf(tool, arguments, module):
    return subprocess.run([tool, "-W"] + arguments + [module], check=True,
                          stdout=subprocess.PIPE).stdout.decode("utf-8", "replace").splitlines()


def dynamic_symbols(tool, module):
    """(name, binding, section) of each dynamic symbol, versions cut off."""
    symbols = []
    for line in readelf(tool, ["--dyn-syms"], module):
        fields = line.split()
        if len(fields) < 8 or not fields[0].rstrip(":").isdigit():
            continue
        name = fields[7].split("@")[0]
        if name:
            symbols.append((name, fields[4], fields[6]))
    return symbols


def needed(tool, module):
    return [line.split("[", 1)[1].rstrip("]") for line in readelf(tool, ["-d"], module)
            if "(NEEDED)" in line]


def faults(tool, module):
    found = []
    exported_expected = {init_function(module)}
    symbols = dynamic_symbols(tool, module)
    exported = {name for name, binding, section in symbols
                if section != "UND" and binding in ("GLOBAL", "WEAK", "UNIQUE")}
    if exported != exported_expected:
        extra = sorted(exported - exported_expected)
        found.append("exports %d symbols besides %s (%s%s)" % (
            len(extra), ", ".join(sorted(exported_expected)), ", ".join(extra[:8]),
            ", ..." if len(extra) > 8 else ""))
    libraries = needed(tool, module)
    for library in libraries:
        if not library.startswith(ALLOWED_NEEDED):
            found.append("needs %s" % library)
    # AddressSanitizer's runtime gives operator new and delete itself.
    sanitized = any(library.startswith("libasan.so") for library in libraries)
    for name, binding, section in symbols:
        if section != "UND" or binding == "WEAK":
            continue
        if sanitized and name.startswith(("_Zn", "_Zd")):
            continue
        if name.startswith(("_Z", "__cxa_", "__gxx_", "_Unwind_")):
            found.append("leaves the C++ runtime symbol %s to the host" % name)
        if name == "arc4random":
            found.append("calls arc4random, which receivers' C libraries may lack")
        if name.startswith("_Py") and name not in ALLOWED_PRIVATE_PYTHON:
            found.append("uses %s, which is not in Python's stable ABI" % name)
        if is_python27_module(module) and name.startswith("PyUnicode"):
            found.append("uses %s, which binds it to one of Python 2.7's unicode widths" % name)
    return found


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("module")
    parser.add_argument("--readelf", default="readelf")
    arguments = parser.parse_args(argv)
    found = faults(arguments.readelf, arguments.module)
    for fault in found:
        print("%s: %s" % (arguments.module, fault))
    if not found:
        print("%s: exports %s only, carries its C++ runtime, needs %s"
              % (arguments.module, init_function(arguments.module),
                 ", ".join(needed(arguments.readelf, arguments.module))))
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
