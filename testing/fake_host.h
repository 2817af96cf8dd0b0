#pragma once
// A host for the plug-in's own tests, with the stand-in session on a virtual
// clock. Settings live in memory, the shell and the font registry only record,
// and everything that matters for order lands in one event list: the session
// log's lines (without their "host: [time] " prefix), "configfile.save",
// "shell <command>", "font <file> <name> <scale> <replacement>".

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "host/error.h"
#include "testing/captured_output.h"
#include "host/host.h"
#include "host/plugin_path.h"
#include "standin/main_loop.h"
#include "testing/recording_error_reporter.h"
#include "os/rooted_file_system.h"
#include "standin/session_log.h"
#include "standin/session.h"
#include "testing/temp_root.h"
#include "testing/tiny_library.h"

namespace corvexin::testing {

// Appends each line written to the event list, the session log's stamp cut off.
class EventOutput final : public host::Output {
public:
    explicit EventOutput(std::vector<std::string>& events) : events_(events) {}
    void write(std::string_view text) override {
        pending_ += text;
        for (auto end = pending_.find('\n'); end != std::string::npos; end = pending_.find('\n')) {
            std::string line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            if (line.rfind("host: [", 0) == 0) line.erase(0, line.find("] ") + 2);
            events_.push_back(std::move(line));
        }
    }

private:
    std::vector<std::string>& events_;
    std::string pending_;
};

class FakeYesNo final : public host::ConfigYesNo {
public:
    FakeYesNo(bool value, bool default_value) : value_(value), stored_(value), default_(default_value) {}
    bool value() const override { return value_; }
    void setValue(bool value) override { value_ = value; }
    void save() override { stored_ = value_; }
    bool stored() const { return stored_; }
    bool defaultValue() const { return default_; }

private:
    bool value_;
    bool stored_;
    bool default_;
};

class FakeSection final : public host::ConfigSubsection {
public:
    FakeSection(std::string prefix, std::map<std::string, bool>& file) : prefix_(std::move(prefix)), file_(file) {}
    host::ConfigSubsection& attachSubsection(const std::string& name) override {
        auto& slot = sections[name];
        slot = std::make_unique<FakeSection>(prefix_ + "." + name, file_);
        return *slot;
    }
    host::ConfigYesNo& attachYesNo(const std::string& name, bool default_value) override {
        const auto stored = file_.find(prefix_ + "." + name);
        auto& slot = values[name];
        slot = std::make_unique<FakeYesNo>(stored == file_.end() ? default_value : stored->second, default_value);
        return *slot;
    }
    // Every stored value under this node, by full key.
    void collect(std::map<std::string, bool>& into) const {
        for (const auto& [name, value] : values) into[prefix_ + "." + name] = value->stored();
        for (const auto& [name, section] : sections) section->collect(into);
    }

    std::map<std::string, std::unique_ptr<FakeSection>> sections;
    std::map<std::string, std::unique_ptr<FakeYesNo>> values;

private:
    std::string prefix_;
    std::map<std::string, bool>& file_;
};

class FakeHost final : public host::Host, public host::Config, public host::ConfigFile, public host::Shell {
public:
    static constexpr const char* kPluginPath = host::kPluginPath;
    static constexpr const char* kKey = "config.plugins.corvexin.autocorrection";

    FakeHost() : files(root.path()), plugins_("config.plugins", settings_file) {}

    // host::Host
    host::Translate bindTextDomain(const std::string&, const std::string&) override {
        return [this](std::string_view text) {
            looked_up.emplace_back(text);
            const auto found = catalogue.find(std::string(text));
            return found == catalogue.end() ? std::string(text) : found->second;
        };
    }
    host::Config& config() override { return *this; }
    host::ConfigFile& configfile() override { return *this; }
    host::FileSystem& fileSystem() override { return files; }
    host::Output& standardOutput() override { return progress; }
    host::Output& standardError() override { return error_output; }
    host::Shell& shell() override { return *this; }
    std::unique_ptr<host::ETimer> eTimer() override { return loop.newTimer(); }
    void addFont(const std::string& file, const std::string& name, int scale, int replacement) override {
        events.push_back("font " + file + " " + name + " " + std::to_string(scale) + " " + std::to_string(replacement));
    }

    // host::Config
    host::ConfigSubsection& plugins() override { return plugins_; }

    // host::ConfigFile: what is stored goes to settings_file.
    void save() override {
        events.push_back("configfile.save");
        if (fail_configfile_save) throw host::HostError("cannot write /etc/enigma2/settings");
        std::map<std::string, bool> stored;
        plugins_.collect(stored);
        for (const auto& [key, value] : stored) settings_file[key] = value;
    }

    // host::Shell
    void popen(const std::string& command) override { events.push_back("shell " + command); }

    // The plug-in folder's skin file, and a source library pair so that the
    // installer has something to copy.
    void layOutPluginFolder(std::string_view skin_text) {
        root.writeFile(std::string(kPluginPath) + "/skin/skin.xml", skin_text);
        root.writeFile(std::string(kPluginPath) + "/libs/libcrypto.so.1.0.0", test_support::tinyLibrary("libcrypto.so.1.0.0", "crypto"));
        root.writeFile(std::string(kPluginPath) + "/libs/libssl.so.1.0.0", test_support::tinyLibrary("libssl.so.1.0.0", "ssl"));
        root.makeFolder("/lib");
        root.makeFolder("/usr/lib");
    }

    // The stored value of the setting in the settings file, if written.
    std::optional<bool> storedSetting() const {
        const auto found = settings_file.find(kKey);
        if (found == settings_file.end()) return std::nullopt;
        return found->second;
    }

    int count(std::string_view event) const {
        int n = 0;
        for (const std::string& e : events) n += e == event ? 1 : 0;
        return n;
    }
    // Position of the first event that starts with `prefix`; -1 when none.
    int find(std::string_view prefix) const {
        for (std::size_t i = 0; i < events.size(); ++i) {
            if (events[i].rfind(prefix, 0) == 0) return static_cast<int>(i);
        }
        return -1;
    }

    std::map<std::string, std::string> catalogue;
    // Every text given to the translation function, in order.
    std::vector<std::string> looked_up;
    std::map<std::string, bool> settings_file;
    bool fail_configfile_save = false;

    std::vector<std::string> events;
    host::VirtualClock clock;
    test_support::RecordingErrorReporter errors;
    host::MainLoop loop{clock, errors};
    host::TempRoot root;
    host::RootedFileSystem files;
    host::CapturedOutput progress;
    host::CapturedOutput error_output;
    EventOutput log_output{events};
    host::SessionLog log{log_output, clock};
    std::vector<std::string> warnings;
    host::StandInSession session{loop, log, [this](std::string_view w) { warnings.emplace_back(w); }};

private:
    FakeSection plugins_;
};

}  // namespace corvexin::testing
