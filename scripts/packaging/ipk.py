"""One opkg package (.ipk) from a staged tree, with the standard tools.

An .ipk is an ar archive of `debian-binary` ("2.0\\n"), `control.tar.gz` and
`data.tar.gz`, in that order. The tars are GNU tar's own format (--format=gnu)
with "./" paths, entries sorted by name, owner and group root, every time set
to the given epoch; gzip -n stores neither name nor time; binutils ar in
deterministic mode (D) writes zero times, owners and modes. Same inputs, same
bytes.
"""

import os
import subprocess
import tempfile

AR_MEMBERS = ("debian-binary", "control.tar.gz", "data.tar.gz")
DEBIAN_BINARY = b"2.0\n"

# The tools' output must not depend on the caller's locale or time zone.
_TOOL_ENV = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LC_ALL": "C", "TZ": "UTC"}


def _run(command, **kwargs):
    subprocess.run(command, check=True, env=_TOOL_ENV, **kwargs)


def tar_gz(tree, output, epoch):
    """Writes `tree`'s contents, modes as they are on disk, to `output`."""
    with open(output, "wb") as out:
        tar = subprocess.Popen(
            ["tar", "--create", "--format=gnu", "--sort=name",
             "--owner=root:0", "--group=root:0", f"--mtime=@{epoch}",
             "--no-acls", "--no-xattrs", "--no-selinux",
             "--directory", tree, "."],
            stdout=subprocess.PIPE, env=_TOOL_ENV)
        gzip = subprocess.run(["gzip", "-9", "-n", "-c"], stdin=tar.stdout,
                              stdout=out, env=_TOOL_ENV)
        tar.stdout.close()
        if tar.wait() != 0 or gzip.returncode != 0:
            raise RuntimeError(f"tar or gzip failed writing {output}")


def gzip_file(source, output):
    with open(source, "rb") as data, open(output, "wb") as out:
        _run(["gzip", "-9", "-n", "-c"], stdin=data, stdout=out)


def build(control_tree, data_tree, output, epoch):
    """Writes the package to `output`, replaced whole: it is put together in a
    folder beside it and renamed over it."""
    with tempfile.TemporaryDirectory(prefix=".ipk-", dir=os.path.dirname(os.path.abspath(output))) as work:
        with open(os.path.join(work, "debian-binary"), "wb") as out:
            out.write(DEBIAN_BINARY)
        tar_gz(control_tree, os.path.join(work, "control.tar.gz"), epoch)
        tar_gz(data_tree, os.path.join(work, "data.tar.gz"), epoch)
        archive = os.path.join(work, "package.ipk")
        # c: create, r: add in the order given, S: no symbol table,
        # D: zero times, owners and modes.
        _run(["ar", "crSD", archive, *AR_MEMBERS], cwd=work)
        os.chmod(archive, 0o644)
        os.replace(archive, output)
