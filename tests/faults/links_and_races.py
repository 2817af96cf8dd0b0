#!/usr/bin/env python3
"""Links, races and running programs against the real `corvexin correct`.

Scenarios (one per run, so each is its own CTest test):
  link-to-sentinel   each destination a link to a file outside its folder,
                     one of them outside the root: every such file unchanged
  planted-temp-name  a file, link, hard link, named pipe or folder standing at
                     the temp file's name, before the run or planted after
                     the stale ones were cleared: no write goes through it
  merged-usr         /lib a link to usr/lib: right, and nothing else written
  concurrent-runs    two runs started together, 200 times, watched while
                     they run: every destination always complete
  mapped-library     a process maps the old libraries and reads them through
                     100 corrections: it never dies and reads its old bytes
  short-io           every read and write short, every third one
                     interrupted (EINTR): every copy still byte for byte

usage: links_and_races.py SCENARIO CORVEXIN PLUGIN_FOLDER FAKE_RANDOM_LIBRARY SHORT_IO_LIBRARY
       links_and_races.py reader PATH...   (the mapping process itself)
"""

import hashlib
import mmap
import os
import shutil
import subprocess
import sys
import threading

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import faultlib as fl  # noqa: E402

ZERO_SUFFIX = ".corvexin-" + "0" * 16


class Scenario:
    def __init__(self, binary, plugin_folder, fake_random, short_io, scratch):
        self.binary = binary
        self.fake_random = fake_random
        self.short_io = short_io
        self.scratch = scratch
        self.template = fl.RootTemplate(plugin_folder, scratch)
        self.problems = []
        self.rows = []

    def check(self, condition, problem):
        if not condition:
            self.problems.append(problem)
        return condition

    def fresh_root(self, name):
        root = os.path.join(self.scratch, name)
        if os.path.exists(root):
            shutil.rmtree(root)
        self.template.make_root(root)
        return root

    def all_installed(self, root):
        return all(fl.entry_of(os.path.join(root, d)) == self.template.installed(d) for d in fl.DESTINATIONS)

    def expect_clean_run(self, root, label, env=None):
        run = fl.run_correct(self.binary, root, env=env)
        self.check(run.returncode == 0, f"{label}: exit {run.returncode}: {run.stderr.strip()}")
        self.check(not fl.error_lines(run.stdout), f"{label}: error lines:\n{run.stdout}")
        self.check(self.all_installed(root), f"{label}: not every destination installed")
        self.check(not fl.temp_files(fl.snapshot(root)), f"{label}: temp files left")
        return run


def unchanged_except(before, after, allowed):
    """The paths of `after` that differ from `before`, leaving out `allowed`."""
    return sorted(p for p in set(before) | set(after) if p not in allowed and before.get(p) != after.get(p))


def link_to_sentinel(s):
    root = s.fresh_root("root")
    outside = os.path.join(s.scratch, "outside")
    fl.write_file(f"{outside}/sentinel-abs", b"sentinel outside the root, absolute link\n", 0o644)
    fl.write_file(f"{outside}/sentinel-climb", b"sentinel outside the root, relative link\n", 0o644)
    fl.write_file(f"{root}/usr/share/sentinel", b"sentinel in /usr/share\n", 0o644)
    fl.write_file(f"{root}/etc/sentinel", b"sentinel in /etc\n", 0o600)
    links = {
        "lib/libcrypto.so.1.0.0": "/usr/share/sentinel",  # absolute, taken inside the root
        "lib/libssl.so.1.0.0": "../../../outside/sentinel-climb",  # climbs above the root
        "usr/lib/libcrypto.so.1.0.0": f"{outside}/sentinel-abs",  # the real path outside the root
        "usr/lib/libssl.so.1.0.0": "../../etc/sentinel",
    }
    for destination, target in links.items():
        os.symlink(target, os.path.join(root, destination))
    before = fl.snapshot(s.scratch)
    s.expect_clean_run(root, "links to sentinels")
    after = fl.snapshot(s.scratch)
    changed = unchanged_except(before, after, {os.path.join("root", d) for d in fl.DESTINATIONS})
    s.check(not changed, f"written besides the destinations: {changed}")
    s.rows.append(("links to files outside their folder", len(links), len(links) - len(changed), len(changed)))


