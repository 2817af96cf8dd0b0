/*
 * Pure string helpers for slash-separated paths; none of them touches the file system or resolves
 * "..".
 */
#include "base/path.h"

namespace corvexin::host {

std::string joinPath(std::string_view folder, std::string_view name) {
    // An absolute name wins before the folder is looked at, so ("", "/x") gives "/x".
    if (!name.empty() && name.front() == '/') return std::string(name);
    if (folder.empty()) return std::string(name);
    std::string joined(folder);
    if (joined.back() != '/') joined += '/';
    joined += name;
    return joined;
}

std::string directoryPart(std::string_view path) {
    const auto slash = path.rfind('/');
    if (slash == std::string_view::npos) return "";
    // The slash is kept so that "/libssl" leaves "/", and "/a//b" trims "/a//" down to "/a".
    std::string_view head = path.substr(0, slash + 1);
    // Trailing slashes go, unless the head is the root itself.
    while (head.size() > 1 && head.back() == '/') head.remove_suffix(1);
    return std::string(head);
}

std::string baseName(std::string_view path) {
    const auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::deque<std::string> pathComponents(std::string_view path) {
    std::deque<std::string> parts;
    std::size_t start = 0;
    // Uses <= so the piece after the last slash is still taken, even when empty; the empty path
    // runs once and yields nothing.
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view part = path.substr(start, end - start);
        if (!part.empty() && part != ".") parts.emplace_back(part);
        start = end + 1;
    }
    return parts;
}

}  // namespace corvexin::host
