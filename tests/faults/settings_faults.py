#!/usr/bin/env python3
"""The settings file under faults: configfile.save() (the settings_saver
program) run under strace, with an error injected at, and separately SIGKILL
at, every occurrence of every system call from its first look at the root on.
After each case the settings file is the old content or the new, byte for
byte with its mode, never empty or cut; a save that exits 0 wrote the new
content; a failed one says so naming the file; a clean rerun saves it and
leaves no temp file.

usage: settings_faults.py SETTINGS_SAVER [--jobs N] [--sanitized]
"""

import argparse
import concurrent.futures
import os
import shutil
import sys
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import faultlib as fl  # noqa: E402

SETTINGS = "etc/enigma2/settings"
OURS = "config.plugins.corvexin.autocorrection"


def old_and_new():
    """Another plug-ins' settings, many of them, and the same with ours set."""
    others = [f"config.plugins.other{i % 7}.item{i:04d}=value {i} " + "x" * (i % 50 + 1) for i in range(400)]
    others += ["config.av.videomode.HDMI=1080i", "config.misc.firstrun=false", "config.osd.language=de_DE"]
    old = sorted(others, key=lambda line: (line.split("=")[0].lower(), line.split("=")[0]))
    new = sorted(others + [f"{OURS}=true"], key=lambda line: (line.split("=")[0].lower(), line.split("=")[0]))
    return ("\n".join(old) + "\n").encode(), ("\n".join(new) + "\n").encode()


OLD, NEW = old_and_new()


def make_root(root):
    fl.write_file(os.path.join(root, SETTINGS), OLD, 0o644)


def settings_state(root):
    """(content, mode) of the settings file, and the temp files beside it."""
    folder = os.path.join(root, os.path.dirname(SETTINGS))
    temps = {name for name in os.listdir(folder) if fl.TEMP_NAME.match(name)}
    entry = fl.entry_of(os.path.join(root, SETTINGS))
    if entry is None or entry.kind != "file":
        return None, temps
    with open(os.path.join(root, SETTINGS), "rb") as f:
        return (f.read(), entry.mode), temps


def plan(saver, scratch, sanitized):
    root = os.path.join(scratch, "clean")
    make_root(root)
    done, calls = fl.trace_clean_run([saver, root, "true"], os.path.join(scratch, "clean.trace"))
    if done.returncode != 0 or settings_state(root)[0] != (NEW, 0o644):
        fl.fail(f"the clean save failed ({done.returncode}): {done.stderr}")
    start = next((i for i, c in enumerate(calls) if root in c.text), None)
    cases = fl.plan_cases(calls, start, sanitized, "the save")
    shutil.rmtree(root)
    return cases


def run_case(saver, scratch, number, injection):
    root = os.path.join(scratch, f"case{number}")
    make_root(root)
    run = fl.run_injected([saver, root, "true"], injection, root + ".trace")
    state, temps = settings_state(root)
    lost, failures = [], []
    if not run.injected:
        failures.append(f"strace did not report the fault: {run.trace_note}")
    if state not in ((OLD, 0o644), (NEW, 0o644)):
        described = "missing" if state is None else f"{len(state[0])} bytes, mode {state[1]:04o}"
        lost.append(f"the settings file is neither the old nor the new one: {described}")
    if not injection.killed:
        if run.returncode == 0 and state != (NEW, 0o644):
            failures.append("the save exited 0 but the file does not hold the new settings")
        elif run.returncode == 1 and "settings file '/etc/enigma2/settings'" not in run.stderr:
            failures.append(f"the error does not name the settings file: {run.stderr.strip()}")
        elif run.returncode not in (0, 1):
            failures.append(f"exit {run.returncode}: {run.stderr.strip()}")
        if temps and injection.syscall not in ("unlinkat", "unlink"):
            failures.append(f"temp file left: {sorted(temps)}")
    rerun = fl.subprocess.run([saver, root, "true"], capture_output=True, text=True, timeout=60)
    state, temps = settings_state(root)
    if rerun.returncode != 0 or state != (NEW, 0o644):
        lost.append(f"the clean rerun did not save ({rerun.returncode}): {rerun.stderr.strip()}")
    if temps:
        lost.append(f"temp files left after the rerun: {sorted(temps)}")
    shutil.rmtree(root)
    os.unlink(root + ".trace")
    return lost, failures


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("saver")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    parser.add_argument("--sanitized", action="store_true", help=fl.SANITIZED_HELP)
    args = parser.parse_args()
    started = time.monotonic()
    scratch = fl.scratch_folder("corvexin-settings-")
    table, problems = {}, []
    try:
        cases = plan(args.saver, scratch, args.sanitized)
        print(f"{len(cases)} cases on {args.jobs} workers", flush=True)
        with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
            futures = {pool.submit(run_case, args.saver, scratch, n, inj): (inj, text)
                       for n, (inj, text) in enumerate(cases)}
            for future in concurrent.futures.as_completed(futures):
                injection, text = futures[future]
                lost, failures = future.result()
                row = table.setdefault(injection.syscall, [0, 0, 0, 0, 0])
                row[0 if injection.killed else 1] += 1
                row[3 if lost else 4 if failures else 2] += 1
                if lost or failures:
                    problems.append(f"{injection.describe()} [{text}]\n    " + "\n    ".join(lost + failures))
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    rows = [(name, r[0] + r[1], r[0], r[1], r[2], r[3], r[4]) for name, r in sorted(table.items())]
    rows.append(("total", *[sum(r[i] for r in rows) for i in range(1, 7)]))
    fl.print_table("Faults in configfile.save() (each case: one fault, then a clean rerun)", rows,
                   ("system call", "cases", "killed", "errors", "survived", "lost", "failed"))
    print(f"took {time.monotonic() - started:.0f} s")
    for problem in sorted(problems):
        print(f"PROBLEM {problem}")
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
