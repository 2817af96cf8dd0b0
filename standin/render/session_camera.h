#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>

#include "standin/key.h"
#include "standin/main_loop.h"
#include "standin/render/canvas.h"
#include "standin/render/screen_renderer.h"

namespace corvexin::host {
class SimulatedUi;
}

namespace corvexin::render {

// The name of the picture taken after `event` at `ms` of virtual time:
// seconds with three decimals, at least four digits before the point, then
// the event: "0000.500-key-RIGHT.png", "1080.000-timer.png".
std::string pictureName(std::int64_t ms, std::string_view event);

// Takes pictures of what a simulated receiver's television shows: the top
// screen of its session, or an empty desktop when no screen is open. With a
// folder, one picture after every key and after every instant at which
// timers expired, named by pictureName (a name taken twice in one run, as by
// two keys at one instant, gets "_2", "_3" before ".png"). A picture that
// cannot be made is reported; after the first, no more are taken for events.
class SessionCamera {
public:
    using Report = std::function<void(std::string_view)>;

    // Times are counted from now on `clock`. An empty `folder` takes pictures
    // only when asked (take); a folder that is missing is made. `report`
    // receives each failure (default: standard error, "corvexin: ...").
    // REQUIRES: `ui` and `clock` outlive the camera.
    SessionCamera(host::SimulatedUi& ui, const host::Clock& clock, std::string folder, Report report = {});

    // Call after `key` was delivered.
    void afterKey(host::Key key);
    // Lets `ms` of virtual time pass, as MainLoop::advanceBy does, with a
    // picture after each instant at which timers expired.
    void advance(host::MainLoop& loop, host::VirtualClock& clock, std::int64_t ms);

    // Writes what the television shows now to `file`. False, reported, when
    // it cannot.
    bool take(const std::string& file);
    // What the television shows now. Throws RenderError (or host::HostError
    // for a skin that does not parse).
    Canvas draw();

    const std::string& folder() const { return folder_; }
    // Pictures written, and failures reported, so far.
    int taken() const { return taken_; }
    bool failed() const { return failed_; }

private:
    void event(std::string_view what);

    host::SimulatedUi& ui_;
    const host::Clock& clock_;
    std::int64_t origin_ms_;
    std::string folder_;
    Report report_;
    ScreenRenderer renderer_;
    std::string host_font_;
    std::set<std::string> names_;
    int taken_ = 0;
    bool failed_ = false;
    bool events_stopped_ = false;
};

}  // namespace corvexin::render
