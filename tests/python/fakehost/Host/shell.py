# The host's process runs shell commands through Python's os.popen. The fake
# runs none: it records each command and hands back a finished, empty pipe.
# "killall -9 enigma2" ends the user interface, as it would on the receiver.
import os

from Host.main_loop import loop

RESTART_COMMAND = "killall -9 enigma2"

commands = []


class _FinishedPipe(object):
    def read(self, size=-1):
        return ""

    def readline(self, size=-1):
        return ""

    def readlines(self):
        return []

    def __iter__(self):
        return iter(())

    def close(self):
        return None  # exit status 0

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.close()


def popen(cmd, mode="r", buffering=-1):
    if not isinstance(cmd, str):
        raise TypeError("popen takes the command as text, not %s" % type(cmd).__name__)
    commands.append(cmd)
    if cmd == RESTART_COMMAND:
        loop.end("killed by %r" % cmd)
    return _FinishedPipe()


def install():
    os.popen = popen
