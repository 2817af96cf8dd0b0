# The host's skins and how a screen gets its widgets. A screen's skin is
# looked up by its skinName (a name or a list of names, first match wins)
# among the loaded skins, then taken from the class's `skin` text. Applying it
# gives every component named by a <widget name=...> its on-screen object at
# the skin's position, relative to the screen; "center" centres the widget in
# the screen. Components the skin does not name get no on-screen object.
import os
import xml.etree.ElementTree as ElementTree

from enigma import ePoint, eSize, gPixmap
from Host import records


class SkinError(Exception):
    pass


DESKTOP = eSize(1280, 720)

# Screen skins by name, from the host's skin files.
loaded = {}

_HOST_SKIN = """<skin>
  <screen name="InfoBar" position="0,0" size="1280,720" flags="wfNoBorder" />
  <screen name="PluginBrowser" position="center,center" size="800,500" title="Plugin browser" />
  <screen name="MainMenu" position="center,center" size="600,500" title="Main menu" />
  <screen name="MessageBox" position="center,center" size="800,200" title="Message">
    <widget name="text" position="20,20" size="760,160" font="Regular;22" />
  </screen>
</skin>"""


def load_skin_text(text):
    """Adds the <screen> elements of a skin file's text (a <skin> element or
    one bare <screen>) under their names."""
    root = _parse(text, "a skin")
    screens = [root] if root.tag == "screen" else root.findall("screen")
    for screen in screens:
        name = screen.get("name")
        if not name:
            raise SkinError("a <screen> of a loaded skin has no name")
        loaded[name] = screen


def load_host_skin():
    loaded.clear()
    load_skin_text(_HOST_SKIN)


def skin_of(screen):
    names = screen.skinName if isinstance(screen.skinName, list) else [screen.skinName]
    for name in names:
        if name in loaded:
            return loaded[name]
    text = getattr(screen, "skin", None)
    if text is None:
        raise SkinError("no skin for screen %s (skinName %r)"
                        % (type(screen).__name__, screen.skinName))
    if not isinstance(text, str):
        raise SkinError("the skin of screen %s is not text" % type(screen).__name__)
    element = _parse(text, "the skin of screen %s" % type(screen).__name__)
    if element.tag != "screen":
        raise SkinError("the skin of screen %s is a <%s>, not a <screen>"
                        % (type(screen).__name__, element.tag))
    return element


def apply(screen):
    element = skin_of(screen)
    screen_size = _size(element, DESKTOP, "screen")
    for widget in element.iter("widget"):
        name = widget.get("name")
        if name is None:
            continue  # a widget drawn from a source; none here
        component = screen.get(name)
        if component is None or not hasattr(component, "_create_instance"):
            records.warn("skin of %s: widget %s has no component in the screen"
                         % (type(screen).__name__, name))
            continue
        size = _size(widget, screen_size, "widget " + name)
        position = _position(widget.get("position", "0,0"), size, screen_size, name)
        component._create_instance(position, size, dict(widget.attrib))
        _check_resources(screen, widget, component)
    screen.skin_element = element
    for callable_ in list(screen.onLayoutFinish):
        callable_()


def _check_resources(screen, widget, component):
    font = widget.get("font")
    if font is not None:
        font_name = font.split(";")[0]
        if font_name != "Regular" and font_name not in records.fonts:
            records.warn("skin of %s: widget %s uses font %s, which is not registered"
                         % (type(screen).__name__, widget.get("name"), font_name))
    pixmap = widget.get("pixmap")
    if pixmap is not None:
        if os.path.isfile(pixmap):
            if hasattr(component.instance, "setPixmap"):
                component.instance.setPixmap(gPixmap(pixmap))
        else:
            records.warn("skin of %s: widget %s: image %s not found"
                         % (type(screen).__name__, widget.get("name"), pixmap))


def _parse(text, what):
    try:
        return ElementTree.fromstring(text)
    except ElementTree.ParseError as error:
        raise SkinError("%s is not well-formed XML: %s" % (what, error))


def _size(element, parent_size, what):
    text = element.get("size")
    if text is None:
        return eSize(parent_size.width(), parent_size.height())
    try:
        width, height = (int(part) for part in text.split(","))
    except ValueError:
        raise SkinError("%s: size %r is not two integers" % (what, text))
    return eSize(width, height)


def _position(text, size, parent_size, name):
    parts = text.split(",")
    if len(parts) != 2:
        raise SkinError("widget %s: position %r is not x,y" % (name, text))
    extents = ((size.width(), parent_size.width()), (size.height(), parent_size.height()))
    coordinates = []
    for part, (extent, parent_extent) in zip(parts, extents):
        part = part.strip()
        if part == "center":
            coordinates.append((parent_extent - extent) // 2)
            continue
        try:
            coordinates.append(int(part))
        except ValueError:
            raise SkinError("widget %s: position %r is not x,y" % (name, text))
    return ePoint(coordinates[0], coordinates[1])
