// A Python 2.7 module that calls a PyUnicode function: bound to 4-byte
// unicode, it would fail to load in a 2-byte build. The symbol stays
// undefined here, as the interpreter would give it.
extern "C" void* PyUnicodeUCS4_FromStringAndSize(const char* text, long size);

extern "C" __attribute__((visibility("default"))) void initneeds_pyunicode() {
    PyUnicodeUCS4_FromStringAndSize("x", 1);
}
