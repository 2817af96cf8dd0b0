#!/usr/bin/python3
"""The packages scripts/package writes are what opkg reads, byte-reproducible,
with a feed index that matches them.

  package_format_test.py PACKAGE_SCRIPT BUILD_DIR TEST_LIBRARIES VERSION SOURCE_DIR

Every package is taken apart with ipk_reader (ar by hand, Python's tarfile)
and every rule checked: member order, debian-binary, GNU tars, "./" paths,
entry order, owners, times, modes, control fields and scripts, the plug-in
folder under its path with the test libraries in libs/, never the stand-ins
nor Python's compiled files, and their licence as libs/LICENSE; the
Maintainer a marked placeholder, or what --maintainer gives. Then the same inputs laid out differently
(other creation order, file times, umask, user) must give the same bytes,
another SOURCE_DATE_EPOCH other bytes, and no SOURCE_DATE_EPOCH the last
commit's time.

When the build's plug-in folder holds no compiled modules, a copy of an ARM
test library stands in for each (_corvexin.abi3.so, _corvexin27.so), so that
the modules' mode is checked too.
"""

import gzip
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile

from ipk_reader import (ARCHITECTURES, GNU_TAR_MAGIC, LIBRARIES, PLUGIN_PATH, STAND_IN_MARKER,
                        TEST_LIBRARY_MARKER, check, gzip_header_problems, main_of,
                        package_name, parse_control, read_ar, read_tar_gz, run_package, scratch)

AR_MEMBERS = ["debian-binary", "control.tar.gz", "data.tar.gz"]
CONTROL_FIELDS = ["Package", "Version", "Description", "Section", "Priority", "Maintainer",
                  "License", "Architecture", "Depends", "Source"]
FEED_FIELDS = ["Filename", "Size", "MD5Sum", "SHA256sum"]
EPOCH = 1700000000
OTHER_EPOCH = 1800000000
NOBODY = 65534
# The compiled module of each Python generation: 3.9 and later, 2.7.
MODULES = ("_corvexin.abi3.so", "_corvexin27.so")
LICENCE = "LICENSE"
LICENSE_FIELD = "CLOSED & OpenSSL & Bitstream-Vera"
PLACEHOLDER_MAINTAINER = "UNSET (scripts/package --maintainer) <maintainer-unset@corvexin.invalid>"
MAINTAINER = "Ana Müller-Þórsdóttir <ana@example.org>"
STRIP = "arm-linux-gnueabihf-strip"
NOT_PACKED_COMPILED = ("__pycache__/plugin.cpython-311.pyc", "skin/__pycache__/x.cpython-311.pyc",
                       "plugin.pyc")


def folder_files(folder):
    """{relative path: bytes} of every file under `folder`."""
    files = {}
    for parent, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(parent, name)
            with open(path, "rb") as source:
                files[os.path.relpath(path, folder)] = source.read()
    return files


def stripped(path):
    """The bytes of `path` after the ARM strip --strip-unneeded."""
    with tempfile.TemporaryDirectory() as work:
        output = os.path.join(work, "stripped")
        subprocess.run([STRIP, "--strip-unneeded", "-o", output, path], check=True)
        return read(output)


def expected_payload(plugin_folder, libraries):
    """{path in data.tar.gz: bytes}: the folder, its libs/ replaced by the
    test libraries, its compiled module stripped."""
    payload = {f"./{PLUGIN_PATH}/{relative}": data
               for relative, data in folder_files(plugin_folder).items()
               if not relative.startswith("libs" + os.sep) and relative not in NOT_PACKED_COMPILED}
    for name in MODULES:
        module = os.path.join(plugin_folder, name)
        payload[f"./{PLUGIN_PATH}/{name}"] = stripped(module)
        check(len(payload[f"./{PLUGIN_PATH}/{name}"]) < os.path.getsize(module),
              f"the packed {name} is no smaller than the built one: not stripped")
    sums = ""
    for name in LIBRARIES:
        with open(os.path.join(libraries, name), "rb") as source:
            payload[f"./{PLUGIN_PATH}/libs/{name}"] = source.read()
        sums += f"{hashlib.sha256(payload[f'./{PLUGIN_PATH}/libs/{name}']).hexdigest()}  {name}\n"
    # What sha256sum -c reads, in the folder the plug-in reads it from.
    payload[f"./{PLUGIN_PATH}/libs/SHA256SUMS"] = sums.encode()
    with open(os.path.join(libraries, LICENCE), "rb") as source:
        payload[f"./{PLUGIN_PATH}/libs/{LICENCE}"] = source.read()
    check(f"./{PLUGIN_PATH}/skin/MyriadProRegular.LICENSE" in payload, "the font's licence is not in the folder")
    return payload


