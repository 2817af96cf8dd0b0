# The host's main loop on a virtual clock: one thread, one event at a time.
# Events are timer expiries and key presses; work posted during an event (a
# screen's close) runs right after it. An exception escaping an event is the
# real host's crash screen: the fake records it and the user interface has
# ended; so has it after "killall -9 enigma2". Events delivered afterwards
# raise UserInterfaceEnded.
import itertools
import traceback
import weakref

# A repeating timer with period 0 would spin for ever within one advance().
MAX_EVENTS_PER_ADVANCE = 1000000


class UserInterfaceEnded(Exception):
    pass


class Crash(object):
    """An exception that escaped an event: `where` names the event."""

    def __init__(self, where, exception, traceback_text):
        self.where = where
        self.exception = exception
        self.traceback_text = traceback_text

    def __repr__(self):
        return "Crash(%r, %r)" % (self.where, self.exception)


class MainLoop(object):
    def __init__(self):
        self.now_ms = 0
        self.crashes = []
        self.ended = None  # why the user interface ended, once it has
        self._armed = {}  # sequence number -> weak reference to the timer
        self._sequence = itertools.count()
        self._posted = []
        self._in_event = False

    # --- timers (called by enigma.eTimer) ---
    def arm(self, timer):
        """Registers `timer` at its deadline; returns its place among timers
        due at the same time. The loop holds the timer weakly: a timer nobody
        holds is gone, as the host's is."""
        sequence = next(self._sequence)
        self._armed[sequence] = weakref.ref(timer)
        return sequence

    def disarm(self, sequence):
        self._armed.pop(sequence, None)

    # --- time ---
    def advance(self, ms):
        """Lets `ms` virtual milliseconds pass, firing every timer that falls
        due, in deadline order (ties in the order they were started)."""
        self._require_running()
        target = self.now_ms + ms
        for _ in range(MAX_EVENTS_PER_ADVANCE):
            if self.ended is not None:
                return
            timer = self._next_due(target)
            if timer is None:
                self.now_ms = max(self.now_ms, target)
                return
            self.now_ms = max(self.now_ms, timer.deadline_ms)
            callbacks = timer._expire()
            self.run_event("timer callback", lambda: [callback() for callback in callbacks])
        raise RuntimeError("fake host: more than %d timer events in one advance"
                           % MAX_EVENTS_PER_ADVANCE)

    def stall(self, ms):
        """The current event blocks the thread for `ms`: time moves on
        without firing anything; timers that fell due meanwhile fire when the
        event is over, back to back."""
        self.now_ms += ms

    def _next_due(self, target):
        best = None
        for sequence, reference in list(self._armed.items()):
            timer = reference()
            if timer is None:
                del self._armed[sequence]
                continue
            if timer.deadline_ms <= target:
                key = (timer.deadline_ms, sequence)
                if best is None or key < best[0]:
                    best = (key, timer)
        return None if best is None else best[1]

    # --- events ---
    def run_event(self, where, work):
        """Runs `work` as one event of the loop, then what it posted."""
        self._require_running()
        if self._in_event:
            raise RuntimeError("fake host: an event started inside another")
        self._in_event = True
        try:
            self._guarded(where, work)
            while self._posted and self.ended is None:
                posted_where, posted = self._posted.pop(0)
                self._guarded(posted_where, posted)
        finally:
            self._in_event = False
            del self._posted[:]

    def post(self, where, work):
        """Runs `work` once the current event is over."""
        if not self._in_event:
            raise RuntimeError("fake host: work posted outside an event")
        self._posted.append((where, work))

    def end(self, why):
        if self.ended is None:
            self.ended = why

    def _guarded(self, where, work):
        try:
            work()
        except Exception as exception:  # the crash screen
            self.crashes.append(Crash(where, exception, traceback.format_exc()))
            self.end("crash in %s: %s: %s" % (where, type(exception).__name__, exception))

    def _require_running(self):
        if self.ended is not None:
            raise UserInterfaceEnded(self.ended)


# The process's one main loop, as the receiver has one.
loop = MainLoop()