PLANTS = {
    "link to a file outside the root": lambda s: f"link:{s.scratch}/outside/sentinel",
    "dangling link to a new path": lambda s: f"link:{s.scratch}/outside/created-through-a-link",
    "hard link to a file outside the root": lambda s: f"hardlink:{s.scratch}/outside/sentinel",
    "empty file": lambda s: "file",
    "named pipe": lambda s: "fifo",
    "folder": lambda s: "folder",
}


def plant_now(path, kind):
    if kind.startswith("link:"):
        os.symlink(kind[5:], path)
    elif kind.startswith("hardlink:"):
        os.link(kind[9:], path)
    elif kind == "file":
        fl.write_file(path, b"", 0o644)
    elif kind == "fifo":
        os.mkfifo(path, 0o644)
    elif kind == "folder":
        os.mkdir(path)


def preloading(library):
    """The environment that preloads `library`. A sanitizer build wants its
    runtime first; the libraries here only replace a few C library calls."""
    asan = ":".join(filter(None, [os.environ.get("ASAN_OPTIONS"), "verify_asan_link_order=0"]))
    return dict(os.environ, LD_PRELOAD=library, ASAN_OPTIONS=asan)


def planted_temp_name(s):
    outside = os.path.join(s.scratch, "outside")
    fl.write_file(f"{outside}/sentinel", b"sentinel: never written\n", 0o644)
    for label, make_kind in PLANTS.items():
        for timing in ("standing before the run", "planted after the stale ones were cleared"):
            case = f"{label}, {timing}"
            kind = make_kind(s)
            root = s.fresh_root("root")
            fl.write_file(f"{root}/lib/libcrypto.so.1.0.2", b"old crypto\n", 0o755)
            os.symlink("libcrypto.so.1.0.2", f"{root}/lib/libcrypto.so.1.0.0")
            for destination in fl.DESTINATIONS[1:]:
                fl.write_file(os.path.join(root, destination), b"old " + destination.encode(), 0o644)
            folders = [os.path.join(root, f) for f in fl.FOLDERS]
            env = preloading(s.fake_random)
            if timing.startswith("standing"):
                for folder in folders:
                    for name in fl.LIBRARIES:
                        plant_now(os.path.join(folder, f".{name}{ZERO_SUFFIX}"), kind)
            else:
                env.update(CORVEXIN_PLANT_FOLDERS=":".join(folders), CORVEXIN_PLANT_KIND=kind)
            before = fl.snapshot(s.scratch)
            run = fl.run_correct(s.binary, root, env=env)
            after = fl.snapshot(s.scratch)
            bad = []
            expected = 0 if s.all_installed(root) else 1
            if run.returncode != expected:
                bad.append(f"exit {run.returncode}, not {expected}: {run.stderr.strip()}")
            destinations = {os.path.join("root", d) for d in fl.DESTINATIONS}
            for destination in sorted(destinations):
                now, old = after.get(destination), before.get(destination)
                if now != old and now != s.template.installed(destination[5:]):
                    bad.append(f"{destination} is {now}")
                if now != s.template.installed(destination[5:]) and not fl.error_lines(run.stdout):
                    bad.append(f"{destination} not installed, and no error line")
            plants = {p for p in set(before) | set(after) if p.endswith(ZERO_SUFFIX)}
            changed = unchanged_except(before, after, destinations | plants)
            if changed:
                bad.append(f"written through the planted entry or elsewhere: {changed}")
            untouched = {hashlib.sha256(b"").hexdigest(), hashlib.sha256(b"sentinel: never written\n").hexdigest()}
            for plant in sorted(p for p in after if p in plants):
                entry = after[plant]
                if (plant in before and entry != before[plant]) or (entry.kind == "file" and entry.content not in untouched):
                    bad.append(f"the planted {plant} changed: {before.get(plant)} -> {entry}")
            if os.path.lexists(f"{outside}/created-through-a-link"):
                bad.append("a file was created through the dangling link")
            rerun = fl.run_correct(s.binary, root)
            if rerun.returncode != 0 or fl.error_lines(rerun.stdout) or not s.all_installed(root):
                bad.append(f"the clean rerun did not install everything:\n{rerun.stdout}")
            left = [p for p in fl.temp_files(fl.snapshot(root)) if kind != "folder"]
            if left:
                bad.append(f"entries left at temp names after the clean rerun: {left}")
            with open(f"{outside}/sentinel", "rb") as f:
                if f.read() != b"sentinel: never written\n":
                    bad.append("the sentinel changed")
            for problem in bad:
                s.problems.append(f"{case}: {problem}")
            s.rows.append((case, 1, 0 if bad else 1, 1 if bad else 0))


