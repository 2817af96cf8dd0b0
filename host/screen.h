#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/action_map.h"
#include "host/components.h"
#include "host/session.h"

namespace corvexin::host {

// The base of every screen: a mapping from widget names to components, the
// skin name the host looks the screen's skin up by, and the callables run on
// every show. The session owns the screen from open() until it closes.
class Screen {
public:
    using Components = std::vector<std::pair<std::string, std::unique_ptr<Component>>>;

    // `class_name` is the default skin name, as the host takes a screen
    // class's own name.
    Screen(Session& session, std::string class_name);
    virtual ~Screen() = default;
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    Session& session;
    std::string skinName;
    // Run in order on every show, also when the screen shows again after a
    // screen on top of it closed.
    std::vector<std::function<void()>> onShow;

    // The screen class's own skin text, a <screen> element (or a <skin>
    // holding several); empty when the class has none.
    virtual std::string_view skin() const { return {}; }

    // Registers a new component under `name` (self[name] = C(args...)),
    // replacing any earlier one of that name, and returns it.
    template <class C, class... Args>
    C& emplace(const std::string& name, Args&&... args) {
        auto component = std::make_unique<C>(std::forward<Args>(args)...);
        C& ref = *component;
        put(name, std::move(component));
        return ref;
    }

    // The widget registered under `name`. Throws KeyError when there is none,
    // HostError when the name holds something that is not a widget.
    GUIComponent& operator[](const std::string& name);
    // The component registered under `name`; throws KeyError.
    Component& component(const std::string& name);
    // In order of first registration.
    const Components& components() const { return components_; }

    // Asks the session to close this screen after the current event.
    void close();
    void close(Answer answer);

    const std::string& title() const { return title_; }
    virtual void setTitle(const std::string& title) { title_ = title; }

    // Host side: showing runs every onShow callable.
    void show();
    void hide() { shown_ = false; }
    bool shown() const { return shown_; }

private:
    void put(const std::string& name, std::unique_ptr<Component> component);

    Components components_;
    std::string title_;
    bool shown_ = false;
};

}  // namespace corvexin::host
