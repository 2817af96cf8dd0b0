// Needs arc4random@GLIBC_2.36.
#include <stdlib.h>

// Returns an arc4random value, so the symbol stays referenced here.
extern "C" __attribute__((visibility("default"))) unsigned fixture_random() { return arc4random(); }
