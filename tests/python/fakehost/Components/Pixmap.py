from enigma import ePixmap

from Components.GUIComponent import GUIComponent


class Pixmap(GUIComponent):
    instance_type = ePixmap

    def __init__(self):
        GUIComponent.__init__(self)
