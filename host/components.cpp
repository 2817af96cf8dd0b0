#include "host/components.h"

#include <utility>

#include "host/error.h"

namespace corvexin::host {

void GUIComponent::show() {
    visible_ = true;
    if (peer_) peer_->visibilityChanged(true);
}

void GUIComponent::hide() {
    visible_ = false;
    if (peer_) peer_->visibilityChanged(false);
}

WidgetInstance& GUIComponent::instance() {
    return const_cast<WidgetInstance&>(std::as_const(*this).instance());
}

const WidgetInstance& GUIComponent::instance() const {
    if (!peer_) {
        throw HostError("widget '" + name_ +
                        "' has no on-screen object: the skin defines no widget of that name, or was not applied");
    }
    return *peer_;
}

void GUIComponent::attach(std::unique_ptr<WidgetPeer> peer) {
    peer_ = std::move(peer);
    if (!peer_) return;
    peer_->visibilityChanged(visible_);
    replay(*peer_);
}

void Label::setText(std::string text) {
    text_ = std::move(text);
    if (WidgetPeer* p = peer()) p->textChanged(text_);
}

}  // namespace corvexin::host
