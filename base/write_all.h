#pragma once

#include <string_view>

namespace corvexin::host {

// Writes all of `text` to the descriptor, going on after short writes and
// EINTR. An error loses the rest of the text and nothing else: reporting must
// never stop the work it reports on.
void writeAll(int fd, std::string_view text);

}  // namespace corvexin::host
