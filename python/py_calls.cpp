/*
 * Thin wrappers over the Python C API that turn null results and -1 statuses into PythonError.
 * They also convert C++ strings and integers to and from Python str and int, naming the offending
 * value in their errors. Each returned PyRef owns its reference.
 */
#include "python/py_calls.h"

#include <climits>

namespace corvexin::python {

std::string typeName(PyObject* object) {
    // PyRef::steal also takes a null, so a failed lookup falls into the "?" branch with its error
    // cleared.
    PyRef name = PyRef::steal(PyObject_GetAttrString(reinterpret_cast<PyObject*>(Py_TYPE(object)), "__name__"));
    PyRef bytes = name && isText(name.get()) ? PyRef::steal(utf8Bytes(name.get(), "strict")) : PyRef();
    if (!bytes) {
        PyErr_Clear();
        return "?";
    }
    return PyBytes_AsString(bytes.get());
}

PyRef getAttr(PyObject* object, const char* name) { return check(PyObject_GetAttrString(object, name)); }

void setAttr(PyObject* object, const char* name, PyObject* value) {
    checkStatus(PyObject_SetAttrString(object, name, value));
}

void setItem(PyObject* object, std::string_view key, PyObject* value) {
    const PyRef name = text(key);
    checkStatus(PyObject_SetItem(object, name.get(), value));
}

PyRef tuple(std::initializer_list<PyObject*> items) {
    PyRef result = check(PyTuple_New(static_cast<Py_ssize_t>(items.size())));
    Py_ssize_t at = 0;
    // Each item must be non-null, since Py_INCREF does not accept null; the increment gives the
    // tuple its own reference and leaves the caller's.
    for (PyObject* item : items) {
        Py_INCREF(item);
        PyTuple_SetItem(result.get(), at++, item);  // steals the reference taken above
    }
    return result;
}

PyRef call(PyObject* callable, std::initializer_list<PyObject*> arguments, PyObject* keywords) {
    const PyRef positional = tuple(arguments);
    return check(PyObject_Call(callable, positional.get(), keywords));
}

PyRef callMethod(PyObject* object, const char* name, std::initializer_list<PyObject*> arguments) {
    const PyRef method = getAttr(object, name);
    return call(method.get(), arguments);
}

PyRef text(std::string_view utf8_text) {
    return check(newText(utf8_text.data(), static_cast<Py_ssize_t>(utf8_text.size())));
}

PyRef strictText(std::string_view utf8_text, const char* what) {
    PyObject* decoded = newStrictText(utf8_text.data(), static_cast<Py_ssize_t>(utf8_text.size()));
    // Other failures, such as running out of memory, pass through unchanged.
    if (decoded == nullptr && PyErr_ExceptionMatches(PyExc_UnicodeDecodeError)) {
        // The decoder's own message does not say which text it was.
        const PythonError cause;
        // cause has taken and cleared the decode error, so this UnicodeError replaces it and
        // check() below throws it.
        PyErr_Format(PyExc_UnicodeError, "%s is not UTF-8 text: %s", what, cause.what());
    }
    return check(decoded);
}

std::string utf8(PyObject* object, const char* what) {
    if (!isText(object)) {
        PyErr_Format(PyExc_TypeError, "%s must be str, not %s", what, typeName(object).c_str());
        throw PythonError();
    }
    // surrogateescape reverses what text() does with undecodable bytes: a byte 0xFF decoded as
    // U+DCFF is encoded back to 0xFF, so the bytes come back as they were.
    const PyRef bytes = check(utf8Bytes(object, "surrogateescape"));
    char* data = nullptr;
    Py_ssize_t size = 0;
    checkStatus(PyBytes_AsStringAndSize(bytes.get(), &data, &size));
    return std::string(data, static_cast<std::size_t>(size));
}

PyRef integer(std::int64_t value) { return check(newInteger(value)); }

PyRef boolean(bool value) { return PyRef::borrow(value ? Py_True : Py_False); }

bool truth(PyObject* object) {
    // PyObject_IsTrue gives 1, 0, or -1 with an exception set.
    const int result = PyObject_IsTrue(object);
    checkStatus(result);
    return result == 1;
}

int toInt(PyObject* object, const char* what) {
    // A bool passes, being an int subclass: True gives 1.
    if (!isInteger(object)) {
        PyErr_Format(PyExc_TypeError, "%s must be an int, not %s", what, typeName(object).c_str());
        throw PythonError();
    }
    const long long value = PyLong_AsLongLong(object);
    // Beyond long long, PyLong_AsLongLong sets OverflowError, thrown here.
    PythonError::throwIfSet();
    // With a 32-bit int, 2**31 is 2147483648, past INT_MAX, so the error reads "what is out of
    // range: 2147483648".
    if (value < INT_MIN || value > INT_MAX) {
        PyErr_Format(PyExc_OverflowError, "%s is out of range: %lld", what, value);
        throw PythonError();
    }
    return static_cast<int>(value);
}

PyRef newList() { return check(PyList_New(0)); }

void append(PyObject* list, PyObject* item) { checkStatus(PyList_Append(list, item)); }

PyRef newDict() { return check(PyDict_New()); }

}  // namespace corvexin::python
