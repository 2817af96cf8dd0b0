"""Shared ground of the fault harnesses: temp roots for `corvexin correct`,
snapshots of what is on disk, and strace runs with fault injection.

Python 3 standard library only. Every path the harnesses write lies in a temp
folder of their own (on tmpfs when there is one); nothing touches the
machine's /lib or /usr/lib.
"""

import hashlib
import os
import re
import shutil
import stat
import struct
import subprocess
import sys
import tempfile
from dataclasses import dataclass

PLUGIN_PATH = "usr/lib/enigma2/python/Plugins/Extensions/Corvexin"
LIBRARIES = ("libcrypto.so.1.0.0", "libssl.so.1.0.0")
FOLDERS = ("lib", "usr/lib")
# The four destinations, relative to the root.
DESTINATIONS = tuple(f"{folder}/{name}" for folder in FOLDERS for name in LIBRARIES)
LIBRARY_MODE = 0o755
ERROR_PREFIXES = ("Corvexin - An error occurred: ", "Corvexin - Error removing symbolic link ")
# A temp file of the installer: ".<name>.corvexin-<16 hex digits>".
TEMP_NAME = re.compile(r"^\.(.+)\.corvexin-[0-9a-f]{16}$")


def fail(message):
    print(f"FAIL: {message}", file=sys.stderr)
    sys.exit(1)


def scratch_folder(prefix):
    """A fresh folder for temp roots, on tmpfs when there is one: fsync there
    costs nothing, and the harnesses run thousands of processes."""
    base = os.environ.get("CORVEXIN_FAULTS_TMP")
    if not base and os.access("/dev/shm", os.W_OK):
        base = "/dev/shm"
    return tempfile.mkdtemp(prefix=prefix, dir=base)


def stand_in_library(name, size):
    """Bytes of a stand-in library: clearly not a real one, never all equal."""
    seed = hashlib.sha256(name.encode()).digest()
    header = f"corvexin fault-harness stand-in for {name}\n".encode()
    body = bytearray(header)
    block = seed
    while len(body) < size:
        block = hashlib.sha256(block).digest()
        body += block
    return bytes(body[:size])


def write_file(path, data, mode=0o644):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as out:
        out.write(data)
    os.chmod(path, mode)


def elf_identity(path):
    """(class, byte order, machine) of the ELF file `path`, as its header
    gives them."""
    with open(path, "rb") as source:
        header = source.read(20)
    order = "<" if header[5] == 1 else ">"
    return header[4], header[5], struct.unpack(order + "H", header[18:20])[0]


