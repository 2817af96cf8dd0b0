#pragma once

#include <deque>
#include <string>
#include <string_view>

namespace corvexin::host {

// The folder, one "/", then the name: ("/lib", "libssl.so.1.0.0") gives
// "/lib/libssl.so.1.0.0". A folder that already ends in "/" gets no second one;
// an absolute name replaces the folder, as the host's own join does.
std::string joinPath(std::string_view folder, std::string_view name);

// Everything before the last "/", without it: "/usr/lib/libssl.so.1.0.0" gives
// "/usr/lib"; "/libssl" gives "/"; a path with no "/" gives "".
std::string directoryPart(std::string_view path);

// Everything after the last "/".
std::string baseName(std::string_view path);

// The names a path walks through, in order, without the empty ones and "."
// ("//usr/./lib/" gives "usr", "lib"); ".." is kept for the resolver.
std::deque<std::string> pathComponents(std::string_view path);

}  // namespace corvexin::host
