/*
 * Exposes the plug-in's entry points as the module's Python functions and turns its descriptors
 * into the host's PluginDescriptor objects. Each function goes through entry(), which finds the
 * Bridge from the module and runs the body under guarded(), so C++ errors come out as Python
 * exceptions. A body splits the host's arguments into a first value and keywords, converts the
 * keywords with kwargsOf, calls the plug-in, and converts the result back. A plug-in function
 * handed to the host becomes a closure owned by the module's ClosureSet, or the module's own named
 * function when the descriptor or menu entry names one.
 */
#include "python/module_functions.h"

#include <deque>
#include <string>
#include <vector>

#include "plugin/entry_points.h"
#include "python/arguments.h"
#include "host/error.h"
#include "python/boundary.h"
#include "python/bridge.h"
#include "python/py_calls.h"
#include "python/python_session.h"
#include "python/python_timer.h"

namespace corvexin::python {

namespace {

// --- calling a plug-in function as the host calls it ---

// f(reason, **kwargs). A reason that is no int counts as 0 when it equals 0,
// as the host's comparison has it.
void callSessionStart(Bridge& bridge, const host::PluginDescriptor::SessionStartFnc& function, const char* name,
                      PyObject* arguments, PyObject* keywords) {
    const FirstAndKeywords parsed = firstAndKeywords(name, "reason", arguments, keywords);
    const PyRef zero = integer(0);
    // The test is Python's own != 0, not an int conversion. A reason of 0, False or 0.0 gives 0,
    // and any reason unequal to 0 gives 1, so the plug-in only ever sees 0 or 1. For example, a
    // reason of 5 reaches it as 1.
    const int not_zero = PyObject_RichCompareBool(parsed.first, zero.get(), Py_NE);
    // A -1 from the comparison means it raised; checkStatus turns that into a throw before
    // not_zero is read.
    checkStatus(not_zero);
    // Holds the sessions that kwargsOf builds from keyword values. A deque keeps the address of
    // each element fixed as more are added, so references given to the plug-in stay valid until
    // this call returns.
    std::deque<PythonSession> sessions;
    const host::Kwargs kwargs = kwargsOf(bridge, parsed.keywords.get(), sessions);
    function(not_zero != 0 ? 1 : 0, kwargs);
}

// f(session, **kwargs): the plug-in list calls fnc(session=...), with
// onClose=... in one family; a menu entry is called with (session) or
// (session, close=...).
void callWithSession(Bridge& bridge, const host::PluginDescriptor::SessionFnc& function, const char* name,
                     PyObject* arguments, PyObject* keywords) {
    const FirstAndKeywords parsed = firstAndKeywords(name, "session", arguments, keywords);
    std::deque<PythonSession> sessions;
    // The positional session is added first, so front() is still it after kwargsOf appends more.
    sessions.emplace_back(bridge, PyRef::borrow(parsed.first));
    host::Session& session = sessions.front();
    const host::Kwargs kwargs = kwargsOf(bridge, parsed.keywords.get(), sessions);
    function(session, kwargs);
}

// The Bridge is captured by reference. That holds because the ClosureSet is a member of the Bridge
// and disarms its closures when it is destroyed. `what` is copied in to name the closure in
// errors.
PyRef sessionClosure(Bridge& bridge, std::string what, host::PluginDescriptor::SessionFnc function) {
    return bridge.moduleClosures().make(
        what, [&bridge, what, function = std::move(function)](PyObject* arguments, PyObject* keywords) {
            callWithSession(bridge, function, what.c_str(), arguments, keywords);
            return none();
        });
}

// f(menuid, **kwargs): a list of (name, function, entry id, weight).
PyRef callMenu(Bridge& bridge, const host::PluginDescriptor::MenuFnc& function, const char* name,
               PyObject* arguments, PyObject* keywords) {
    const FirstAndKeywords parsed = firstAndKeywords(name, "menuid", arguments, keywords);
    const std::string menuid = utf8(parsed.first, "menuid");
    std::deque<PythonSession> sessions;
    const host::Kwargs kwargs = kwargsOf(bridge, parsed.keywords.get(), sessions);
    const PyRef entries = newList();
    // An entry that names no module function gets a fresh closure each time the menu is asked.
    // Expired closures are pruned on the next make.
    for (const host::MenuEntry& entry : function(menuid, kwargs)) {
        const PyRef called = entry.fncName.empty() ? sessionClosure(bridge, "menu entry " + entry.id, entry.fnc)
                                                   : bridge.moduleFunction(entry.fncName);
        // The tuple follows the host's order: name, function, entry id, weight.
        append(entries.get(),
               tuple({text(entry.name).get(), called.get(), text(entry.id).get(), integer(entry.weight).get()}).get());
    }
    return entries;
}

// --- descriptors ---

const char* whereName(host::PluginDescriptor::Where where) {
    switch (where) {
        case host::PluginDescriptor::WHERE_EXTENSIONSMENU: return "WHERE_EXTENSIONSMENU";
        case host::PluginDescriptor::WHERE_MAINMENU: return "WHERE_MAINMENU";
        case host::PluginDescriptor::WHERE_PLUGINMENU: return "WHERE_PLUGINMENU";
        case host::PluginDescriptor::WHERE_MENU: return "WHERE_MENU";
        case host::PluginDescriptor::WHERE_SESSIONSTART: return "WHERE_SESSIONSTART";
        case host::PluginDescriptor::WHERE_AUTOSTART: return "WHERE_AUTOSTART";
    }
    // Each listed case returns, so only a value outside the listed enumerators gets here.
    throw host::HostError("a place the receiver's host has no name for");
}

// The host's own constant, read from its class: the image families number
// them differently.
PyRef place(Bridge& bridge, host::PluginDescriptor::Where where) {
    return getAttr(bridge.api().PluginDescriptor.get(), whereName(where));
}

PyRef functionOf(Bridge& bridge, const host::PluginDescriptor::Fnc& fnc) {
    struct Visit {
        Bridge& bridge;
        // A descriptor without a function gives a null PyRef, which descriptorObject leaves out of
        // the keywords.
        PyRef operator()(std::monostate) const { return {}; }
        PyRef operator()(const host::PluginDescriptor::SessionStartFnc& function) const {
            return bridge.moduleClosures().make(
                "session start function", [&bridge = bridge, function](PyObject* arguments, PyObject* keywords) {
                    callSessionStart(bridge, function, "session start function", arguments, keywords);
                    return none();
                });
        }
        PyRef operator()(const host::PluginDescriptor::SessionFnc& function) const {
            return sessionClosure(bridge, "plug-in list function", function);
        }
        PyRef operator()(const host::PluginDescriptor::MenuFnc& function) const {
            return bridge.moduleClosures().make(
                "menu function", [&bridge = bridge, function](PyObject* arguments, PyObject* keywords) {
                    return callMenu(bridge, function, "menu function", arguments, keywords);
                });
        }
    };
    // std::visit picks the operator that matches the alternative the variant holds.
    return std::visit(Visit{bridge}, fnc);
}

// PluginDescriptor(name=..., description=..., where=..., icon=..., fnc=...),
// by keyword only, leaving out what the descriptor does not give.
PyRef descriptorObject(Bridge& bridge, const host::PluginDescriptor& descriptor) {
    const PyRef keywords = newDict();
    const auto put = [&](const char* name, const PyRef& value) {
        checkStatus(PyDict_SetItemString(keywords.get(), name, value.get()));
    };
    if (descriptor.name) put("name", text(*descriptor.name));
    if (descriptor.description) put("description", text(*descriptor.description));
    // `where` holds either one place or a vector of places; the host gets one constant or a list
    // of them, in the vector's order.
    if (const auto* one = std::get_if<host::PluginDescriptor::Where>(&descriptor.where)) {
        put("where", place(bridge, *one));
    } else {
        const PyRef places = newList();
        for (host::PluginDescriptor::Where where : std::get<std::vector<host::PluginDescriptor::Where>>(descriptor.where)) {
            append(places.get(), place(bridge, where).get());
        }
        put("where", places);
    }
    if (descriptor.icon) put("icon", text(*descriptor.icon));
    PyRef function =
        descriptor.fncName.empty() ? functionOf(bridge, descriptor.fnc) : bridge.moduleFunction(descriptor.fncName);
    if (function) put("fnc", function);
    return call(bridge.api().PluginDescriptor.get(), {}, keywords.get());
}

// --- the module's functions ---

template <PyRef (*Body)(Bridge&, PyObject*, PyObject*)>
PyObject* entry(PyObject* module, PyObject* arguments, PyObject* keywords) {
    // Bridge::of runs inside guarded, so a call on a torn-down module raises HostError as a Python
    // exception.
    return guarded([&] { return Body(Bridge::of(module), arguments, keywords); });
}

void refuseKeywords(const char* function, PyObject* keywords) {
    // The C API passes null when no keywords were given, so null counts the same as an empty dict.
    if (keywords != nullptr && PyDict_Size(keywords) != 0) {
        PyErr_Format(PyExc_TypeError, "%s() takes no keyword arguments", function);
        throw PythonError();
    }
}

PyRef checkAndRemoveSymlinks(Bridge& bridge, PyObject* arguments, PyObject* keywords) {
    const FirstAndKeywords parsed = firstAndKeywords("check_and_remove_symlinks", "lib_folder", arguments, keywords);
    // Whatever firstAndKeywords leaves besides the first argument is refused.
    refuseKeywords("check_and_remove_symlinks", parsed.keywords.get());
    bridge.plugin().check_and_remove_symlinks(utf8(parsed.first, "lib_folder"));
    return none();
}

PyRef symlinks(Bridge& bridge, PyObject* arguments, PyObject* keywords) {
    refuseKeywords("symlinks", keywords);
    // With METH_VARARGS, `arguments` is always a tuple, so its size can be read directly.
    if (PyTuple_Size(arguments) != 0) {
        PyErr_SetString(PyExc_TypeError, "symlinks() takes no arguments");
        throw PythonError();
    }
    bridge.plugin().symlinks();
    return none();
}

PyRef mainFunction(Bridge& bridge, PyObject* arguments, PyObject* keywords) {
    PluginModule& plugin = bridge.plugin();
    callWithSession(
        bridge, [&plugin](host::Session& session, const host::Kwargs& kwargs) { main(plugin, session, kwargs); },
        "main", arguments, keywords);
    return none();
}

PyRef menuPanelFunction(Bridge& bridge, PyObject* arguments, PyObject* keywords) {
    PluginModule& plugin = bridge.plugin();
    return callMenu(
        bridge,
        [&plugin](const std::string& menuid, const host::Kwargs& kwargs) { return menuPanel(plugin, menuid, kwargs); },
        "menuPanel", arguments, keywords);
}

PyRef autostartFunction(Bridge& bridge, PyObject* arguments, PyObject* keywords) {
    PluginModule& plugin = bridge.plugin();
    callSessionStart(
        bridge, [&plugin](int reason, const host::Kwargs& kwargs) { autostart(plugin, reason, kwargs); },
        "autostart", arguments, keywords);
    return none();
}

PyRef pluginsFunction(Bridge& bridge, PyObject* arguments, PyObject* keywords) {
    if (PyTuple_Size(arguments) != 0) {
        PyErr_Format(PyExc_TypeError, "Plugins() takes 0 positional arguments but %zd were given",
                     PyTuple_Size(arguments));
        throw PythonError();
    }
    std::deque<PythonSession> sessions;
    // Python passes null when there are no keywords; an empty dict is used instead, so kwargsOf
    // always gets a dict.
    const PyRef named = keywords != nullptr ? PyRef::borrow(keywords) : newDict();
    const host::Kwargs kwargs = kwargsOf(bridge, named.get(), sessions);
    const PyRef lista = newList();
    // Descriptors are converted and appended in the order the plug-in returns them. One that fails
    // stops the whole call.
    for (const host::PluginDescriptor& descriptor : Plugins(bridge.plugin(), kwargs)) {
        append(lista.get(), descriptorObject(bridge, descriptor).get());
    }
    return lista;
}

PyObject* moduleGetattr(PyObject* module, PyObject* name) {
    return guarded([&]() -> PyRef {
        Bridge& bridge = Bridge::of(module);
        const std::string attribute = utf8(name, "an attribute name");
        // Python calls a module's __getattr__ only after the normal lookup fails. Only
        // livemsg_timer is served, and only once a timer exists. Everything else, including a
        // timer that is not a PythonTimer, ends in the usual AttributeError message.
        if (attribute == "livemsg_timer" && bridge.plugin().livemsg_timer.timer() != nullptr) {
            const auto* timer = dynamic_cast<const PythonTimer*>(bridge.plugin().livemsg_timer.timer());
            if (timer != nullptr) return PyRef::borrow(timer->object());
        }
        const std::string module_name = utf8(check(moduleNameObject(module)).get(), "the module's __name__");
        PyErr_Format(PyExc_AttributeError, "module '%s' has no attribute '%s'", module_name.c_str(), attribute.c_str());
        throw PythonError();
    });
}

template <PyRef (*Body)(Bridge&, PyObject*, PyObject*)>
constexpr PyCFunction withKeywords() {
    // The flags make Python call the entry with (module, args, kwargs), which is the signature
    // entry<Body> has. The casts only fit it into the PyCFunction field, passing through a plain
    // function pointer type.
    return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(entry<Body>));
}

// Ends with the all-null entry the C API needs. The "--" line after each signature lets Python
// read it as __text_signature__.
PyMethodDef functions[] = {
    {"check_and_remove_symlinks", withKeywords<checkAndRemoveSymlinks>(), METH_VARARGS | METH_KEYWORDS,
     "check_and_remove_symlinks(lib_folder)\n--\n\n"
     "One pass of the library correction: removes the two library links in lib_folder, then installs all four "
     "libraries, printing each step."},
    {"symlinks", withKeywords<symlinks>(), METH_VARARGS | METH_KEYWORDS,
     "symlinks()\n--\n\nThe library correction: a pass for /lib, then one for /usr/lib."},
    {"main", withKeywords<mainFunction>(), METH_VARARGS | METH_KEYWORDS,
     "main(session, **kwargs)\n--\n\nOpens the configuration screen on the session."},
    {"menuPanel", withKeywords<menuPanelFunction>(), METH_VARARGS | METH_KEYWORDS,
     "menuPanel(menuid, **kwargs)\n--\n\nThe main menu's entry: [(name, main, entry id, weight)] for \"mainmenu\", "
     "else []."},
    {"autostart", withKeywords<autostartFunction>(), METH_VARARGS | METH_KEYWORDS,
     "autostart(reason, **kwargs)\n--\n\nAt session start (reason 0) in the automatic mode, starts the periodic "
     "correction."},
    {"Plugins", withKeywords<pluginsFunction>(), METH_VARARGS | METH_KEYWORDS,
     "Plugins(**kwargs)\n--\n\nRegisters the skin's font and returns the plug-in's descriptors."},
    {"__getattr__", moduleGetattr, METH_O, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

// Hands out the static table, which lives as long as the program.
PyMethodDef* moduleFunctions() { return functions; }

}  // namespace corvexin::python
