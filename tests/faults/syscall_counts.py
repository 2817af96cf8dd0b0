#!/usr/bin/env python3
"""System calls per run, from strace traces of `corvexin correct` on a broken
image with the menu-icon folder present, run twice:

  writing run: each file written (the four libraries and the icon) is synced
  once, and each folder renamed into is synced once: file fsyncs = renames =
  files written, folder fsyncs = folders changed;
  right run (the same root again): no write to any file, no fsync or
  fdatasync, no rename, unlink, fchmod or utimensat, icon included; and the
  correction resolves each of its folders from the root once (the sources'
  folder, /lib, /usr/lib), reaching every name in them from that descriptor.

usage: syscall_counts.py CORVEXIN PLUGIN_FOLDER
"""

import os
import re
import shutil
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import faultlib as fl  # noqa: E402
from installer_faults import arrange_broken_image  # noqa: E402

ICON_FOLDER = "usr/share/enigma2/Estuary/menu/shift/icons"
# Calls that change a file or a folder, or make it durable.
CHANGING = ("write", "writev", "pwrite64", "fsync", "fdatasync", "rename", "renameat", "renameat2", "unlink",
            "unlinkat", "fchmod", "fchmodat", "utimensat", "ftruncate", "truncate", "mkdir", "mkdirat",
            "symlink", "symlinkat", "link", "linkat")
PROGRESS = re.compile(r"^write\(1[<,]")


def first_path(call):
    """The path strace -yy shows for the call's first descriptor argument."""
    match = re.match(r"^\w+\(\d+<([^>]*)>", call.text)
    return match.group(1) if match else None


def succeeded(call):
    return call.text.rsplit(" = ", 1)[-1].split()[0] != "-1"


def count(calls, root):
    """What the calls did under `root`: {name: number}, successful calls only,
    writes to standard output and error not counted."""
    counts = {}

    def add(name):
        counts[name] = counts.get(name, 0) + 1

    renamed_folders = set()
    for call in calls:
        if not succeeded(call):
            continue
        path = first_path(call)
        if call.name in ("fsync", "fdatasync") and path:
            add("folder syncs" if os.path.isdir(path) else "file syncs")
        elif call.name.startswith("rename"):
            add("renames")
            if path:
                renamed_folders.add(path)
        elif call.name in CHANGING and not (call.name.startswith("write") and re.match(r"^\w+\([12]<", call.text)):
            add(call.name)
    counts["folders renamed into"] = len(renamed_folders)
    return counts


def resolutions(calls, root):
    """How often the correction (the calls after its first progress line)
    resolved a path from the root: each resolution opens the root first."""
    start = next(i for i, c in enumerate(calls) if PROGRESS.match(c.text))
    opening = f'"{root}", O_RDONLY|O_CLOEXEC|O_PATH|O_DIRECTORY'
    return sum(1 for c in calls[start:] if c.name == "openat" and opening in c.text)


def main():
    if len(sys.argv) != 3:
        fl.fail(__doc__)
    binary, plugin_folder = sys.argv[1:]
    scratch = fl.scratch_folder("corvexin-counts-")
    problems = []
    try:
        template = fl.RootTemplate(plugin_folder, scratch)
        root = os.path.join(scratch, "root")
        template.make_root(root)
        arrange_broken_image(root)
        os.makedirs(os.path.join(root, ICON_FOLDER))
        runs = {}
        for label in ("writing run", "right run"):
            done, calls = fl.trace_clean_run([binary, "correct", "--root", root], os.path.join(scratch, "trace"))
            if done.returncode != 0 or fl.error_lines(done.stdout):
                fl.fail(f"the {label} failed:\n{done.stdout}{done.stderr}")
            runs[label] = (count(calls, root), resolutions(calls, root))
        for destination in fl.DESTINATIONS:
            if fl.entry_of(os.path.join(root, destination)) != template.installed(destination):
                problems.append(f"{destination} not installed")
        if not os.path.isfile(os.path.join(root, ICON_FOLDER, "corvexin.png")):
            problems.append("the icon was not installed")
    finally:
        shutil.rmtree(scratch, ignore_errors=True)

    writing, writing_resolutions = runs["writing run"]
    right, right_resolutions = runs["right run"]
    files_written = len(fl.DESTINATIONS) + 1  # the icon
    folders_changed = len(fl.FOLDERS) + 1
    expected_writing = {"file syncs": files_written, "renames": files_written, "folder syncs": folders_changed,
                        "folders renamed into": folders_changed}
    for name, number in expected_writing.items():
        if writing.get(name, 0) != number:
            problems.append(f"writing run: {writing.get(name, 0)} {name}, not {number}")
    for name, number in right.items():
        if number:
            problems.append(f"right run: {number} {name}, not 0")
    if right_resolutions != len(fl.FOLDERS) + 1:
        problems.append(f"right run: the correction resolved {right_resolutions} paths from the root, "
                        f"not {len(fl.FOLDERS) + 1} (the sources' folder, /lib, /usr/lib)")

    names = sorted(set(writing) | set(right))
    rows = [(name, writing.get(name, 0), right.get(name, 0)) for name in names]
    rows.append(("paths resolved from the root by the correction", writing_resolutions, right_resolutions))
    fl.print_table("System calls of `corvexin correct` (icon folder present)", rows,
                   ("call", "writing run", "right run"))
    for problem in problems:
        print(f"PROBLEM {problem}")
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
