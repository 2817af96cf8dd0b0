# What the fake host records about a run, for the scenarios to read: its
# warnings (what the real host would log and carry on after) and the fonts
# registered with addFont. One set per process, as there is one host.


class FontRegistration(object):
    def __init__(self, filename, name, scale, replacement):
        self.filename = filename
        self.name = name
        self.scale = scale
        self.replacement = replacement

    def __repr__(self):
        return "FontRegistration(%r, %r, %r, %r)" % (self.filename, self.name, self.scale,
                                                     self.replacement)


warnings = []
# Every registration that took, oldest first.
font_registrations = []
# Font name -> its newest registration.
fonts = {}


def warn(text):
    warnings.append(text)
