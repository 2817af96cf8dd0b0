#!/usr/bin/env python3
"""Fault injection on the real `corvexin correct`.

A clean run on a broken image (links under the library names, a stale file,
a right file with the wrong mode, a temp file an earlier run left) is traced
once. Then, for every system call the installer makes (everything after its
first progress line) and for every occurrence N of it, the run is repeated
under strace twice: once with an error that fits the call injected at the Nth
call, once killed with SIGKILL there. After each case:
  - every destination is exactly as before or fully installed (a regular file
    with the source's bytes and mode 0755); every other entry of the root (the
    files the links pointed to, the sources) is unchanged;
  - when not killed: exit 0 when all four are installed and no error line was
    written, 1 when any is not (either is honest when the run met the fault and
    reported it), and a
    destination left uninstalled comes with an error line (unless the fault
    hit the progress line itself);
  - a clean rerun installs all four and leaves no temp file.
A case whose fault strace did not report fails. Prints a table per system
call and exits 1 on any loss or failed check.

usage: installer_faults.py CORVEXIN PLUGIN_FOLDER [--jobs N] [--only SYSCALL] [--sanitized]
"""

import argparse
import concurrent.futures
import os
import re
import shutil
import sys
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import faultlib as fl  # noqa: E402

def arrange_broken_image(root):
    """The starting state of every case: each destination in a different
    wrong state, and files the links point to."""
    w = fl.write_file
    w(f"{root}/lib/libcrypto.so.1.0.2", b"old crypto 1.0.2, a link's target\n", 0o755)
    os.symlink("libcrypto.so.1.0.2", f"{root}/lib/libcrypto.so.1.0.0")
    w(f"{root}/lib/libssl.so.1.0.0", b"a stale libssl, not the plug-in's\n" * 100, 0o644)
    w(f"{root}/lib/libssl.so.1.0.2", b"old ssl 1.0.2, an absolute link's target\n", 0o755)
    os.symlink("/lib/libssl.so.1.0.2", f"{root}/usr/lib/libssl.so.1.0.0")
    with open(f"{root}/{fl.PLUGIN_PATH}/libs/libcrypto.so.1.0.0", "rb") as f:
        w(f"{root}/usr/lib/libcrypto.so.1.0.0", f.read(), 0o644)  # right bytes, wrong mode
    w(f"{root}/usr/lib/.libssl.so.1.0.0.corvexin-0123456789abcdef", b"half a library", 0o600)


def plan(binary, template, scratch, sanitized):
    """Traces a clean run on the broken image; returns the cases."""
    root = os.path.join(scratch, "clean")
    template.make_root(root)
    arrange_broken_image(root)
    done, calls = fl.trace_clean_run([binary, "correct", "--root", root], os.path.join(scratch, "clean.trace"))
    if done.returncode != 0 or fl.error_lines(done.stdout):
        fl.fail(f"the clean run under strace failed ({done.returncode}):\n{done.stdout}{done.stderr}")
    for destination in fl.DESTINATIONS:
        if fl.entry_of(os.path.join(root, destination)) != template.installed(destination):
            fl.fail(f"the clean run did not install {destination}")
    start = next((i for i, c in enumerate(calls) if re.match(r"write\(1[<,]", c.text)), None)
    if start is None:
        fl.fail("no progress line in the clean trace")
    cases = fl.plan_cases(calls, start, sanitized, "the installer")
    # The calls after the last progress line: the check that all four are
    # right, which sets the exit code.
    end = max(i for i, c in enumerate(calls) if re.match(r"write\(1[<,]", c.text))
    seen, checking = {}, set()
    for index, call in enumerate(calls):
        seen[call.name] = seen.get(call.name, 0) + 1
        if index > end:
            checking.add((call.name, seen[call.name]))
    shutil.rmtree(root)
    return cases, checking