def check_entries(where, entries, epoch):
    """What every tar entry must be: GNU format, "./" path, root owners, the
    epoch, a file or folder; archive order is name order, folder by folder."""
    names = [entry.info.name for entry in entries]
    check(names and names[0] == ".", f"{where}: first entry is {names[:1]}, not ./")
    for entry in entries:
        info = entry.info
        check(entry.magic == GNU_TAR_MAGIC, f"{where}: {info.name} is not in GNU tar format ({entry.magic!r})")
        check(info.name == "." or info.name.startswith("./"), f"{where}: {info.name} lacks ./")
        check((info.uid, info.gid, info.uname, info.gname) == (0, 0, "root", "root"),
              f"{where}: {info.name} owned by {info.uid}/{info.gid} {info.uname}/{info.gname}")
        check(info.mtime == epoch, f"{where}: {info.name} dated {info.mtime}, not {epoch}")
        check(info.isdir() or info.isreg(), f"{where}: {info.name} is neither file nor folder")
        if info.isdir():
            check(info.mode == 0o755, f"{where}: folder {info.name} has mode {info.mode:o}")
    check(names == sorted(names, key=lambda name: name.split("/")),
          f"{where}: entries not in name order: {names}")


def check_control(where, entries, version, architecture, source_dir, maintainer=PLACEHOLDER_MAINTAINER):
    by_name = {entry.info.name: entry for entry in entries}
    check(sorted(by_name) == [".", "./control", "./postinst", "./postrm"],
          f"{where}: control.tar.gz holds {sorted(by_name)}")
    control = by_name["./control"]
    check(control.info.mode == 0o644, f"{where}: control has mode {control.info.mode:o}")
    fields = parse_control(control.data.decode("utf-8"))
    check(list(fields) == CONTROL_FIELDS, f"{where}: control fields {list(fields)}")
    check(fields["Package"] == "enigma2-plugin-extensions-corvexin", f"{where}: Package {fields['Package']}")
    check(fields["Version"] == version, f"{where}: Version {fields['Version']}, not {version}")
    check(fields["Architecture"] == architecture,
          f"{where}: Architecture {fields['Architecture']}, not {architecture}")
    # One package for images of either Python generation: opkg takes the
    # first alternative that is installed.
    check(fields["Depends"] == "enigma2, python-core | python3-core", f"{where}: Depends {fields['Depends']}")
    check(fields["Maintainer"] == maintainer, f"{where}: Maintainer {fields['Maintainer']}, not {maintainer}")
    check(fields["License"] == LICENSE_FIELD, f"{where}: License {fields['License']}, not {LICENSE_FIELD}")
    for name in CONTROL_FIELDS:
        check(fields[name], f"{where}: {name} is empty")
    for script in ("postinst", "postrm"):
        entry = by_name[f"./{script}"]
        check(entry.info.mode == 0o755, f"{where}: {script} has mode {entry.info.mode:o}")
        check(entry.data.startswith(b"#!/bin/sh\n"), f"{where}: {script} does not start with #!/bin/sh")
        with open(os.path.join(source_dir, "packaging", script), "rb") as source:
            check(entry.data == source.read(), f"{where}: {script} differs from packaging/{script}")
    return control.data


def check_data(where, entries, payload):
    ancestors = ["."] + ["./" + "/".join(PLUGIN_PATH.split("/")[:depth])
                         for depth in range(1, PLUGIN_PATH.count("/") + 2)]
    folders = set(ancestors)
    for name in payload:
        while name.count("/") > PLUGIN_PATH.count("/") + 1:
            name = name.rsplit("/", 1)[0]
            folders.add(name)
    files = {}
    for entry in entries:
        name = entry.info.name.rstrip("/")
        if entry.info.isdir():
            check(name in folders, f"{where}: folder {name} is none the payload needs")
            folders.discard(name)
            continue
        files[name] = entry
        relative = name[len(f"./{PLUGIN_PATH}/"):]
        module = "/" not in relative and relative.endswith(".so")
        expected_mode = 0o755 if module else 0o644
        check(entry.info.mode == expected_mode,
              f"{where}: {name} has mode {entry.info.mode:o}, not {expected_mode:o}")
    check(not folders, f"{where}: folders missing: {sorted(folders)}")
    check(sorted(files) == sorted(payload),
          f"{where}: data files\n  {sorted(files)}\nexpected\n  {sorted(payload)}")
    for name, data in payload.items():
        check(files[name].data == data, f"{where}: {name} differs from its source")
    for library in LIBRARIES:
        data = files[f"./{PLUGIN_PATH}/libs/{library}"].data
        check(TEST_LIBRARY_MARKER + library.encode() in data, f"{where}: libs/{library} lacks the test marker")
        check(STAND_IN_MARKER not in data, f"{where}: libs/{library} is the build's stand-in")


