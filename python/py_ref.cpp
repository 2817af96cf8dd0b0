/*
 * Moves the Python exception that is set into an owning C++ exception, builds its "Type: message"
 * text, and sets it again on restore(); every error thrown by check() and checkStatus() goes
 * through here.
 */
#include "python/py_ref.h"

namespace corvexin::python {

PythonError::Fetched PythonError::fetch() {
    PyObject* type = nullptr;
    PyObject* value = nullptr;
    PyObject* traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
    // Normalizing turns a bare type or a plain value into an exception instance, so value is what
    // str() and the traceback attach work on.
    PyErr_NormalizeException(&type, &value, &traceback);
    if (traceback != nullptr && value != nullptr) attachTraceback(value, traceback);
    return {PyRef::steal(type), PyRef::steal(value), PyRef::steal(traceback)};
}

std::string PythonError::describe(const Fetched& fetched) {
    if (!fetched.type) return "SystemError: a Python call failed without setting an exception";
    std::string text;
    // Failures in these lookups leave the text shorter instead of throwing; the clear below drops
    // their errors.
    if (PyRef name = PyRef::steal(PyObject_GetAttrString(fetched.type.get(), "__name__"))) {
        if (PyRef bytes = PyRef::steal(utf8Bytes(name.get(), "strict"))) text = PyBytes_AsString(bytes.get());
    }
    if (fetched.value) {
        PyRef message = PyRef::steal(PyObject_Str(fetched.value.get()));
        if (message && isText(message.get())) {
            if (PyRef bytes = PyRef::steal(utf8Bytes(message.get(), "backslashreplace"))) {
                const char* message_text = PyBytes_AsString(bytes.get());
                // An empty message gives just the type name: RuntimeError() reads "RuntimeError".
                if (message_text != nullptr && *message_text != '\0') text += std::string(": ") + message_text;
            }
        }
    }
    // Describing must not leave an exception of its own behind.
    PyErr_Clear();
    return text.empty() ? "an exception that cannot be described" : text;
}

PythonError::PythonError() : PythonError(fetch()) {}

PythonError::PythonError(Fetched fetched)
    : std::runtime_error(describe(fetched)),
      type_(std::move(fetched.type)),
      value_(std::move(fetched.value)),
      traceback_(std::move(fetched.traceback)) {}

void PythonError::restore() {
    // No type after a move, after a first restore(), or after construction with nothing set: a
    // SystemError carrying the description takes its place, so Python still sees an exception.
    if (!type_) {
        PyErr_SetString(PyExc_SystemError, what());
        return;
    }
    // Releasing hands all three references to the interpreter, so a second restore() takes the
    // branch above.
    PyErr_Restore(type_.release(), value_.release(), traceback_.release());
}

void PythonError::throwIfSet() {
    if (PyErr_Occurred() != nullptr) throw PythonError();
}

}  // namespace corvexin::python