def merged_usr(s):
    root = s.fresh_root("root")
    os.rmdir(os.path.join(root, "lib"))
    os.symlink("usr/lib", os.path.join(root, "lib"))
    fl.write_file(f"{root}/usr/lib/libcrypto.so.1.0.2", b"old crypto\n", 0o755)
    os.symlink("libcrypto.so.1.0.2", f"{root}/usr/lib/libcrypto.so.1.0.0")
    fl.write_file(f"{root}/usr/lib/libssl.so.1.0.0", b"old ssl\n", 0o644)
    before = fl.snapshot(s.scratch)
    trace = os.path.join(s.scratch, "merged.trace")
    done, calls = fl.trace_clean_run([s.binary, "correct", "--root", root], trace)
    after = fl.snapshot(s.scratch)
    s.check(done.returncode == 0 and not fl.error_lines(done.stdout), f"merged /usr: the run failed:\n{done.stdout}")
    expected_output = (
        "-" * 49 + "\nCorvexin Action started...\nCorvexin - Removing symbolic link: /lib/libcrypto.so.1.0.0\n"
        + "Corvexin - Copying libs to destination_folder -  /usr/lib/\n" * 2
        + "Corvexin - Copying libs to destination_folder -  /lib/\n" * 2 + "-" * 49 + "\n"
        + "-" * 49 + "\nCorvexin Action started...\n"
        + "Corvexin - Copying libs to destination_folder -  /usr/lib/\n" * 2
        + "Corvexin - Copying libs to destination_folder -  /lib/\n" * 2 + "-" * 49 + "\n")
    s.check(done.stdout == expected_output, f"merged /usr: the progress lines differ:\n{done.stdout}")
    for name in fl.LIBRARIES:
        s.check(after.get(f"root/usr/lib/{name}") == s.template.installed(name), f"merged /usr: {name} not installed")
    changed = unchanged_except(before, after, {f"root/usr/lib/{name}" for name in fl.LIBRARIES} | {"merged.trace"})
    s.check(not changed, f"merged /usr: written elsewhere: {changed}")
    s.check(after.get("root/lib") == fl.Entry("link", 0, "usr/lib"), "merged /usr: /lib is no longer the link")
    # The trace agrees: every name created, renamed or removed is in usr/lib.
    usr_lib = os.path.join(root, "usr/lib")
    for call in calls:
        if call.name in ("renameat", "unlinkat") or (call.name == "openat" and "O_CREAT" in call.text):
            s.check(f"<{usr_lib}>" in call.text.split(",")[0], f"merged /usr: a write outside usr/lib: {call.text}")
    s.rows.append(("/lib a link to usr/lib", 1, 0 if s.problems else 1, 1 if s.problems else 0))


