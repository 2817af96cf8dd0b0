#pragma once
// The plug-in's screens on the receiver's host: each C++ screen lives with
// one Python object of a class the module made (a subclass of the host's
// Screen). The peers below tell that object what the C++ screen does.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "host/components.h"
#include "host/screen.h"
#include "python/host_api.h"
#include "python/native_types.h"
#include "python/py_ref.h"

namespace corvexin::python {

class PythonSession;

// A widget's on-screen object (the component's `instance`).
class PythonWidgetInstance final : public host::WidgetInstance {
public:
    PythonWidgetInstance(const HostApi& api, PyRef instance) : api_(api), instance_(std::move(instance)) {}
    // instance.position(), read with x() and y()
    host::ePoint position() const override;
    // instance.move(ePoint(x, y))
    void move(host::ePoint point) override;

private:
    const HostApi& api_;
    PyRef instance_;
};

// The host's component object (a Label or a Pixmap) of a C++ widget.
class PythonComponentPeer final : public host::ComponentPeer {
public:
    PythonComponentPeer(const HostApi& api, PyRef component) : api_(api), component_(std::move(component)) {}
    void visibilityChanged(bool visible) override;
    void textChanged(const std::string& text) override;
    // The component's `instance` as it is now; null while it is None.
    host::WidgetInstance* instance() override;

private:
    const HostApi& api_;
    PyRef component_;
    std::optional<PythonWidgetInstance> instance_;
};

// Tells the screen's Python object what the C++ screen holds: its skinName
// attribute, its items (self[name] = Label(...)), its onShow and onClose
// lists.
class PythonScreenPeer final : public host::ScreenPeer {
public:
    // `self` is borrowed: the Python object owns (through the registry) the
    // C++ screen that owns this peer.
    PythonScreenPeer(const HostApi& api, const NativeTypes& types, PyObject* self)
        : api_(api), self_(self), closures_(types) {}

    void skinNameIs(const std::string& name) override;
    void componentAdded(const std::string& name, host::Component& component) override;
    void onShowAdded(const std::function<void()>& callable) override;
    void onCloseAdded(const std::function<void()>& callable) override;

private:
    PyRef actionMap(const host::ActionMap& map);

    const HostApi& api_;
    PyObject* self_;
    // The closures of key actions and show hooks refer to the C++ screen:
    // disarmed when it goes.
    ClosureSet closures_;
};

// The C++ screens of the plug-in's Python screen objects. A screen lives as
// long as its Python object: a weak reference's callback destroys it.
class ScreenRegistry {
public:
    explicit ScreenRegistry(const NativeTypes& types);
    ~ScreenRegistry();
    ScreenRegistry(const ScreenRegistry&) = delete;
    ScreenRegistry& operator=(const ScreenRegistry&) = delete;

    // Makes `screen` (built on `session`) the one of `self`, replacing any
    // earlier one.
    void add(PyObject* self, std::unique_ptr<PythonSession> session, std::unique_ptr<host::Screen> screen);
    // The C++ screen of a Python object; null when it has none.
    host::Screen* screenOf(PyObject* self) const;
    // The Python object of a C++ screen (borrowed); null when it has none.
    PyObject* objectOf(const host::Screen& screen) const;

    int traverse(visitproc visit, void* arg) const;

private:
    struct Entry;
    void remove(PyObject* self);

    const NativeTypes& types_;
    std::map<PyObject*, std::unique_ptr<Entry>> entries_;
    // Makes the weak references' callbacks; disarmed first on destruction,
    // so that no callback reaches a registry that is gone.
    std::unique_ptr<ClosureSet> callbacks_;
};

}  // namespace corvexin::python
