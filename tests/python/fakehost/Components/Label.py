from enigma import eLabel

from Components.GUIComponent import GUIComponent


class Label(GUIComponent):
    instance_type = eLabel

    def __init__(self, text=""):
        GUIComponent.__init__(self)
        self.setText(text)

    def setText(self, text):
        if not isinstance(text, str):
            raise TypeError("Label text must be text, not %s" % type(text).__name__)
        self.message = text
        if self.instance is not None:
            self.instance.setText(text)

    def getText(self):
        return self.message

    text = property(getText, setText)

    def _instance_created(self):
        self.instance.setText(self.message)
