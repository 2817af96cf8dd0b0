#!/usr/bin/env python3
"""Power-cut order: from strace traces of a clean `corvexin correct` on a
broken image and of a settings save, checks for every file installed and for
the settings file that its data reaches the disk before its name changes:

  temp file created in the destination's folder with O_CREAT|O_EXCL|O_NOFOLLOW
  and mode 0600 -> written -> mode set on the descriptor -> fsync of the temp
  file -> renamed over the name -> fsync of the folder, before the program
  reports anything more than a copy line (a banner, an error line) and before
  the process ends.

Several renames into one folder may share the one fsync of that folder that
follows the last of them.

usage: power_cut_order.py CORVEXIN PLUGIN_FOLDER SETTINGS_SAVER
"""

import os
import re
import shutil
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import faultlib as fl  # noqa: E402
from installer_faults import arrange_broken_image  # noqa: E402

# A descriptor as strace -yy shows it: 5</path/of/it>
DESCRIPTOR = re.compile(r"^(\d+)<(.*)>$")


def first_argument(call):
    match = re.match(r"^\w+\((\d+<[^>]*>)", call.text)
    return match.group(1) if match else ""


def descriptor_path(argument):
    match = DESCRIPTOR.match(argument)
    return match.group(2) if match else None


# A progress line that reports: the banners that open and close a pass, and
# the error lines. Only the copy lines may come between a rename and the
# fsync of its folder.
REPORT = re.compile(r'^write\(1<[^>]*>, "(-----|Corvexin - An error|Corvexin - Error)')


def check_order(calls, expected_renames, mode):
    """Returns the problems found; `expected_renames` is the set of real paths
    that must be renamed into place, `mode` their final mode (octal text)."""
    problems = []
    temps = {}  # real temp path -> what happened to it so far
    renamed = {}  # destination -> index of its rename, waiting for the folder's fsync
    done = set()
    for index, call in enumerate(calls):
        if call.name == "write" and REPORT.match(call.text):
            for waiting in renamed:
                problems.append(f"{waiting}: its folder was not synced before the next report: {call.text}")
            renamed = {}
        elif call.name == "openat" and "O_CREAT" in call.text:
            result = call.text.rsplit(" = ", 1)[1]
            path = descriptor_path(result.split()[0])
            if path is None or not fl.TEMP_NAME.match(os.path.basename(path)):
                continue
            flags = call.text.split(", ")[2]
            for flag in ("O_CREAT", "O_EXCL", "O_NOFOLLOW"):
                if flag not in flags:
                    problems.append(f"{path}: created without {flag}: {call.text}")
            if not call.text.split(")", 1)[0].endswith(", 0600"):
                problems.append(f"{path}: not created with mode 0600: {call.text}")
            temps[path] = {"written": False, "mode": False, "synced": False}
        elif call.name in ("write", "fchmod", "fsync", "fdatasync"):
            path = descriptor_path(first_argument(call))
            if path in temps:
                state = temps[path]
                if call.name == "write":
                    state["written"], state["synced"] = True, False
                elif call.name == "fchmod":
                    if not call.text.split(")", 1)[0].endswith(f", {mode}"):
                        problems.append(f"{path}: mode set is not {mode}: {call.text}")
                    state["mode"], state["synced"] = True, False
                elif call.text.endswith("= 0"):
                    state["synced"] = True
            elif call.name == "fsync" and path is not None and call.text.endswith("= 0"):
                for destination in [d for d in renamed if os.path.dirname(d) == path]:
                    del renamed[destination]
                    done.add(destination)
        elif call.name in ("renameat", "renameat2") and call.text.endswith("= 0"):
            arguments = call.text.split("(", 1)[1].split(", ")
            folder = descriptor_path(arguments[0])
            source = os.path.join(folder, arguments[1].strip('"'))
            destination = os.path.join(descriptor_path(arguments[2]), arguments[3].split(")")[0].strip('"'))
            state = temps.pop(source, None)
            if state is None:
                problems.append(f"rename of something that is no fresh temp file: {call.text}")
                continue
            if not state["written"]:
                problems.append(f"{destination}: renamed into place with nothing written")
            if not state["mode"]:
                problems.append(f"{destination}: renamed before its mode was set")
            if not state["synced"]:
                problems.append(f"{destination}: renamed before the temp file's data and mode were synced")
            renamed[destination] = index
        elif call.name == "exit_group":
            break
    for waiting in renamed:
        problems.append(f"{waiting}: its folder was not synced after the rename, before the end")
    missing = expected_renames - done - set(renamed)
    for destination in sorted(missing):
        problems.append(f"{destination}: never renamed into place")
    return problems, done


def self_check(calls, expected, mode):
    """The checker must see each step that goes missing: the trace is checked
    again with each fsync and each fchmod left out in turn. Returns the
    mutations it did not catch."""
    blind = []
    for index, call in enumerate(calls):
        if call.name in ("fsync", "fchmod"):
            problems, _ = check_order(calls[:index] + calls[index + 1:], expected, mode)
            if not problems:
                blind.append(f"a trace without {call.text} passed")
    return blind


def main():
    if len(sys.argv) != 4:
        fl.fail(__doc__)
    binary, plugin_folder, saver = sys.argv[1:]
    scratch = fl.scratch_folder("corvexin-order-")
    failures = []
    rows = []
    try:
        template = fl.RootTemplate(plugin_folder, scratch)
        root = os.path.join(scratch, "root")
        template.make_root(root)
        arrange_broken_image(root)
        done, calls = fl.trace_clean_run([binary, "correct", "--root", root], os.path.join(scratch, "correct.trace"))
        if done.returncode != 0 or fl.error_lines(done.stdout):
            fl.fail(f"the clean run failed:\n{done.stdout}{done.stderr}")
        expected = {os.path.join(root, d) for d in fl.DESTINATIONS}
        problems, synced = check_order(calls, expected, "0755")
        rows.append(("corvexin correct: libraries", len(expected), len(synced), len(problems)))
        failures += problems + self_check(calls, expected, "0755")

        settings = os.path.join(root, "etc/enigma2/settings")
        fl.write_file(settings, b"config.plugins.other.x=1\nconfig.zzz=last\n", 0o644)
        done, calls = fl.trace_clean_run([saver, root, "true"], os.path.join(scratch, "save.trace"))
        if done.returncode != 0:
            fl.fail(f"the settings save failed:\n{done.stderr}")
        problems, synced = check_order(calls, {settings}, "0644")
        rows.append(("configfile.save(): settings", 1, len(synced), len(problems)))
        failures += problems + self_check(calls, {settings}, "0644")
    finally:
        shutil.rmtree(scratch, ignore_errors=True)

    fl.print_table("Power-cut order (temp written, mode set, fsync, rename, fsync of the folder)", rows,
                   ("trace", "files", "in order", "problems"))
    for failure in failures:
        print(f"PROBLEM {failure}")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
