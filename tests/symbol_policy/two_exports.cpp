// A module that exports a helper beside its init function.
extern "C" __attribute__((visibility("default"))) int fixture_helper() { return 1; }

extern "C" __attribute__((visibility("default"))) void* PyInit_two_exports() { return nullptr; }
