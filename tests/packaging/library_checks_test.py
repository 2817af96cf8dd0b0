#!/usr/bin/python3
"""scripts/package refuses, before writing anything, every library or
payload file that would not load on the receiver, naming the file and what is
wrong with it, libraries without their licence, a folder without the font's
licence and a Maintainer not written "Name <address>"; it packs the two test
libraries and links to them, with a licence under each name it takes.

  library_checks_test.py PACKAGE_SCRIPT BUILD_DIR TEST_LIBRARIES

TEST_LIBRARIES is what make_test_libraries.sh built. Two faults no compiler
here makes are patched into copies of a good library: big-endian data and
EABI version 4.
"""

import os
import shutil
import sys

from ipk_reader import (LIBRARIES, PLUGIN_PATH, check, main_of, read_ar, read_tar_gz, run_package,
                        scratch)

CRYPTO, SSL = LIBRARIES
EI_DATA = 5
E_FLAGS_TOP_BYTE = 39  # ELF32: e_flags at 36, little-endian


def patched(offset, value):
    def write(source, destination):
        data = bytearray(open(source, "rb").read())
        data[offset] = value
        open(destination, "wb").write(data)
    return write


# (case, file replaced, where its bytes come from, expected problem).
# A source is a file in TEST_LIBRARIES, "stand-in" (the build's own), "good
# crypto" (the other good library), "missing", "folder", "dangling link", or
# a patch of the good library of that name.
CASES = [
    ("text file", CRYPTO, "bad/text", "not an ELF file"),
    ("x86-64 library, class", CRYPTO, "bad/x86-64", "ELFCLASS64, not ELFCLASS32"),
    ("x86-64 library, machine", CRYPTO, "bad/x86-64", "machine EM_X86_64, not EM_ARM"),
    ("soft-float ARM library", CRYPTO, "bad/soft-float",
     "soft-float (e_flags 0x05000200), not hard-float (EF_ARM_ABI_FLOAT_HARD)"),
    ("wrong SONAME", CRYPTO, "bad/wrong-soname", "SONAME libcrypto.so.1.0.2, not libcrypto.so.1.0.0"),
    ("no SONAME", CRYPTO, "bad/no-soname", "no SONAME; it must be libcrypto.so.1.0.0"),
    ("libssl without its NEEDED link", SSL, "bad/ssl-without-crypto",
     "NEEDED holds nothing, not libcrypto.so.1.0.0"),
    ("relocatable object", CRYPTO, "bad/object", "type ET_REL, not ET_DYN (shared object)"),
    ("libcrypto under libssl's name", SSL, "good crypto", "SONAME libcrypto.so.1.0.0, not libssl.so.1.0.0"),
    ("the build's stand-in", SSL, "stand-in",
     "the build's stand-in (it holds the marker CORVEXIN STAND-IN FOR ...), not OpenSSL"),
    ("the build's other stand-in", CRYPTO, "stand-in",
     "the build's stand-in (it holds the marker CORVEXIN STAND-IN FOR ...), not OpenSSL"),
    ("big-endian", CRYPTO, patched(EI_DATA, 2), "ELFDATA2MSB, not ELFDATA2LSB (little-endian)"),
    ("EABI version 4", CRYPTO, patched(E_FLAGS_TOP_BYTE, 4), "EABI version 4 (e_flags 0x04000400), not 5"),
    ("libssl missing", SSL, "missing", "missing"),
    ("folder in libssl's place", SSL, "folder", "not a regular file"),
    ("link to nothing", SSL, "dangling link", "a link to nowhere/libssl.so.1.0.0, which is missing"),
]


