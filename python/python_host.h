#pragma once
// The receiver's host as the plug-in sees it: the contract (host/host.h)
// implemented over the host's own Python API. Files go to this machine's
// file system at "/".

#include <map>
#include <memory>
#include <string>

#include "host/host.h"
#include "os/rooted_file_system.h"
#include "python/host_api.h"
#include "python/native_types.h"
#include "python/py_ref.h"

namespace corvexin::python {

// A ConfigYesNo element of the host's settings tree.
class PythonConfigYesNo final : public host::ConfigYesNo {
public:
    explicit PythonConfigYesNo(PyRef element) : element_(std::move(element)) {}
    bool value() const override;
    void setValue(bool value) override;
    void save() override;

private:
    PyRef element_;
};

// A node of the host's settings tree (a ConfigSubsection, or config.plugins).
// Keeps the wrappers of what it attached.
class PythonConfigSubsection final : public host::ConfigSubsection {
public:
    PythonConfigSubsection(const HostApi& api, PyRef node) : api_(api), node_(std::move(node)) {}
    host::ConfigSubsection& attachSubsection(const std::string& name) override;
    host::ConfigYesNo& attachYesNo(const std::string& name, bool default_value) override;

private:
    const HostApi& api_;
    PyRef node_;
    std::map<std::string, std::unique_ptr<PythonConfigSubsection>> sections_;
    std::map<std::string, std::unique_ptr<PythonConfigYesNo>> values_;
};

class PythonConfig final : public host::Config {
public:
    explicit PythonConfig(const HostApi& api) : api_(api) {}
    host::ConfigSubsection& plugins() override;

private:
    const HostApi& api_;
    std::unique_ptr<PythonConfigSubsection> plugins_;
};

class PythonConfigFile final : public host::ConfigFile {
public:
    explicit PythonConfigFile(const HostApi& api) : api_(api) {}
    void save() override;

private:
    const HostApi& api_;
};

// One of Python's sys.stdout and sys.stderr, which the host sends to its
// log, looked up at each write (the host replaces them after the import): one
// write per call, flushed at once (a later "killall -9" loses nothing).
class PythonOutput final : public host::Output {
public:
    // `stream` is "stdout" or "stderr".
    PythonOutput(const HostApi& api, const char* stream) : api_(api), stream_(stream) {}
    void write(std::string_view text) override;

private:
    const HostApi& api_;
    const char* stream_;
};

// Python's os.popen: the host process's own shell runs the command; the pipe
// is closed at once, which waits for the command to end.
class PythonShell final : public host::Shell {
public:
    explicit PythonShell(const HostApi& api) : api_(api) {}
    void popen(const std::string& command) override;

private:
    const HostApi& api_;
};

class PythonHost final : public host::Host {
public:
    // REQUIRES: `api` and `types` outlive the host.
    PythonHost(const HostApi& api, const NativeTypes& types);

    // The package's own `_`: its __init__ has bound the domain to the
    // plug-in's locale folder already, so the arguments are not needed.
    host::Translate bindTextDomain(const std::string& domain, const std::string& locale_folder) override;
    host::Config& config() override { return config_; }
    host::ConfigFile& configfile() override { return configfile_; }
    host::FileSystem& fileSystem() override { return files_; }
    host::Output& standardOutput() override { return output_; }
    host::Output& standardError() override { return errors_; }
    host::Shell& shell() override { return shell_; }
    std::unique_ptr<host::ETimer> eTimer() override;
    void addFont(const std::string& file, const std::string& name, int scale, int replacement) override;

private:
    const HostApi& api_;
    const NativeTypes& types_;
    PythonConfig config_;
    PythonConfigFile configfile_;
    host::RootedFileSystem files_{"/"};
    PythonOutput output_;
    PythonOutput errors_;
    PythonShell shell_;
};

}  // namespace corvexin::python
