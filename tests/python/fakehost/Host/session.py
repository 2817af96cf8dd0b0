# The session: the stack of open screens and the delivery of keys. open()
# constructs the screen with the session, applies its skin and shows it,
# hiding the one below. close() takes effect after the current event: the
# screen is hidden and torn down, the screen below is shown again (its onShow
# callables run) and only then does the callback get the screen's answer,
# positionally.
from Components.ActionMap import ActionMap
from Host import faults, family, skins
from Host.main_loop import loop

# Key name -> (action context, action).
KEYS = {
    "OK": ("OkCancelActions", "ok"),
    "EXIT": ("OkCancelActions", "cancel"),
    "LEFT": ("DirectionActions", "left"),
    "RIGHT": ("DirectionActions", "right"),
    "UP": ("DirectionActions", "up"),
    "DOWN": ("DirectionActions", "down"),
}


class Session(object):
    def __init__(self):
        self.dialog_stack = []  # bottom first
        self.closed_dialogs = []  # kept by one family only
        self.unhandled_keys = []  # (key, name of the screen on top)

    @property
    def current_dialog(self):
        return self.dialog_stack[-1] if self.dialog_stack else None

    def instantiateDialog(self, screen, *args, **kwargs):
        dialog = screen(self, *args, **kwargs)
        skins.apply(dialog)
        return dialog

    def open(self, screen, *args, **kwargs):
        faults.check("session.open")
        return self._open(screen, args, kwargs)

    def openWithCallback(self, callback, screen, *args, **kwargs):
        faults.check("session.openWithCallback")
        dialog = self._open(screen, args, kwargs)
        dialog.callback = callback
        return dialog

    def close(self, screen, *retval):
        if screen is not self.current_dialog:
            raise RuntimeError("fake host: close() of %s, which is not the screen on top"
                               % type(screen).__name__)
        if getattr(screen, "_closing", False):
            raise RuntimeError("fake host: %s closed twice" % type(screen).__name__)
        screen._closing = True
        loop.post("close of %s" % type(screen).__name__,
                  lambda: self._finish_close(screen, retval))

    def press(self, key):
        """Delivers one key to the action maps of the screen on top, as one
        event of the main loop."""
        if key not in KEYS:
            raise ValueError("fake host: no key %r (keys: %s)" % (key, ", ".join(sorted(KEYS))))
        loop.run_event("key %s" % key, lambda: self._deliver(key))

    def _open(self, screen, args, kwargs):
        dialog = self.instantiateDialog(screen, *args, **kwargs)
        below = self.current_dialog
        if below is not None:
            below._hide()
        self.dialog_stack.append(dialog)
        dialog._show()
        return dialog

    def _finish_close(self, screen, retval):
        index = next(i for i, dialog in enumerate(self.dialog_stack) if dialog is screen)
        del self.dialog_stack[index]
        screen._hide()
        for callable_ in list(screen.onClose):
            callable_()
        screen._destroy()
        if family.KEEPS_CLOSED_DIALOGS:
            self.closed_dialogs.append(screen)
        callback, screen.callback = screen.callback, None
        below = self.current_dialog
        if below is not None:
            below._show()
        if callback is not None:
            callback(*retval)

    def _deliver(self, key):
        context, action = KEYS[key]
        screen = self.current_dialog
        if screen is None:
            return
        maps = sorted((component for component in screen.values()
                       if isinstance(component, ActionMap) and component.enabled),
                      key=lambda action_map: action_map.prio)
        for action_map in maps:
            if action_map.action(context, action):
                return
        self.unhandled_keys.append((key, type(screen).__name__))
