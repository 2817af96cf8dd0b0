#pragma once
// Where Python calls into the plug-in: nothing of C++ crosses back
// unconverted. A Python exception that a host call raised inside the plug-in
// comes back as itself; a C++ exception becomes a Python one with a clear
// message (OSError with errno and path for a file error).

#include <exception>
#include <utility>

#include "python/py_ref.h"

namespace corvexin::python {

// Sets the Python exception that stands for `error` (the one in flight).
void raiseFromCpp(std::exception_ptr error) noexcept;

// Runs `work`, which returns a new reference; on any exception sets the
// Python exception for it and returns null.
template <class Work>
PyObject* guarded(Work&& work) noexcept {
    try {
        return std::forward<Work>(work)().release();
    } catch (...) {
        raiseFromCpp(std::current_exception());
        return nullptr;
    }
}

// The same for C API slots that return 0 for success and -1 for failure.
template <class Work>
int guardedStatus(Work&& work) noexcept {
    try {
        std::forward<Work>(work)();
        return 0;
    } catch (...) {
        raiseFromCpp(std::current_exception());
        return -1;
    }
}

// PyRef to None, the result of a function that returns nothing.
PyRef none();

}  // namespace corvexin::python
