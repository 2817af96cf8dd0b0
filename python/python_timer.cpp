#include "python/python_timer.h"

#include <functional>
#include <vector>

#include "python/py_calls.h"

namespace corvexin::python {

PythonTimer::PythonTimer(const HostApi& api, const NativeTypes& types)
    : timer_(call(api.eTimer.get(), {})), closures_(types) {
    const PyRef expiry = closures_.make("timer callback", [this] { expire(); });
    const PyRef callbacks = getAttr(timer_.get(), "callback");
    callMethod(callbacks.get(), "append", {expiry.get()});
}

PythonTimer::~PythonTimer() {
    // No exception may leave here, and none that is set may be disturbed.
    PyObject* type = nullptr;
    PyObject* value = nullptr;
    PyObject* traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
    PyRef stop = PyRef::steal(PyObject_GetAttrString(timer_.get(), "stop"));
    PyRef stopped = stop ? PyRef::steal(PyObject_CallObject(stop.get(), nullptr)) : PyRef();
    // Nobody to tell but the host's log.
    if (!stopped) PyErr_WriteUnraisable(timer_.get());
    PyErr_Restore(type, value, traceback);
}

void PythonTimer::start(std::int64_t msec, bool singleShot) {
    callMethod(timer_.get(), "start", {integer(msec).get(), boolean(singleShot).get()});
}

void PythonTimer::stop() { callMethod(timer_.get(), "stop"); }

bool PythonTimer::isActive() const { return truth(callMethod(timer_.get(), "isActive").get()); }

void PythonTimer::expire() {
    // A callback may add to the list; the ones present at the expiry run.
    const std::vector<std::function<void()>> callbacks = callback;
    for (const auto& run : callbacks) run();
}

}  // namespace corvexin::python
