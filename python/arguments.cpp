/*
 * Turns the tuple and dict of a Python call into the borrowed objects and host values the
 * plug-in's functions use, and answers back into argument tuples. Every checker raises TypeError
 * through typeError, which sets the Python error and throws PythonError; raiseFromCpp restores
 * that error at the boundary. Returned objects are borrowed from the argument tuple or a keyword
 * dict, so they stay valid only while those are held. kwargsOf also makes a PythonSession for a
 * session argument and keeps it in the caller's deque.
 */
#include "python/arguments.h"

#include <climits>

#include "python/py_calls.h"
#include "python/python_session.h"

namespace corvexin::python {

namespace {

// Being noreturn lets a caller end on this call without a return value, as selfAndOne does.
[[noreturn]] void typeError(const std::string& message) {
    PyErr_SetString(PyExc_TypeError, message.c_str());
    throw PythonError();
}

// A call without keywords may pass a null dict, counted as none.
Py_ssize_t keywordCount(PyObject* keywords) { return keywords == nullptr ? 0 : PyDict_Size(keywords); }

}  // namespace

PyObject* oneArgument(const char* what, PyObject* arguments, PyObject* keywords) {
    if (PyTuple_Size(arguments) != 1 || keywordCount(keywords) != 0) {
        typeError(std::string(what) + " takes exactly one positional argument");
    }
    return PyTuple_GetItem(arguments, 0);
}

FirstAndKeywords firstAndKeywords(const char* function, const char* name, PyObject* arguments, PyObject* keywords) {
    const Py_ssize_t given = PyTuple_Size(arguments);
    // More than one positional argument is an error at once, before keywords are looked at.
    if (given > 1) {
        typeError(std::string(function) + "() takes 1 positional argument but " + std::to_string(given) +
                  " were given");
    }
    // A copy of the caller's dict, or a new empty one, so removing name below leaves the caller's
    // dict intact.
    FirstAndKeywords result{nullptr, keywords != nullptr ? check(PyDict_Copy(keywords)) : check(PyDict_New())};
    PyObject* by_name = PyDict_GetItemString(result.keywords.get(), name);  // borrowed
    if (given == 1 && by_name != nullptr) {
        typeError(std::string(function) + "() got multiple values for argument '" + name + "'");
    }
    // With f(name=1, other=2), given is 0, first becomes 1 and keywords keep only other; f(1,
    // name=2) failed above and f() fails below.
    if (given == 1) {
        result.first = PyTuple_GetItem(arguments, 0);
    } else if (by_name != nullptr) {
        result.first = by_name;
        // Still held by the caller's dict.
        checkStatus(PyDict_DelItemString(result.keywords.get(), name));
    } else {
        typeError(std::string(function) + "() missing 1 required positional argument: '" + name + "'");
    }
    return result;
}

PyObject* selfOnly(const char* function, PyObject* arguments, PyObject* keywords) {
    const Py_ssize_t given = PyTuple_Size(arguments);
    if (given != 1 || keywordCount(keywords) != 0) {
        typeError(std::string(function) + "() takes no arguments besides self");
    }
    return PyTuple_GetItem(arguments, 0);
}

SelfAndOne selfAndOne(const char* function, const char* name, PyObject* arguments, PyObject* keywords) {
    const Py_ssize_t given = PyTuple_Size(arguments);
    PyObject* by_name = keywords != nullptr ? PyDict_GetItemString(keywords, name) : nullptr;
    // True only when name is the sole keyword: m(self, name=1, other=2) fails it.
    const bool one_named = by_name != nullptr && keywordCount(keywords) == 1;
    if (given == 2 && keywordCount(keywords) == 0) {
        return {PyTuple_GetItem(arguments, 0), PyTuple_GetItem(arguments, 1)};
    }
    if (given == 1 && one_named) return {PyTuple_GetItem(arguments, 0), by_name};
    // Any other shape, such as three positionals or self alone, ends here.
    typeError(std::string(function) + "() takes exactly one argument besides self: '" + name + "'");
}

host::Answer answerOf(PyObject* value) {
    // Checked before integers, since a Python bool is also an int and would otherwise become 1 or
    // 0.
    if (PyBool_Check(value)) return host::Answer(value == Py_True);
    if (isInteger(value)) {
        int overflow = 0;
        const long long number = PyLong_AsLongLongAndOverflow(value, &overflow);
        // A failed conversion returns -1 with an error set, so the error is raised before the
        // value is used.
        PythonError::throwIfSet();
        // An int beyond 64 bits becomes the other-kind answer rather than an error.
        if (overflow != 0) return host::Answer();
        return host::Answer(static_cast<std::int64_t>(number));
    }
    if (isText(value)) return host::Answer(utf8(value, "the answer"));
    return host::Answer();
}

PyRef answerArguments(const host::Answer& answer) {
    struct Visit {
        // No value closes with no arguments; every other kind becomes a one-element tuple.
        PyRef operator()(std::monostate) const { return tuple({}); }
        PyRef operator()(bool value) const { return tuple({boolean(value).get()}); }
        PyRef operator()(std::int64_t value) const { return tuple({integer(value).get()}); }
        PyRef operator()(const std::string& value) const { return tuple({text(value).get()}); }
    };
    return std::visit(Visit{}, answer);
}

host::Kwargs kwargsOf(Bridge& bridge, PyObject* keywords, std::deque<PythonSession>& sessions) {
    host::Kwargs kwargs;
    Py_ssize_t position = 0;
    PyObject* key = nullptr;
    PyObject* value = nullptr;
    // PyDict_Next walks the dict by position and hands out a borrowed key and value.
    while (PyDict_Next(keywords, &position, &key, &value)) {
        const std::string name = utf8(key, "an argument name");
        if (name == "session") {
            // A deque keeps earlier elements in place when one is appended, so references already
            // stored in kwargs stay valid.
            sessions.emplace_back(bridge, PyRef::borrow(value));
            kwargs.set(name, std::ref<host::Session>(sessions.back()));
        } else if (isInteger(value)) {
            int overflow = 0;
            const long long number = PyLong_AsLongLongAndOverflow(value, &overflow);
            PythonError::throwIfSet();
            // As in answerOf, an int too large for 64 bits becomes an empty value instead of an
            // error.
            kwargs.set(name, overflow != 0 ? host::KwargValue(std::monostate{}) : host::KwargValue(std::int64_t{number}));
        } else if (isText(value)) {
            kwargs.set(name, utf8(value, "a named argument"));
        } else {
            // Anything else is recorded by name with no value, so the key is still present.
            kwargs.set(name, std::monostate{});
        }
    }
    return kwargs;
}

}  // namespace corvexin::python
