#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "host/config.h"
#include "host/file_system.h"
#include "host/output.h"
#include "host/timer.h"

namespace corvexin::host {

// Looks one English text up in a translation catalogue; with no catalogue or
// no entry, the text comes back unchanged.
using Translate = std::function<std::string(std::string_view)>;

// Runs a command through the host's shell and waits for it to end; its output
// and exit status are not looked at.
class Shell {
public:
    virtual ~Shell() = default;
    virtual void popen(const std::string& command) = 0;
};

// Everything the plug-in takes from the host that runs it. Two implementations
// stand behind it: the stand-in host (native, for tests, the simulator and the
// command line) and a bridge to the receiver's own user interface. Plug-in code
// never knows which. All calls happen on the host's one user-interface thread.
// References returned here live as long as the Host.
class Host {
public:
    virtual ~Host() = default;

    // A translation function for `domain`, bound to catalogues under
    // `locale_folder` (an absolute path as the plug-in names it).
    virtual Translate bindTextDomain(const std::string& domain, const std::string& locale_folder) = 0;

    virtual Config& config() = 0;
    virtual ConfigFile& configfile() = 0;
    virtual FileSystem& fileSystem() = 0;
    virtual Output& standardOutput() = 0;
    // Where the host logs what goes wrong (the process's standard error).
    virtual Output& standardError() = 0;
    virtual Shell& shell() = 0;

    // A new, stopped timer of the host's main loop.
    virtual std::unique_ptr<ETimer> eTimer() = 0;

    // Registers a font file under `name` for skins. A missing file is a
    // warning of the host's own, not an error.
    virtual void addFont(const std::string& file, const std::string& name, int scale, int replacement) = 0;
};

}  // namespace corvexin::host