def tiny_library(soname, body, identity):
    """A minimal ELF shared object of `identity` with DT_SONAME `soname`,
    then `body`, as the installer's checks take a real library (the same
    layout as testing/tiny_library.cpp)."""
    elf_class, byte_order, machine = identity
    wide = elf_class == 2
    order = "<" if byte_order == 1 else ">"
    word = "Q" if wide else "I"
    header, program_header = (64, 56) if wide else (52, 32)
    strings = b"\0" + soname.encode() + b"\0"
    strings_at = header + 2 * program_header
    size = 8 if wide else 4
    dynamic_at = -(-(strings_at + len(strings)) // size) * size
    dynamic_size = 8 * size
    total = dynamic_at + dynamic_size + len(body)
    out = b"\x7fELF" + bytes([elf_class, byte_order, 1]) + bytes(9)
    out += struct.pack(order + "HHI" + word * 3 + "IHHHHHH", 3, machine, 1, 0, header, 0, 0, header,
                       program_header, 2, 0, 0, 0)

    def segment(kind, offset, length):
        if wide:
            return struct.pack(order + "II" + "Q" * 6, kind, 4, offset, offset, offset, length, length, 0x1000)
        return struct.pack(order + "I" * 8, kind, offset, offset, offset, length, length, 4, 0x1000)

    out += segment(1, 0, total) + segment(2, dynamic_at, dynamic_size) + strings
    out += bytes(dynamic_at - len(out))
    out += struct.pack(order + word * 8, 5, strings_at, 10, len(strings), 14, 1, 0, 0)
    return out + body


def write_checksums(libs, sources):
    """libs/SHA256SUMS for the libraries {name: bytes}, as sha256sum writes it."""
    text = "".join(f"{hashlib.sha256(data).hexdigest()}  {name}\n" for name, data in sorted(sources.items()))
    write_file(os.path.join(libs, "SHA256SUMS"), text.encode())


class RootTemplate:
    """The plug-in folder of a build, laid out once; roots link its files in
    (hard links, so thousands of roots cost nothing), with the libraries
    replaced by small stand-ins of `sizes` bytes so that each copy still
    takes several reads and writes."""

    def __init__(self, plugin_folder, scratch, sizes=(300_001, 70_000)):
        self.folder = os.path.join(scratch, "template")
        shutil.copytree(plugin_folder, self.folder, symlinks=True)
        self.sources = {}
        libs = os.path.join(self.folder, "libs")
        # Real shared objects for the build's machine, as the installer
        # demands, of the given sizes.
        identity = elf_identity(os.path.join(libs, LIBRARIES[0]))
        for name, size in zip(LIBRARIES, sizes):
            data = tiny_library(name, stand_in_library(name, size), identity)[:size]
            write_file(os.path.join(libs, name), data, 0o644)
            self.sources[name] = data
        write_checksums(libs, self.sources)

    def make_root(self, root):
        """An empty root with the plug-in folder in place and empty /lib and
        /usr/lib."""
        shutil.copytree(self.folder, os.path.join(root, PLUGIN_PATH), symlinks=True, copy_function=os.link)
        for folder in FOLDERS:
            os.makedirs(os.path.join(root, folder), exist_ok=True)

    def source_digest(self, destination):
        return hashlib.sha256(self.sources[os.path.basename(destination)]).hexdigest()

    def installed(self, destination):
        """The entry a fully installed destination has in a snapshot."""
        return Entry("file", LIBRARY_MODE, self.source_digest(destination))


@dataclass(frozen=True)
class Entry:
    kind: str  # "file", "link", "dir", "other"
    mode: int = 0
    content: str = ""  # sha256 of a file, target of a link

    def __str__(self):
        if self.kind == "file":
            return f"file {self.mode:04o} sha256 {self.content[:12]}"
        if self.kind == "link":
            return f"link -> {self.content}"
        return self.kind


def entry_of(path):
    try:
        st = os.lstat(path)
    except FileNotFoundError:
        return None
    if stat.S_ISLNK(st.st_mode):
        return Entry("link", 0, os.readlink(path))
    if stat.S_ISREG(st.st_mode):
        with open(path, "rb") as f:
            return Entry("file", stat.S_IMODE(st.st_mode), hashlib.sha256(f.read()).hexdigest())
    if stat.S_ISDIR(st.st_mode):
        return Entry("dir", stat.S_IMODE(st.st_mode))
    return Entry("other", stat.S_IMODE(st.st_mode))


def snapshot(top):
    """Every entry under `top` (links not followed), by path relative to it."""
    entries = {}
    for folder, dirs, files in os.walk(top):
        for name in dirs + files:
            path = os.path.join(folder, name)
            entries[os.path.relpath(path, top)] = entry_of(path)
    return entries


def temp_files(snap):
    """The installer's temp files in a snapshot of a root."""
    return {path for path in snap if os.path.dirname(path) in FOLDERS and TEMP_NAME.match(os.path.basename(path))}


def error_lines(output):
    return [line for line in output.splitlines() if line.startswith(ERROR_PREFIXES)]


def run_correct(binary, root, timeout=60, env=None):
    return subprocess.run([binary, "correct", "--root", root], capture_output=True, text=True,
                          errors="replace", timeout=timeout, env=env)


# --- strace ----------------------------------------------------------------

# The error each call gets: what the call can really meet on a receiver (a
# full or read-only flash, a failing one, refused access). Creating a file
# gets the errors of a full and of a read-only file system.
ERRNOS = {
    "openat": ("EACCES",),
    "read": ("EIO",),
    "pread64": ("EIO",),
    "write": ("ENOSPC", "EIO"),
    "fchmod": ("EROFS",),
    "fchmodat": ("EROFS",),
    "fsync": ("EIO",),
    "fdatasync": ("EIO",),
    "rename": ("EROFS",),
    "renameat": ("EROFS",),
    "renameat2": ("EROFS",),
    "unlink": ("EACCES",),
    "unlinkat": ("EACCES",),
    "flock": ("ENOLCK",),
    "newfstatat": ("EACCES",),
    "fstat": ("EIO",),
    "statx": ("EACCES",),
    "readlinkat": ("EIO",),
    "getdents64": ("EIO",),
    "getrandom": ("ENOSYS",),  # kernels before 3.17
    "mmap": ("ENOMEM",),
}
CREATE_ERRNOS = ("ENOSPC", "EROFS")
# Calls that cannot fail the way the programs use them; they are only
# killed at. Any call in neither table stops the harness: a new call needs a
# decision.
KILL_ONLY = {
    "exit_group": "does not return",
    "munmap": "fails only for an address range that was never mapped",
    "fcntl": "F_GETFL and F_SETFD of a descriptor the process holds",
    "lseek": "rewinding a folder the process holds open",
    # Linux releases the descriptor even when close reports an error; an
    # injected error skips the call instead and leaks the descriptor (and a
    # lock held through it), which no kernel does.
    "close": "always releases the descriptor on Linux",
    # The kernel refuses to move the break by returning the old one, never an
    # error; an injected -1 reads to the C library as a break at the top of
    # memory. A refused allocation is tried through mmap above.
    "brk": "reports a refusal by its result, not by an error",
}

# The calls that touch files: the only ones faulted in a sanitizer build,
# whose runtime makes calls of its own in between (maps, and writes to a pipe
# to probe memory); faults in those would test the runtime, not the program.
FILE_CALLS = set(ERRNOS) - {"mmap"} | {"close"}
SANITIZED_HELP = "the program is a sanitizer build: fault only the calls that touch files"


def plan_cases(calls, start, sanitized, who):
    """The cases for every call from `start` on: SIGKILL at each, and each
    error of ERRNOS that fits it. Stops the harness on a call it has no
    decision for."""
    seen, cases, unknown = {}, [], set()
    for index, call in enumerate(calls):
        seen[call.name] = seen.get(call.name, 0) + 1
        if index < start or (sanitized and (call.name not in FILE_CALLS or "<pipe:" in call.text)):
            continue
        occurrence = seen[call.name]
        cases.append((Injection(call.name, occurrence), call.text))
        if call.name in ERRNOS:
            errnos = ERRNOS[call.name]
            if call.name == "openat" and "O_CREAT" in call.text:
                errnos = CREATE_ERRNOS
            for errno_name in errnos:
                cases.append((Injection(call.name, occurrence, errno_name), call.text))
        elif call.name not in KILL_ONLY:
            unknown.add(call.name)
    if unknown:
        fail(f"{who} now makes system calls the harness has no fault for: {sorted(unknown)}")
    return cases


def traced_environment(env):
    """The environment for a program run under strace. LeakSanitizer cannot
    run under ptrace: in a sanitizer build it is turned off there (the runs
    without strace still check for leaks)."""
    env = dict(os.environ if env is None else env)
    env["ASAN_OPTIONS"] = ":".join(filter(None, [env.get("ASAN_OPTIONS"), "detect_leaks=0"]))
    return env


STRACE_LINE = re.compile(r"^(?P<pid>\d+)\s+(?P<name>[a-z_0-9]+)\((?P<rest>.*)$")


@dataclass
class Call:
    name: str
    text: str  # the whole line, without the pid


def read_trace(path):
    """The system calls of a trace written with -f -o, in order. A call that
    strace split (<unfinished ...> / <... resumed>) counts once, where it
    started. The marker lines (+++ ... +++, --- ... ---) are left out."""
    calls = []
    with open(path, errors="replace") as trace:
        for line in trace:
            line = line.rstrip("\n")
            match = STRACE_LINE.match(line)
            if match and "resumed>" not in line.split("(", 1)[0]:
                calls.append(Call(match.group("name"), line[match.end("pid"):].strip()))
    return calls


def trace_clean_run(command, trace_path, decode_paths=True, env=None):
    """Runs `command` under strace, every call traced. Returns (completed
    process, calls)."""
    options = ["strace", "-f", "-qq", "-o", trace_path]
    if decode_paths:
        options.append("-yy")
    done = subprocess.run(options + ["--"] + command, capture_output=True, text=True, errors="replace",
                          timeout=120, env=traced_environment(env))
    return done, read_trace(trace_path)


@dataclass
class Injection:
    syscall: str
    occurrence: int  # N: the Nth call of `syscall` in the run, from 1
    errno: str = ""  # empty: SIGKILL at that call instead

    @property
    def killed(self):
        return not self.errno

    def describe(self):
        what = f"error={self.errno}" if self.errno else "signal=KILL"
        return f"{self.syscall}:{what}:when={self.occurrence}"


@dataclass
class InjectedRun:
    returncode: int
    stdout: str
    stderr: str
    injected: bool  # strace shows the fault at exactly the Nth call
    trace_note: str  # what the trace shows, for reports


def run_injected(command, injection, trace_path, timeout=20, env=None):
    """Runs `command` under strace with one fault, tracing only the faulted
    call, and checks from the trace that the fault hit exactly the Nth call.
    Error cases stop only at that call (seccomp-bpf); strace 6.1 delivers no
    injected signal in that mode, so kill cases stop at every call."""
    options = ["strace", "-f", "-qq", "-o", trace_path, "-e", f"trace={injection.syscall}",
               "-e", f"inject={injection.describe()}"]
    if not injection.killed:
        options.insert(1, "--seccomp-bpf")
    try:
        done = subprocess.run(options + ["--"] + command, capture_output=True, text=True, errors="replace",
                              timeout=timeout, env=traced_environment(env))
    except subprocess.TimeoutExpired as hung:
        return InjectedRun(None, hung.stdout or "", hung.stderr or "", False, f"hung for {timeout} s")
    with open(trace_path, errors="replace") as trace:
        lines = [line.rstrip("\n") for line in trace]
    calls = [line for line in lines if STRACE_LINE.match(line) and "resumed>" not in line.split("(", 1)[0]]
    if injection.killed:
        killed = any("+++ killed by SIGKILL" in line for line in lines)
        injected = killed and len(calls) == injection.occurrence and calls[-1].endswith("= ?")
        note = calls[-1] if calls else "(no call traced)"
        # The program's own exit status is lost to strace's: report the kill.
        code = -9 if killed else done.returncode
    else:
        marked = [i for i, line in enumerate(calls) if line.endswith("(INJECTED)")]
        injected = marked == [injection.occurrence - 1]
        note = calls[marked[0]] if marked else "(no injection in the trace)"
        code = done.returncode
    return InjectedRun(code, done.stdout, done.stderr, injected, note.split(None, 1)[-1] if note else note)


def print_table(title, rows, columns):
    """rows: list of tuples, first item a name, the rest counts."""
    widths = [max(len(str(x)) for x in col) for col in zip(columns, *rows)] if rows else [len(c) for c in columns]
    print(title)
    print("  " + "  ".join(str(c).ljust(w) if i == 0 else str(c).rjust(w) for i, (c, w) in enumerate(zip(columns, widths))))
    for row in rows:
        print("  " + "  ".join(str(c).ljust(w) if i == 0 else str(c).rjust(w) for i, (c, w) in enumerate(zip(row, widths))))
    sys.stdout.flush()
