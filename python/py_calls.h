#pragma once
// Small calls into Python that throw PythonError instead of returning null.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "python/py_ref.h"

namespace corvexin::python {

// object.name
PyRef getAttr(PyObject* object, const char* name);
// object.name = value
void setAttr(PyObject* object, const char* name, PyObject* value);
// object[key] = value, the key given as text
void setItem(PyObject* object, std::string_view key, PyObject* value);

// callable(*arguments, **keywords); `keywords` may be null.
PyRef call(PyObject* callable, std::initializer_list<PyObject*> arguments, PyObject* keywords = nullptr);
// object.name(*arguments)
PyRef callMethod(PyObject* object, const char* name, std::initializer_list<PyObject*> arguments = {});

// A str from UTF-8 bytes (newText in python_compat.h: on 2.7 the bytes
// themselves). Bytes that are not UTF-8 (a file name, say) come back
// unchanged through utf8().
PyRef text(std::string_view utf8_text);
// A str from text that must be UTF-8: UnicodeDecodeError otherwise.
PyRef strictText(std::string_view utf8_text, const char* what);
// The UTF-8 bytes of a text (a str; on 2.7 a str or a unicode); TypeError
// naming `what` for anything else.
std::string utf8(PyObject* object, const char* what);

// An int (on 2.7 a long only beyond int's range).
PyRef integer(std::int64_t value);
PyRef boolean(bool value);
// Python's own truth test (bool(object)).
bool truth(PyObject* object);
// An int that fits `int`; TypeError or OverflowError naming `what` otherwise.
int toInt(PyObject* object, const char* what);

// The name of the object's type ("?" when it cannot be had); sets no error.
std::string typeName(PyObject* object);

PyRef newList();
void append(PyObject* list, PyObject* item);
PyRef newDict();
PyRef tuple(std::initializer_list<PyObject*> items);

}  // namespace corvexin::python
