"""The opkg feed index of a folder of packages: `Packages` and `Packages.gz`.

One stanza per package: its control fields, then Filename (relative to the
folder), Size, MD5Sum and SHA256sum of the .ipk file; stanzas are separated by
a blank line and ordered by file name.
"""

import hashlib
import os

from ipk import gzip_file


def stanza(control_text, path):
    with open(path, "rb") as package:
        data = package.read()
    return (control_text.rstrip("\n") + "\n"
            f"Filename: {os.path.basename(path)}\n"
            f"Size: {len(data)}\n"
            f"MD5Sum: {hashlib.md5(data).hexdigest()}\n"
            f"SHA256sum: {hashlib.sha256(data).hexdigest()}\n")


def write_index(folder, packages):
    """`packages`: (control text, path of the .ipk inside `folder`) pairs.
    Replaces the folder's Packages and Packages.gz."""
    ordered = sorted(packages, key=lambda entry: os.path.basename(entry[1]))
    text = "\n".join(stanza(control, path) for control, path in ordered)
    index = os.path.join(folder, "Packages")
    partial = index + ".partial"
    with open(partial, "w", encoding="utf-8", newline="\n") as out:
        out.write(text)
    os.chmod(partial, 0o644)
    gzip_file(partial, index + ".gz.partial")
    os.chmod(index + ".gz.partial", 0o644)
    os.replace(partial, index)
    os.replace(index + ".gz.partial", index + ".gz")
