# Runs inside the isolated root under a Python older than the plug-in needs:
# imports the plug-in as the host does and writes what happened to
# /result.json. Valid Python 2.7 and 3.x.
import json
import sys

sys.path.insert(0, "/usr/lib/enigma2/python")

try:
    __import__("Plugins.Extensions.Corvexin.plugin")
except ImportError as error:
    result = {"status": "raised", "type": type(error).__name__, "message": str(error)}
except Exception as error:
    result = {"status": "raised", "type": type(error).__name__, "message": str(error)}
else:
    result = {"status": "imported"}
with open("/result.json", "w") as file:
    json.dump(result, file)
