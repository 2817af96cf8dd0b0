#include "standin/simulated_ui.h"

#include <exception>
#include <unistd.h>

#include "host/error.h"

namespace corvexin::host {

namespace {

// Names a descriptor's places for the log: a single place as its name, several as a bracketed list
// such as "[extensions menu, plug-in list]"; a value outside the switch shows as "place N".
std::string placesOf(const PluginDescriptor& descriptor) {
    auto name = [](PluginDescriptor::Where where) -> std::string {
        switch (where) {
            case PluginDescriptor::WHERE_EXTENSIONSMENU: return "extensions menu";
            case PluginDescriptor::WHERE_MAINMENU: return "main menu";
            case PluginDescriptor::WHERE_PLUGINMENU: return "plug-in list";
            case PluginDescriptor::WHERE_MENU: return "menu";
            case PluginDescriptor::WHERE_SESSIONSTART: return "session start";
            case PluginDescriptor::WHERE_AUTOSTART: return "autostart";
        }
        return "place " + std::to_string(static_cast<int>(where));
    };
    if (const auto* one = std::get_if<PluginDescriptor::Where>(&descriptor.where)) return name(*one);
    std::string list = "[";
    for (PluginDescriptor::Where where : std::get<std::vector<PluginDescriptor::Where>>(descriptor.where)) {
        // A size above 1 means an entry already follows the "[", so a separator comes first.
        if (list.size() > 1) list += ", ";
        list += name(where);
    }
    return list + "]";
}

}  // namespace

// The platform's shell as the simulation has it: the restart command ends
// the user interface, anything else is refused.
class SimulatedUi::Shell final : public host::Shell {
public:
    explicit Shell(SimulatedUi& ui) : ui_(ui) {}
    // The command is logged before it is checked, so refused commands appear in the log as well; a
    // refusal throws back into the plug-in.
    void popen(const std::string& command) override {
        ui_.log_.line("shell " + SessionLog::quote(command));
        if (command != kRestartCommand) {
            ui_.log_.line("shell refused the command");
            throw HostError("the simulated receiver runs no shell command but '" + std::string(kRestartCommand) +
                            "': refused '" + command + "'");
        }
        // kill() only posts the restart, so the plug-in code that ran the command still returns
        // normally.
        ui_.kill();
    }

private:
    SimulatedUi& ui_;
};

namespace {

// A timer whose expiries are told in the session log before its callables
// run, so that progress lines of a periodic run follow a stamped line.
class LoggedTimer final : public ETimer {
public:
    LoggedTimer(std::unique_ptr<ETimer> inner, SessionLog& log, MainLoop& loop)
        : inner_(std::move(inner)), log_(log), loop_(loop) {
        // The inner timer forwards each expiry to fire with a copy of the shared flag, so fire can
        // tell whether this wrapper still exists.
        inner_->callback.push_back([this, alive = alive_] { fire(alive); });
    }
    // Clearing the flag stops a fire that is still looping once one of its callables destroyed
    // this timer.
    ~LoggedTimer() override { *alive_ = false; }

    // Period and mode are kept only to word the log line when the timer fires.
    void start(std::int64_t msec, bool singleShot) override {
        msec_ = msec;
        single_shot_ = singleShot;
        inner_->start(msec, singleShot);
    }
    void stop() override { inner_->stop(); }
    bool isActive() const override { return inner_->isActive(); }

private:
    void fire(const std::shared_ptr<bool>& alive) {
        log_.line(single_shot_ ? "timer fires (once, after " + std::to_string(msec_) + " ms)"
                               : "timer fires (every " + std::to_string(msec_) + " ms)");
        // A copy is iterated, so callables that add to or remove from callback do not disturb this
        // loop.
        const std::vector<std::function<void()>> callables = callback;
        for (const auto& fn : callables) {
            if (!*alive) return;  // a callable ended the timer
            loop_.call(MainLoop::kTimerEntryPoint, fn);
        }
    }