def break_image(root):
    """Puts the broken image back: links, a stale file, a wrong mode."""
    for destination in fl.DESTINATIONS:
        path = os.path.join(root, destination)
        if os.path.lexists(path):
            os.unlink(path)
    fl.write_file(f"{root}/lib/libcrypto.so.1.0.2", b"old crypto 1.0.2\n", 0o755)
    os.symlink("libcrypto.so.1.0.2", f"{root}/lib/libcrypto.so.1.0.0")
    fl.write_file(f"{root}/lib/libssl.so.1.0.0", b"a stale libssl\n" * 50, 0o644)
    # Relative: the watcher follows it on the real file system.
    os.symlink("../../lib/libcrypto.so.1.0.2", f"{root}/usr/lib/libcrypto.so.1.0.0")
    with open(f"{root}/{fl.PLUGIN_PATH}/libs/libssl.so.1.0.0", "rb") as f:
        fl.write_file(f"{root}/usr/lib/libssl.so.1.0.0", f.read(), 0o644)


def observe(root, template, allowed, stop, seen):
    """Reads the destinations over and over until `stop` is set; records
    whatever is neither an allowed old state nor the installed one."""
    sources = {name: template.sources[name] for name in fl.LIBRARIES}
    while not stop.is_set():
        for destination in fl.DESTINATIONS:
            path = os.path.join(root, destination)
            try:
                with open(path, "rb") as f:
                    mode = os.fstat(f.fileno()).st_mode & 0o7777
                    data = f.read()
            except FileNotFoundError:
                seen.append(f"{destination} missing")
                continue
            name = os.path.basename(destination)
            if (data, mode) != (sources[name], fl.LIBRARY_MODE) and (data, mode) not in allowed[destination]:
                seen.append(f"{destination}: {len(data)} bytes, mode {mode:04o}")
            seen.append(None)  # one good observation


def concurrent_runs(s, rounds=200):
    root = s.fresh_root("root")
    break_image(root)
    allowed = {}
    for destination in fl.DESTINATIONS:  # what each name shows before its replacement
        with open(os.path.join(root, destination), "rb") as f:
            allowed[destination] = {(f.read(), os.stat(os.path.join(root, destination)).st_mode & 0o7777)}
    lost = 0
    observations = 0
    for round_number in range(rounds):
        break_image(root)
        stop, seen = threading.Event(), []
        watcher = threading.Thread(target=observe, args=(root, s.template, allowed, stop, seen))
        watcher.start()
        command = [s.binary, "correct", "--root", root]
        runs = [subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True) for _ in range(2)]
        outputs = [run.communicate(timeout=60) for run in runs]
        stop.set()
        watcher.join()
        bad = [x for x in seen if x is not None]
        observations += len(seen)
        for run, (out, err) in zip(runs, outputs):
            if run.returncode != 0 or fl.error_lines(out):
                bad.append(f"a run exited {run.returncode}:\n{out}{err}")
        if not s.all_installed(root):
            bad.append("not every destination installed after both runs")
        if fl.temp_files(fl.snapshot(root)):
            bad.append(f"temp files left: {fl.temp_files(fl.snapshot(root))}")
        if bad:
            lost += 1
            s.problems.append(f"round {round_number}: " + "; ".join(sorted(set(bad))[:5]))
    s.rows.append((f"two runs at once ({observations} reads while they ran)", rounds, rounds - lost, lost))


def reader(paths):
    """The mapping process: maps `paths`, says so, reads every byte of every
    mapping until its standard input closes, then prints how many passes it
    made and how many found other bytes than at first. SIGBUS kills it."""
    maps = []
    for path in paths:
        with open(path, "rb") as f:
            maps.append(mmap.mmap(f.fileno(), 0, prot=mmap.PROT_READ))
    first = [hashlib.sha256(m).hexdigest() for m in maps]
    print("mapped", flush=True)
    passes = changed = 0
    stop = threading.Event()
    threading.Thread(target=lambda: (sys.stdin.read(), stop.set()), daemon=True).start()
    while not stop.is_set():
        for m, digest in zip(maps, first):
            changed += hashlib.sha256(m).hexdigest() != digest
        passes += 1
    print(f"{passes} {changed}", flush=True)


