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

class Screen;

// The host's side of one screen, attached by the host right after the
// screen's construction and before its skin is applied; owned by the screen.
// Attaching tells the peer everything the screen already holds (its skin
// name, components and onShow callables, in order); later changes follow as
// they happen. A host that keeps screens to itself (the stand-in) attaches
// none.
class ScreenPeer {
public:
    virtual ~ScreenPeer() = default;
    // The host takes the skin name when it applies the skin.
    virtual void skinNameIs(const std::string& name) = 0;
    // `component` is registered under `name`, replacing any earlier one.
    virtual void componentAdded(const std::string& name, Component& component) = 0;
    // `callable` was appended to the screen's onShow list.
    virtual void onShowAdded(const std::function<void()>& callable) = 0;
    // `callable` was appended to the screen's onClose list.
    virtual void onCloseAdded(const std::function<void()>& callable) = 0;
};

// Callables the host runs in order (a screen's onShow or onClose). Appending
// also tells the screen's peer, once there is one.
class CallableList {
public:
    using Added = void (ScreenPeer::*)(const std::function<void()>&);

    // `added` is the peer's method that hears of each new callable.
    explicit CallableList(Added added) : added_(added) {}

    void push_back(std::function<void()> callable);
    const std::vector<std::function<void()>>& items() const { return items_; }

private:
    friend class HostSide;

    Added added_;
    std::vector<std::function<void()>> items_;
    ScreenPeer* peer_ = nullptr;
};

// The base of every screen: a mapping from widget names to components, the
// skin name the host looks the screen's skin up by, and the callables run on
// every show. The host owns the screen from its construction until it closes.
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
    // Read by the host when it applies the skin, right after construction.
    std::string skinName;
    // Run by the host in order on every show, also when the screen shows
    // again after a screen on top of it closed.
    CallableList onShow{&ScreenPeer::onShowAdded};
    // Run by the host in order once, when it takes the screen down after a
    // close, whoever asked for it; the widgets' on-screen objects are still
    // there. A host may keep the screen object alive after that.
    CallableList onClose{&ScreenPeer::onCloseAdded};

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

private:
    friend class HostSide;

    void put(const std::string& name, std::unique_ptr<Component> component);

    Components components_;
    std::string title_;
    std::unique_ptr<ScreenPeer> peer_;
};

}  // namespace corvexin::host
