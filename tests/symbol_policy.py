#!/usr/bin/python3
"""Checks that receiver artefacts load on every image we support.

usage: symbol_policy.py [PROGRAM...] [--module MODULE]... [--module27 MODULE]...

Reads each file's ELF dynamic section, version-needed data and dynamic
symbols, as Python's wheel auditor does, and requires:
  - every GLIBC_ version needed at most 2.17, the oldest C library of the
    receiver images we support (manylinux2014's floor, the one Python's
    armv7l wheels use), and no other kind of version;
  - no reference to arc4random (missing from the C library of the largest
    image family from glibc 2.36 on), getentropy or __libc_single_threaded;
  - NEEDED holds only libc.so.6, libm.so.6 and the dynamic loader: libstdc++,
    libgcc_s and libpython are not on every image, or not in the version we
    were built with;
  - a MODULE (a CPython extension) exports exactly one symbol, PyInit_<name>,
    where <name> is its file name up to the first dot;
  - a MODULE27 (a CPython 2.7 extension) exports exactly init<name>, and
    refers to no PyUnicode* symbol at all: CPython 2.7 is built with 2-byte
    or 4-byte unicode, and such a symbol (PyUnicodeUCS2_* or PyUnicodeUCS4_*)
    binds the module to one width, so that it fails to load on the other.
Each failure names the offending symbol or library and where it comes from.
Exit status: 0 when every file passes, 1 otherwise, 2 on a usage error.

Runs with Debian's python3 and python3-pyelftools (scripts/install-deps).
"""

import argparse
import os
import re
import sys

from elftools.common.exceptions import ELFError
from elftools.elf.dynamic import DynamicSection
from elftools.elf.elffile import ELFFile
from elftools.elf.gnuversions import GNUVerDefSection, GNUVerNeedSection, GNUVerSymSection

GLIBC_FLOOR = (2, 17)
FORBIDDEN_SYMBOLS = {
    "arc4random": "not in the C library of the largest image family from glibc 2.36 on",
    "arc4random_buf": "not in the C library of the largest image family from glibc 2.36 on",
    "arc4random_uniform": "not in the C library of the largest image family from glibc 2.36 on",
    "getentropy": "fails on kernels before 3.17, which some receivers run",
    "__libc_single_threaded": "glibc 2.32 and later only",
}
ALLOWED_NEEDED = {"libc.so.6", "libm.so.6"}
# The dynamic loader under the names it has on each machine.
LOADER = re.compile(r"^ld-linux(-[a-z0-9_-]+)?\.so\.\d+$")
GLIBC_VERSION = re.compile(r"^GLIBC_(\d+(?:\.\d+)+)$")


def version_text(numbers):
    return ".".join(str(n) for n in numbers)


class Artefact:
    """What the dynamic loader reads of one ELF file."""

    def __init__(self, path):
        self.needed = []
        # Version index -> (version name, library that must define it).
        self.version_needs = {}
        self.defined_versions = set()
        self.symbols = []  # (name, symbol, version index or None)
        with open(path, "rb") as stream:
            elf = ELFFile(stream)
            versions = None
            dynsym = None
            for section in elf.iter_sections():
                if isinstance(section, DynamicSection):
                    self.needed = [tag.needed for tag in section.iter_tags() if tag.entry.d_tag == "DT_NEEDED"]
                elif isinstance(section, GNUVerNeedSection):
                    for need, auxiliaries in section.iter_versions():
                        for aux in auxiliaries:
                            self.version_needs[aux["vna_other"]] = (aux.name, need.name)
                elif isinstance(section, GNUVerDefSection):
                    for _, auxiliaries in section.iter_versions():
                        self.defined_versions.update(aux.name for aux in auxiliaries)
                elif isinstance(section, GNUVerSymSection):
                    versions = [entry["ndx"] for entry in section.iter_symbols()]
                elif section.header.sh_type == "SHT_DYNSYM":
                    dynsym = list(section.iter_symbols())
            for i, symbol in enumerate(dynsym or []):
                index = versions[i] if versions is not None else None
                if isinstance(index, int):
                    index &= 0x7FFF  # the high bit hides a defined version
                else:
                    index = None  # local or global: no version
                self.symbols.append((symbol.name, symbol, index))

    def imports(self):
        """(name, version name or None, library or None) of each undefined symbol."""
        for name, symbol, index in self.symbols:
            if name and symbol["st_shndx"] == "SHN_UNDEF":
                version, library = self.version_needs.get(index, (None, None))
                yield name, version, library

    def exports(self):
        """Names of the defined symbols other objects can bind to."""
        result = []
        for name, symbol, _ in self.symbols:
            if not name or symbol["st_shndx"] == "SHN_UNDEF":
                continue
            if symbol["st_info"]["bind"] not in ("STB_GLOBAL", "STB_WEAK", "STB_GNU_UNIQUE"):
                continue
            if symbol["st_other"]["visibility"] not in ("STV_DEFAULT", "STV_PROTECTED"):
                continue
            # A linker version script's named version is an absolute symbol.
            if symbol["st_shndx"] == "SHN_ABS" and name in self.defined_versions:
                continue
            result.append(name)
        return result


