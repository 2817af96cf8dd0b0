#pragma once
// Python.h as the compiled module sees it: CPython's stable ABI of 3.9, so
// that one file loads in every CPython from 3.9 on.
#ifndef Py_LIMITED_API
#error "the compiled module is built with Py_LIMITED_API=0x03090000"
#endif
#if Py_LIMITED_API != 0x03090000
#error "the compiled module is built against the stable ABI of CPython 3.9"
#endif
#define PY_SSIZE_T_CLEAN
#include <Python.h>
