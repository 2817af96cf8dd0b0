# Failures on demand: a scenario arms a named point of the fake host with an
# exception, and the next call through that point raises it (once). Points:
#   "addFont", "eTimer.start", "configfile.save", "instance.position",
#   "instance.move", "session.open", "session.openWithCallback", "setTitle"
_armed = {}


def arm(point, exception):
    _armed[point] = exception


def check(point):
    exception = _armed.pop(point, None)
    if exception is not None:
        raise exception


def disarm_all():
    _armed.clear()
