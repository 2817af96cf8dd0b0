#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "host/error.h"
#include "host/host.h"
#include "standin/main_loop.h"
#include "os/rooted_file_system.h"
#include "os/standard_output.h"
#include "standin/settings_store.h"

namespace corvexin::host {

// Writes "host: warning: <text>" and a newline to standard error.
void warnOnStandardError(std::string_view text);

// A shell that runs nothing: every command is refused with a HostError that
// names it.
class RefusingShell final : public Shell {
public:
    void popen(const std::string& command) override;
};

// The native stand-in for the receiver's user interface, for tests, the
// simulator and the command line. Every path the plug-in names is taken under
// a root folder; the settings live in <root>/etc/enigma2/settings. The main
// loop (and with it the clock and the error reports) and standard output are
// the caller's, so tests run it on a virtual clock with captured output.
class StandInHost final : public Host {
public:
    // Receives one warning of the host's own (no final newline).
    using WarningSink = std::function<void(std::string_view)>;

    struct Options {
        // Default: standard error, as "host: warning: <text>".
        WarningSink warn;
        // Default: a RefusingShell.
        std::unique_ptr<Shell> shell;
        // The host's standard error when set (not owned; REQUIRES: outlives
        // the host); else this process's.
        Output* errors = nullptr;
        // Every file operation of the host and the plug-in goes here when set
        // (a test double wrapping a RootedFileSystem, say), not to the host's
        // own RootedFileSystem. Not owned; REQUIRES: outlives the host.
        FileSystem* files = nullptr;
    };

    // A registered font.
    struct Font {
        std::string file;  // as the plug-in named it
        int scale = 100;
        int replacement = 0;
    };

    // Reads the settings file now; one that cannot be read gives the defaults
    // and a warning (see SettingsStore).
    // REQUIRES: `loop` and `out` outlive the host.
    StandInHost(std::string root, MainLoop& loop, Output& out);
    StandInHost(std::string root, MainLoop& loop, Output& out, Options options);
    ~StandInHost() override;

    // Binds the domain to `locale_folder` taken under the root.
    Translate bindTextDomain(const std::string& domain, const std::string& locale_folder) override;
    Config& config() override { return *settings_; }
    ConfigFile& configfile() override { return *settings_; }
    FileSystem& fileSystem() override { return *files_; }
    Output& standardOutput() override { return out_; }
    Output& standardError() override { return *errors_; }
    Shell& shell() override { return *shell_; }
    std::unique_ptr<ETimer> eTimer() override;
    // A file that is not a regular file (missing, say) gets a warning and
    // registers nothing; the newest registration of a name wins.
    void addFont(const std::string& file, const std::string& name, int scale, int replacement) override;

    const std::string& root() const { return root_; }
    MainLoop& mainLoop() { return loop_; }
    SettingsStore& settings() { return *settings_; }
    // Registered fonts by name.
    const std::map<std::string, Font>& fonts() const { return fonts_; }
    // `path`, as the plug-in names it, on this machine's file system.
    std::string realPath(std::string_view path) const;

private:
    std::string root_;
    MainLoop& loop_;
    Output& out_;
    StandardError standard_error_;
    Output* errors_;
    WarningSink warn_;
    std::unique_ptr<Shell> shell_;
    RootedFileSystem rooted_;
    FileSystem* files_;
    std::unique_ptr<SettingsStore> settings_;
    std::map<std::string, Font> fonts_;
};

}  // namespace corvexin::host
