#pragma once

#include <cstdint>

#include "host/timer.h"
#include "python/host_api.h"
#include "python/native_types.h"
#include "python/py_ref.h"

namespace corvexin::python {

// A host eTimer. Its Python callback list holds one closure that runs this
// timer's callbacks in order. Destroying it stops the host's timer: the host
// may keep the Python object, but it never fires for us again.
class PythonTimer final : public host::ETimer {
public:
    PythonTimer(const HostApi& api, const NativeTypes& types);
    ~PythonTimer() override;

    // start(msec, singleShot), both positional, singleShot True or False.
    void start(std::int64_t msec, bool singleShot = false) override;
    void stop() override;
    bool isActive() const override;

    // The host's eTimer object (borrowed).
    PyObject* object() const { return timer_.get(); }

private:
    void expire();

    PyRef timer_;
    ClosureSet closures_;
};

}  // namespace corvexin::python
