/*
 * Keeps the plug-ins' yes/no settings in memory and in one key=value file. The constructor loads
 * and parses the file into stored_, warning about and skipping bad lines. Each YesNo created
 * through a Subsection claims the stored text for its key when attached; its save() writes the
 * value back into stored_, or removes the key when the value equals the default.
 * SettingsStore::save renders stored_ sorted without regard to case and replaces the file, but
 * refuses if the file could not be read at load.
 */
#include "standin/settings_store.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "host/error.h"
#include "host/file_operations.h"
#include "base/text.h"

namespace corvexin::host {

namespace {

constexpr std::string_view kWhiteSpace = " \t\r\n\v\f";

std::string_view strip(std::string_view text) {
    const std::size_t first = text.find_first_not_of(kWhiteSpace);
    // Text made only of white space strips to an empty view.
    if (first == std::string_view::npos) return {};
    const std::size_t last = text.find_last_not_of(kWhiteSpace);
    return text.substr(first, last - first + 1);
}

// True for well-formed UTF-8 without control characters (a tab is allowed).
bool isText(std::string_view line) {
    const auto* p = reinterpret_cast<const unsigned char*>(line.data());
    const auto* end = p + line.size();
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            // Tab is the only control character allowed; DEL is refused along with the others.
            if ((c < 0x20 && c != '\t') || c == 0x7f) return false;
            ++p;
            continue;
        }
        int extra = 0;
        std::uint32_t code = 0;
        if ((c & 0xe0) == 0xc0) {
            extra = 1;
            code = c & 0x1f;
        } else if ((c & 0xf0) == 0xe0) {
            extra = 2;
            code = c & 0x0f;
        } else if ((c & 0xf8) == 0xf0) {
            extra = 3;
            code = c & 0x07;
        } else {
            return false;
        }
        // The lead byte and all `extra` continuation bytes must lie within the line; a sequence
        // cut off by the end of the line fails.
        if (end - p <= extra) return false;
        for (int i = 1; i <= extra; ++i) {
            if ((p[i] & 0xc0) != 0x80) return false;
            code = (code << 6) | (p[i] & 0x3f);
        }
        // The smallest code point each length may encode, indexed by the number of continuation
        // bytes; a smaller value is an overlong form.
        static constexpr std::uint32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
        if (code < kSmallest[extra] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return false;
        p += extra + 1;
    }
    return true;
}

// "config." followed by dot-separated names, none empty, no white space.
bool isKey(std::string_view key) {
    constexpr std::string_view kRoot = "config.";
    // The key must start with "config." and have something after it. A trailing dot, or two dots
    // in a row, would make an empty name part.
    if (key.substr(0, kRoot.size()) != kRoot || key.size() == kRoot.size()) return false;
    if (key.back() == '.' || key.find("..") != std::string_view::npos) return false;
    return key.find_first_of(kWhiteSpace) == std::string_view::npos;
}

void requireName(const std::string& name) {
    // A name is a single key part, so dots (the part separator), '=' (the file's separator) and
    // white space are refused.
    const bool bad = name.empty() || name.find_first_of(" \t\r\n\v\f.=") != std::string::npos ||
                     !isText(name);
    if (bad) throw HostError("invalid setting name '" + name + "'");
}

std::string excerpt(std::string_view text) {
    constexpr std::size_t kLongest = 40;
    // Keeps warning messages short: a longer text is cut to its first 40 bytes plus "...", and the
    // cut may fall inside a multi-byte character.
    if (text.size() <= kLongest) return std::string(text);
    return std::string(text.substr(0, kLongest)) + "...";
}

}  // namespace

class SettingsStore::YesNo final : public ConfigYesNo {
public:
    YesNo(SettingsStore& store, std::string key, bool default_value)
        : store_(store), key_(std::move(key)), default_(default_value) {
        // The stored text is read once, when the setting is attached; a missing or unparsable
        // value gives the default.
        value_ = store_.claimBool(key_, default_).value_or(default_);
        // The newest setting under a key replaces any earlier one in attached_, so findYesNo
        // returns the setting attached last.
        store_.attached_[key_] = this;
    }

    bool value() const override { return value_; }
    void setValue(bool value) override { value_ = value; }
    // A setting replaced by a newer one under its name keeps working in memory
    // but no longer reaches the settings file.
    void save() override {
        if (attached_) store_.storeBool(key_, value_, default_);
    }

