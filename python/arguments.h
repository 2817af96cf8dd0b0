#pragma once
// Python's arguments as the plug-in's C++ functions take them, and back.

#include <deque>
#include <memory>

#include "host/plugin_descriptor.h"
#include "host/session.h"
#include "python/py_ref.h"

namespace corvexin::python {

class Bridge;
class PythonSession;

// The one argument of a callback called with exactly one positional
// argument (borrowed); TypeError otherwise.
PyObject* oneArgument(const char* what, PyObject* arguments, PyObject* keywords);

// The arguments of `function(name, **kwargs)`: `name` given positionally or
// by keyword, the other keywords apart. TypeError, worded as Python words it,
// for a missing, doubled or extra argument.
struct FirstAndKeywords {
    PyObject* first;  // borrowed
    PyRef keywords;   // a new dict without `name`
};
FirstAndKeywords firstAndKeywords(const char* function, const char* name, PyObject* arguments, PyObject* keywords);

// `function(self)` or `function(self, name)`: the arguments, borrowed;
// keywords only for `name`.
PyObject* selfOnly(const char* function, PyObject* arguments, PyObject* keywords);
struct SelfAndOne {
    PyObject* self;
    PyObject* value;
};
SelfAndOne selfAndOne(const char* function, const char* name, PyObject* arguments, PyObject* keywords);

// A message box's (or any screen's) answer: the boolean itself for True and
// False, an int, a text, or "another kind" for everything else.
host::Answer answerOf(PyObject* value);
// The positional arguments that close a screen with `answer`.
PyRef answerArguments(const host::Answer& answer);

// The named arguments the host passed, as the plug-in reads them. "session"
// is the host's session whatever its value; the sessions made live in
// `sessions`, which must outlive the Kwargs.
host::Kwargs kwargsOf(Bridge& bridge, PyObject* keywords, std::deque<PythonSession>& sessions);

}  // namespace corvexin::python
