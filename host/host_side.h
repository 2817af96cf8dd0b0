#pragma once

#include <memory>

#include "host/components.h"
#include "host/screen.h"

namespace corvexin::host {

// What only a host does to the plug-in's screens and components: attach its
// peers. Plug-in code never includes this.
class HostSide {
public:
    // Attaches `peer` to `screen` and tells it what the screen holds so far.
    // Replaces any earlier peer.
    static void attach(Screen& screen, std::unique_ptr<ScreenPeer> peer);
    static ScreenPeer* peer(const Screen& screen) { return screen.peer_.get(); }

    // Attaches `peer` to `component`; the peer starts from what the component
    // holds. Replaces (and so destroys) any earlier peer.
    static void attach(GUIComponent& component, std::unique_ptr<ComponentPeer> peer);
    static ComponentPeer* peer(const GUIComponent& component) { return component.peer_.get(); }
};

}  // namespace corvexin::host
