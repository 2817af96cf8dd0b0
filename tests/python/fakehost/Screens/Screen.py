# A screen is a mapping from widget names to components. Its initialiser
# sets skinName to the class name; the host looks skinName up among its
# loaded skins and otherwise uses the class's `skin` text. The host opens a
# screen in this order: construct, apply the skin (widget instances appear),
# show (onShow callables run, on every show). close() is not immediate: it
# takes effect once the current event is over.
from Components.config import config
from Host import faults


class Screen(dict):
    def __init__(self, session, parent=None):
        dict.__init__(self)
        self.skinName = self.__class__.__name__
        self.session = session
        self.parent = parent
        self.onClose = []
        self.onLayoutFinish = []
        self.onShow = []
        self.onHide = []
        self.onExecBegin = []
        self.onExecEnd = []
        self.instance = None
        self.shown = False
        self.callback = None
        self._title = ""

    def close(self, *retval):
        self.session.close(self, *retval)

    def setTitle(self, title):
        faults.check("setTitle")
        if not isinstance(title, str):
            raise TypeError("setTitle takes text, not %s" % type(title).__name__)
        # The host prefixes the menu path when the user asked for it; screens
        # opened outside a menu have no path, but the setting is read all the
        # same.
        config.usage.showScreenPath.value
        self._title = title

    def getTitle(self):
        return self._title

    title = property(getTitle, setTitle)

    # The host's own ends of the life cycle, called by the session.
    def _show(self):
        self.shown = True
        for callable_ in list(self.onShow):
            callable_()

    def _hide(self):
        self.shown = False
        for callable_ in list(self.onHide):
            callable_()

    def _destroy(self):
        for component in self.values():
            if hasattr(component, "_destroy_instance"):
                component._destroy_instance()
        self.instance = None
