/*
 * Imports the receiver's modules that the compiled module relies on, keeps the named attributes
 * from them, and derives the package name from the module's own dotted name. Each import goes
 * through check and each attribute through getAttr. A missing module or attribute therefore throws
 * at that step, and later lookups are not made; the Python error that caused it stays set for the
 * boundary.
 */
#include "python/host_api.h"

#include "python/py_calls.h"

namespace corvexin::python {

namespace {

PyRef fromModule(const PyRef& module, const char* name) { return getAttr(module.get(), name); }

}  // namespace

HostApi HostApi::import(const std::string& package) {
    HostApi api;
    // The package comes first: its __init__ must already define `_`.
    const PyRef package_init = check(PyImport_ImportModule(package.c_str()));
    api.translate = fromModule(package_init, "_");

    const PyRef components_config = check(PyImport_ImportModule("Components.config"));
    api.config = fromModule(components_config, "config");
    api.ConfigSubsection = fromModule(components_config, "ConfigSubsection");
    api.ConfigYesNo = fromModule(components_config, "ConfigYesNo");
    api.configfile = fromModule(components_config, "configfile");
    api.Label = fromModule(check(PyImport_ImportModule("Components.Label")), "Label");
    api.Pixmap = fromModule(check(PyImport_ImportModule("Components.Pixmap")), "Pixmap");
    api.ActionMap = fromModule(check(PyImport_ImportModule("Components.ActionMap")), "ActionMap");
    api.Screen = fromModule(check(PyImport_ImportModule("Screens.Screen")), "Screen");
    api.MessageBox = fromModule(check(PyImport_ImportModule("Screens.MessageBox")), "MessageBox");
    // One import of enigma supplies three names.
    const PyRef enigma = check(PyImport_ImportModule("enigma"));
    api.addFont = fromModule(enigma, "addFont");
    api.eTimer = fromModule(enigma, "eTimer");
    api.ePoint = fromModule(enigma, "ePoint");
    api.PluginDescriptor = fromModule(check(PyImport_ImportModule("Plugins.Plugin")), "PluginDescriptor");
    // Kept as modules rather than as sys.stdout or os.popen, so that a replacement the host makes
    // later is still seen.
    api.sys = check(PyImport_ImportModule("sys"));
    api.os = check(PyImport_ImportModule("os"));
    return api;
}

std::string packageOf(PyObject* module) {
    const PyRef name_object = check(moduleNameObject(module));
    const std::string name = utf8(name_object.get(), "the module's __name__");
    const std::size_t dot = name.rfind('.');
    // rfind finds the last dot. For example, in "Plugins.Extensions.Corvexin._corvexin" it is at
    // index 27, and substr(0, 27) gives "Plugins.Extensions.Corvexin". A top-level name has no
    // dot, and a leading dot would leave an empty package; both are refused.
    if (dot == std::string::npos || dot == 0) {
        PyErr_Format(PyExc_ImportError,
                     "%s must be imported from its plug-in package (Plugins.Extensions.<Name>.%s), "
                     "whose __init__ gives it `_`",
                     name.c_str(), name.c_str());
        // The ImportError is already set, and PythonError only carries it out to the boundary.
        throw PythonError();
    }
    return name.substr(0, dot);
}

}  // namespace corvexin::python
