// A module as the policy wants it: one export, its init function, and only
// old C library and libm symbols.
#include <math.h>
#include <stdlib.h>

static volatile double angle = 0.0;  // volatile: cos is called, not folded

extern "C" __attribute__((visibility("default"))) void* PyInit_good_module() {
    return malloc(static_cast<size_t>(cos(angle)));
}
