/*
 * Keeps each component's own state and passes every change to its peer when one is attached. The
 * on-screen object is reached only through the peer, and asking for it without one throws.
 */
#include "host/components.h"

#include <utility>

#include "host/error.h"

namespace corvexin::host {

void GUIComponent::show() {
    // The state is stored even with no peer, so a peer attached later starts from it.
    visible_ = true;
    if (peer_) peer_->visibilityChanged(true);
}

void GUIComponent::hide() {
    visible_ = false;
    if (peer_) peer_->visibilityChanged(false);
}

WidgetInstance& GUIComponent::instance() {
    // Delegates to the const overload, so the check and the throw live in one place.
    return const_cast<WidgetInstance&>(std::as_const(*this).instance());
}

bool GUIComponent::hasInstance() const { return peer_ != nullptr && peer_->instance() != nullptr; }

const WidgetInstance& GUIComponent::instance() const {
    WidgetInstance* on_screen = peer_ ? peer_->instance() : nullptr;
    if (on_screen == nullptr) {
        throw HostError("widget '" + name_ +
                        "' has no on-screen object: the skin defines no widget of that name, or was not applied");
    }
    return *on_screen;
}

void Label::setText(std::string text) {
    text_ = std::move(text);
    if (ComponentPeer* p = peer()) p->textChanged(text_);
}

}  // namespace corvexin::host
