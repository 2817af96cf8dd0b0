// A module whose init function is named for another module.
extern "C" __attribute__((visibility("default"))) void* PyInit_other() { return nullptr; }
