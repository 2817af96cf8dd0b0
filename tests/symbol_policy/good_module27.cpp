// A Python 2.7 module as the policy wants it: one export, its init function
// init<name>, and only old C library symbols.
#include <stdlib.h>

static void* volatile made = nullptr;

extern "C" __attribute__((visibility("default"))) void initgood_module27() { made = malloc(1); }
