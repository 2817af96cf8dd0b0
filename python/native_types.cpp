/*
 * Defines two heap types through which Python calls C++. A method object holds a module, a
 * qualname and a handler. Like a Python function, it binds to an instance on attribute access, and
 * a bound call passes that instance as the first argument; the Bridge is looked up from the module
 * at each call. A closure object holds a shared slot with a C++ function. Its ClosureSet keeps
 * only weak references to the slots and empties every live one when destroyed, so a closure that
 * outlives its owner raises RuntimeError instead of running.
 */
#include "python/native_types.h"

#include <utility>

#include "host/error.h"
#include "python/boundary.h"
#include "python/bridge.h"
#include "python/py_calls.h"

namespace corvexin::python {

// Owned by the closure object through a shared_ptr and seen only weakly by the ClosureSet; `what`
// names the closure in repr and in errors.
struct ClosureSet::Slot {
    std::string what;
    ClosureFunction function;  // empty once disarmed
};

namespace {

// --- method ---

struct MethodObject {
    PyObject_HEAD
    PyObject* module;
    PyObject* bound;  // the instance, once bound; null for the function itself
    PyObject* qualname;
    MethodHandler handler;
};

MethodObject* asMethod(PyObject* self) { return reinterpret_cast<MethodObject*>(self); }

PyObject* newMethodObject(PyTypeObject* type, PyObject* module, PyObject* bound, PyObject* qualname,
                          MethodHandler handler) {
    PyObject* self = allocateInstance(type);
    if (self == nullptr) return nullptr;
    MethodObject* method = asMethod(self);
    // Each field takes its own reference, and methodClear releases them. `bound` may be null, so
    // only it uses the X form.
    Py_INCREF(module);
    method->module = module;
    Py_XINCREF(bound);
    method->bound = bound;
    Py_INCREF(qualname);
    method->qualname = qualname;
    method->handler = handler;
    return self;
}

int methodTraverse(PyObject* self, visitproc visit, void* arg) {
    MethodObject* method = asMethod(self);
    // An instance of a heap type holds a reference to its type, so the type is visited as well.
    Py_VISIT(Py_TYPE(self));
    Py_VISIT(method->module);
    Py_VISIT(method->bound);
    Py_VISIT(method->qualname);
    return 0;
}

int methodClear(PyObject* self) {
    MethodObject* method = asMethod(self);
    Py_CLEAR(method->module);
    Py_CLEAR(method->bound);
    Py_CLEAR(method->qualname);
    return 0;
}

void methodDealloc(PyObject* self) {
    // Untracked first, so the collector cannot reach the fields while they are being released.
    PyObject_GC_UnTrack(self);
    methodClear(self);
    freeInstance(self);
}

PyObject* methodCall(PyObject* self, PyObject* arguments, PyObject* keywords) {
    MethodObject* method = asMethod(self);
    return guarded([&] {
        // The module is null only after methodClear has run, as when the collector breaks a cycle
        // through this object.
        if (method->module == nullptr) throw host::HostError("Corvexin: a method of a torn-down module");
        Bridge& bridge = Bridge::of(method->module);
        if (method->bound == nullptr) return method->handler(bridge, arguments, keywords);
        // A bound call puts the instance before the given arguments. For example, obj.m(1) reaches
        // the handler as (obj, 1).
        const PyRef self_first = tuple({method->bound});
        const PyRef all = check(PySequence_Concat(self_first.get(), arguments));
        return method->handler(bridge, all.get(), keywords);
    });
}

PyObject* methodGet(PyObject* self, PyObject* instance, PyObject* /*owner*/) {
    // A lookup on the class, where instance is null, or through None gives the method itself.
    // Otherwise it gives a new bound object that shares the module, qualname and handler.
    if (instance == nullptr || instance == Py_None) {
        Py_INCREF(self);
        return self;
    }
    MethodObject* method = asMethod(self);
    return newMethodObject(Py_TYPE(self), method->module, instance, method->qualname, method->handler);
}

PyObject* methodQualname(PyObject* self, void*) {
    Py_INCREF(asMethod(self)->qualname);
    return asMethod(self)->qualname;
}

PyObject* methodName(PyObject* self, void*) {
    return guarded([&] {
        const std::string qualname = utf8(asMethod(self)->qualname, "__qualname__");
        // Without a dot, rfind gives npos, and npos + 1 wraps to 0, so the whole qualname becomes
        // the name. "A.b" gives "b".
        return text(qualname.substr(qualname.rfind('.') + 1));
    });
}

PyObject* methodRepr(PyObject* self) {
    MethodObject* method = asMethod(self);
    return guarded([&] {
        const std::string qualname = utf8(method->qualname, "__qualname__");
        if (method->bound == nullptr) return text("<Corvexin method " + qualname + ">");
        const PyRef bound = check(PyObject_Repr(method->bound));
        return text("<bound Corvexin method " + qualname + " of " + utf8(bound.get(), "repr()") + ">");
    });
}

// Python 2.7 names the fields char*.
PyGetSetDef methodGetSet[] = {
    {const_cast<char*>("__name__"), methodName, nullptr, nullptr, nullptr},
    {const_cast<char*>("__qualname__"), methodQualname, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyType_Slot methodSlots[] = {
    {Py_tp_call, reinterpret_cast<void*>(methodCall)},
    {Py_tp_descr_get, reinterpret_cast<void*>(methodGet)},
    {Py_tp_traverse, reinterpret_cast<void*>(methodTraverse)},
    {Py_tp_clear, reinterpret_cast<void*>(methodClear)},
    {Py_tp_dealloc, reinterpret_cast<void*>(methodDealloc)},
    {Py_tp_repr, reinterpret_cast<void*>(methodRepr)},
    {Py_tp_getset, methodGetSet},
    {0, nullptr},
};

// Tracked by the collector because a bound method holds its instance, which may in turn hold the
// method.
PyType_Spec methodSpec = {
    "_corvexin.method", sizeof(MethodObject), 0, Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_GC, methodSlots,
};

}  // namespace

// --- closure ---

struct ClosureAccess {
    struct Object {
        PyObject_HEAD
        std::shared_ptr<ClosureSet::Slot>* slot;
    };

    static Object* of(PyObject* self) { return reinterpret_cast<Object*>(self); }

    static void dealloc(PyObject* self) {
        // Dropping this shared_ptr lets the ClosureSet's weak_ptr expire once no other copy of it
        // is alive.
        delete of(self)->slot;
        freeInstance(self);
    }

    static PyObject* call(PyObject* self, PyObject* arguments, PyObject* keywords) {
        return guarded([&] {
            const ClosureSet::Slot& held = **of(self)->slot;
            // An emptied function means the owning set disarmed this closure.
            if (!held.function) {
                PyErr_Format(PyExc_RuntimeError, "Corvexin: %s is gone (its screen closed or the module was unloaded)",
                             held.what.c_str());
                throw PythonError();
            }
            // A copy: the call may disarm the closure it runs in.
            const ClosureFunction function = held.function;
            return function(arguments, keywords);
        });
    }

    static PyObject* repr(PyObject* self) {
        return guarded([&] { return text("<Corvexin " + (*of(self)->slot)->what + ">"); });
    }

    static PyRef make(PyObject* type_object, std::shared_ptr<ClosureSet::Slot> held) {
        auto* type = reinterpret_cast<PyTypeObject*>(type_object);
        PyRef self = check(allocateInstance(type));
        of(self.get())->slot = new std::shared_ptr<ClosureSet::Slot>(std::move(held));
        return self;
    }
};

namespace {

PyType_Slot closureSlots[] = {
    {Py_tp_call, reinterpret_cast<void*>(ClosureAccess::call)},
    {Py_tp_dealloc, reinterpret_cast<void*>(ClosureAccess::dealloc)},
    {Py_tp_repr, reinterpret_cast<void*>(ClosureAccess::repr)},
    {0, nullptr},
};

PyType_Spec closureSpec = {
    "_corvexin.closure", sizeof(ClosureAccess::Object), 0, Py_TPFLAGS_DEFAULT, closureSlots,
};

}  // namespace

NativeTypes NativeTypes::create() {
    NativeTypes types;
    // Each call makes new type objects, so each module object's Bridge has types of its own.
    types.method = check(newType(&methodSpec));
    types.closure = check(newType(&closureSpec));
    return types;
}

PyRef newMethod(const NativeTypes& types, PyObject* module, const std::string& qualname, MethodHandler handler) {
    const PyRef name = text(qualname);
    return check(newMethodObject(reinterpret_cast<PyTypeObject*>(types.method.get()), module, nullptr, name.get(),
                                 handler));
}

ClosureSet::ClosureSet(const NativeTypes& types) : type_(types.closure) {}

ClosureSet::~ClosureSet() {
    // Disarms rather than frees: Python may still hold the closure objects, and they raise when
    // called from then on.
    for (const std::weak_ptr<Slot>& made : made_) {
        if (std::shared_ptr<Slot> live = made.lock()) live->function = nullptr;
    }
}

PyRef ClosureSet::make(std::string what, ClosureFunction function) {
    // Drops weak references whose closure objects were freed, so made_ does not grow with every
    // closure that is made and dropped.
    std::erase_if(made_, [](const std::weak_ptr<Slot>& made) { return made.expired(); });
    auto held = std::make_shared<Slot>(Slot{std::move(what), std::move(function)});
    PyRef closure = ClosureAccess::make(type_.get(), held);
    made_.push_back(held);
    return closure;
}

PyRef ClosureSet::make(std::string what, std::function<void()> function) {
    const std::string name = what;
    // The lambda captures a copy named `name` because `what` is moved into the other argument, and
    // the order in which arguments are evaluated is unspecified.
    return make(std::move(what), [name, function = std::move(function)](PyObject* arguments, PyObject* keywords) {
        // Null keywords count as none. Any positional argument or keyword is refused before the
        // function runs.
        if (PyTuple_Size(arguments) != 0 || (keywords != nullptr && PyDict_Size(keywords) != 0)) {
            PyErr_Format(PyExc_TypeError, "%s takes no arguments", name.c_str());
            throw PythonError();
        }
        function();
        return none();
    });
}

}  // namespace corvexin::python
