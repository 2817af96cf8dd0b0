/*
 * Keeps a screen's components by name in order of first registration, names each widget after its
 * key, and tells the screen's peer, once attached, of every component and onShow or onClose
 * callable added; lookups scan the list, and closing goes through the session.
 */
#include "host/screen.h"

#include "host/error.h"

namespace corvexin::host {

void CallableList::push_back(std::function<void()> callable) {
    items_.push_back(std::move(callable));
    // Before a peer is attached the callable is only stored; `added_` picks the peer method,
    // onShowAdded or onCloseAdded.
    if (peer_ != nullptr) (peer_->*added_)(items_.back());
}

Screen::Screen(Session& session, std::string class_name) : session(session), skinName(std::move(class_name)) {}

void Screen::put(const std::string& name, std::unique_ptr<Component> component) {
    if (auto* widget = dynamic_cast<GUIComponent*>(component.get())) widget->name_ = name;
    // Taken before the move, since `component` is empty afterwards.
    Component* added = component.get();
    bool replaced = false;
    for (auto& [existing, held] : components_) {
        if (existing == name) {
            // Replacing keeps the entry's slot, so first-registration order holds.
            held = std::move(component);
            replaced = true;
            break;
        }
    }
    if (!replaced) components_.emplace_back(name, std::move(component));
    if (peer_) peer_->componentAdded(name, *added);
}

Component& Screen::component(const std::string& name) {
    for (auto& [existing, held] : components_) {
        if (existing == name) return *held;
    }
    throw KeyError(name);
}

GUIComponent& Screen::operator[](const std::string& name) {
    auto* widget = dynamic_cast<GUIComponent*>(&component(name));
    if (widget == nullptr) throw HostError("'" + name + "' of screen " + skinName + " is not a widget");
    return *widget;
}

// An empty Answer closes with std::monostate.
void Screen::close() { session.close(*this, Answer{}); }

void Screen::close(Answer answer) { session.close(*this, std::move(answer)); }

}  // namespace corvexin::host
