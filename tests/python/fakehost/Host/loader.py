# The plug-in loader. For each folder of Plugins/Extensions that holds a
# plugin.py, plugin.pyc or plugin.so, it imports
# Plugins.Extensions.<Name>.plugin with Python's ordinary import, calls
# Plugins(path=<folder>) and takes the host's own PluginDescriptor objects it
# returns, setting their path and icon. A failed import or Plugins() call is
# a plug-in warning (the error's text, which the user can read) when the
# folder holds plugin.py or plugin.pyc; when it holds neither, family A
# deletes the whole folder and family B removes it only if empty. Under 2.7
# (Host.family) the files are plugin.py and plugin.pyo, with plugin.pyc
# too in family B, which then deletes the whole folder, and A removes it
# only if empty.
import os
import shutil
import traceback

from Host import family
from Plugins.Plugin import PluginDescriptor

if family.PYTHON_2:
    _PYTHON_FILES = ("plugin.py", "plugin.pyo") + (("plugin.pyc",) if family.NAME == "B" else ())
    _DELETES_WHOLE_FOLDER = family.NAME == "B"
else:
    _PYTHON_FILES = ("plugin.py", "plugin.pyc")
    _DELETES_WHOLE_FOLDER = family.NAME == "A"
_PLUGIN_FILES = ("plugin.py", "plugin.pyc", "plugin.pyo", "plugin.so")


class PluginLoader(object):
    def __init__(self, extensions_folder):
        self.extensions_folder = extensions_folder
        self.plugins = []  # descriptors, in load order
        self.warnings = []  # (folder name, text): the plug-in warnings
        self.tracebacks = []  # what the host would print to its log
        self.removed = []  # folders deleted or removed after a failed import
        self.session_start_errors = []  # (descriptor name, exception)

    def load_all(self):
        for name in sorted(os.listdir(self.extensions_folder)):
            path = os.path.join(self.extensions_folder, name)
            if os.path.isdir(path) and any(os.path.exists(os.path.join(path, file))
                                           for file in _PLUGIN_FILES):
                self.load(name)

    def load(self, name):
        path = os.path.join(self.extensions_folder, name)
        try:
            module = _import("Plugins.Extensions.%s.plugin" % name)
            descriptors = module.Plugins(path=path)
        except Exception as error:
            self.tracebacks.append(traceback.format_exc())
            self._failed(name, path, str(error))
            return None
        if not isinstance(descriptors, list):
            descriptors = [descriptors]
        for descriptor in descriptors:
            if not isinstance(descriptor, PluginDescriptor):
                self.warnings.append((name, "Plugins() gave %r, not a PluginDescriptor"
                                      % (descriptor,)))
                continue
            descriptor.updateIcon(path)
            self.plugins.append(descriptor)
        return module

    def start_session(self, session):
        """Calls every session-start descriptor with reason=0 and the
        session; an error is logged and the next one still runs."""
        for descriptor in self.plugins:
            if PluginDescriptor.WHERE_SESSIONSTART in descriptor.where:
                try:
                    descriptor(reason=0, session=session)
                except Exception as error:
                    self.tracebacks.append(traceback.format_exc())
                    self.session_start_errors.append((descriptor.name, error))

    def _failed(self, name, path, text):
        if any(os.path.exists(os.path.join(path, file)) for file in _PYTHON_FILES):
            self.warnings.append((name, text))
        elif _DELETES_WHOLE_FOLDER:
            shutil.rmtree(path, ignore_errors=True)
            self.removed.append(path)
        else:
            try:
                os.rmdir(path)
                self.removed.append(path)
            except OSError:
                pass


def _import(name):
    module = __import__(name)
    for part in name.split(".")[1:]:
        module = getattr(module, part)
    return module
