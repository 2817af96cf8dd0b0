#pragma once
// Python.h for both generations of the receiver's Python, and every shim
// between them. The same bridge builds into two modules:
//   _corvexin.abi3.so  CPython's stable ABI of 3.9 (Py_LIMITED_API=0x03090000),
//                      loading in every CPython from 3.9 on;
//   _corvexin27.so     CPython 2.7, loading in every 2.7 of either unicode
//                      width.
// The bridge calls only the names below; the Python version is tested here
// and in python_compat.cpp alone.
//
// Python 2.7 was built with 2-byte or 4-byte unicode, and an extension that
// calls any PyUnicode* function binds to one width and fails to load on the
// other. So the 2.7 module's text is str (UTF-8 bytes), what the 2.7 host
// passes and takes, and a unicode object that comes in is turned into UTF-8
// bytes by its own encode method.

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <string>

#if PY_MAJOR_VERSION >= 3
#ifndef Py_LIMITED_API
#error "the Python 3 module is built with Py_LIMITED_API=0x03090000"
#endif
#if Py_LIMITED_API != 0x03090000
#error "the Python 3 module is built against the stable ABI of CPython 3.9"
#endif
#elif PY_MAJOR_VERSION != 2 || PY_MINOR_VERSION != 7
#error "the compiled module is built for CPython 2.7 or for the stable ABI of 3.9"
#else
// What Python 3 makes types from (PyType_FromSpec), for newType() below.
struct PyType_Slot {
    int slot;
    void* pfunc;
};
struct PyType_Spec {
    const char* name;
    int basicsize;
    int itemsize;
    unsigned int flags;
    PyType_Slot* slots;
};
enum : int { Py_tp_call = 1, Py_tp_descr_get, Py_tp_traverse, Py_tp_clear, Py_tp_dealloc, Py_tp_repr, Py_tp_getset };
#endif

namespace corvexin::python {

// The import name of this build's module, up to the package: "_corvexin" or
// "_corvexin27".
extern const char* const kModuleName;

// --- text: str of the running Python ---

// A new str from UTF-8 bytes. Python 3: bytes that are not UTF-8 (a file
// name, say) become lone surrogates, as Python's own file-system names do.
// Python 2.7: the bytes themselves.
PyObject* newText(const char* utf8, Py_ssize_t size);
// The same, but bytes that are not UTF-8 fail with UnicodeDecodeError (on
// 2.7 too, where the str still holds the bytes).
PyObject* newStrictText(const char* utf8, Py_ssize_t size);
// A file name as the running Python's file functions give it.
PyObject* newFileName(const char* bytes, Py_ssize_t size);
// Whether `object` is text: str on 3; str or unicode on 2.7.
bool isText(PyObject* object);
// The UTF-8 bytes of a text as a new bytes object; `errors` is the codec's
// error handler for what cannot be encoded. REQUIRES: isText(object).
PyObject* utf8Bytes(PyObject* object, const char* errors);

// --- integers ---

// An int (on 2.7 a long only beyond the range of int).
PyObject* newInteger(long long value);
// Whether `object` is an integer (bool included), read with
// PyLong_AsLongLong or PyLong_AsLongLongAndOverflow.
bool isInteger(PyObject* object);

// --- exceptions ---

// What a failed file operation raises: OSError; IOError on 2.7.
PyObject* fileErrorType();
// Keeps a fetched traceback on the exception itself where Python 3 does.
void attachTraceback(PyObject* value, PyObject* traceback);

// --- modules ---

// The module's __name__, a new reference.
PyObject* moduleNameObject(PyObject* module);
// Adds each function of the null-ended table to the module, bound to it.
int addFunctions(PyObject* module, PyMethodDef* functions);
// Python's builtins module ("builtins"; "__builtin__" on 2.7), a new reference.
PyObject* importBuiltins();
// Gives the module a `__version__` of `version` (UTF-8). Python 3: read-only,
// a property of the module's own type (a subclass of the module type), so
// that assigning or deleting it fails as for any read-only attribute. Python
// 2.7, whose modules cannot change their type: a plain attribute.
int setModuleVersion(PyObject* module, const char* version);

// How a module object of ours is made: its state is `state_size` zeroed
// bytes that live as long as the module object, and `exec` fills the new
// module (0, or -1 with an exception set, which fails the import).
struct ModuleSetup {
    const char* doc;
    Py_ssize_t state_size;
    int (*exec)(PyObject* module);
    // Reports what the state holds to the garbage collector (Python 3).
    int (*traverse_state)(void* state, visitproc visit, void* arg);
    // Releases what the state holds; runs once more as the state goes.
    void (*clear_state)(void* state);
};
// The module's state; null (no exception set) for a module without one.
void* moduleState(PyObject* module);

// --- types ---

// A type from its layout, a new reference. Python 3: a heap type, one per
// call. Python 2.7: one static type per layout for the life of the process, as
// a 2.7 module's types are.
PyObject* newType(PyType_Spec* layout);
// A new instance of a type made by newType, zeroed (tp_alloc).
PyObject* allocateInstance(PyTypeObject* type);
// Frees an instance (tp_free) in its type's dealloc, and lets go of the
// type where the instance holds it (Python 3's heap types).
void freeInstance(PyObject* self);

}  // namespace corvexin::python

// Defines the module's init function, which the host's import calls by its
// name: PyInit__corvexin on 3, init_corvexin27 on 2.7. `setup` is a
// ModuleSetup of static storage.
#if PY_MAJOR_VERSION >= 3
#define CORVEXIN_MODULE_INIT(setup) \
    PyMODINIT_FUNC PyInit__corvexin() { return ::corvexin::python::initModule(setup); }
namespace corvexin::python {
PyObject* initModule(const ModuleSetup& setup);
}
#else
// 2.7's PyMODINIT_FUNC (extern "C" void) leaves the symbol's visibility to
// the build, which hides everything.
#define CORVEXIN_MODULE_INIT(setup)                                                         \
    extern "C" __attribute__((visibility("default"))) void init_corvexin27() {            \
        ::corvexin::python::initModule(setup);                                              \
    }
namespace corvexin::python {
void initModule(const ModuleSetup& setup);
}
#endif
