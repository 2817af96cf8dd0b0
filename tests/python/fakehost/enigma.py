# The fake host's `enigma` module: timers, points, on-screen widgets and
# font registration, as the receiver's compiled module offers them to Python.
# Written from what the host is known to do; it checks its arguments the way
# the host's bindings do (positional only, integers where the host takes
# integers), so a caller that the real host would reject fails here too.
import os

from Host import faults, family, records
from Host.main_loop import loop


def _require_int(value, what):
    # bool is an int in Python, and the host takes it where it takes an int.
    if not isinstance(value, family.INTEGER_TYPES):
        raise TypeError("%s must be an integer, not %s" % (what, type(value).__name__))


def _positional(what, arguments, keywords, least, defaults=()):
    """The arguments of a binding that takes them by position only:
    `least` required, then optional ones with `defaults`."""
    if keywords:
        raise TypeError("%s takes no keyword arguments" % what)
    most = least + len(defaults)
    if not least <= len(arguments) <= most:
        raise TypeError("%s takes %d to %d arguments (%d given)" % (what, least, most,
                                                                  len(arguments)))
    return tuple(arguments) + tuple(defaults[len(arguments) - least:])


class _IntPair(object):
    """Two integers, as the host's point and size hold them."""

    def __init__(self, first, second, what):
        _require_int(first, what)
        _require_int(second, what)
        self._pair = (int(first), int(second))

    def __eq__(self, other):
        return type(other) is type(self) and self._pair == other._pair

    def __ne__(self, other):
        return not self == other

    __hash__ = None

    def __repr__(self):
        return "%s(%d, %d)" % ((type(self).__name__,) + self._pair)


class ePoint(_IntPair):
    def __init__(self, *arguments, **keywords):
        x, y = _positional("ePoint", arguments, keywords, 0, (0, 0))
        _IntPair.__init__(self, x, y, "ePoint coordinate")

    def x(self):
        return self._pair[0]

    def y(self):
        return self._pair[1]


class eSize(_IntPair):
    def __init__(self, *arguments, **keywords):
        width, height = _positional("eSize", arguments, keywords, 0, (0, 0))
        _IntPair.__init__(self, width, height, "eSize extent")

    def width(self):
        return self._pair[0]

    def height(self):
        return self._pair[1]


class eTimer(object):
    """Callables go on `callback`; start(msec[, singleShot]) takes no
    keywords. A repeating timer re-arms from its previous deadline before its
    callables run, so it does not drift and, after a stall, fires back to
    back until it has caught up. Starting a running timer stops it first.

    Fake-only, for scenarios: period_ms, single_shot, deadline_ms (None
    while stopped)."""

    def __init__(self):
        self.callback = []
        self.period_ms = None
        self.single_shot = None
        self.deadline_ms = None
        self._sequence = None

    def start(self, *arguments, **keywords):
        msec, singleShot = _positional("eTimer.start", arguments, keywords, 1, (False,))
        faults.check("eTimer.start")
        if family.PYTHON_2 and isinstance(msec, float):
            msec = int(msec)  # 2.7's binding truncates a float period silently
        _require_int(msec, "eTimer.start msec")
        if not (singleShot is True or singleShot is False or type(singleShot) is int):
            raise TypeError("eTimer.start singleShot must be an int, True or False, not %r"
                            % (singleShot,))
        if msec < 0:
            raise ValueError("eTimer.start msec must not be negative")
        self.stop()
        self.period_ms = int(msec)
        self.single_shot = bool(singleShot)
        self.deadline_ms = loop.now_ms + self.period_ms
        self._sequence = loop.arm(self)

    def stop(self):
        if self._sequence is not None:
            loop.disarm(self._sequence)
            self._sequence = None
        self.deadline_ms = None

    def isActive(self):
        return self._sequence is not None

    def _expire(self):
        """Called by the main loop at the deadline: re-arms or stops the
        timer, then returns the callables to run."""
        if self.single_shot:
            self.stop()
        else:
            loop.disarm(self._sequence)
            self.deadline_ms += self.period_ms
            self._sequence = loop.arm(self)
        return list(self.callback)


def addFont(*arguments, **keywords):
    """addFont(filename, name, scale, replacement[, renderflags]): a missing
    file is a warning and registers nothing; the newest registration of a
    name wins."""
    filename, name, scale, replacement, renderflags = _positional("addFont", arguments,
                                                                  keywords, 4, (0,))
    faults.check("addFont")
    if not isinstance(filename, str) or not isinstance(name, str):
        raise TypeError("addFont takes the file and the font name as text")
    _require_int(scale, "addFont scale")
    _require_int(replacement, "addFont replacement")
    _require_int(renderflags, "addFont renderflags")
    if not os.path.isfile(filename):
        records.warn("addFont: font file %s not found; font %s not registered" % (filename, name))
        return
    registration = records.FontRegistration(filename, name, scale, replacement)
    records.font_registrations.append(registration)
    records.fonts[name] = registration


class gPixmap(object):
    """A loaded image; the fake keeps only where it came from."""

    def __init__(self, path):
        self.path = path

    def __repr__(self):
        return "gPixmap(%r)" % self.path


class eWidget(object):
    """A widget's on-screen object. It exists only once the host has applied
    the skin; position() and move() use the screen's frame.

    Fake-only: visible, skin_attributes (the skin's attributes of the
    widget)."""

    def __init__(self, position, size, skin_attributes):
        self._position = position
        self._size = size
        self.visible = True
        self.skin_attributes = skin_attributes

    def position(self):
        faults.check("instance.position")
        return ePoint(self._position.x(), self._position.y())

    def size(self):
        return eSize(self._size.width(), self._size.height())

    def move(self, *arguments, **keywords):
        point, = _positional("move", arguments, keywords, 1)
        faults.check("instance.move")
        if not isinstance(point, ePoint):
            raise TypeError("move takes an ePoint, not %s" % type(point).__name__)
        self._position = ePoint(point.x(), point.y())

    def show(self):
        self.visible = True

    def hide(self):
        self.visible = False

    def isVisible(self):
        return self.visible


class eLabel(eWidget):
    def __init__(self, position, size, skin_attributes):
        eWidget.__init__(self, position, size, skin_attributes)
        self.text = ""

    def setText(self, *arguments, **keywords):
        text, = _positional("setText", arguments, keywords, 1)
        # On 2.7 the drawing code takes the label's text unconverted: bytes.
        if not isinstance(text, str):
            raise TypeError("setText takes text, not %s" % type(text).__name__)
        self.text = text

    def getText(self):
        return self.text


class ePixmap(eWidget):
    def __init__(self, position, size, skin_attributes):
        eWidget.__init__(self, position, size, skin_attributes)
        self.pixmap = None

    def setPixmap(self, *arguments, **keywords):
        self.pixmap, = _positional("setPixmap", arguments, keywords, 1)
