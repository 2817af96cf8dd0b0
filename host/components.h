#pragma once

#include <memory>
#include <string>

namespace corvexin::host {

// A point on the screen in pixels (the host's ePoint).
class ePoint {
public:
    constexpr ePoint(int x, int y) : x_(x), y_(y) {}
    constexpr int x() const { return x_; }
    constexpr int y() const { return y_; }
    bool operator==(const ePoint&) const = default;

private:
    int x_;
    int y_;
};

// The on-screen object of a widget, which the host creates when it applies
// the skin. Positions are the widget's top-left corner relative to its screen;
// position() and move() use the same frame.
class WidgetInstance {
public:
    virtual ~WidgetInstance() = default;
    virtual ePoint position() const = 0;
    virtual void move(ePoint point) = 0;
};

// Anything a screen holds under a name: widgets and action maps.
class Component {
public:
    virtual ~Component() = default;
    Component() = default;
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;
};

// The host's side of a widget component, attached by the host and owned by
// the component. The stand-in attaches the on-screen object when it applies
// the skin; the receiver's host attaches its own component object when the
// screen registers the component. Either starts from what the component holds
// at that moment (its visibility, a label's text) and is told every change
// after it.
class ComponentPeer {
public:
    virtual ~ComponentPeer() = default;
    virtual void visibilityChanged(bool visible) = 0;
    virtual void textChanged(const std::string& text) = 0;
    // The on-screen object; null while there is none (before the skin is
    // applied, or when the skin has no widget of the component's name). Valid
    // until the next call.
    virtual WidgetInstance* instance() = 0;
};

class HostSide;
class Screen;

// A component drawn by the skin. It remembers its visibility (and a label its
// text) whether or not the host has attached a peer yet.
class GUIComponent : public Component {
public:
    void show();
    void hide();
    bool visible() const { return visible_; }

    // The on-screen object. Throws HostError naming the widget when the skin
    // gave it none (or the skin has not been applied yet).
    WidgetInstance& instance();
    const WidgetInstance& instance() const;
    bool hasInstance() const;

    // The name the screen registered the component under ("" until then).
    const std::string& widgetName() const { return name_; }

protected:
    ComponentPeer* peer() const { return peer_.get(); }

private:
    friend class HostSide;
    friend class Screen;

    std::string name_;
    bool visible_ = true;
    std::unique_ptr<ComponentPeer> peer_;
};

class Label : public GUIComponent {
public:
    explicit Label(std::string text = "") : text_(std::move(text)) {}
    void setText(std::string text);
    const std::string& getText() const { return text_; }

private:
    std::string text_;
};

// An image; which one comes from the skin.
class Pixmap : public GUIComponent {};

}  // namespace corvexin::host