def check_package(path, version, architecture, payload, epoch, source_dir, maintainer=PLACEHOLDER_MAINTAINER):
    """The control text of the package at `path`, once every rule holds."""
    where = os.path.basename(path)
    with open(path, "rb") as package:
        members = read_ar(package.read())
    check([member.name for member in members] == AR_MEMBERS,
          f"{where}: ar members {[member.name for member in members]}")
    for member in members:
        check((member.mtime, member.uid, member.gid) == (0, 0, 0),
              f"{where}: ar member {member.name} keeps a time or owner")
    check(members[0].data == b"2.0\n", f"{where}: debian-binary is {members[0].data!r}")
    for member in members[1:]:
        problems = gzip_header_problems(member.data)
        check(not problems, f"{where}: {member.name} {', '.join(problems)}")
    control_entries = read_tar_gz(members[1].data)
    data_entries = read_tar_gz(members[2].data)
    check_entries(f"{where} control.tar.gz", control_entries, epoch)
    check_entries(f"{where} data.tar.gz", data_entries, epoch)
    control = check_control(where, control_entries, version, architecture, source_dir, maintainer)
    check_data(where, data_entries, payload)
    return control


def check_feed(feed, controls):
    """`controls`: {file name: control bytes} of the packages in `feed`."""
    text = read(os.path.join(feed, "Packages"))
    packed = read(os.path.join(feed, "Packages.gz"))
    check(not gzip_header_problems(packed), f"Packages.gz: {gzip_header_problems(packed)}")
    check(gzip.decompress(packed) == text, "Packages.gz does not hold Packages")
    stanzas = [parse_control(stanza) for stanza in text.decode("utf-8").strip("\n").split("\n\n")]
    check(sorted(stanza.get("Filename") for stanza in stanzas) == sorted(controls),
          f"Packages lists {[stanza.get('Filename') for stanza in stanzas]}")
    for stanza in stanzas:
        name = stanza["Filename"]
        check(list(stanza) == CONTROL_FIELDS + FEED_FIELDS, f"Packages, {name}: fields {list(stanza)}")
        control = parse_control(controls[name].decode("utf-8"))
        check({field: stanza[field] for field in CONTROL_FIELDS} == control,
              f"Packages, {name}: fields differ from the package's control")
        data = read(os.path.join(feed, name))
        check(stanza["Size"] == str(len(data)), f"Packages, {name}: Size {stanza['Size']}, file {len(data)}")
        check(stanza["MD5Sum"] == hashlib.md5(data).hexdigest(), f"Packages, {name}: MD5Sum")
        check(stanza["SHA256sum"] == hashlib.sha256(data).hexdigest(), f"Packages, {name}: SHA256sum")


def lay_out_inputs(build, libraries, destination, scrambled):
    """A build folder (version.txt, plug-in folder with a compiled module)
    and a libraries folder under `destination`. Scrambled: files created in
    reverse name order under umask 077, with other times."""
    new_build = os.path.join(destination, "build")
    new_libs = os.path.join(destination, "libs")
    sources = {os.path.join("plugin-folder", relative): os.path.join(build, "plugin-folder", relative)
               for relative in folder_files(os.path.join(build, "plugin-folder"))}
    sources["version.txt"] = os.path.join(build, "version.txt")
    module = [name for name in os.listdir(os.path.join(build, "plugin-folder")) if name.endswith(".so")]
    if not module:
        for name in MODULES:
            sources[os.path.join("plugin-folder", name)] = os.path.join(libraries, "libssl.so.1.0.0")
    # Whatever else the build leaves in libs/ is not packed, nor are the
    # build machine's compiled Python files.
    sources[os.path.join("plugin-folder", "libs", "libcrypto.so")] = os.path.join(
        build, "plugin-folder", "libs", "libcrypto.so.1.0.0")
    for compiled in NOT_PACKED_COMPILED:
        sources[os.path.join("plugin-folder", compiled)] = os.path.join(build, "version.txt")
    targets = {os.path.join(new_build, relative): source for relative, source in sources.items()}
    targets.update({os.path.join(new_libs, name): os.path.join(libraries, name)
                    for name in LIBRARIES + (LICENCE,)})
    old_umask = os.umask(0o077 if scrambled else 0o022)
    try:
        for number, target in enumerate(sorted(targets, reverse=scrambled)):
            os.makedirs(os.path.dirname(target), exist_ok=True)
            shutil.copyfile(targets[target], target)
            if scrambled:
                os.utime(target, (1000000 + number * 7919,) * 2)
    finally:
        os.umask(old_umask)
    return new_build, new_libs