    std::unique_ptr<ETimer> inner_;
    SessionLog& log_;
    MainLoop& loop_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::int64_t msec_ = 0;
    bool single_shot_ = false;
};

}  // namespace

class SimulatedUi::LoggedHost final : public Host {
public:
    LoggedHost(StandInHost& host, SessionLog& log, MainLoop& loop) : host_(host), log_(log), loop_(loop) {}

    Translate bindTextDomain(const std::string& domain, const std::string& locale_folder) override {
        return host_.bindTextDomain(domain, locale_folder);
    }
    Config& config() override { return host_.config(); }
    ConfigFile& configfile() override { return host_.configfile(); }
    FileSystem& fileSystem() override { return host_.fileSystem(); }
    Output& standardOutput() override { return host_.standardOutput(); }
    Output& standardError() override { return host_.standardError(); }
    host::Shell& shell() override { return host_.shell(); }
    std::unique_ptr<ETimer> eTimer() override { return std::make_unique<LoggedTimer>(host_.eTimer(), log_, loop_); }
    void addFont(const std::string& file, const std::string& name, int scale, int replacement) override {
        host_.addFont(file, name, scale, replacement);
    }

private:
    StandInHost& host_;
    SessionLog& log_;
    MainLoop& loop_;
};

SimulatedUi::SimulatedUi(Options options, MainLoop& loop, Output& out)
    : options_(std::move(options)), loop_(loop), out_(out), log_(out, loop.clock()) {
    // An empty sink is replaced by one writing to standard error, so options_.warn can be called
    // without a check.
    if (!options_.warn) options_.warn = warnOnStandardError;
}

SimulatedUi::~SimulatedUi() { tearDown(); }

void SimulatedUi::tearDown() {
    session_.reset();
    descriptors_.clear();
    plugin_ = {};
    plugin_host_.reset();
    host_.reset();
}

void SimulatedUi::callEntry(std::string_view entry_point, const std::function<void()>& fn) {
    loop_.call(entry_point, fn);
}

// Each boot starts from nothing, clears the killed state and counts the start for the log line.
void SimulatedUi::boot() {
    tearDown();
    killed_ = false;
    ++starts_;
    log_.line("user interface starts (start " + std::to_string(starts_) + ")");
    StandInHost::Options host_options;
    host_options.warn = options_.warn;
    // The shell holds this interface so the restart command can reach kill().
    host_options.shell = std::make_unique<Shell>(*this);
    host_ = std::make_unique<StandInHost>(options_.root, loop_, out_, std::move(host_options));
    plugin_host_ = std::make_unique<LoggedHost>(*host_, log_, loop_);

    try {
        plugin_ = options_.loader(*plugin_host_);
        log_.line("plug-in loaded from " + options_.plugin_path);
    } catch (const std::exception& error) {
        plugin_ = {};
        log_.line(std::string("plug-in failed to load: ") + error.what());
    }
    if (plugin_.module) {
        callEntry("Plugins", [&] {
            Kwargs kwargs;
            kwargs.set("path", options_.plugin_path);
            descriptors_ = plugin_.Plugins(kwargs);
        });
        for (const PluginDescriptor& d : descriptors_) {
            std::string line = "descriptor " + placesOf(d);
            if (d.name) line += " name " + SessionLog::quote(*d.name);
            if (d.description) line += " description " + SessionLog::quote(*d.description);
            if (d.icon) line += " icon " + *d.icon;
            log_.line(line);
        }
        for (const auto& [name, font] : host_->fonts()) {
            log_.line("font " + name + " from " + font.file);
        }
    }

    // The session's font check uses this raw pointer; tearDown resets session_ before host_, so
    // the check never sees a destroyed host.
    StandInHost* host = host_.get();
    session_ = std::make_unique<StandInSession>(
        loop_, log_, options_.warn, [host](const std::string& font) { return host->fonts().count(font) != 0; });
    log_.line("session started");
    for (const PluginDescriptor& d : descriptors_) {
        const auto* fnc = std::get_if<PluginDescriptor::SessionStartFnc>(&d.fnc);
        // Only descriptors placed at session start that carry a session-start function are called,
        // each with reason 0 and the session as keyword.
        if (!d.isAt(PluginDescriptor::WHERE_SESSIONSTART) || fnc == nullptr) continue;
        log_.line("session start: reason 0");
        callEntry("session start", [&] {
            Kwargs kwargs;
            kwargs.set("session", std::ref<Session>(*session_));
            (*fnc)(0, kwargs);
        });
    }
}

bool SimulatedUi::openFromPluginList() {
    if (!session_) return false;
    for (const PluginDescriptor& d : descriptors_) {
        const auto* fnc = std::get_if<PluginDescriptor::SessionFnc>(&d.fnc);
        if (!d.isAt(PluginDescriptor::WHERE_PLUGINMENU) || fnc == nullptr) continue;
        if (d.icon) {
            const std::string icon = options_.plugin_path + "/" + *d.icon;
            // A missing icon is only warned about; the entry still opens.
            if (host_->fileSystem().stat(icon).kind != EntryKind::Regular) options_.warn("plug-in icon '" + icon + "' not found");
        }
        log_.line("plug-in list: choose " + SessionLog::quote(d.name.value_or("")));
        callEntry("plug-in list entry " + d.name.value_or(""), [&] {
            Kwargs kwargs;
            kwargs.set("session", std::ref<Session>(*session_));
            (*fnc)(*session_, kwargs);
        });
        // Work the entry posted runs before the method returns, and only the first matching
        // descriptor is opened.
        loop_.runPending();
        return true;
    }
    log_.line("the plug-in list has no entry of the plug-in");
    return false;
}

bool SimulatedUi::openFromMainMenu() {
    if (!session_) return false;
    std::vector<MenuEntry> entries;
    for (const PluginDescriptor& d : descriptors_) {
        const auto* fnc = std::get_if<PluginDescriptor::MenuFnc>(&d.fnc);
        if (!d.isAt(PluginDescriptor::WHERE_MENU) || fnc == nullptr) continue;
        // Every menu descriptor is asked for its "mainmenu" entries; all are gathered in order and
        // the first is chosen, so one descriptor returning entries A and B runs A.
        callEntry("menu descriptor " + d.name.value_or(""), [&] {
            for (MenuEntry& entry : (*fnc)("mainmenu", Kwargs{})) entries.push_back(std::move(entry));
        });
    }
    if (entries.empty()) {
        log_.line("the main menu has no entry of the plug-in");
        return false;
    }
    for (const MenuEntry& entry : entries) {
        log_.line("main menu entry " + SessionLog::quote(entry.name) + " id " + entry.id + " weight " +
                  std::to_string(entry.weight));
    }
    const MenuEntry& chosen = entries.front();
    log_.line("main menu: choose " + SessionLog::quote(chosen.name));
    callEntry("main menu entry " + chosen.name, [&] { chosen.fnc(*session_, Kwargs{}); });
    loop_.runPending();
    return true;
}

void SimulatedUi::press(Key key) {
    if (!session_ || killed_) {
        // Keys pressed after a kill and before the posted boot ran are only logged.
        log_.line("key " + std::string(keyName(key)) + ": no user interface runs");
        return;
    }
    session_->press(key);
    loop_.runPending();
    // The top screen is described after the pending work ran, so the log shows the result of the
    // key.
    if (session_) session_->describeTop();
}

void SimulatedUi::kill() {
    // A second kill before the restart ran does nothing, so only one boot is posted.
    if (killed_) return;
    killed_ = true;
    log_.line("the user interface process is killed");
    // The process ends where it stands; the platform starts the user
    // interface again once it is gone.
    loop_.post([this] { boot(); }, "restart of the user interface");
}

}  // namespace corvexin::host
