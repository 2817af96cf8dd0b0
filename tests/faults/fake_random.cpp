// Loaded with LD_PRELOAD into `corvexin correct` by links_and_races.py: makes
// the temp-file names predictable, and plants an entry at that name just
// before the installer creates its temp file, after it has cleared the stale
// ones, as a hostile local user racing it would.
//
// getrandom() fills the buffer with zero bytes, so every temp name ends in
// sixteen "0" digits. Before each call it creates, for each library name in
// each folder listed in CORVEXIN_PLANT_FOLDERS (":"-separated real paths),
// the entry ".<name>.corvexin-0000000000000000" of the kind
// CORVEXIN_PLANT_KIND says, unless something is there already:
//   link:<target>       a symbolic link to <target>
//   hardlink:<file>     a hard link to <file>
//   file                an empty regular file, mode 0644
//   fifo                a named pipe
//   folder              an empty folder
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

}  // namespace

extern "C" ssize_t getrandom(void* buffer, size_t length, unsigned int) {
    const int saved = errno;
    plantAll();
    errno = saved;
    std::memset(buffer, 0, length);
    return static_cast<ssize_t>(length);
}
