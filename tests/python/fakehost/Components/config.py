# The host's settings tree and settings file.
#
# File: one "config.a.b.c=value" line per entry, UTF-8, sorted
# case-insensitively; a value equal to its default is not written; booleans
# are written "true"/"false" and read true from 1, yes, on, enable, true in
# any letter case. On load, blank lines, "#" lines and lines without "=" are
# skipped and values are stripped. Keys no code declared are kept and written
# back: one plug-in's save never loses another's settings.
#
# An element's save() only makes its value the stored one; configfile.save()
# writes the file (settings.writing, flushed and synced, renamed over the
# file, folder synced). Attaching an element under a key the file held
# applies that value at once.
import errno
import os

from Host import faults, family

SETTINGS_FILE = "/etc/enigma2/settings"

_TRUE_WORDS = ("1", "yes", "on", "enable", "true")
_FALSE_WORDS = ("0", "no", "off", "disable", "false")


class _Store(object):
    """Stored texts by full key, and the elements attached under keys."""

    def __init__(self):
        self.texts = {}
        self.attached = {}


_store = _Store()


class ConfigElement(object):
    def __init__(self, default):
        self.default = default
        self._value = default
        self.key = None  # full key once attached to the tree
        self.notifiers = []

    def getValue(self):
        return self._value

    def setValue(self, value):
        self._value = self._normalise(value)
        for notifier in list(self.notifiers):
            notifier(self)

    value = property(getValue, setValue)

    def addNotifier(self, notifier, initial_call=True):
        self.notifiers.append(notifier)
        if initial_call:
            notifier(self)

    def save(self):
        """Makes the current value the stored one (in memory only)."""
        if self.key is None:
            return
        if self._value == self.default:
            _store.texts.pop(self.key, None)
        else:
            _store.texts[self.key] = self.tostring(self._value)

    def load(self):
        text = _store.texts.get(self.key) if self.key is not None else None
        value = self.default if text is None else self.fromstring(text)
        self._value = self.default if value is None else value

    def cancel(self):
        self.load()

    def isChanged(self):
        stored = _store.texts.get(self.key) if self.key is not None else None
        return self.tostring(self._value) != (stored if stored is not None
                                              else self.tostring(self.default))

    # --- per kind ---
    def _normalise(self, value):
        return value

    def tostring(self, value):
        return str(value)

    def fromstring(self, text):
        """The value a stored text stands for, or None when it stands for
        none (the default then holds)."""
        return text

    # --- called by the tree ---
    def _attach(self, key):
        self.key = key
        _store.attached[key] = self
        self.load()


class ConfigBoolean(ConfigElement):
    def __init__(self, default=False, descriptions=None):
        ConfigElement.__init__(self, bool(default))
        self.descriptions = descriptions or {False: "false", True: "true"}

    def _normalise(self, value):
        return bool(value)

    def tostring(self, value):
        return "true" if value else "false"

    def fromstring(self, text):
        word = text.lower()
        if word in _TRUE_WORDS:
            return True
        if word in _FALSE_WORDS:
            return False
        return None


class ConfigYesNo(ConfigBoolean):
    def __init__(self, default=False):
        ConfigBoolean.__init__(self, default, {False: "no", True: "yes"})


class ConfigEnableDisable(ConfigBoolean):
    def __init__(self, default=False):
        ConfigBoolean.__init__(self, default, {False: "disable", True: "enable"})


class ConfigSelection(ConfigElement):
    def __init__(self, choices, default=None):
        self.choices = [choice[0] if isinstance(choice, tuple) else choice
                        for choice in choices]
        if default is None:
            default = self.choices[0]
        ConfigElement.__init__(self, default)

    def fromstring(self, text):
        return text if text in self.choices else None


class ConfigSubsection(object):
    """A node of the tree; elements and subsections become reachable by
    attribute and get their key when the node is attached."""

    def __init__(self):
        object.__setattr__(self, "_children", {})
        object.__setattr__(self, "_key", None)

    def __setattr__(self, name, value):
        object.__setattr__(self, name, value)
        if isinstance(value, (ConfigElement, ConfigSubsection)):
            self._children[name] = value
            if self._key is not None:
                value._attach(self._key + "." + name)

    def _attach(self, key):
        object.__setattr__(self, "_key", key)
        for name, child in self._children.items():
            child._attach(key + "." + name)

    def dict(self):
        return dict(self._children)


class Config(ConfigSubsection):
    def __init__(self):
        ConfigSubsection.__init__(self)
        object.__setattr__(self, "_key", "config")


config = Config()


class ConfigFile(object):
    def __init__(self, path=SETTINGS_FILE):
        self.path = path

    def load(self):
        """Reads the file; a missing file means every default."""
        _store.texts.clear()
        try:
            with open(self.path, "rb") as settings:
                content = settings.read()
        except EnvironmentError as error:
            if error.errno != errno.ENOENT:
                raise
            content = b""
        if not family.PYTHON_2:  # 2.7's settings are str, UTF-8 bytes
            content = content.decode("utf-8")
        for line in content.splitlines():
            if not line.strip() or line.startswith("#") or "=" not in line:
                continue
            key, value = line.split("=", 1)
            _store.texts[key] = value.strip()
        for element in _store.attached.values():
            element.load()

    def save(self):
        faults.check("configfile.save")
        keys = sorted(_store.texts, key=lambda key: (key.lower(), key))
        content = "".join("%s=%s\n" % (key, _store.texts[key]) for key in keys)
        temporary = self.path + ".writing"
        with open(temporary, "wb") as settings:
            settings.write(content if family.PYTHON_2 else content.encode("utf-8"))
            settings.flush()
            os.fsync(settings.fileno())
        os.rename(temporary, self.path)
        folder = os.open(os.path.dirname(self.path) or ".", os.O_RDONLY | os.O_DIRECTORY)
        try:
            os.fsync(folder)
        finally:
            os.close(folder)

    def stored_texts(self):
        """Fake-only: what the next save writes, by key."""
        return dict(_store.texts)


configfile = ConfigFile()

# What the host itself declares and plug-ins rely on.
config.plugins = ConfigSubsection()
config.usage = ConfigSubsection()
config.usage.showScreenPath = ConfigSelection(
    choices=[("off", "None"), ("small", "Small"), ("large", "Large")], default="small")
