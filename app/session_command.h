#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace corvexin::app {

// `corvexin session`: the receiver as a user meets it, on the stand-in host.
struct SessionOptions {
    // Never the system's own root: the session writes the settings file and
    // the libraries under it while, on a receiver, the real user interface
    // runs on them.
    std::string root;
    // Where the plug-in is opened from: "plugins" (the plug-in list) or "menu"
    // (the main menu).
    std::string from = "plugins";
    // Key names separated by spaces: OK EXIT LEFT RIGHT UP DOWN.
    std::string keys;
    // Time between one key and the next, and after the last one.
    std::int64_t key_gap_ms = 500;
    // Time that passes after the keys.
    std::int64_t advance_ms = 0;
    // The real clock and the keyboard instead of virtual time.
    bool live = false;
    // The receiver's language for the plug-in's texts ("ru", "de"); "": the
    // environment's (English unless LANGUAGE and the locale say otherwise).
    std::string language;
    // A PNG file for the screen as the session ends; "": none.
    std::string screenshot;
    // A folder for a PNG picture of the screen after every key and every
    // timer expiry, named by virtual time and event; "": none.
    std::string screenshots;
};

// A duration as the command line takes it: "500ms", "10s", "18m", "2h", or a
// bare number of milliseconds. Throws std::invalid_argument.
std::int64_t parseDuration(std::string_view text);

// Boots the stand-in receiver on the root, opens the plug-in, delivers the
// keys, lets the time pass. Progress lines and "host: " lines go to standard
// output, the host's warnings and error reports to standard error. Returns 0,
// or 1 when the plug-in did not load, the host reported an error or a picture
// could not be made; 2 for --live without a terminal.
int runSession(const SessionOptions& options);

// Why `root` cannot be a session's root ("/" however it is written, or a
// folder that is the system's root), or empty when it can.
std::string refuseSystemRoot(const std::string& root);

}  // namespace corvexin::app
