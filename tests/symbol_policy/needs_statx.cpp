// Needs statx@GLIBC_2.28 and getrandom@GLIBC_2.25, above the floor.
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>

extern "C" __attribute__((visibility("default"))) int fixture_status(struct statx* out, void* bytes) {
    return ::statx(AT_FDCWD, "/", 0, STATX_BASIC_STATS, out) + static_cast<int>(::getrandom(bytes, 8, 0));
}
