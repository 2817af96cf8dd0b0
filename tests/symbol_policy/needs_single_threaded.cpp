// Needs __libc_single_threaded@GLIBC_2.32.
#include <sys/single_threaded.h>

// Reads the flag, so its symbol stays referenced in the object.
extern "C" __attribute__((visibility("default"))) int fixture_threads() { return __libc_single_threaded; }