def run_case(binary, template, scratch, number, injection, clean_text, checking):
    """Returns (lost, failures): lost is a list of texts about lost or
    partial data, failures about other broken promises."""
    root = os.path.join(scratch, f"case{number}")
    template.make_root(root)
    arrange_broken_image(root)
    before = fl.snapshot(root)
    run = fl.run_injected([binary, "correct", "--root", root], injection, root + ".trace")
    after = fl.snapshot(root)
    lost, failures = [], []

    if not run.injected:
        failures.append(f"strace did not report the fault at call {injection.occurrence}: {run.trace_note}")
    for destination in fl.DESTINATIONS:
        old, now, new = before.get(destination), after.get(destination), template.installed(destination)
        if now != old and now != new:
            lost.append(f"{destination} is {now}, neither as before ({old}) nor installed")
    temps_before, temps_after = fl.temp_files(before), fl.temp_files(after)
    for path in sorted(set(before) | set(after)):
        if path in fl.DESTINATIONS or path in temps_before | temps_after:
            continue
        if before.get(path) != after.get(path):
            lost.append(f"{path} changed: {before.get(path)} -> {after.get(path)}")
    if not injection.killed:
        uninstalled = [d for d in fl.DESTINATIONS if after.get(d) != template.installed(d)]
        # The exit code tells whether all four are right at the end; a fault
        # in that final check leaves the run unable to say so, and 1 is
        # honest then too. 0 never comes with a destination left wrong.
        expected = {1} if uninstalled else {0}
        # A fault the run met and reported as an error line makes it unable to
        # vouch for the result, even when the destinations came out right.
        if fl.error_lines(run.stdout):
            expected.add(1)
        if (injection.syscall, injection.occurrence) in checking:
            expected.add(1)
        if run.returncode not in expected:
            failures.append(f"exit {run.returncode}, not {' or '.join(map(str, sorted(expected)))}; "
                            f"stderr: {run.stderr.strip()}")
        progress_hit = injection.syscall == "write" and re.match(r"write\(1[<,]", clean_text)
        if uninstalled and not fl.error_lines(run.stdout) and not progress_hit:
            failures.append(f"{', '.join(uninstalled)} not installed, and no error line:\n{run.stdout}")
        left = temps_after - temps_before
        if left and injection.syscall not in ("unlinkat", "unlink"):
            failures.append(f"temp file left after a reported failure: {sorted(left)}")

    rerun = fl.run_correct(binary, root)
    final = fl.snapshot(root)
    if rerun.returncode != 0 or fl.error_lines(rerun.stdout):
        lost.append(f"the clean rerun failed ({rerun.returncode}):\n{rerun.stdout}{rerun.stderr}")
    for destination in fl.DESTINATIONS:
        if final.get(destination) != template.installed(destination):
            lost.append(f"after the rerun {destination} is {final.get(destination)}")
    if fl.temp_files(final):
        lost.append(f"temp files left after the rerun: {sorted(fl.temp_files(final))}")

    shutil.rmtree(root)
    os.unlink(root + ".trace")
    return lost, failures


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("binary")
    parser.add_argument("plugin_folder")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    parser.add_argument("--only", help="only this system call")
    parser.add_argument("--sanitized", action="store_true", help=fl.SANITIZED_HELP)
    args = parser.parse_args()

    started = time.monotonic()
    scratch = fl.scratch_folder("corvexin-faults-")
    try:
        template = fl.RootTemplate(args.plugin_folder, scratch)
        cases, checking = plan(args.binary, template, scratch, args.sanitized)
        if args.only:
            cases = [c for c in cases if c[0].syscall == args.only]
        print(f"{len(cases)} cases on {args.jobs} workers", flush=True)

        table = {}
        problems = []
        with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
            futures = {pool.submit(run_case, args.binary, template, scratch, n, inj, text, checking): (inj, text)
                       for n, (inj, text) in enumerate(cases)}
            for future in concurrent.futures.as_completed(futures):
                injection, text = futures[future]
                lost, failures = future.result()
                row = table.setdefault(injection.syscall, [0, 0, 0, 0, 0])
                row[0 if injection.killed else 1] += 1
                if lost:
                    row[3] += 1
                elif failures:
                    row[4] += 1
                else:
                    row[2] += 1
                if lost or failures:
                    problems.append(f"{injection.describe()} [{text}]\n    " + "\n    ".join(lost + failures))
    finally:
        shutil.rmtree(scratch, ignore_errors=True)

    rows = [(name, r[0] + r[1], r[0], r[1], r[2], r[3], r[4]) for name, r in sorted(table.items())]
    total = [sum(r[i] for r in rows) for i in range(1, 7)]
    rows.append(("total", *total))
    fl.print_table("Fault injection on `corvexin correct` (each case: one fault, then a clean rerun)", rows,
                   ("system call", "cases", "killed", "errors", "survived", "lost", "failed"))
    print(f"took {time.monotonic() - started:.0f} s")
    for problem in sorted(problems):
        print(f"PROBLEM {problem}")
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
