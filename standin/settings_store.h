#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/config.h"
#include "host/file_system.h"

namespace corvexin::host {

// A line of the settings file that was not taken, and why. Line numbers count
// from 1.
struct SkippedSetting {
    std::size_t line = 0;
    std::string reason;
};

// The stand-in host's settings store: the settings tree ("config") and the
// settings file ("configfile") in the real host's format, one
// "config.a.b.c=value" line per entry, sorted case-insensitively, values equal
// to their default left out, booleans written "true"/"false".
//
// Loading keeps every usable line: lines whose key no code declares are kept
// and written back on save, so one plug-in's save never loses another's
// settings. Blank lines and "#" lines are ignored; lines without "=", with a
// malformed key, with bytes that are not text, or too long, are skipped and
// reported through the warning sink (and kept in skipped()). When a key comes
// twice, the last line wins.
class SettingsStore final : public Config, public ConfigFile {
public:
    // Where the host keeps its settings, as the plug-in names it.
    static constexpr std::string_view kPath = "/etc/enigma2/settings";
    // Mode of the settings file as written.
    static constexpr unsigned kFileMode = 0644;
    // Longer lines are skipped: no setting of the host comes near it.
    static constexpr std::size_t kMaxLineLength = 1 << 20;

    // Receives one warning text per problem, without a final newline.
    using WarningSink = std::function<void(std::string_view)>;

    // Reads the settings file at `path` through `files`; a missing file means
    // every setting takes its default. Throws HostError naming `path` when the
    // file exists but cannot be read.
    // REQUIRES: `files` outlives the store.
    SettingsStore(FileSystem& files, WarningSink warn, std::string path = std::string(kPath));
    ~SettingsStore() override;
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    // Config: "config.plugins".
    ConfigSubsection& plugins() override;

    // ConfigFile: writes the stored values atomically, mode 0644. Throws
    // HostError naming the path when the file cannot be written; the file is
    // then as it was.
    void save() override;

    const std::string& path() const { return path_; }
    // Every line skipped so far, at load or when a setting was attached.
    const std::vector<SkippedSetting>& skipped() const { return skipped_; }
    // The setting attached under the full `key` ("config.plugins.x.y"), or
    // null when none is.
    ConfigYesNo* findYesNo(const std::string& key) const;
    // The text that the next save writes for `key`, if any.
    std::optional<std::string> storedText(const std::string& key) const;
    // Exactly what the next save writes.
    std::string render() const;

    // Parses a boolean as the host reads it: "1", "yes", "on", "enable",
    // "true" are true, "0", "no", "off", "disable", "false" false, in any
    // letter case; anything else is no boolean.
    static std::optional<bool> parseBool(std::string_view text);

private:
    struct Stored {
        std::string text;
        std::size_t line = 0;  // 0: set by a save(), not read from the file
    };
    class Subsection;
    class YesNo;

    void load();
    void parse(std::string_view content);
    void skip(std::size_t line, std::string reason);
    // Called by a setting when it is attached under `key`: its value from the
    // file, if the file held a usable one.
    std::optional<bool> claimBool(const std::string& key, bool default_value);
    void storeBool(const std::string& key, bool value, bool default_value);

    FileSystem& files_;
    WarningSink warn_;
    std::string path_;
    std::map<std::string, Stored> stored_;
    std::vector<SkippedSetting> skipped_;
    std::map<std::string, YesNo*> attached_;  // owned by the tree
    std::unique_ptr<Subsection> plugins_;
};

}  // namespace corvexin::host
