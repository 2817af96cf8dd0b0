/*
 * Builds and serves the state of one module object. The constructor imports the host's facilities
 * for the module's package, makes the native types, and then sets up the host, the screen registry
 * and the module's closures over them; members are built in declaration order, so api_ and types_
 * exist before the members that take them. Later callers reach the Bridge through the module's
 * state with of(). Screen classes are mapped to their Python classes, and every Python object held
 * here is reported to the collector.
 */
#include "python/bridge.h"

#include "host/error.h"
#include "python/py_calls.h"

namespace corvexin::python {

Bridge::Bridge(PyObject* module)
    : module_(module),
      api_(HostApi::import(packageOf(module))),
      types_(NativeTypes::create()),
      host_(api_, types_),
      screens_(types_),
      module_closures_(types_) {}

Bridge::~Bridge() = default;

Bridge& Bridge::of(PyObject* module) {
    auto* state = static_cast<ModuleState*>(moduleState(module));
    // A null state or a null bridge means the load never created the Bridge, or clearState has
    // since reset the pointer to null.
    if (state == nullptr || state->bridge == nullptr) {
        throw host::HostError("the Corvexin module has been torn down");
    }
    return *state->bridge;
}

// Until this succeeds, plugin() throws rather than handing out an empty module.
void Bridge::loadPlugin() { plugin_ = PluginModule::load(host_); }

PluginModule& Bridge::plugin() {
    if (!plugin_) throw host::HostError("the Corvexin plug-in did not load");
    return *plugin_;
}

PyRef Bridge::moduleFunction(const std::string& name) const { return getAttr(module_, name.c_str()); }

void Bridge::addClass(const host::ScreenClass& screen_class, PyRef python_class) {
    classes_.emplace_back(&screen_class, std::move(python_class));
}

// Matches by address, so the argument must be the very ScreenClass object that was passed to
// addClass.
PyObject* Bridge::classOf(const host::ScreenClass& screen_class) const {
    for (const auto& [known, python_class] : classes_) {
        if (known == &screen_class) return python_class.get();
    }
    throw host::HostError("no Python class for the screen class " + screen_class.name);
}

int Bridge::traverse(visitproc visit, void* arg) const {
    // Every PyRef of HostApi and NativeTypes is listed here. A field added to either must be added
    // here too, or the collector cannot see cycles through it.
    for (const PyRef* held : {&api_.translate, &api_.config, &api_.ConfigSubsection, &api_.ConfigYesNo,
                              &api_.configfile, &api_.Label, &api_.Pixmap, &api_.ActionMap, &api_.Screen,
                              &api_.MessageBox, &api_.addFont, &api_.eTimer, &api_.ePoint, &api_.PluginDescriptor,
                              &api_.sys, &api_.os, &types_.method, &types_.closure}) {
        Py_VISIT(held->get());
    }
    for (const auto& [screen_class, python_class] : classes_) Py_VISIT(python_class.get());
    return screens_.traverse(visit, arg);
}

}  // namespace corvexin::python
