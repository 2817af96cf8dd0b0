#pragma once
// The module's two heap types: a method of a class the module defines (it
// binds to an instance as a Python function does) and a closure (a Python
// callable that runs a C++ function: a key action, a show hook, a timer's or
// a message box's callback, a descriptor's function).

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "python/py_ref.h"

namespace corvexin::python {

class Bridge;

// Called with the arguments as Python passes them, self first when bound;
// `keywords` may be null. Returns a new reference.
using MethodHandler = PyRef (*)(Bridge& bridge, PyObject* arguments, PyObject* keywords);

// Called with the arguments as Python passes them; `keywords` may be null.
using ClosureFunction = std::function<PyRef(PyObject* arguments, PyObject* keywords)>;

// The heap types, created once per module object.
struct NativeTypes {
    PyRef method;
    PyRef closure;

    static NativeTypes create();
};

// A method named `qualname` ("Class.name") whose calls go to `handler` with
// the Bridge of `module`. Holds a reference to `module`.
PyRef newMethod(const NativeTypes& types, PyObject* module, const std::string& qualname, MethodHandler handler);

// Makes closures and disarms those still alive when it goes: a closure must
// not outlive what its C++ function refers to (a screen, the module), while
// Python may keep the closure as long as it likes. A disarmed closure raises
// RuntimeError naming it.
class ClosureSet {
public:
    explicit ClosureSet(const NativeTypes& types);
    ~ClosureSet();
    ClosureSet(const ClosureSet&) = delete;
    ClosureSet& operator=(const ClosureSet&) = delete;

    // `what` names the closure in its repr and its errors.
    PyRef make(std::string what, ClosureFunction function);
    // A closure for a callable that takes no arguments and returns nothing.
    PyRef make(std::string what, std::function<void()> function);

private:
    struct Slot;
    friend struct ClosureAccess;

    PyRef type_;
    std::vector<std::weak_ptr<Slot>> made_;
};

}  // namespace corvexin::python