def mapped_library(s, corrections=100):
    root = s.fresh_root("root")
    old = {d: fl.stand_in_library("old " + d, 400_000 + 4096 * i) for i, d in enumerate(fl.DESTINATIONS)}
    for destination, data in old.items():  # longer than the new ones: a cut would leave pages unbacked
        fl.write_file(os.path.join(root, destination), data, 0o755)
    paths = [os.path.join(root, d) for d in fl.DESTINATIONS]
    process = subprocess.Popen([sys.executable, os.path.abspath(__file__), "reader", *paths],
                               stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    s.check(process.stdout.readline().strip() == "mapped", "the reader did not map the libraries")
    done = 0
    for number in range(corrections):
        run = fl.run_correct(s.binary, root)
        if s.check(run.returncode == 0 and not fl.error_lines(run.stdout) and s.all_installed(root),
                   f"correction {number} failed:\n{run.stdout}{run.stderr}"):
            done += 1
        # Make every destination need its replacement again.
        for index, path in enumerate(paths):
            if (number + index) % 3 == 0:
                os.unlink(path)
                os.symlink("/nowhere", path)
            else:
                os.chmod(path, 0o644)
        s.check(process.poll() is None, f"the reader died during correction {number}: {process.returncode}")
    process.stdin.close()
    result = process.stdout.readline().split()
    process.wait(timeout=60)
    alive = s.check(process.returncode == 0, f"the reader ended with {process.returncode} (-7 is SIGBUS)")
    if alive and s.check(len(result) == 2, f"the reader said {result}"):
        passes, changed = map(int, result)
        s.check(changed == 0, f"the reader saw other bytes {changed} times in {passes} passes")
        s.check(passes >= 10, f"the reader read only {passes} times")
    s.rows.append((f"a mapping process through {corrections} corrections", corrections, done if alive else 0,
                   corrections - done if alive else corrections))


def short_io(s):
    root, reference = s.fresh_root("root"), s.fresh_root("reference")
    break_image(root)
    break_image(reference)
    for state in ("a broken image", "everything right already"):
        before = fl.snapshot(root)
        run = fl.run_correct(s.binary, root, env=preloading(s.short_io))
        expected = fl.run_correct(s.binary, reference).stdout
        bad = []
        if run.returncode != 0 or fl.error_lines(run.stdout):
            bad.append(f"exit {run.returncode}:\n{run.stdout}{run.stderr}")
        if run.stdout != expected:
            bad.append(f"progress lines differ from a run without the faults:\n{run.stdout}")
        if not s.all_installed(root):
            bad.append("not every destination installed byte for byte")
        if fl.temp_files(fl.snapshot(root)):
            bad.append("temp files left")
        after = fl.snapshot(root)
        changed = unchanged_except(before, after, set(fl.DESTINATIONS))
        if changed:
            bad.append(f"written elsewhere: {changed}")
        s.problems += [f"{state}: {problem}" for problem in bad]
        s.rows.append((f"short, interrupted reads and writes, {state}", 1, 0 if bad else 1, 1 if bad else 0))


SCENARIOS = {
    "link-to-sentinel": link_to_sentinel,
    "planted-temp-name": planted_temp_name,
    "merged-usr": merged_usr,
    "concurrent-runs": concurrent_runs,
    "mapped-library": mapped_library,
    "short-io": short_io,
}


def main():
    if len(sys.argv) >= 3 and sys.argv[1] == "reader":
        reader(sys.argv[2:])
        return
    if len(sys.argv) != 6 or sys.argv[1] not in SCENARIOS:
        fl.fail(__doc__)
    scenario, binary, plugin_folder, fake_random, short_io_library = sys.argv[1:]
    scratch = fl.scratch_folder("corvexin-races-")
    try:
        s = Scenario(binary, plugin_folder, fake_random, short_io_library, scratch)
        SCENARIOS[scenario](s)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    fl.print_table(scenario, s.rows, ("case", "runs", "survived", "lost"))
    for problem in s.problems:
        print(f"PROBLEM {problem}")
    sys.exit(1 if s.problems else 0)


if __name__ == "__main__":
    main()
