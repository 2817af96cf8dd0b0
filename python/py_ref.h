#pragma once
// The owning reference to a Python object, and the C++ exception that carries
// a Python exception through C++ code. Everything here runs with the GIL held
// (the host's one user-interface thread).

#include "python/python_compat.h"

#include <stdexcept>
#include <string>
#include <utility>

namespace corvexin::python {

// Owns one reference to a Python object, or none. Copying takes another
// reference; moving hands the one over.
class PyRef {
public:
    PyRef() = default;
    // Takes over a reference the caller owns (a C API "new reference").
    static PyRef steal(PyObject* object) { return PyRef(object); }
    // Takes a reference of its own to an object the caller only borrows.
    static PyRef borrow(PyObject* object) {
        Py_XINCREF(object);
        return PyRef(object);
    }

    PyRef(const PyRef& other) : object_(other.object_) { Py_XINCREF(object_); }
    PyRef(PyRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    PyRef& operator=(PyRef other) noexcept {
        std::swap(object_, other.object_);
        return *this;
    }
    ~PyRef() { Py_XDECREF(object_); }

    PyObject* get() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }
    // Hands the reference to the caller (for a C API call that steals one).
    PyObject* release() { return std::exchange(object_, nullptr); }
    void reset() { PyRef().swap(*this); }
    void swap(PyRef& other) noexcept { std::swap(object_, other.object_); }

private:
    explicit PyRef(PyObject* object) : object_(object) {}

    PyObject* object_ = nullptr;
};

// A Python exception raised by a call the plug-in made, on its way through
// C++ code back to Python. Constructing one takes the exception that is set
// (clearing it); restore() sets it again, as it was, traceback included.
// what() reads "TypeError: message".
class PythonError : public std::runtime_error {
public:
    // REQUIRES: a Python exception is set.
    PythonError();
    PythonError(PythonError&&) noexcept = default;
    PythonError(const PythonError&) = default;
    ~PythonError() override = default;

    // Sets the exception as the current Python exception; this object no
    // longer holds it.
    void restore();

    // Throws a PythonError when a Python exception is set.
    static void throwIfSet();

private:
    struct Fetched {
        PyRef type, value, traceback;
    };
    explicit PythonError(Fetched fetched);
    static Fetched fetch();
    static std::string describe(const Fetched& fetched);

    PyRef type_, value_, traceback_;
};

// A new reference from a C API call: throws PythonError when it is null.
inline PyRef check(PyObject* new_reference) {
    if (new_reference == nullptr) throw PythonError();
    return PyRef::steal(new_reference);
}

// A C API status (0 for success, -1 with an exception set): throws on -1.
inline void checkStatus(int status) {
    if (status < 0) throw PythonError();
}

}  // namespace corvexin::python