def lay_out_libraries(folder, libraries, build, replaced, source):
    os.makedirs(folder)
    for name in LIBRARIES + ("LICENSE",):
        shutil.copyfile(os.path.join(libraries, "good", name), os.path.join(folder, name))
    target = os.path.join(folder, replaced)
    os.remove(target)
    if callable(source):
        source(os.path.join(libraries, "good", replaced), target)
    elif source == "stand-in":
        shutil.copyfile(os.path.join(build, "plugin-folder", "libs", replaced), target)
    elif source == "good crypto":
        shutil.copyfile(os.path.join(libraries, "good", CRYPTO), target)
    elif source == "folder":
        os.mkdir(target)
    elif source == "dangling link":
        os.symlink("nowhere/libssl.so.1.0.0", target)
    elif source != "missing":
        shutil.copyfile(os.path.join(libraries, source), target)
    return target


def expect_refusal(case, result, path, problem, out):
    check(result.returncode == 1,
          f"{case}: exit {result.returncode}, expected 1; stderr:\n{result.stderr}")
    line = f"scripts/package: {path}: {problem}"
    check(any(shown.startswith(line) for shown in result.stderr.splitlines()),
          f"{case}: expected the line\n  {line}\nin stderr:\n{result.stderr}")
    check(not os.path.exists(out), f"{case}: refused, yet {out} was made")


def library_cases(package, build, libraries, work):
    for number, (case, replaced, source, problem) in enumerate(CASES):
        folder = os.path.join(work, f"libs-{number}")
        path = lay_out_libraries(folder, libraries, build, replaced, source)
        out = os.path.join(work, f"out-{number}")
        result = run_package(package, "--libs", folder, "--build", build, "--out", out, epoch=1)
        expect_refusal(case, result, path, problem, out)
        print(f"refused: {case}")


def copy_of_build(build, work, name):
    copy = os.path.join(work, name)
    os.makedirs(copy)
    shutil.copyfile(os.path.join(build, "version.txt"), os.path.join(copy, "version.txt"))
    shutil.copytree(os.path.join(build, "plugin-folder"), os.path.join(copy, "plugin-folder"))
    return copy


def payload_cases(package, build, libraries, work):
    good = os.path.join(libraries, "good")
    # A native build's compiled module in the folder: it would never load.
    native = copy_of_build(build, work, "build-native-module")
    module = os.path.join(native, "plugin-folder", "_corvexin.abi3.so")
    shutil.copyfile(os.path.join(libraries, "bad", "x86-64"), module)
    out = os.path.join(work, "out-native-module")
    result = run_package(package, "--libs", good, "--build", native, "--out", out, epoch=1)
    expect_refusal("x86-64 compiled module", result, module, "ELFCLASS64, not ELFCLASS32", out)
    print("refused: x86-64 compiled module")

    # Without what the host imports, or what plugin.py loads, the folder
    # would install and never load.
    for name in ("__init__.py", "plugin.py", "_corvexin.abi3.so", "_corvexin27.so"):
        lacking = copy_of_build(build, work, f"build-without-{name}")
        missing = os.path.join(lacking, "plugin-folder", name)
        if os.path.exists(missing):
            os.unlink(missing)
        out = os.path.join(work, f"out-without-{name}")
        result = run_package(package, "--libs", good, "--build", lacking, "--out", out, epoch=1)
        expect_refusal(f"no {name}", result, missing, "missing; the folder cannot load without it", out)
        print(f"refused: no {name}")

    # A strip that fails refuses the module, and writes nothing.
    out = os.path.join(work, "out-strip-fails")
    result = run_package(package, "--libs", good, "--build", build, "--out", out,
                         "--strip", "/bin/false", epoch=1)
    module = os.path.join(build, "plugin-folder", "_corvexin.abi3.so")
    expect_refusal("strip fails", result, module, "/bin/false failed", out)
    print("refused: strip fails")

    linked = copy_of_build(build, work, "build-link")
    link = os.path.join(linked, "plugin-folder", "skin", "elsewhere.xml")
    os.symlink("/etc/passwd", link)
    out = os.path.join(work, "out-link")
    result = run_package(package, "--libs", good, "--build", linked, "--out", out, epoch=1)
    expect_refusal("symbolic link in the folder", result, link,
                   "a symbolic link; the package holds only files and folders", out)
    print("refused: symbolic link in the folder")


