"""Takes an .ipk apart as opkg does: the ar archive by hand, its tars with
Python's tarfile. Python 3 standard library only, so that nothing of the
tools that made the package reads it back.

Also the small helpers the packaging tests share.
"""

import gzip
import io
import os
import subprocess
import sys
import tarfile
import tempfile
from dataclasses import dataclass

PACKAGE = "enigma2-plugin-extensions-corvexin"
ARCHITECTURES = ("cortexa15hf-neon-vfpv4", "cortexa9hf-neon", "cortexa7hf-vfp", "armv7ahf-neon")
PLUGIN_PATH = "usr/lib/enigma2/python/Plugins/Extensions/Corvexin"
LIBRARIES = ("libcrypto.so.1.0.0", "libssl.so.1.0.0")
TEST_LIBRARY_MARKER = b"CORVEXIN TEST LIBRARY "
STAND_IN_MARKER = b"CORVEXIN STAND-IN FOR "
AR_MAGIC = b"!<arch>\n"
GNU_TAR_MAGIC = b"ustar  \x00"  # magic and version of GNU tar's own format


class Failed(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failed(message)


@dataclass
class ArMember:
    name: str
    mtime: int
    uid: int
    gid: int
    mode: int
    data: bytes


def read_ar(data):
    """The members of an ar archive, in order. GNU ar ends names with "/";
    the name here is without it."""
    check(data.startswith(AR_MAGIC), "not an ar archive (no !<arch> magic)")
    members, offset = [], len(AR_MAGIC)
    while offset < len(data):
        header = data[offset:offset + 60]
        check(len(header) == 60, f"truncated ar header at byte {offset}")
        check(header[58:60] == b"`\n", f"bad ar header terminator at byte {offset}")
        name = header[0:16].decode("ascii").rstrip(" ")
        check(name not in ("/", "//"), f"ar archive holds a {'symbol' if name == '/' else 'name'} table")
        size = int(header[48:58].decode("ascii"))
        start = offset + 60
        member = ArMember(name=name[:-1] if name.endswith("/") else name,
                          mtime=int(header[16:28].decode("ascii")),
                          uid=int(header[28:34].decode("ascii")),
                          gid=int(header[34:40].decode("ascii")),
                          mode=int(header[40:48].decode("ascii"), 8),
                          data=data[start:start + size])
        check(len(member.data) == size, f"ar member {member.name} truncated")
        members.append(member)
        offset = start + size + (size % 2)  # members start at even offsets
    return members


def gzip_header_problems(data):
    """gzip -n: no file name, no time."""
    problems = []
    if data[:2] != b"\x1f\x8b":
        return ["not gzip data"]
    if data[3] & 0x08:
        problems.append("stores a file name")
    if int.from_bytes(data[4:8], "little") != 0:
        problems.append("stores a time")
    return problems


@dataclass
class Entry:
    info: tarfile.TarInfo
    magic: bytes
    data: bytes


def read_tar_gz(data):
    """Entries of a gzipped tar, in archive order, each with the magic of its
    own header block."""
    raw = gzip.decompress(data)
    entries = []
    with tarfile.open(fileobj=io.BytesIO(raw), mode="r:") as tar:
        for info in tar:
            header = raw[info.offset:info.offset + 512]
            content = tar.extractfile(info).read() if info.isreg() else b""
            entries.append(Entry(info=info, magic=header[257:265], data=content))
    return entries


def parse_control(text):
    """Fields of one stanza, in order; continuation lines joined."""
    fields = {}
    last = None
    for line in text.splitlines():
        if line.startswith((" ", "\t")) and last:
            fields[last] += "\n" + line
            continue
        name, separator, value = line.partition(":")
        check(separator and name and " " not in name, f"bad control line {line!r}")
        check(name not in fields, f"field {name} given twice")
        fields[name] = value.strip()
        last = name
    return fields


def package_name(version, architecture):
    return f"{PACKAGE}_{version}_{architecture}.ipk"


def run_package(package_script, *arguments, epoch=None, umask=None, user=None):
    """Runs scripts/package, under `umask` and as the user and group id
    `user` when given; returns the completed process (text output)."""
    environment = dict(os.environ)
    environment.pop("SOURCE_DATE_EPOCH", None)
    if epoch is not None:
        environment["SOURCE_DATE_EPOCH"] = str(epoch)

    def prepare():
        if umask is not None:
            os.umask(umask)
        if user is not None:
            os.setgroups([])
            os.setgid(user)
            os.setuid(user)
    return subprocess.run([package_script, *arguments], capture_output=True, text=True,
                          env=environment, preexec_fn=prepare)


def scratch():
    return tempfile.TemporaryDirectory(prefix="corvexin-packaging-test-")


def main_of(run):
    """Runs `run()`, turns Failed into a FAIL line and exit 1."""
    try:
        run()
    except Failed as failure:
        print(f"FAIL: {failure}", file=sys.stderr)
        sys.exit(1)
    print("PASS")