def glibc_version(version):
    match = GLIBC_VERSION.match(version or "")
    return tuple(int(n) for n in match.group(1).split(".")) if match else None


def check(path, module, python2=False):
    """The failures of one file (texts) and, when none, a summary line.
    module: a CPython extension (of 2.7 with python2)."""
    try:
        artefact = Artefact(path)
    except (OSError, ELFError) as error:
        return [f"cannot read it as an ELF file: {error}"], None

    failures = []
    for library in artefact.needed:
        if library not in ALLOWED_NEEDED and not LOADER.match(library):
            failures.append(f"NEEDED {library}: only libc.so.6, libm.so.6 and the dynamic loader may be loaded")

    users = {}  # version -> symbols needing it
    for name, version, library in artefact.imports():
        where = f"{name}@{version} from {library}" if version else name
        if name in FORBIDDEN_SYMBOLS:
            failures.append(f"{where}: {name} is forbidden ({FORBIDDEN_SYMBOLS[name]})")
        if version:
            users.setdefault((version, library), []).append(name)

    highest = None
    for version, library in sorted(set(artefact.version_needs.values())):
        numbers = glibc_version(version)
        names = users.get((version, library), [])
        if numbers is None:
            problem = f"version {version} is not a GLIBC_ version"
        elif numbers > GLIBC_FLOOR:
            problem = f"needs glibc {version_text(numbers)}, above the floor {version_text(GLIBC_FLOOR)}"
        else:
            problem = None
        if problem:
            for shown in [f"{name}@{version} from {library}" for name in sorted(names)] or [f"{version} from {library}"]:
                failures.append(f"{shown}: {problem}")
        elif highest is None or numbers > highest[0]:
            highest = (numbers, version, sorted(names))

    if module and python2:
        for name, version, library in artefact.imports():
            if name.startswith("PyUnicode"):
                failures.append(f"{name}: a 2.7 module may use no PyUnicode symbol "
                                "(it binds the module to one unicode width)")
    if module:
        expected = ("init" if python2 else "PyInit_") + os.path.basename(path).split(".")[0]
        exports = artefact.exports()
        if exports != [expected]:
            shown = ", ".join(sorted(exports)) or "nothing"
            failures.append(f"exports {len(exports)} symbol(s) ({shown}); a module exports exactly {expected}")

    if failures:
        return failures, None
    top = f"{highest[1]} ({', '.join(highest[2]) or 'no symbol'})" if highest else "no GLIBC_ version"
    return [], f"highest {top}; NEEDED {', '.join(artefact.needed) or 'nothing'}"


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("programs", nargs="*", metavar="PROGRAM")
    parser.add_argument("--module", action="append", default=[], metavar="MODULE")
    parser.add_argument("--module27", action="append", default=[], metavar="MODULE")
    args = parser.parse_args(argv)
    files = ([(path, False, False) for path in args.programs] + [(path, True, False) for path in args.module]
             + [(path, True, True) for path in args.module27])
    if not files:
        parser.error("no file to check")
    failed = False
    for path, module, python2 in files:
        failures, summary = check(path, module, python2)
        for failure in failures:
            print(f"FAIL {path}: {failure}")
        if summary:
            print(f"ok   {path}: {summary}")
        failed = failed or bool(failures)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
