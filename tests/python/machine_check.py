# What the scenarios must leave alone on this machine: its /lib and /usr/lib
# (the folders themselves and the library names the plug-in writes), its
# settings folder and the menu-icon folder.
import os
import stat

WATCHED = (
    "/lib", "/usr/lib",
    "/lib/libcrypto.so.1.0.0", "/lib/libssl.so.1.0.0",
    "/usr/lib/libcrypto.so.1.0.0", "/usr/lib/libssl.so.1.0.0",
    "/etc/enigma2", "/etc/enigma2/settings",
    "/usr/share/enigma2/Estuary/menu/shift/icons",
    "/usr/share/enigma2/Estuary/menu/shift/icons/corvexin.png",
)


def snapshot():
    """Path -> what lstat (and, for a link, stat) says of it, or None when
    absent."""
    state = {}
    for path in WATCHED:
        try:
            status = os.lstat(path)
        except FileNotFoundError:
            state[path] = None
            continue
        entry = [oct(status.st_mode), status.st_ino, status.st_size, status.st_mtime_ns]
        if stat.S_ISLNK(status.st_mode):
            entry.append(os.readlink(path))
            try:
                target = os.stat(path)
                entry += [oct(target.st_mode), target.st_ino, target.st_size, target.st_mtime_ns]
            except FileNotFoundError:
                entry.append("dangling")
        state[path] = tuple(entry)
    return state


def changes(before, after):
    """Texts naming what differs."""
    return ["%s: was %r, is %r" % (path, before.get(path), after.get(path))
            for path in sorted(set(before) | set(after)) if before.get(path) != after.get(path)]
