"""What the receiver package demands of the ARM files it carries.

The receiver's loader maps the two OpenSSL 1.0.0 libraries and the compiled
module into hard-float ARM processes: anything else packs fine and fails only
on the box. Each check returns a list of problems, one line each, empty when
the file is fit; the caller names the file.

The ELF headers are read with pyelftools (Debian's python3-pyelftools): fields
come as values, not as readelf's human-readable text, whose wording changes
between binutils releases.
"""

import os

from elftools.common.exceptions import ELFError
from elftools.elf.elffile import ELFFile

LIBRARIES = ("libcrypto.so.1.0.0", "libssl.so.1.0.0")
# Libraries whose NEEDED entries must name another one of the pair.
NEEDS = {"libssl.so.1.0.0": "libcrypto.so.1.0.0"}

EF_ARM_EABIMASK = 0xFF000000
EF_ARM_EABI_VER5 = 0x05000000
EF_ARM_ABI_FLOAT_HARD = 0x00000400
EF_ARM_ABI_FLOAT_SOFT = 0x00000200

ELF_MAGIC = b"\x7fELF"
# What libs/stand_in_library.cpp puts in each stand-in the build makes.
STAND_IN_MARKER = b"CORVEXIN STAND-IN FOR "


def _header_problems(elf):
    header = elf.header
    ident = header["e_ident"]
    problems = []
    if ident["EI_CLASS"] != "ELFCLASS32":
        problems.append(f"{ident['EI_CLASS']}, not ELFCLASS32 (32-bit)")
    if ident["EI_DATA"] != "ELFDATA2LSB":
        problems.append(f"{ident['EI_DATA']}, not ELFDATA2LSB (little-endian)")
    if header["e_type"] != "ET_DYN":
        problems.append(f"type {header['e_type']}, not ET_DYN (shared object)")
    if header["e_machine"] != "EM_ARM":
        problems.append(f"machine {header['e_machine']}, not EM_ARM")
        return problems  # e_flags mean something else on other machines
    flags = header["e_flags"]
    eabi = (flags & EF_ARM_EABIMASK) >> 24
    if flags & EF_ARM_EABIMASK != EF_ARM_EABI_VER5:
        problems.append(f"EABI version {eabi} (e_flags {flags:#010x}), not 5")
    if not flags & EF_ARM_ABI_FLOAT_HARD:
        kind = "soft-float" if flags & EF_ARM_ABI_FLOAT_SOFT else "no float ABI flag"
        problems.append(f"{kind} (e_flags {flags:#010x}), not hard-float (EF_ARM_ABI_FLOAT_HARD)")
    return problems


def _dynamic_entries(elf):
    """(SONAME or None, [NEEDED...]) from the PT_DYNAMIC segment: the loader
    reads the segment, and section headers may be stripped."""
    soname, needed = None, []
    for segment in elf.iter_segments():
        if segment["p_type"] != "PT_DYNAMIC":
            continue
        for tag in segment.iter_tags():
            if tag.entry.d_tag == "DT_SONAME":
                soname = tag.soname
            elif tag.entry.d_tag == "DT_NEEDED":
                needed.append(tag.needed)
    return soname, needed


def _open_elf(stream):
    """ELFFile, or a problem line when the bytes are no readable ELF file."""
    start = stream.read(4)
    stream.seek(0)
    if start != ELF_MAGIC:
        return None, f"not an ELF file (starts with {start!r})"
    try:
        return ELFFile(stream), None
    except (ELFError, ValueError, EOFError) as error:
        return None, f"unreadable ELF header: {error}"


def arm_module_problems(path):
    """Problems that keep `path` from loading into a hard-float ARM process:
    ELF32, little-endian, ET_DYN, EM_ARM, EABI version 5, hard-float."""
    with open(path, "rb") as stream:
        elf, problem = _open_elf(stream)
        if problem:
            return [problem]
        try:
            return _header_problems(elf)
        except (ELFError, ValueError, EOFError) as error:
            return [f"unreadable ELF file: {error}"]


def library_problems(path, name):
    """Problems of the file at `path` as the library `name` (one of
    LIBRARIES): those of arm_module_problems, then SONAME and NEEDED."""
    if not os.path.lexists(path):
        return ["missing"]
    if not os.path.exists(path):
        return [f"a link to {os.readlink(path)}, which is missing"]
    if not os.path.isfile(path):
        return ["not a regular file"]
    # The build's stand-ins are real ARM shared objects of the right names:
    # only their marker tells them from OpenSSL.
    with open(path, "rb") as stream:
        if STAND_IN_MARKER in stream.read():
            return ["the build's stand-in (it holds the marker " + STAND_IN_MARKER.decode() + "...), not OpenSSL"]
    problems = arm_module_problems(path)
    if problems:
        return problems
    with open(path, "rb") as stream:
        try:
            soname, needed = _dynamic_entries(ELFFile(stream))
        except (ELFError, ValueError, EOFError) as error:
            return [f"unreadable dynamic section: {error}"]
    if soname is None:
        problems.append(f"no SONAME; it must be {name}")
    elif soname != name:
        problems.append(f"SONAME {soname}, not {name}")
    required = NEEDS.get(name)
    if required and required not in needed:
        shown = ", ".join(needed) if needed else "nothing"
        problems.append(f"NEEDED holds {shown}, not {required}")
    return problems
