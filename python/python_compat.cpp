/*
 * Gives the rest of the module one interface over Python 3 and Python 2.7, chosen by
 * PY_MAJOR_VERSION at compile time. It covers text and bytes, integers, module naming, per-module
 * state and type creation. On 3 the module uses multi-phase initialization with state the
 * interpreter allocates, and heap types made from PyType_Spec. On 2.7 the state lives in a capsule
 * attribute of the module, and the same specs become static type objects. initModule must run
 * before anything else, since the module callbacks reach the state's handlers only through the
 * setup it records.
 */
#include "python/python_compat.h"

#include <climits>
#include <cstring>

namespace corvexin::python {

namespace {

// The module's setup, set once by its init function: the module definition's
// callbacks, which get only the module, find the state's handlers here.
const ModuleSetup* defined_setup = nullptr;

}  // namespace

#if PY_MAJOR_VERSION >= 3

const char* const kModuleName = "_corvexin";

// surrogateescape maps each byte that is not valid UTF-8 to a lone surrogate instead of failing,
// which utf8() reverses.
PyObject* newText(const char* utf8, Py_ssize_t size) { return PyUnicode_DecodeUTF8(utf8, size, "surrogateescape"); }

PyObject* newStrictText(const char* utf8, Py_ssize_t size) { return PyUnicode_DecodeUTF8(utf8, size, "strict"); }

// Decodes with the file system encoding, which need not be UTF-8.
PyObject* newFileName(const char* bytes, Py_ssize_t size) { return PyUnicode_DecodeFSDefaultAndSize(bytes, size); }

bool isText(PyObject* object) { return PyUnicode_Check(object); }

PyObject* utf8Bytes(PyObject* object, const char* errors) { return PyUnicode_AsEncodedString(object, "utf-8", errors); }

PyObject* newInteger(long long value) { return PyLong_FromLongLong(value); }

bool isInteger(PyObject* object) { return PyLong_Check(object); }

PyObject* fileErrorType() { return PyExc_OSError; }

// On 3 the traceback travels on the exception instance itself.
void attachTraceback(PyObject* value, PyObject* traceback) { PyException_SetTraceback(value, traceback); }

PyObject* moduleNameObject(PyObject* module) { return PyModule_GetNameObject(module); }

int addFunctions(PyObject* module, PyMethodDef* functions) { return PyModule_AddFunctions(module, functions); }

PyObject* importBuiltins() { return PyImport_ImportModule("builtins"); }

namespace {

// The version the module was given, for the getter: one module per process
// and build.
const char* module_version = "";

// Reads the one static pointer, so every module object made here reports the last version set.
PyObject* moduleVersion(PyObject*, void*) { return PyUnicode_FromString(module_version); }

// Null-terminated, as tp_getset requires.
PyGetSetDef moduleGetSet[] = {
    {"__version__", moduleVersion, nullptr, "The plug-in's version (read-only).", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyType_Slot moduleTypeSlots[] = {
    {Py_tp_getset, moduleGetSet},
    {0, nullptr},
};

// Size 0: the module type's own layout, which is what lets a module take the
// type as its __class__.
PyType_Spec moduleTypeSpec = {"_corvexin.module", 0, 0, Py_TPFLAGS_DEFAULT, moduleTypeSlots};

}  // namespace

// A module object cannot carry a property itself, so its class is swapped for a subclass of the
// module type whose getset supplies a read-only __version__. The version pointer is stored, not
// copied, so it must stay valid as long as the attribute can be read.
int setModuleVersion(PyObject* module, const char* version) {
    module_version = version;
    PyObject* bases = PyTuple_Pack(1, reinterpret_cast<PyObject*>(&PyModule_Type));
    if (bases == nullptr) return -1;
    PyObject* type = PyType_FromSpecWithBases(&moduleTypeSpec, bases);
    Py_DECREF(bases);
    if (type == nullptr) return -1;
    // The local reference is dropped after the assignment, leaving the module's class as the
    // type's holder.
    const int status = PyObject_SetAttrString(module, "__class__", type);
    Py_DECREF(type);
    return status;
}

void* moduleState(PyObject* module) { return PyModule_GetState(module); }

PyObject* newType(PyType_Spec* layout) { return PyType_FromSpec(layout); }

// Calls the type's tp_alloc, read through PyType_GetSlot, with 0 items.
PyObject* allocateInstance(PyTypeObject* type) {
    return reinterpret_cast<allocfunc>(PyType_GetSlot(type, Py_tp_alloc))(type, 0);
}

void freeInstance(PyObject* self) {
    // The type is read before freeing, since self's memory is gone after tp_free.
    PyTypeObject* type = Py_TYPE(self);
    reinterpret_cast<freefunc>(PyType_GetSlot(type, Py_tp_free))(self);
    Py_DECREF(type);  // instances of heap types hold their type
}

namespace {

int traverseModule(PyObject* module, visitproc visit, void* arg) {
    void* state = PyModule_GetState(module);
    // A null state has nothing to visit.
    return state == nullptr ? 0 : defined_setup->traverse_state(state, visit, arg);
}

// The garbage collector may call this as m_clear and freeModule calls it again at deallocation, so
// clear_state must accept a state it has already cleared.
int clearModule(PyObject* module) {
    if (void* state = PyModule_GetState(module)) defined_setup->clear_state(state);
    return 0;
}

// m_free receives the module as a void*.
void freeModule(void* module) { clearModule(static_cast<PyObject*>(module)); }

// Py_mod_exec stays null here until initModule fills in setup.exec.
PyModuleDef_Slot slots[] = {
    {Py_mod_exec, nullptr},
    {0, nullptr},
};

// The null m_doc and zero m_size are overwritten by initModule before the definition reaches
// Python.
PyModuleDef definition = {
    PyModuleDef_HEAD_INIT, "_corvexin", nullptr, 0, nullptr, slots, traverseModule, clearModule, freeModule,
};

}  // namespace

// Multi-phase init: PyModuleDef_Init only returns the definition; Python then creates the module
// with m_size bytes of state and calls exec on it. setup is kept by address, so it must outlive
// every module made from it.
PyObject* initModule(const ModuleSetup& setup) {
    defined_setup = &setup;
    definition.m_doc = setup.doc;
    definition.m_size = setup.state_size;
    slots[0].value = reinterpret_cast<void*>(setup.exec);
    return PyModuleDef_Init(&definition);
}

#else  // Python 2.7

const char* const kModuleName = "_corvexin27";

// On 2.7 a str is bytes, so the bytes are taken as they are, without decoding.
PyObject* newText(const char* utf8, Py_ssize_t size) { return PyString_FromStringAndSize(utf8, size); }

namespace {

// object.name(*arguments), all of them str, through the object's own method
// (the encode and decode of str and unicode). A new reference, or null.
PyObject* callWithTexts(PyObject* object, const char* name, const char* first, const char* second = nullptr) {
    PyObject* method = PyObject_GetAttrString(object, name);
    PyObject* one = PyString_FromString(first);
    PyObject* two = second != nullptr ? PyString_FromString(second) : nullptr;
    PyObject* result = nullptr;
    if (method != nullptr && one != nullptr && (second == nullptr || two != nullptr)) {
        // When second is null, two is null too and ends the argument list after one, so
        // decode("utf-8") calls method(one).
        result = PyObject_CallFunctionObjArgs(method, one, two, nullptr);
    }
    Py_XDECREF(two);
    Py_XDECREF(one);
    Py_XDECREF(method);
    return result;
}

}  // namespace

PyObject* newStrictText(const char* utf8, Py_ssize_t size) {
    // The result is a str of the raw bytes, not a unicode; on a decode failure its
    // UnicodeDecodeError stays set, as strictText expects.
    PyObject* text = PyString_FromStringAndSize(utf8, size);
    if (text == nullptr) return nullptr;
    // Decoding checks the bytes; the decoded object is not kept.
    PyObject* decoded = callWithTexts(text, "decode", "utf-8");
    if (decoded == nullptr) {
        Py_DECREF(text);
        return nullptr;
    }
    Py_DECREF(decoded);
    return text;
}

PyObject* newFileName(const char* bytes, Py_ssize_t size) { return PyString_FromStringAndSize(bytes, size); }

bool isText(PyObject* object) {
    // PyUnicode_Check without its name: the type's unicode-subclass flag.
    return PyString_Check(object) || PyType_HasFeature(Py_TYPE(object), Py_TPFLAGS_UNICODE_SUBCLASS);
}

PyObject* utf8Bytes(PyObject* object, const char* errors) {
    // A str is returned as it is, whatever its bytes and whatever errors asks for.
    if (PyString_Check(object)) {
        Py_INCREF(object);
        return object;
    }
    PyObject* encoded = callWithTexts(object, "encode", "utf-8", errors);
    // encode is looked up on the object itself, so a result that is not str becomes TypeError
    // rather than being passed on as bytes.
    if (encoded != nullptr && !PyString_Check(encoded)) {
        PyErr_Format(PyExc_TypeError, "encode() gave %.200s, not str", Py_TYPE(encoded)->tp_name);
        Py_CLEAR(encoded);
    }
    return encoded;
}

PyObject* newInteger(long long value) {
    // A value that fits long becomes an int: 2**40 is an int where long has 64 bits and a long
    // where it has 32.
    if (value >= LONG_MIN && value <= LONG_MAX) return PyInt_FromLong(static_cast<long>(value));
    return PyLong_FromLongLong(value);
}

bool isInteger(PyObject* object) { return PyInt_Check(object) || PyLong_Check(object); }

PyObject* fileErrorType() { return PyExc_IOError; }

void attachTraceback(PyObject*, PyObject*) {}

PyObject* moduleNameObject(PyObject* module) {
    // PyModule_GetName gives a borrowed char*; a new str is made from it.
    const char* name = PyModule_GetName(module);
    return name == nullptr ? nullptr : PyString_FromString(name);
}

int addFunctions(PyObject* module, PyMethodDef* functions) {
    PyObject* module_name = moduleNameObject(module);
    if (module_name == nullptr) return -1;
    int status = 0;
    for (PyMethodDef* function = functions; function->ml_name != nullptr && status == 0; ++function) {
        // Each function gets the module as self and the module's name as __module__; the loop
        // stops at the first failure.
        PyObject* made = PyCFunction_NewEx(function, module, module_name);
        // PyModule_AddObject steals the reference, also when it fails.
        status = made == nullptr ? -1 : PyModule_AddObject(module, function->ml_name, made);
    }
    Py_DECREF(module_name);
    return status;
}

PyObject* importBuiltins() { return PyImport_ImportModule("__builtin__"); }

int setModuleVersion(PyObject* module, const char* version) {
    // On 2.7 __version__ is an ordinary module constant, which Python code can reassign.
    return PyModule_AddStringConstant(module, "__version__", version);
}

namespace {

// The module attribute holding the state: a capsule that frees it with the
// module's dictionary.
constexpr const char* kStateAttribute = "__corvexin_state__";
// The same name must be given to PyCapsule_GetPointer, which fails otherwise.
constexpr const char* kStateCapsule = "corvexin.module_state";

void releaseState(PyObject* capsule) {
    void* state = PyCapsule_GetPointer(capsule, kStateCapsule);
    if (state == nullptr) {
        // A capsule destructor cannot report an error, so a failed lookup's error is dropped.
        PyErr_Clear();
        return;
    }
    defined_setup->clear_state(state);
    PyMem_Free(state);
}

// A failed init leaves its module in sys.modules, where a second import
// would find it half made.
void forgetModule(PyObject* module) {
    PyObject *type, *value, *traceback;
    // The init's exception is saved around the deletion and restored, so the caller still sees why
    // the import failed.
    PyErr_Fetch(&type, &value, &traceback);
    const char* name = PyModule_GetName(module);
    if (name == nullptr || PyDict_DelItemString(PyImport_GetModuleDict(), name) < 0) PyErr_Clear();
    PyErr_Restore(type, value, traceback);
}

}  // namespace

void* moduleState(PyObject* module) {
    PyObject* capsule = PyObject_GetAttrString(module, kStateAttribute);
    void* state = capsule == nullptr ? nullptr : PyCapsule_GetPointer(capsule, kStateCapsule);
    Py_XDECREF(capsule);
    // A missing attribute or a wrong capsule gives null, with no error left set.
    if (state == nullptr) PyErr_Clear();
    return state;
}

void initModule(const ModuleSetup& setup) {
    defined_setup = &setup;
    // Borrowed; the import names it after its package.
    PyObject* module = Py_InitModule4(kModuleName, nullptr, const_cast<char*>(setup.doc), nullptr, PYTHON_API_VERSION);
    if (module == nullptr) return;
    void* state = PyMem_Malloc(static_cast<std::size_t>(setup.state_size));
    if (state == nullptr) {
        PyErr_NoMemory();
        forgetModule(module);
        return;
    }
    // Zeroed, as Python 3 zero-fills module state, so clear_state meets the same starting state on
    // both.
    std::memset(state, 0, static_cast<std::size_t>(setup.state_size));
    PyObject* capsule = PyCapsule_New(state, kStateCapsule, releaseState);
    if (capsule == nullptr) {
        PyMem_Free(state);
        forgetModule(module);
        return;
    }
    // The capsule is added before exec runs, so exec can already reach the state through
    // moduleState.
    if (PyModule_AddObject(module, kStateAttribute, capsule) < 0 || setup.exec(module) < 0) forgetModule(module);
}

PyObject* newType(PyType_Spec* layout) {
    // One type object per layout, made once and never moved or destroyed.
    constexpr int kMostTypes = 4;
    static PyTypeObject types[kMostTypes];
    static const PyType_Spec* layouts[kMostTypes];
    // Finds the layout's own entry or the first empty one: the first layout takes entry 0 and a
    // second takes 1. A repeat call for the first returns entry 0 again, and a fifth distinct
    // layout gets SystemError.
    int at = 0;
    while (at < kMostTypes && layouts[at] != nullptr && layouts[at] != layout) ++at;
    if (at == kMostTypes) {
        PyErr_Format(PyExc_SystemError, "%s: more types than this module makes", layout->name);
        return nullptr;
    }
    PyTypeObject* type = &types[at];
    if (layouts[at] == nullptr) {
        std::memset(type, 0, sizeof *type);
        Py_TYPE(type) = &PyType_Type;
        Py_REFCNT(type) = 1;  // its own: it is never freed
        type->tp_name = layout->name;
        type->tp_basicsize = layout->basicsize;
        type->tp_itemsize = layout->itemsize;
        type->tp_flags = layout->flags;
        // Only the seven slots below are translated; any other is refused, not ignored.
        for (PyType_Slot* slot = layout->slots; slot->slot != 0; ++slot) {
            switch (slot->slot) {
                case Py_tp_call: type->tp_call = reinterpret_cast<ternaryfunc>(slot->pfunc); break;
                case Py_tp_descr_get: type->tp_descr_get = reinterpret_cast<descrgetfunc>(slot->pfunc); break;
                case Py_tp_traverse: type->tp_traverse = reinterpret_cast<traverseproc>(slot->pfunc); break;
                case Py_tp_clear: type->tp_clear = reinterpret_cast<inquiry>(slot->pfunc); break;
                case Py_tp_dealloc: type->tp_dealloc = reinterpret_cast<destructor>(slot->pfunc); break;
                case Py_tp_repr: type->tp_repr = reinterpret_cast<reprfunc>(slot->pfunc); break;
                case Py_tp_getset: type->tp_getset = static_cast<PyGetSetDef*>(slot->pfunc); break;
                default:
                    PyErr_Format(PyExc_SystemError, "%s: a type slot this module cannot make", layout->name);
                    return nullptr;
            }
        }
        // On failure layouts[at] stays null, so the next call rebuilds the same entry from
        // scratch.
        if (PyType_Ready(type) < 0) return nullptr;
        layouts[at] = layout;
    }
    // Each return is a new reference, as PyType_FromSpec's result is.
    Py_INCREF(type);
    return reinterpret_cast<PyObject*>(type);
}

PyObject* allocateInstance(PyTypeObject* type) { return type->tp_alloc(type, 0); }

void freeInstance(PyObject* self) { Py_TYPE(self)->tp_free(self); }

#endif

}  // namespace corvexin::python
