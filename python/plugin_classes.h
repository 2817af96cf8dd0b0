#pragma once
// The plug-in's two classes as the host's Python sees them, made through
// Python's own class machinery: CorvexinConf_Screen, a subclass of the host's
// Screen whose methods and attributes are those of the C++ screen, and
// Prati, which starts the automatic mode's timer.

#include "python/py_ref.h"

namespace corvexin::python {

class Bridge;

// REQUIRES: the plug-in has loaded (Bridge::loadPlugin).
PyRef makeConfScreenClass(Bridge& bridge, PyObject* module);
PyRef makePratiClass(Bridge& bridge, PyObject* module);

}  // namespace corvexin::python
