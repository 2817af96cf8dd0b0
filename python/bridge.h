#pragma once
// The state of one compiled-module object: the host's Python API as taken at
// load, the host contract implemented over it, the loaded plug-in module, the
// Python classes made for it and the C++ screens of their objects. The
// module object owns it (module state); nothing else is global.

#include <memory>
#include <utility>
#include <vector>

#include "host/session.h"
#include "plugin/module.h"
#include "python/host_api.h"
#include "python/native_types.h"
#include "python/py_ref.h"
#include "python/python_host.h"
#include "python/python_screen.h"

namespace corvexin::python {

class Bridge {
public:
    // Takes the host's facilities for the package of `module`, which owns
    // the Bridge (and so is only borrowed here).
    explicit Bridge(PyObject* module);
    ~Bridge();
    Bridge(const Bridge&) = delete;
    Bridge& operator=(const Bridge&) = delete;

    // The Bridge in the state of a module object of ours; throws when that
    // module has been torn down.
    static Bridge& of(PyObject* module);

    // Runs the plug-in's load sequence on the host (constants, setting, menu
    // icon, skin text, library table). Throws what the load throws.
    void loadPlugin();

    const HostApi& api() const { return api_; }
    const NativeTypes& types() const { return types_; }
    PythonHost& host() { return host_; }
    PluginModule& plugin();
    ScreenRegistry& screens() { return screens_; }
    // Closures that live as long as the module (descriptors' functions, menu
    // entries).
    ClosureSet& moduleClosures() { return module_closures_; }

    // The module's own function `name` (main, autostart, menuPanel): what
    // the host gets where the plug-in hands it one of those.
    PyRef moduleFunction(const std::string& name) const;

    // Python classes of the plug-in's screen classes (borrowed; HostError
    // for a class that has none).
    void addClass(const host::ScreenClass& screen_class, PyRef python_class);
    PyObject* classOf(const host::ScreenClass& screen_class) const;

    // Reports the Python objects this state owns to the garbage collector.
    int traverse(visitproc visit, void* arg) const;

private:
    PyObject* module_;
    HostApi api_;
    NativeTypes types_;
    PythonHost host_;
    std::unique_ptr<PluginModule> plugin_;
    std::vector<std::pair<const host::ScreenClass*, PyRef>> classes_;
    ScreenRegistry screens_;
    ClosureSet module_closures_;
};

// What the module object holds (PyModuleDef.m_size bytes, zeroed at
// creation): its Bridge, once the load has begun.
struct ModuleState {
    Bridge* bridge;
};

}  // namespace corvexin::python
