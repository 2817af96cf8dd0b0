/*
 * Takes pictures of the simulated television for SessionCamera and names them after an event and
 * the virtual time since the camera was made. draw renders the top screen of the session through
 * the shared ScreenRenderer, or returns a blank desktop when there is no screen or no host. take
 * writes a drawing as a PNG file and reports any exception instead of passing it on. event names
 * and takes the automatic pictures, and once one of them fails it stops taking them. advance runs
 * the main loop from one timer deadline to the next so that a picture follows each instant at
 * which timers expired.
 */
#include "standin/render/session_camera.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <system_error>
#include <utility>

#include "standin/simulated_ui.h"
#include "standin/render/png_file.h"
#include "standin/render/stand_in_picture.h"

namespace corvexin::render {

// The seconds are zero-padded to at least four digits and the milliseconds to exactly three:
// 2160100 ms gives "2160.100-timer.png".
std::string pictureName(std::int64_t ms, std::string_view event) {
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04lld.%03lld-", static_cast<long long>(ms / 1000),
                  static_cast<long long>(ms % 1000));
    return stamp + std::string(event) + ".png";
}

SessionCamera::SessionCamera(host::SimulatedUi& ui, const host::Clock& clock, std::string folder, Report report)
    : ui_(ui),
      clock_(clock),
      origin_ms_(clock.nowMs()),
      folder_(std::move(folder)),
      report_(std::move(report)),
      host_font_(defaultHostFontFile()) {
    // With no report given, failures go to standard error.
    if (!report_) report_ = [](std::string_view text) { std::cerr << "corvexin: " << text << "\n"; };
    // An empty folder means pictures are taken only through take, so nothing is made on disk.
    if (folder_.empty()) return;
    std::error_code error;
    std::filesystem::create_directories(folder_, error);
    // A folder that cannot be made stops event pictures for good, while take still works on
    // explicit paths.
    if (error) {
        report_("cannot make the folder for pictures '" + folder_ + "': " + error.message());
        failed_ = true;
        events_stopped_ = true;
    }
}

Canvas SessionCamera::draw() {
    host::StandInSession* session = ui_.session();
    host::StandInHost* host = ui_.host();
    const host::Screen* top = session != nullptr ? session->top() : nullptr;
    // A fresh canvas of the desktop's size stands for a television with nothing on it.
    if (top == nullptr || host == nullptr) return Canvas(kDesktopWidth, kDesktopHeight);
    // Paths in the skin are resolved through the host into real files before drawing.
    const ScreenPicture picture = pictureOf(*top, [host](const std::string& path) { return host->realPath(path); });
    return renderer_.draw(picture, fontsOf(*host, host_font_));
}

bool SessionCamera::take(const std::string& file) {
    try {
        writePng(draw(), file);
        // Counted only once the file is written, so a failed draw or write leaves taken_
        // unchanged.
        ++taken_;
        return true;
    } catch (const std::exception& error) {
        report_(std::string("no picture of the screen: ") + error.what());
        failed_ = true;
        return false;
    }
}

void SessionCamera::event(std::string_view what) {
    if (folder_.empty() || events_stopped_) return;
    // The time is relative to the moment the camera was made.
    std::string name = pictureName(clock_.nowMs() - origin_ms_, what);
    // names_ keeps every name used in this run; a name already in it gets "_2", then "_3" and so
    // on appended to the event. Three RIGHT keys at time 0 give key-RIGHT, key-RIGHT_2 and
    // key-RIGHT_3.
    for (int repeat = 2; !names_.insert(name).second; ++repeat) {
        name = pictureName(clock_.nowMs() - origin_ms_, std::string(what) + "_" + std::to_string(repeat));
    }
    // After the first failure no further event picture is attempted, so one fault gives one
    // report.
    if (!take((std::filesystem::path(folder_) / name).string())) events_stopped_ = true;
}

void SessionCamera::afterKey(host::Key key) { event("key-" + std::string(host::keyName(key))); }

void SessionCamera::advance(host::MainLoop& loop, host::VirtualClock& clock, std::int64_t ms) {
    // The end is fixed before any step, and a negative `ms` is treated as zero.
    const std::int64_t end = clock.nowMs() + std::max<std::int64_t>(ms, 0);
    if (folder_.empty() || events_stopped_) {
        loop.advanceBy(clock, end - clock.nowMs());
        return;
    }
    // Step from one deadline to the next, so that each instant's expiries
    // (and what they post) have run when the picture is taken.
    for (std::optional<std::int64_t> next = loop.nextDeadline(); next && *next <= end; next = loop.nextDeadline()) {
        // A deadline already in the past is advanced by zero, which still lets its expiries run
        // before the picture.
        loop.advanceBy(clock, std::max<std::int64_t>(*next - clock.nowMs(), 0));
        event("timer");
    }
    // Whatever time remains after the last deadline inside the window passes without a picture.
    loop.advanceBy(clock, end - clock.nowMs());
}

}  // namespace corvexin::render
