# The host's message box. Options after the type are taken by keyword only
# here: the image families order them differently, so callers must name them. A yes/no
# box lists Yes then No (No first with default=False), the default selected;
# UP/DOWN/LEFT/RIGHT move the selection, OK closes the box with the selected
# value, EXIT with False. Any other type answers OK with True. Without
# setTitle the title follows the type.
from Components.ActionMap import ActionMap
from Components.Label import Label
from Host import family
from Screens.Screen import Screen

_TYPE_NAMES_A = ("TYPE_YESNO", "TYPE_INFO", "TYPE_WARNING", "TYPE_ERROR", "TYPE_MESSAGE")
_TYPE_NAMES_B = ("TYPE_NOICON",) + _TYPE_NAMES_A
# In the 2.7 generation both families numbered them as A does.
_TYPE_NAMES = _TYPE_NAMES_A if family.NAME == "A" or family.PYTHON_2 else _TYPE_NAMES_B

_DEFAULT_TITLES = {"TYPE_YESNO": "Question", "TYPE_INFO": "Information",
                   "TYPE_WARNING": "Warning", "TYPE_ERROR": "Error",
                   "TYPE_MESSAGE": "Message", "TYPE_NOICON": "Message"}


_OPTIONS = {"timeout": -1, "close_on_any_key": False, "default": True, "enable_input": True,
            "msgBoxID": None, "picon": True, "simple": False, "wizard": False, "list": None,
            "skin_name": None, "timeout_default": None, "title": None}


class MessageBox(Screen):
    def __init__(self, session, text, type=None, **options):
        unknown = sorted(set(options) - set(_OPTIONS))
        if unknown:
            raise TypeError("MessageBox got an unexpected keyword argument %r" % unknown[0])
        given = dict(_OPTIONS)
        given.update(options)
        timeout, default, list, skin_name, title = (given["timeout"], given["default"],
                                                    given["list"], given["skin_name"],
                                                    given["title"])
        Screen.__init__(self, session)
        if type is None:
            type = MessageBox.TYPE_YESNO
        if type not in range(len(_TYPE_NAMES)):
            raise ValueError("fake host: no message box type %r in family %s"
                             % (type, family.NAME))
        if not isinstance(text, str):
            raise TypeError("MessageBox text must be text, not %s" % (text.__class__.__name__,))
        if timeout is not None and timeout > 0:
            raise NotImplementedError("fake host: message box time-outs are not modelled")
        self.type = type
        self.type_name = _TYPE_NAMES[type]
        self.text = text
        self["text"] = Label(text)
        if list is not None:
            self.list = [(entry[0], entry[1]) for entry in list]
        elif type == MessageBox.TYPE_YESNO:
            self.list = [("Yes", True), ("No", False)]
            if not default:
                self.list.reverse()
        else:
            self.list = []
        self.selected = 0
        self._title = title if title is not None else _DEFAULT_TITLES[self.type_name]
        if skin_name is not None:
            self.skinName = skin_name
        self["actions"] = ActionMap(["OkCancelActions", "DirectionActions"], {
            "ok": self.ok, "cancel": self.cancel,
            "up": self.up, "down": self.down, "left": self.up, "right": self.down}, -1)

    def ok(self):
        if self.list:
            self.close(self.list[self.selected][1])
        else:
            self.close(True)

    def cancel(self):
        self.close(False)

    def up(self):
        self.selected = max(self.selected - 1, 0)

    def down(self):
        self.selected = min(self.selected + 1, max(len(self.list) - 1, 0))

    def answers(self):
        """Fake-only: the listed answers' labels, the selected one in
        brackets ("[Yes] No")."""
        return " ".join("[%s]" % label if index == self.selected else label
                        for index, (label, _value) in enumerate(self.list))


for _number, _name in enumerate(_TYPE_NAMES):
    setattr(MessageBox, _name, _number)
