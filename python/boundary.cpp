/*
 * Turns a C++ exception that escapes a call into the pending Python exception the interpreter will
 * raise. raiseFromCpp rethrows the stored exception and takes the first matching handler, from
 * PythonError, host::OsError and host::KeyError through host::HostError, std::bad_alloc and
 * std::exception, down to any other kind. It is noexcept, so it can sit at the end of a function
 * Python calls, just before that returns its failure value.
 */
#include "python/boundary.h"

#include <cstring>
#include <new>

#include "host/error.h"
#include "python/py_calls.h"

namespace corvexin::python {

namespace {

void raiseOsError(const host::OsError& error) {
    // OSError(errno, strerror, filename) gives the subclass for the errno
    // (FileNotFoundError for ENOENT) and reads like the C++ text; on 2.7 it
    // is IOError, as the host's own file errors are there.
    PyRef path = PyRef::steal(newFileName(error.path().data(), static_cast<Py_ssize_t>(error.path().size())));
    const char* description = std::strerror(error.code());
    PyRef message = PyRef::steal(newText(description, static_cast<Py_ssize_t>(std::strlen(description))));
    PyRef code = PyRef::steal(newInteger(error.code()));
    if (!path || !message || !code) return;  // MemoryError is set
    PyRef arguments = PyRef::steal(PyTuple_Pack(3, code.get(), message.get(), path.get()));
    if (!arguments) return;
    PyRef exception = PyRef::steal(PyObject_Call(fileErrorType(), arguments.get(), nullptr));
    if (!exception) return;
    // The raised type is the instance's own, so a subclass chosen by the constructor is kept
    // rather than the base type.
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(exception.get())), exception.get());
}

}  // namespace

void raiseFromCpp(std::exception_ptr error) noexcept {
    try {
        std::rethrow_exception(std::move(error));
    } catch (PythonError& python_error) {
        // An error already taken from Python goes back as it was.
        python_error.restore();
    } catch (const host::OsError& os_error) {
        raiseOsError(os_error);
    } catch (const host::KeyError& key_error) {
        PyRef key = PyRef::steal(newText(key_error.key().data(), static_cast<Py_ssize_t>(key_error.key().size())));
        // KeyError carries the key itself as its argument.
        if (key) PyErr_SetObject(PyExc_KeyError, key.get());
    } catch (const host::HostError& host_error) {
        PyErr_SetString(PyExc_RuntimeError, host_error.what());
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
    } catch (const std::exception& other) {
        // Other standard exceptions keep their message, prefixed with the plug-in name.
        PyErr_Format(PyExc_RuntimeError, "Corvexin: %s", other.what());
    } catch (...) {
        PyErr_SetString(PyExc_SystemError, "Corvexin: an exception of an unknown kind");
    }
}

PyRef none() { return PyRef::borrow(Py_None); }

}  // namespace corvexin::python
