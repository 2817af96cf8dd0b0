#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "host/output.h"
#include "standin/key.h"
#include "standin/main_loop.h"
#include "standin/simulated_ui.h"
#ifdef CORVEXIN_HAVE_RENDER
#include "standin/render/session_camera.h"
#endif

namespace corvexin::app {

// Counts the reports while passing them on to standard error.
class CountingReporter final : public host::ErrorReporter {
public:
    void report(std::string_view entry_point, std::string_view error) override;
    int count = 0;

private:
    host::StandardErrorReporter standard_;
};

// The simulated receiver on `root`, loading this plug-in from its folder.
host::SimulatedUi::Options uiOptions(const std::string& root);

// Pictures of the screen during a virtual session: after every key and every
// timer expiry into `folder` (if any), and of the screen at the end. A build
// that does not draw screens takes none and lets time pass plainly.
class Pictures {
public:
    Pictures(host::SimulatedUi& ui, host::MainLoop& loop, host::VirtualClock& clock, const std::string& folder)
        : loop_(loop),
          clock_(clock)
#ifdef CORVEXIN_HAVE_RENDER
          ,
          camera_(ui, clock, folder)
#endif
    {
        static_cast<void>(ui);
        static_cast<void>(folder);
    }
#ifdef CORVEXIN_HAVE_RENDER
    void afterKey(host::Key key) { camera_.afterKey(key); }
    void advance(std::int64_t ms) { camera_.advance(loop_, clock_, ms); }
    void takeEnd(const std::string& file) {
        if (!file.empty()) camera_.take(file);
    }
    bool failed() const { return camera_.failed(); }
    int taken() const { return camera_.taken(); }
#else
    void afterKey(host::Key) {}
    void advance(std::int64_t ms) { loop_.advanceBy(clock_, ms); }
    void takeEnd(const std::string&) {}
    bool failed() const { return false; }
    int taken() const { return 0; }
#endif

private:
    host::MainLoop& loop_;
    host::VirtualClock& clock_;
#ifdef CORVEXIN_HAVE_RENDER
    render::SessionCamera camera_;
#endif
};

}  // namespace corvexin::app