def licence_cases(package, build, libraries, work):
    good = os.path.join(libraries, "good")
    for case, content, problem in [
            ("no licence", None, "no licence for the libraries (LICENSE, COPYING or LICENSE.txt); "
                                 "it must travel with them"),
            ("empty licence", b"", "empty; the libraries' licence must travel with them")]:
        folder = os.path.join(work, f"libs-{case.replace(' ', '-')}")
        os.makedirs(folder)
        for name in LIBRARIES:
            shutil.copyfile(os.path.join(good, name), os.path.join(folder, name))
        path = folder
        if content is not None:
            path = os.path.join(folder, "LICENSE")
            open(path, "wb").write(content)
        out = os.path.join(work, f"out-{case.replace(' ', '-')}")
        result = run_package(package, "--libs", folder, "--build", build, "--out", out, epoch=1)
        expect_refusal(case, result, path, problem, out)
        print(f"refused: {case}")

    fontless = copy_of_build(build, work, "build-without-font-licence")
    missing = os.path.join(fontless, "plugin-folder", "skin", "MyriadProRegular.LICENSE")
    os.unlink(missing)
    out = os.path.join(work, "out-without-font-licence")
    result = run_package(package, "--libs", good, "--build", fontless, "--out", out, epoch=1)
    expect_refusal("no font licence", result, missing,
                   "missing; the Bitstream-Vera licence must travel with what it covers", out)
    print("refused: no font licence")

    for maintainer in ["Ana", "<ana@example.org>", "Ana <ana>", "Ana <ana@example.org>\n",
                       "Ana <ana@example.org>\nDepends: x"]:
        out = os.path.join(work, "out-bad-maintainer")
        result = run_package(package, "--libs", good, "--build", build, "--out", out,
                             "--maintainer", maintainer, epoch=1)
        check(result.returncode == 2 and "--maintainer" in result.stderr and not os.path.exists(out),
              f"--maintainer {maintainer!r}: exit {result.returncode}, stderr:\n{result.stderr}")
    print("refused: a Maintainer not written \"Name <address>\"")


def packed_licence(out):
    package = sorted(name for name in os.listdir(out) if name.endswith(".ipk"))[0]
    data = read_ar(open(os.path.join(out, package), "rb").read())[2].data
    entries = {entry.info.name: entry for entry in read_tar_gz(data)}
    entry = entries.get(f"./{PLUGIN_PATH}/libs/LICENSE")
    return entry and entry.data


def accepted_cases(package, build, libraries, work):
    """Links to the libraries and their licence, as a lib folder often holds
    them, are read through; the licence goes in as libs/LICENSE whichever of
    its names it has."""
    licence = open(os.path.join(libraries, "good", "LICENSE"), "rb").read()
    for name in ("LICENSE", "COPYING", "LICENSE.txt"):
        folder = os.path.join(work, f"libs-linked-{name}")
        os.makedirs(folder)
        for library in LIBRARIES:
            os.symlink(os.path.join(libraries, "good", library), os.path.join(folder, library))
        os.symlink(os.path.join(libraries, "good", "LICENSE"), os.path.join(folder, name))
        out = os.path.join(work, f"out-linked-{name}")
        result = run_package(package, "--libs", folder, "--build", build, "--out", out, epoch=1)
        check(result.returncode == 0, f"linked libraries with {name} refused:\n{result.stderr}")
        check(len([entry for entry in os.listdir(out) if entry.endswith(".ipk")]) == 4,
              f"linked libraries: expected 4 packages in {out}: {os.listdir(out)}")
        check(packed_licence(out) == licence, f"{name}: libs/LICENSE is not the libraries' licence")
        print(f"accepted: links to the test libraries and their licence as {name}")


def main():
    package, build, libraries = (os.path.abspath(argument) for argument in sys.argv[1:4])
    with scratch() as work:
        library_cases(package, build, libraries, work)
        payload_cases(package, build, libraries, work)
        licence_cases(package, build, libraries, work)
        accepted_cases(package, build, libraries, work)


if __name__ == "__main__":
    main_of(main)
