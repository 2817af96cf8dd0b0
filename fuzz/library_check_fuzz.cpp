// libFuzzer target for what the installer reads from the plug-in's libs
// folder before it copies a library: the ELF scan of a library and the
// parser of the checksum list. Besides crashes and sanitizer reports, it
// stops on a broken promise: the scan's verdict does not depend on how the
// file is cut into pieces.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "correction/shared_object_scan.h"
#include "correction/source_check.h"

namespace {

std::optional<std::string> scanInPieces(std::string_view bytes, std::size_t piece) {
    corvexin::SharedObjectScan scan("libcrypto.so.1.0.0", corvexin::runningProgramIdentity());
    for (std::size_t at = 0; at < bytes.size(); at += piece) scan.feed(bytes.substr(at, piece));
    return scan.finish();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::optional<std::string> whole = scanInPieces(bytes, bytes.size() + 1);
    for (const std::size_t piece : {std::size_t{1}, std::size_t{13}}) {
        if (scanInPieces(bytes, piece) != whole) {
            std::fprintf(stderr, "the verdict changed with pieces of %zu bytes\n", piece);
            std::abort();
        }
    }
    (void)corvexin::parseChecksums(bytes);
    return 0;
}
