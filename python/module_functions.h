#pragma once
// The module's functions, as the host calls them, and the plug-in's
// descriptors as the host's own PluginDescriptor objects.

#include "python/python_compat.h"

namespace corvexin::python {

// check_and_remove_symlinks, symlinks, main, menuPanel, autostart, Plugins
// (in that order), and the module's __getattr__, which gives livemsg_timer
// once the automatic mode's timer exists.
PyMethodDef* moduleFunctions();

}  // namespace corvexin::python
