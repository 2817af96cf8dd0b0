// The compiled module (_corvexin, or _corvexin27 for Python 2.7): all state
// in the module object. Its one exported symbol is its init function
// (python_compat.h).

#include <utility>

#include "corvexin_version.h"
#include "python/boundary.h"
#include "python/bridge.h"
#include "python/host_api.h"
#include "python/module_functions.h"
#include "python/plugin_classes.h"
#include "python/py_calls.h"

namespace corvexin::python {

namespace {

ModuleState& stateOf(PyObject* module) { return *static_cast<ModuleState*>(moduleState(module)); }

void addObject(PyObject* module, const char* name, PyRef value) {
    checkStatus(PyObject_SetAttrString(module, name, value.get()));
}

// The load, in the order the plug-in defines it: `_` and the host's
// facilities, the plug-in's own load (constants, setting, menu icon, skin
// text, library table), the classes, the table, the functions. A failure
// stops it at that step with that step's error, and the import fails.
int execModule(PyObject* module) {
    return guardedStatus([&] {
        ModuleState& state = stateOf(module);
        state.bridge = new Bridge(module);
        Bridge& bridge = *state.bridge;
        bridge.loadPlugin();
        const PluginModule& plugin = bridge.plugin();
        addObject(module, "_PLUGIN_NAME", text(plugin.PLUGIN_NAME));
        addObject(module, "_PLUGIN_PATH", text(plugin.PLUGIN_PATH));
        addObject(module, "_PLUGIN_DESCRIPTION", text(plugin.PLUGIN_DESCRIPTION));
        addObject(module, "_FOLDER_NAME", text(plugin.FOLDER_NAME));

        PyRef screen_class = makeConfScreenClass(bridge, module);
        addObject(module, "CorvexinConf_Screen", screen_class);
        bridge.addClass(plugin.confScreenClass, std::move(screen_class));
        addObject(module, "Prati", makePratiClass(bridge, module));

        const PyRef pairs = newList();
        for (const LibraryPair& pair : plugin.target_file_pairs) {
            append(pairs.get(), tuple({text(pair.source).get(), text(pair.destination).get()}).get());
        }
        addObject(module, "target_file_pairs", pairs);
        checkStatus(addFunctions(module, moduleFunctions()));
        checkStatus(setModuleVersion(module, CORVEXIN_VERSION));
    });
}

int traverseState(void* state, visitproc visit, void* arg) {
    const Bridge* bridge = static_cast<ModuleState*>(state)->bridge;
    return bridge == nullptr ? 0 : bridge->traverse(visit, arg);
}

void clearState(void* state) { delete std::exchange(static_cast<ModuleState*>(state)->bridge, nullptr); }

const ModuleSetup setup = {
    "Corvexin, the Enigma2 correction: the plug-in's C++ code over the host's Python API. "
    "Imported by the package's plugin.py, which exposes its names.",
    sizeof(ModuleState),
    execModule,
    traverseState,
    clearState,
};

}  // namespace

}  // namespace corvexin::python

CORVEXIN_MODULE_INIT(corvexin::python::setup)
