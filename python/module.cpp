// The compiled module _corvexin: multi-phase initialisation, all state in the
// module object. Its one exported symbol is PyInit__corvexin.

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

ModuleState& stateOf(PyObject* module) { return *static_cast<ModuleState*>(PyModule_GetState(module)); }

void addObject(PyObject* module, const char* name, PyRef value) {
    checkStatus(PyObject_SetAttrString(module, name, value.get()));
}

// `__version__`, the version the package and `corvexin --version` give. It
// is a property of the module's own type, a subclass of the module type, so
// that assigning or deleting it fails as for any read-only attribute.
PyObject* moduleVersion(PyObject*, void*) { return PyUnicode_FromString(CORVEXIN_VERSION); }

PyGetSetDef moduleGetSet[] = {
    {"__version__", moduleVersion, nullptr, "The plug-in's version (read-only).", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyType_Slot moduleTypeSlots[] = {
    {Py_tp_getset, moduleGetSet},
    {0, nullptr},
};

// Size 0: the module type's own layout, which is what lets a module take the
// type as its __class__.
PyType_Spec moduleTypeSpec = {"_corvexin.module", 0, 0, Py_TPFLAGS_DEFAULT, moduleTypeSlots};

void giveReadOnlyVersion(PyObject* module) {
    const PyRef bases = tuple({reinterpret_cast<PyObject*>(&PyModule_Type)});
    const PyRef type = check(PyType_FromSpecWithBases(&moduleTypeSpec, bases.get()));
    checkStatus(PyObject_SetAttrString(module, "__class__", type.get()));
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
        checkStatus(PyModule_AddFunctions(module, moduleFunctions()));
        giveReadOnlyVersion(module);
    });
}

int traverseModule(PyObject* module, visitproc visit, void* arg) {
    const Bridge* bridge = stateOf(module).bridge;
    return bridge == nullptr ? 0 : bridge->traverse(visit, arg);
}

int clearModule(PyObject* module) {
    ModuleState& state = stateOf(module);
    delete std::exchange(state.bridge, nullptr);
    return 0;
}

void freeModule(void* module) { clearModule(static_cast<PyObject*>(module)); }

PyModuleDef_Slot slots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(execModule)},
    {0, nullptr},
};

PyModuleDef definition = {
    PyModuleDef_HEAD_INIT,
    "_corvexin",
    "Corvexin, the Enigma2 correction: the plug-in's C++ code over the host's Python API. "
    "Imported by the package's plugin.py, which exposes its names.",
    sizeof(ModuleState),
    nullptr,
    slots,
    traverseModule,
    clearModule,
    freeModule,
};

}  // namespace

}  // namespace corvexin::python

PyMODINIT_FUNC PyInit__corvexin() { return PyModuleDef_Init(&corvexin::python::definition); }
