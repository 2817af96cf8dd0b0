/*
 * Converts between the six remote-control keys and their names, and maps each key to the action
 * context and action it triggers. parseKey matches one name without regard to case by trying each
 * key's keyName in turn. parseKeys splits a list and reports the first unknown word. actionsOfKey
 * gives one context and action pair per key.
 */
#include "standin/key.h"

#include <stdexcept>

namespace corvexin::host {

namespace {

// parseKey searches this list, so a key missing from it could not be parsed even though keyName
// has a name for it.
constexpr Key kAllKeys[] = {Key::Ok, Key::Exit, Key::Left, Key::Right, Key::Up, Key::Down};

// Folds only ASCII A to Z, so "ok", "Ok" and "OK" all match, while other bytes must match exactly.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

}  // namespace

std::string_view keyName(Key key) {
    switch (key) {
        case Key::Ok: return "OK";
        case Key::Exit: return "EXIT";
        case Key::Left: return "LEFT";
        case Key::Right: return "RIGHT";
        case Key::Up: return "UP";
        case Key::Down: return "DOWN";
    }
    // Reached only by a Key value outside the enumerators listed above.
    return "?";
}

std::optional<Key> parseKey(std::string_view name) {
    for (Key key : kAllKeys) {
        if (equalsIgnoringCase(name, keyName(key))) return key;
    }
    return std::nullopt;
}

// Spaces, commas and tabs all separate words, and runs of them give empty words that are skipped.
// For example, "ok, Left" gives [Ok, Left], and "" gives an empty list.
std::vector<Key> parseKeys(std::string_view names) {
    std::vector<Key> keys;
    std::size_t at = 0;
    while (at < names.size()) {
        const std::size_t end = names.find_first_of(" ,\t", at);
        const std::string_view word = names.substr(at, end == std::string_view::npos ? names.npos : end - at);
        if (!word.empty()) {
            const std::optional<Key> key = parseKey(word);
            if (!key) {
                throw std::invalid_argument("unknown key '" + std::string(word) +
                                            "' (known: OK EXIT LEFT RIGHT UP DOWN)");
            }
            keys.push_back(*key);
        }
        // With no separator left, the last word has already been taken, so the loop stops here and
        // does not step past npos.
        if (end == std::string_view::npos) break;
        at = end + 1;
    }
    return keys;
}

std::vector<ContextAction> actionsOfKey(Key key) {
    switch (key) {
        case Key::Ok: return {{"OkCancelActions", "ok"}};
        case Key::Exit: return {{"OkCancelActions", "cancel"}};
        case Key::Left: return {{"DirectionActions", "left"}};
        case Key::Right: return {{"DirectionActions", "right"}};
        case Key::Up: return {{"DirectionActions", "up"}};
        case Key::Down: return {{"DirectionActions", "down"}};
    }
    // As in keyName, only a Key value outside the enumerators gets here, and it yields no actions.
    return {};
}

}  // namespace corvexin::host