def copy_of_packager(package, destination):
    """scripts/package with its modules and packaging/, under `destination`."""
    source_dir = os.path.dirname(os.path.dirname(os.path.abspath(package)))
    for folder in ("scripts/packaging", "packaging"):
        shutil.copytree(os.path.join(source_dir, folder), os.path.join(destination, folder),
                        ignore=shutil.ignore_patterns("__pycache__"))
    shutil.copy2(package, os.path.join(destination, "scripts", "package"))
    return os.path.join(destination, "scripts", "package")


def make(package, build, libs, out, feed, epoch, umask=None, user=None, maintainer=None):
    arguments = ["--libs", libs, "--build", build, "--out", out]
    if maintainer:
        arguments += ["--maintainer", maintainer]
    if feed:
        arguments += ["--feed", feed]
    result = run_package(package, *arguments, epoch=epoch, umask=umask, user=user)
    check(result.returncode == 0, f"scripts/package failed:\n{result.stderr}")
    return {name: read(os.path.join(out, name)) for name in sorted(os.listdir(out))}


def read(path):
    with open(path, "rb") as source:
        return source.read()


def main():
    package, build, libraries, version, source_dir = sys.argv[1:6]
    libraries = os.path.join(libraries, "good")
    with scratch() as work:
        first_build, first_libs = lay_out_inputs(build, libraries, os.path.join(work, "first"), False)
        feed = os.path.join(work, "feed")
        first = make(package, first_build, first_libs, os.path.join(work, "out"), feed, EPOCH)
        expected_names = sorted(package_name(version, architecture) for architecture in ARCHITECTURES)
        check(sorted(first) == expected_names, f"packages written: {sorted(first)}")
        payload = expected_payload(os.path.join(first_build, "plugin-folder"), first_libs)
        controls = {}
        for architecture in ARCHITECTURES:
            name = package_name(version, architecture)
            controls[name] = check_package(os.path.join(work, "out", name), version, architecture,
                                           payload, EPOCH, source_dir)
        print(f"format: {len(controls)} packages, every rule holds")
        check_feed(feed, controls)
        print("feed: Packages and Packages.gz match the packages")

        second = os.path.join(work, "second")
        second_build, second_libs = lay_out_inputs(build, libraries, second, True)
        second_feed = os.path.join(second, "feed")
        # Run as root, the first build's files were root's anyway: the second
        # runs as another user, whose files must be packed as root's too.
        user = NOBODY if os.geteuid() == 0 else None
        second_package = package
        if user:
            # The source tree may lie where that user cannot read.
            second_package = copy_of_packager(package, os.path.join(second, "source"))
            os.chmod(work, 0o711)
            for parent, folders, names in os.walk(second):
                for name in [".", *folders, *names]:
                    os.chown(os.path.join(parent, name), user, user)
        second = make(second_package, second_build, second_libs, os.path.join(second, "out"),
                      second_feed, EPOCH, umask=0o027, user=user)
        check(second == first, "the same inputs, laid out differently, gave other bytes")
        for index in ("Packages", "Packages.gz"):
            check(read(os.path.join(feed, index)) == read(os.path.join(second_feed, index)),
                  f"{index} differs between two builds of the same inputs")
        print("reproducible: a second build is byte-identical")

        later = make(package, first_build, first_libs, os.path.join(work, "out-3"), None, OTHER_EPOCH)
        for name in expected_names:
            check(later[name] != first[name], f"{name}: another SOURCE_DATE_EPOCH gave the same bytes")
            check_package(os.path.join(work, "out-3", name), version, name.split("_")[2][:-4],
                          payload, OTHER_EPOCH, source_dir)
        print("SOURCE_DATE_EPOCH: another value gives other bytes, dated with it")

        make(package, first_build, first_libs, os.path.join(work, "out-maintained"), None, EPOCH,
             maintainer=MAINTAINER)
        check_package(os.path.join(work, "out-maintained", expected_names[0]), version,
                      expected_names[0].split("_")[2][:-4], payload, EPOCH, source_dir, MAINTAINER)
        print(f"--maintainer: Maintainer is {MAINTAINER}")

        commit_time = int(subprocess.run(["git", "-C", source_dir, "log", "-1", "--format=%ct"],
                                         check=True, capture_output=True, text=True).stdout)
        make(package, first_build, first_libs, os.path.join(work, "out-4"), None, None)
        check_package(os.path.join(work, "out-4", expected_names[0]), version,
                      expected_names[0].split("_")[2][:-4], payload, commit_time, source_dir)
        print(f"no SOURCE_DATE_EPOCH: dated with the last commit, {commit_time}")


if __name__ == "__main__":
    main_of(main)
