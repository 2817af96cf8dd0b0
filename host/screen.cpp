#include "host/screen.h"

#include "host/error.h"

namespace corvexin::host {

Screen::Screen(Session& session, std::string class_name) : session(session), skinName(std::move(class_name)) {}

void Screen::put(const std::string& name, std::unique_ptr<Component> component) {
    if (auto* widget = dynamic_cast<GUIComponent*>(component.get())) widget->setWidgetName(name);
    for (auto& [existing, held] : components_) {
        if (existing == name) {
            held = std::move(component);
            return;
        }
    }
    components_.emplace_back(name, std::move(component));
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

void Screen::close() { session.close(*this, Answer{}); }

void Screen::close(Answer answer) { session.close(*this, std::move(answer)); }

void Screen::show() {
    shown_ = true;
    // A callable may add to the list; the ones present when the show began run.
    const std::vector<std::function<void()>> callables = onShow;
    for (const auto& fn : callables) fn();
}

}  // namespace corvexin::host
