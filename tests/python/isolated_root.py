# An isolated root for one scenario: a folder laid out as a receiver's file
# system, entered through a private mount namespace and chroot.
#
# The chosen Python comes in read-only: its prefix (or, for a Python in
# /usr, its executable and library folder) is bind-mounted at the same path.
# The shared libraries it and its extension modules need (found by ldd) are
# copied once into a folder that is bind-mounted read-only as the root's
# /usr/lib/<triplet> and /lib64. The root's /lib, /usr/lib, /etc/enigma2 and
# menu-icon folder are its own writable folders, so a library installed there
# lands in the root and nowhere else. Mounts end with the namespace.
import os
import shutil
import subprocess

PYTHON_ROOT = "/usr/lib/enigma2/python"
PLUGIN_FOLDER = PYTHON_ROOT + "/Plugins/Extensions/Corvexin"
ICON_FOLDER = "/usr/share/enigma2/Estuary/menu/shift/icons"
SCENARIOS = "/scenarios"
RESULT = "/result.json"

_OWN_FOLDERS = ("/lib", "/usr/lib", "/usr/bin", "/etc/enigma2", ICON_FOLDER, "/tmp",
                "/usr/share/enigma2/po")


def needed_libraries(files):
    """Absolute paths of the shared libraries that `files` need, the
    dynamic loader included."""
    needed = set()
    for file in files:
        result = subprocess.run(["ldd", file], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        if result.returncode != 0:
            continue  # not a dynamic object
        for line in result.stdout.decode("utf-8", "replace").splitlines():
            parts = line.split()
            if "=>" in parts:
                target = parts[parts.index("=>") + 1]
                if target.startswith("/"):
                    needed.add(target)
            elif parts and parts[0].startswith("/"):
                needed.add(parts[0])
    return needed


class SystemLibraries(object):
    """Copies of the libraries a Python needs, outside its own prefix, in a
    folder of `work`: lib64/ for the dynamic loader, lib/ for the rest."""

    def __init__(self, python, work, extra_files=()):
        self.folder = os.path.join(work, "system-libraries")
        self.loader_folder = os.path.join(self.folder, "lib64")
        self.library_folder = os.path.join(self.folder, "lib")
        os.makedirs(self.loader_folder)
        os.makedirs(self.library_folder)
        files = [python.executable] + list(extra_files)
        if os.path.isdir(python.dynload):
            files += [os.path.join(python.dynload, name) for name in os.listdir(python.dynload)
                      if name.endswith(".so")]
        self.triplet = None
        for library in sorted(needed_libraries(files)):
            if _inside(library, python.prefix) or _inside(library, python.exec_prefix):
                continue
            name = os.path.basename(library)
            if name.startswith("ld-linux"):
                shutil.copy2(library, os.path.join(self.loader_folder, name))
                continue
            if name.startswith("libc.so"):
                self.triplet = os.path.basename(os.path.dirname(os.path.realpath(library)))
            shutil.copy2(library, os.path.join(self.library_folder, name))
        if self.triplet is None:
            raise RuntimeError("%s does not seem to use the C library" % python.executable)


class Template(object):
    """The fake host's tree and the scripts run inside the root (at
    /scenarios) as every root of one Python gets them, compiled once by that
    Python so that no root compiles them again."""

    def __init__(self, python, work, fakehost_tree, scenarios):
        self.folder = os.path.join(work, "template")
        self.python_root = os.path.join(self.folder, "python-root")
        self.scenarios = os.path.join(self.folder, "scenarios")
        ignore = shutil.ignore_patterns("__pycache__", "*.pyc")
        shutil.copytree(fakehost_tree, self.python_root, ignore=ignore)
        shutil.copytree(scenarios, self.scenarios, ignore=ignore)
        if python.supported:  # an older one runs only what it can parse
            subprocess.run([python.executable, "-E", "-s", "-m", "compileall", "-q", self.folder],
                           stdout=subprocess.DEVNULL, check=True)


class IsolatedRoot(object):
    def __init__(self, python, libraries, work, name):
        self.python = python
        self.libraries = libraries
        self.path = os.path.join(work, name)
        self._mounts = []  # (source, target inside the root)

    def real(self, path):
        """The machine's path of `path` inside the root."""
        return os.path.join(self.path, path.lstrip("/"))

    def lay_out(self, template, plugin_folder):
        os.makedirs(self.path)
        for folder in _OWN_FOLDERS:
            os.makedirs(self.real(folder), exist_ok=True)
        os.chmod(self.real("/tmp"), 0o1777)
        shutil.copytree(template.python_root, self.real(PYTHON_ROOT), dirs_exist_ok=True)
        shutil.copytree(plugin_folder, self.real(PLUGIN_FOLDER), symlinks=True,
                        ignore=shutil.ignore_patterns("__pycache__"))
        shutil.copytree(template.scenarios, self.real(SCENARIOS))
        self._mount(self.libraries.library_folder, "/usr/lib/" + self.libraries.triplet)
        self._mount(self.libraries.loader_folder, "/lib64")
        # As on a receiver: where the kernel has no getrandom (before 3.17),
        # Python seeds its hashes from it, and the plug-in names temp files.
        self._mount("/dev/urandom", "/dev/urandom")
        python = self.python
        if python.prefix in ("/usr", "/usr/local", "/"):
            # A system Python: its executable and its library folders only,
            # so that the root keeps its own /usr/lib.
            self._mount(python.executable, python.executable)
            for folder in sorted({python.stdlib, python.platstdlib, python.dynload}):
                if os.path.isdir(folder) and not any(_inside(folder, source)
                                                     for source, _ in self._mounts):
                    self._mount(folder, folder)
        else:
            for prefix in sorted({python.prefix, python.exec_prefix}):
                self._mount(prefix, prefix)
            if not _inside(python.executable, python.prefix):
                self._mount(python.executable, python.executable)

    def run(self, arguments, environment, timeout, proc=False):
        """Runs the root's Python with `arguments` inside the root; returns
        the CompletedProcess (standard output and error captured). proc:
        /proc mounted in the root (a process reads its own figures there)."""
        script = ["set -e"]
        if proc:
            os.makedirs(self.real("/proc"), exist_ok=True)
            script.append("mount -t proc proc %s" % _quote(self.real("/proc")))
        for source, target in self._mounts:
            inside = self.real(target)
            # One command binds and then makes the bind read-only.
            script.append("mount --bind -o ro %s %s" % (_quote(source), _quote(inside)))
        command = [self.python.executable] + list(arguments)
        script.append("exec chroot %s %s" % (_quote(self.path),
                                             " ".join(_quote(part) for part in command)))
        env = {"PATH": "/usr/sbin:/usr/bin:/sbin:/bin", "HOME": "/", "LANG": "C.UTF-8"}
        env.update(environment)
        return subprocess.run(namespace_command() + ["sh", "-c", "\n".join(script)], env=env,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout)

    def read_result(self):
        path = self.real(RESULT)
        if not os.path.exists(path):
            return None
        with open(path) as file:
            return file.read()

    def remove(self):
        shutil.rmtree(self.path)

    def _mount(self, source, target):
        inside = self.real(target)
        if os.path.isdir(source):
            os.makedirs(inside, exist_ok=True)
        else:
            os.makedirs(os.path.dirname(inside), exist_ok=True)
            open(inside, "a").close()
        self._mounts.append((source, target))


def namespace_command():
    """A private mount namespace: as root directly, otherwise inside a user
    namespace that maps the caller to root."""
    if os.geteuid() == 0:
        return ["unshare", "--mount", "--propagation", "private"]
    return ["unshare", "--map-root-user", "--mount", "--propagation", "private"]


def isolation_works():
    """None when a private mount namespace with chroot can be had here, or
    why not."""
    try:
        result = subprocess.run(namespace_command() + ["sh", "-c", "mount --bind / / || exit 1"],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=30)
    except (OSError, subprocess.TimeoutExpired) as error:
        return str(error)
    if result.returncode != 0:
        return result.stderr.decode("utf-8", "replace").strip() or "unshare failed"
    return None


def _inside(path, folder):
    folder = folder.rstrip("/") + "/"
    return path.startswith(folder)


def _quote(text):
    return "'" + text.replace("'", "'\\''") + "'"
