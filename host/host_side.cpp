/*
 * Installs host peers into screens and components; a screen's new peer, also shared by its onShow
 * and onClose lists, is told the skin name, components and callables already present, so it starts
 * in step.
 */
#include "host/host_side.h"

#include <utility>

namespace corvexin::host {

void HostSide::attach(Screen& screen, std::unique_ptr<ScreenPeer> peer) {
    screen.peer_ = std::move(peer);
    screen.onShow.peer_ = screen.peer_.get();
    screen.onClose.peer_ = screen.peer_.get();
    ScreenPeer* attached = screen.peer_.get();
    // A null peer only detaches.
    if (attached == nullptr) return;
    attached->skinNameIs(screen.skinName);
    for (auto& [name, component] : screen.components_) attached->componentAdded(name, *component);
    for (const auto& callable : screen.onShow.items()) attached->onShowAdded(callable);
    for (const auto& callable : screen.onClose.items()) attached->onCloseAdded(callable);
}

void HostSide::attach(GUIComponent& component, std::unique_ptr<ComponentPeer> peer) {
    component.peer_ = std::move(peer);
}

}  // namespace corvexin::host
