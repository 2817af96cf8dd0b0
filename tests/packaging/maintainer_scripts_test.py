#!/usr/bin/python3
"""The package's postinst and postrm, run as opkg runs them on a receiver:
by their own "#!/bin/sh" line, which is busybox's sh there and here, with the
arguments opkg passes, on the real paths inside a temp root entered with
`unshare --mount` and chroot. Checks what each run leaves.

  maintainer_scripts_test.py PACKAGE_SCRIPT BUILD_DIR TEST_LIBRARIES

The root holds busybox, the package's data unpacked from data.tar.gz, its
control files where opkg keeps them, and what a used box has besides: files
the package never listed in the plug-in folder, another plug-in, a library
the plug-in installed, the settings file.
"""

import hashlib
import io
import os
import shutil
import stat
import subprocess
import sys
import tarfile

from ipk_reader import (PACKAGE, PLUGIN_PATH, check, main_of, package_name, read_ar,
                        run_package, scratch)

INFO_DIR = "usr/lib/opkg/info"
# Files opkg never installed: Python's compiled files, a catalogue written
# later, and things outside the plug-in folder that must survive it.
UNLISTED_IN_FOLDER = ("plugin.pyc", "__pycache__/plugin.cpython-39.pyc", "locale/fr/LC_MESSAGES/x.mo")
OUTSIDE = {
    "usr/lib/enigma2/python/Plugins/Extensions/Other/plugin.py": b"# another plug-in\n",
    "usr/lib/enigma2/python/Plugins/Extensions/CorvexinOld/plugin.py": b"# a neighbour's prefix\n",
    "lib/libcrypto.so.1.0.0": b"installed by the plug-in\n",
    "etc/enigma2/settings": b"config.plugins.corvexin.autocorrection=true\n",
}
RESTART_HINT = "Restart the user interface"


def busybox():
    for candidate in ("/bin/busybox", "/usr/bin/busybox"):
        if os.path.exists(candidate):
            return candidate
    raise SystemExit("FAIL: no busybox; scripts/install-deps --armhf installs busybox-static")


def copy_with_libraries(program, root, target):
    """Copies `program` to root/target and, when it is dynamic, the libraries
    ldd names for it, at their own paths."""
    shutil.copy2(program, os.path.join(root, target))
    listing = subprocess.run(["ldd", program], capture_output=True, text=True).stdout
    for line in listing.splitlines():
        words = line.split()
        paths = [word for word in words if word.startswith("/")]
        for path in paths:
            destination = os.path.join(root, path.lstrip("/"))
            os.makedirs(os.path.dirname(destination), exist_ok=True)
            shutil.copy2(path, destination)


def in_root(root, *command):
    """Runs `command` chrooted into `root` in a mount namespace of its own,
    with the environment opkg gives scripts."""
    namespace = ["unshare", "--mount"]
    if os.geteuid() != 0:
        namespace.append("--map-root-user")
    environment = {"PATH": "/usr/sbin:/usr/bin:/sbin:/bin", "PKG_ROOT": "/"}
    return subprocess.run([*namespace, "chroot", root, *command], capture_output=True,
                          text=True, env=environment)


def unpack(data, destination):
    with tarfile.open(fileobj=io.BytesIO(data), mode="r:gz") as tar:
        for member in tar:
            check(member.name == "." or member.name.startswith("./"), f"unsafe name {member.name}")
            check(".." not in member.name.split("/"), f"unsafe name {member.name}")
            check(member.isdir() or member.isreg(), f"{member.name} is neither file nor folder")
        tar.extractall(destination, numeric_owner=True)


def make_root(root, ipk):
    with open(ipk, "rb") as package:
        members = {member.name: member.data for member in read_ar(package.read())}
    os.makedirs(os.path.join(root, "bin"))
    copy_with_libraries(busybox(), root, "bin/busybox")
    result = in_root(root, "/bin/busybox", "--install", "-s", "/bin")
    check(result.returncode == 0, f"busybox --install in the root: {result.stderr}")

    unpack(members["data.tar.gz"], root)
    info = os.path.join(root, INFO_DIR)
    os.makedirs(info)
    unpack(members["control.tar.gz"], os.path.join(root, "control-files"))
    for name in ("control", "postinst", "postrm"):
        os.rename(os.path.join(root, "control-files", name), os.path.join(info, f"{PACKAGE}.{name}"))
    os.rmdir(os.path.join(root, "control-files"))

    folder = os.path.join(root, PLUGIN_PATH)
    for relative in UNLISTED_IN_FOLDER:
        write(os.path.join(folder, relative), b"not listed by the package\n")
    for relative, data in OUTSIDE.items():
        write(os.path.join(root, relative), data)
    with tarfile.open(fileobj=io.BytesIO(members["data.tar.gz"]), mode="r:gz") as tar:
        return [member.name[2:] for member in tar if member.isreg()]


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as out:
        out.write(data)


