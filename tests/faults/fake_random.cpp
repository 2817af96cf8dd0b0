// Loaded with LD_PRELOAD into `corvexin correct` by links_and_races.py: makes
// the temp-file names predictable, and plants an entry at that name just
// before the installer creates its temp file, after it has cleared the stale
// ones, as a hostile local user racing it would.
//
// getrandom, called directly (syscall(SYS_getrandom, ...)) or through the C
// library, fills the buffer with zero bytes, so every temp name ends in
// sixteen "0" digits. Before each call it creates, for each library name in
// each folder listed in CORVEXIN_PLANT_FOLDERS (":"-separated real paths),
// the entry ".<name>.corvexin-0000000000000000" of the kind
// CORVEXIN_PLANT_KIND says, unless something is there already:
//   link:<target>       a symbolic link to <target>
//   hardlink:<file>     a hard link to <file>
//   file                an empty regular file, mode 0644
//   fifo                a named pipe
//   folder              an empty folder
#include <dlfcn.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

void plant(const std::string& path, std::string_view kind) {
    if (kind.starts_with("link:")) {
        ::symlink(std::string(kind.substr(5)).c_str(), path.c_str());
    } else if (kind.starts_with("hardlink:")) {
        ::link(std::string(kind.substr(9)).c_str(), path.c_str());
    } else if (kind == "file") {
        ::mknod(path.c_str(), S_IFREG | 0644, 0);
    } else if (kind == "fifo") {
        ::mkfifo(path.c_str(), 0644);
    } else if (kind == "folder") {
        ::mkdir(path.c_str(), 0755);
    }
}

void plantAll() {
    const char* folders = std::getenv("CORVEXIN_PLANT_FOLDERS");
    const char* kind = std::getenv("CORVEXIN_PLANT_KIND");
    if (folders == nullptr || kind == nullptr) return;
    std::string_view rest = folders;
    while (!rest.empty()) {
        const std::size_t end = rest.find(':');
        const std::string folder(rest.substr(0, end));
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        for (const char* name : {"libcrypto.so.1.0.0", "libssl.so.1.0.0"}) {
            plant(folder + "/." + name + ".corvexin-0000000000000000", kind);
        }
    }
}

ssize_t zeroes(void* buffer, size_t length) {
    const int saved = errno;
    plantAll();
    errno = saved;
    std::memset(buffer, 0, length);
    return static_cast<ssize_t>(length);
}

}  // namespace

extern "C" ssize_t getrandom(void* buffer, size_t length, unsigned int) { return zeroes(buffer, length); }

// Every other system call goes to the C library's syscall with its six
// argument words.
extern "C" long syscall(long number, ...) {
    va_list list;
    va_start(list, number);
    long words[6];
    for (long& word : words) word = va_arg(list, long);
    va_end(list);
    if (number == SYS_getrandom) return zeroes(reinterpret_cast<void*>(words[0]), static_cast<size_t>(words[1]));
    using Syscall = long (*)(long, ...);
    static const auto next = reinterpret_cast<Syscall>(::dlsym(RTLD_NEXT, "syscall"));
    return next(number, words[0], words[1], words[2], words[3], words[4], words[5]);
}
