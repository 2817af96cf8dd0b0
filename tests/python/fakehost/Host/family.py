# The two image families number their constants differently and call
# plug-ins slightly differently. The family is chosen per process, before the
# host's modules are imported, by FAKEHOST_FAMILY ("A" or "B", "A" if unset).
#
#   A: PluginDescriptor.WHERE_* count from 0, MessageBox.TYPE_YESNO is 0; the
#      plug-in list calls fnc(session=...); the main menu keeps every tuple a
#      menu descriptor returns and calls fn(session); a plug-in whose import
#      fails and whose folder holds no plugin.py or plugin.pyc is deleted.
#   B: WHERE_* count from 1, TYPE_YESNO is 1; the plug-in list calls
#      fnc(session=..., onClose=...); the main menu keeps only the first tuple
#      and calls fn(session, close=...); after a failed import only an empty
#      folder is removed.
#
# Under Python 2.7 the host is that generation's (PYTHON_2): text is str
# (UTF-8 bytes); PluginDescriptor is an old-style class that keeps its entry
# function as its own __call__; the WHERE_* constants are numbered in
# another order (A: PLUGINMENU 2, MENU 4, AUTOSTART 5, SESSIONSTART 7; B one
# more) and TYPE_YESNO is 0 in both families; a failed import is a warning
# only with plugin.py or plugin.pyo in the folder (family B counts
# plugin.pyc too), and otherwise family A removes the folder if empty, B
# removes it whole.
import os
import sys

FAMILIES = ("A", "B")

NAME = os.environ.get("FAKEHOST_FAMILY", "A")
if NAME not in FAMILIES:
    raise ValueError("FAKEHOST_FAMILY must be A or B, not %r" % NAME)

# Value of the first of a numbered list of constants.
FIRST_CONSTANT = 0 if NAME == "A" else 1

# One family's session keeps every dialog it closed (torn down: its widgets'
# instances gone) for the rest of the session; in the other, a closed dialog
# lives only as long as something else holds it. Which family does which is
# not recorded; B stands for the keeping one here.
KEEPS_CLOSED_DIALOGS = NAME == "B"

PYTHON_2 = sys.version_info[0] == 2
# The integer types the host's bindings take (2.7 has int and long).
INTEGER_TYPES = (int, type(2 ** 64))