def snapshot(root):
    """{path: (kind, mode, content digest or link target)} of the whole root."""
    state = {}
    for parent, folders, names in os.walk(root):
        for name in folders + names:
            path = os.path.join(parent, name)
            info = os.lstat(path)
            relative = os.path.relpath(path, root)
            if stat.S_ISLNK(info.st_mode):
                state[relative] = ("link", 0, os.readlink(path))
            elif stat.S_ISDIR(info.st_mode):
                state[relative] = ("folder", stat.S_IMODE(info.st_mode), "")
            else:
                with open(path, "rb") as source:
                    digest = hashlib.sha256(source.read()).hexdigest()
                state[relative] = ("file", stat.S_IMODE(info.st_mode), digest)
    return state


def without_plugin_folder(state):
    return {path: value for path, value in state.items()
            if path != PLUGIN_PATH and not path.startswith(PLUGIN_PATH + "/")}


def opkg_removes_listed_files(root, listed):
    """What opkg does before it runs postrm remove: the package's own files go."""
    for relative in listed:
        os.remove(os.path.join(root, relative))


def plugin_folder_gone(root, listed):
    shutil.rmtree(os.path.join(root, PLUGIN_PATH))


# (case, script, arguments, what to do first, what it must leave: "all" the
# root as it was, or "no folder" the root less the plug-in folder).
CASES = [
    ("postinst configure", "postinst", ["configure"], None, "all"),
    ("postrm upgrade", "postrm", ["upgrade", "0.1.1"], None, "all"),
    ("postrm failed-upgrade", "postrm", ["failed-upgrade", "0.1.1"], None, "all"),
    ("postrm abort-upgrade", "postrm", ["abort-upgrade", "0.1.1"], None, "all"),
    ("postrm remove, after opkg took the listed files", "postrm", ["remove"], opkg_removes_listed_files,
     "no folder"),
    ("postrm remove, every file still there", "postrm", ["remove"], None, "no folder"),
    ("postrm remove, folder already gone", "postrm", ["remove"], plugin_folder_gone, "no folder"),
]


def run_case(work, number, ipk, case, script, arguments, before, expected):
    root = os.path.join(work, f"root-{number}")
    listed = make_root(root, ipk)
    if before:
        before(root, listed)
    state = snapshot(root)
    result = in_root(root, f"/{INFO_DIR}/{PACKAGE}.{script}", *arguments)
    check(result.returncode == 0, f"{case}: exit {result.returncode}; stderr: {result.stderr}")
    check(not result.stderr, f"{case}: wrote to stderr: {result.stderr}")
    after = snapshot(root)
    if expected == "all":
        check(after == state, f"{case}: changed the root: {sorted(set(after.items()) ^ set(state.items()))}")
    else:
        check(not os.path.lexists(os.path.join(root, PLUGIN_PATH)), f"{case}: the plug-in folder is still there")
        check(after == without_plugin_folder(state),
              f"{case}: changed more than the plug-in folder: "
              f"{sorted(set(after.items()) ^ set(without_plugin_folder(state).items()))}")
    if script == "postinst":
        check(RESTART_HINT in result.stdout, f"{case}: says {result.stdout!r}, no restart hint")
    print(f"{case}: exit 0, {'root unchanged' if expected == 'all' else 'plug-in folder gone, rest unchanged'}"
          + (f", says {result.stdout.strip()!r}" if result.stdout else ""))


def main():
    package, build, libraries = sys.argv[1:4]
    with scratch() as work:
        out = os.path.join(work, "out")
        result = run_package(package, "--libs", os.path.join(libraries, "good"), "--build", build,
                             "--out", out, epoch=1700000000)
        check(result.returncode == 0, f"scripts/package failed:\n{result.stderr}")
        with open(os.path.join(build, "version.txt"), encoding="utf-8") as source:
            version = source.read().strip()
        ipk = os.path.join(out, package_name(version, "cortexa15hf-neon-vfpv4"))
        for number, (case, script, arguments, before, expected) in enumerate(CASES):
            run_case(work, number, ipk, case, script, arguments, before, expected)


if __name__ == "__main__":
    main_of(main)