    void detach() {
        attached_ = false;
        // The registration is removed only if it still points here, so detaching an old setting
        // never unhooks a newer one under the same key.
        if (auto it = store_.attached_.find(key_); it != store_.attached_.end() && it->second == this) {
            store_.attached_.erase(it);
        }
    }

private:
    SettingsStore& store_;
    const std::string key_;
    const bool default_;
    bool value_ = false;
    bool attached_ = true;
};

// A node of the tree. A name attached again detaches what it held before; the
// detached objects stay alive as long as the store, so references handed out
// earlier never dangle.
class SettingsStore::Subsection final : public ConfigSubsection {
public:
    Subsection(SettingsStore& store, std::string key) : store_(store), key_(std::move(key)) {}

    ConfigSubsection& attachSubsection(const std::string& name) override {
        requireName(name);
        // Both kinds are released under this name, so a name once used for a setting and now used
        // for a subsection (or the reverse) leaves only the new object reachable.
        release(name);
        auto& slot = subsections_[name];
        // Keys nest by dots: under the root "config.plugins", the name "x" gives
        // "config.plugins.x".
        slot = std::make_unique<Subsection>(store_, key_ + "." + name);
        return *slot;
    }

    ConfigYesNo& attachYesNo(const std::string& name, bool default_value) override {
        requireName(name);
        release(name);
        auto& slot = settings_[name];
        // The replacement claims whatever stored_ holds under the key at this moment, which may be
        // file text the replaced setting kept or a value it saved.
        slot = std::make_unique<YesNo>(store_, key_ + "." + name, default_value);
        return *slot;
    }

    void detach() {
        // Recurses through the whole subtree, so no setting under it can reach the file any more.
        for (auto& [name, setting] : settings_) setting->detach();
        for (auto& [name, subsection] : subsections_) subsection->detach();
    }

private:
    void release(const std::string& name) {
        if (auto it = settings_.find(name); it != settings_.end()) {
            it->second->detach();
            // Retired objects are kept rather than destroyed, because callers may still hold
            // references to them.
            retired_settings_.push_back(std::move(it->second));
            settings_.erase(it);
        }
        if (auto it = subsections_.find(name); it != subsections_.end()) {
            it->second->detach();
            retired_subsections_.push_back(std::move(it->second));
            subsections_.erase(it);
        }
    }

    SettingsStore& store_;
    const std::string key_;
    std::map<std::string, std::unique_ptr<Subsection>> subsections_;
    std::map<std::string, std::unique_ptr<YesNo>> settings_;
    std::vector<std::unique_ptr<Subsection>> retired_subsections_;
    std::vector<std::unique_ptr<YesNo>> retired_settings_;
};

SettingsStore::SettingsStore(FileSystem& files, WarningSink warn, std::string path)
    : files_(files),
      warn_(std::move(warn)),
      path_(std::move(path)),
      plugins_(std::make_unique<Subsection>(*this, "config.plugins")) {
    // The file is read once, here; later changes to it on disk are not picked up.
    load();
}

SettingsStore::~SettingsStore() = default;

ConfigSubsection& SettingsStore::plugins() { return *plugins_; }

void SettingsStore::load() {
    std::string content;
    try {
        // A missing file gives every setting its default, with no warning.
        if (files_.stat(path_).kind == EntryKind::Missing) return;
        content = readWholeFile(files_, path_);
    } catch (const std::exception& error) {
        // The library correction does not depend on any setting, so the host
        // goes on with the defaults; the file itself is left alone.
        unreadable_ = error.what();
        if (warn_) warn_("cannot read the settings file '" + path_ + "': " + *unreadable_ + "; every setting takes its default");
        return;
    }
    parse(content);
}

void SettingsStore::parse(std::string_view content) {
    std::size_t number = 0;
    while (!content.empty()) {
        // Lines are counted from 1 and skipped lines still count, so every warning points at the
        // right line.
        ++number;
        const std::size_t newline = content.find('\n');
        std::string_view line = content.substr(0, newline);
        content.remove_prefix(newline == std::string_view::npos ? content.size() : newline + 1);
        // A CRLF line ending loses its carriage return before any check.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

        // Lines that are too long are skipped before any other check.
        if (line.size() > kMaxLineLength) {
            skip(number, "longer than " + std::to_string(kMaxLineLength) + " bytes");
            continue;
        }
        if (!isText(line)) {
            skip(number, "not UTF-8 text");
            continue;
        }
        const std::string_view trimmed = strip(line);
        // Blank lines, and lines whose first non-space character is '#', are ignored.
        if (trimmed.empty() || trimmed.front() == '#') continue;
        const std::size_t equals = trimmed.find('=');
        if (equals == std::string_view::npos) {
            skip(number, "no '='");
            continue;
        }
        // Only the first '=' splits the line; later ones belong to the value. Example: "
        // config.plugins.a = x=y " gives the key "config.plugins.a" and the text "x=y".
        const std::string key(strip(trimmed.substr(0, equals)));
        if (!isKey(key)) {
            skip(number, "malformed key '" + excerpt(key) + "'");
            continue;
        }
        // For a repeated key the later line wins; the warning names the earlier line, whose value
        // is dropped.
        if (auto earlier = stored_.find(key); earlier != stored_.end()) {
            skip(earlier->second.line, "'" + excerpt(key) + "' again on line " + std::to_string(number));
        }
        stored_[key] = Stored{std::string(strip(trimmed.substr(equals + 1))), number};
    }
}

