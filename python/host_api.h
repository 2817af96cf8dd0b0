#pragma once
// What the compiled module takes from the receiver's Python at load, in the
// order it takes it: the package's `_`, then the host's facilities.

#include <string>

#include "python/py_ref.h"

namespace corvexin::python {

struct HostApi {
    // The package's translation function, from its __init__.
    PyRef translate;
    // Components.config
    PyRef config, ConfigSubsection, ConfigYesNo, configfile;
    PyRef Label;       // Components.Label
    PyRef Pixmap;      // Components.Pixmap
    PyRef ActionMap;   // Components.ActionMap
    PyRef Screen;      // Screens.Screen
    PyRef MessageBox;  // Screens.MessageBox
    PyRef addFont, eTimer, ePoint;  // enigma
    PyRef PluginDescriptor;         // Plugins.Plugin
    // Python's own: the host replaces sys.stdout and may replace os.popen,
    // so both are looked up on their modules at each use.
    PyRef sys, os;

    // Imports each; throws PythonError with the import's own error.
    static HostApi import(const std::string& package);
};

// "Plugins.Extensions.Corvexin" for a module named
// "Plugins.Extensions.Corvexin._corvexin". Throws (ImportError) for a module
// that is not inside a package.
std::string packageOf(PyObject* module);

}  // namespace corvexin::python
