# What the host puts in place of sys.stdout: its log. Every write and flush
# is kept as it came, so a scenario can tell one write per line, flushed at
# once, from output gathered and written later.


class HostLog(object):
    encoding = "utf-8"
    errors = "strict"

    def __init__(self):
        self.events = []  # ("write", text) and ("flush", None), in order
        # An exception every write raises while set (a full disk, a pipe
        # gone); such writes are not kept.
        self.failure = None

    def write(self, text):
        if self.failure is not None:
            raise self.failure
        if not isinstance(text, str):
            raise TypeError("write() argument must be str, not %s" % type(text).__name__)
        self.events.append(("write", text))
        return len(text)

    def flush(self):
        self.events.append(("flush", None))

    def isatty(self):
        return False

    def writable(self):
        return True

    def writes(self):
        return [text for kind, text in self.events if kind == "write"]

    def text(self):
        return "".join(self.writes())

    def unflushed_writes(self):
        """Writes that no flush followed before the next write (or the end)."""
        late = []
        pending = None
        for kind, text in self.events:
            if kind == "write":
                if pending is not None:
                    late.append(pending)
                pending = text
            else:
                pending = None
        if pending is not None:
            late.append(pending)
        return late
