#pragma once

#include <string_view>

namespace corvexin::host {

// Writes all of `text` to the descriptor, going on after short writes and
// EINTR. Returns 0, or the errno of the write that failed; the rest of the
// text is then lost, and nothing else.
int writeAll(int fd, std::string_view text);

}  // namespace corvexin::host
