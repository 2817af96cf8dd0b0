#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace corvexin::host {

// The host's timer (eTimer). Created stopped, with an empty callback list.
// Expiries are delivered by the host's main loop on its one thread; a timer
// never fires after it is stopped or destroyed.
class ETimer {
public:
    virtual ~ETimer() = default;

    // Called in order, with no arguments, on every expiry.
    std::vector<std::function<void()>> callback;

    // Fires `msec` milliseconds from now; with `singleShot` false it then fires
    // once every further `msec`, counted from the previous deadline (no
    // drift). Starting a running timer stops it first.
    virtual void start(std::int64_t msec, bool singleShot = false) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
};

}  // namespace corvexin::host