void SettingsStore::skip(std::size_t line, std::string reason) {
    if (warn_) warn_(path_ + " line " + std::to_string(line) + " skipped: " + reason);
    skipped_.push_back({line, std::move(reason)});
}

std::optional<bool> SettingsStore::parseBool(std::string_view text) {
    // Matching ignores ASCII case, so "Yes", "YES" and "yes" all give true; any word outside both
    // lists gives no value.
    const std::string lower = asciiLower(text);
    for (const char* yes : {"1", "yes", "on", "enable", "true"}) {
        if (lower == yes) return true;
    }
    for (const char* no : {"0", "no", "off", "disable", "false"}) {
        if (lower == no) return false;
    }
    return std::nullopt;
}

std::optional<bool> SettingsStore::claimBool(const std::string& key, bool default_value) {
    const auto it = stored_.find(key);
    if (it == stored_.end()) return std::nullopt;
    // Example with default false: "Yes" gives true and the entry stays, to be written on save;
    // "no" gives false and the entry is removed as equal to the default; "maybe" is warned about
    // and removed, and the caller falls back to the default.
    const std::optional<bool> value = parseBool(it->second.text);
    if (!value) {
        skip(it->second.line, "'" + key + "' is not a yes/no value: '" + excerpt(it->second.text) + "'");
    }
    // From now on the setting decides what is written under its key; a value
    // equal to the default is not written at all.
    if (!value || *value == default_value) stored_.erase(it);
    return value;
}

// A value equal to the default removes the key, so the file lists only settings that differ from
// their defaults.
void SettingsStore::storeBool(const std::string& key, bool value, bool default_value) {
    if (value == default_value) {
        stored_.erase(key);
    } else {
        stored_[key] = Stored{value ? "true" : "false", 0};
    }
}

// Returns the setting attached last under the key, or null when none is, including after a
// replacement detached it without attaching another.
ConfigYesNo* SettingsStore::findYesNo(const std::string& key) const {
    const auto it = attached_.find(key);
    return it == attached_.end() ? nullptr : it->second;
}

std::optional<std::string> SettingsStore::storedText(const std::string& key) const {
    const auto it = stored_.find(key);
    if (it == stored_.end()) return std::nullopt;
    return it->second.text;
}

std::string SettingsStore::render() const {
    // Pairs each entry's lowercased key with a pointer to the entry, so sorting neither copies
    // values nor loses the original spelling.
    std::vector<std::pair<std::string, const std::pair<const std::string, Stored>*>> order;
    order.reserve(stored_.size());
    for (const auto& entry : stored_) order.emplace_back(asciiLower(entry.first), &entry);
    // Case-insensitive order; keys that differ only in case keep a fixed order.
    std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
        // Example: "config.B" and "config.a" sort as a before B, where plain byte order would put
        // B first.
        if (a.first != b.first) return a.first < b.first;
        return a.second->first < b.second->first;
    });
    std::string text;
    // Values are written as stored: text read from the file keeps its own spelling, and only
    // values set through storeBool appear as true or false.
    for (const auto& [lower, entry] : order) {
        text += entry->first;
        text += '=';
        text += entry->second.text;
        text += '\n';
    }
    return text;
}

void SettingsStore::save() {
    // Writing here would replace a file whose contents were never read, losing them.
    if (unreadable_) {
        throw HostError("the settings file '" + path_ + "' could not be read (" + *unreadable_ +
                        "); it is not written over, so no setting in it is lost");
    }
    const std::string text = render();
    try {
        replaceWithBytes(files_, path_, text, kFileMode);
    } catch (const std::exception& error) {
        // A write failure is rethrown as HostError naming the settings file.
        throw HostError("cannot write the settings file '" + path_ + "': " + error.what());
    }
}

}  // namespace corvexin::host
