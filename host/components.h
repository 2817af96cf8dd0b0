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

// What the host hangs on a component once the skin gave it a widget: the
// on-screen object, told about every change of visibility and text. Owned by
// the component.
class WidgetPeer : public WidgetInstance {
public:
    virtual void visibilityChanged(bool visible) = 0;
    virtual void textChanged(const std::string& text) = 0;
};

// A component drawn by the skin. It remembers its visibility (and a label its
// text) before any on-screen object exists; the host applies them when it
// attaches one.
class GUIComponent : public Component {
public:
    void show();
    void hide();
    bool visible() const { return visible_; }

    // The on-screen object. Throws HostError naming the widget when the skin
    // gave it none (or the skin has not been applied yet).
    WidgetInstance& instance();
    const WidgetInstance& instance() const;
    bool hasInstance() const { return peer_ != nullptr; }

    // The name the screen registered the component under ("" until then).
    const std::string& widgetName() const { return name_; }

    // Host side: called when the component is registered in a screen, and
    // when the skin is applied.
    void setWidgetName(std::string name) { name_ = std::move(name); }
    void attach(std::unique_ptr<WidgetPeer> peer);

protected:
    WidgetPeer* peer() const { return peer_.get(); }
    // Tells a newly attached peer what the component holds besides its
    // visibility.
    virtual void replay(WidgetPeer& /*peer*/) const {}

private:
    std::string name_;
    bool visible_ = true;
    std::unique_ptr<WidgetPeer> peer_;
};

class Label : public GUIComponent {
public:
    explicit Label(std::string text = "") : text_(std::move(text)) {}
    void setText(std::string text);
    const std::string& getText() const { return text_; }

protected:
    void replay(WidgetPeer& peer) const override { peer.textChanged(text_); }

private:
    std::string text_;
};

// An image; which one comes from the skin.
class Pixmap : public GUIComponent {};

}  // namespace corvexin::host
