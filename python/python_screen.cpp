/*
 * Mirrors the plug-in's C++ screens onto the host's Python objects. The widget instance and
 * component peer forward each change to methods of the host's objects. The screen peer writes what
 * the C++ screen holds onto its Python object `self`, turning C++ callables into Python closures
 * from its own ClosureSet. ScreenRegistry maps each Python screen object, by address, to its
 * session and C++ screen, and drops that entry when a weak reference's callback fires as the
 * object dies.
 */
#include "python/python_screen.h"

#include <utility>

#include "host/action_map.h"
#include "host/error.h"
#include "host/host_side.h"
#include "python/py_calls.h"
#include "python/python_session.h"

namespace corvexin::python {

host::ePoint PythonWidgetInstance::position() const {
    // The point's x and y are methods, not attributes; each result is read with toInt, whose label
    // names the call in its error.
    const PyRef point = callMethod(instance_.get(), "position");
    const int x = toInt(callMethod(point.get(), "x").get(), "position().x()");
    const int y = toInt(callMethod(point.get(), "y").get(), "position().y()");
    return {x, y};
}

void PythonWidgetInstance::move(host::ePoint point) {
    const PyRef target = call(api_.ePoint.get(), {integer(point.x()).get(), integer(point.y()).get()});
    callMethod(instance_.get(), "move", {target.get()});
}

void PythonComponentPeer::visibilityChanged(bool visible) { callMethod(component_.get(), visible ? "show" : "hide"); }

void PythonComponentPeer::textChanged(const std::string& new_text) {
    callMethod(component_.get(), "setText", {text(new_text).get()});
}

host::WidgetInstance* PythonComponentPeer::instance() {
    PyRef on_screen = getAttr(component_.get(), "instance");
    // `instance` is read again at each call. None clears the kept wrapper, and any other value
    // replaces it, so a pointer from an earlier call does not outlive the next call.
    if (on_screen.get() == Py_None) {
        instance_.reset();
        return nullptr;
    }
    instance_.emplace(api_, std::move(on_screen));
    return &*instance_;
}

void PythonScreenPeer::skinNameIs(const std::string& name) { setAttr(self_, "skinName", text(name).get()); }

PyRef PythonScreenPeer::actionMap(const host::ActionMap& map) {
    const PyRef contexts = newList();
    for (const std::string& context : map.contexts()) append(contexts.get(), text(context).get());
    const PyRef actions = newDict();
    for (const auto& [action, callable] : map.actions()) {
        // Each action becomes a closure named "action <name>". Because it comes from closures_, it
        // is disarmed together with this peer.
        const PyRef closure = closures_.make("action " + action, callable);
        checkStatus(PyDict_SetItem(actions.get(), text(action).get(), closure.get()));
    }
    // ActionMap(contexts, {action: closure}, priority), with the arguments passed by position.
    return call(api_.ActionMap.get(), {contexts.get(), actions.get(), integer(map.priority()).get()});
}

void PythonScreenPeer::componentAdded(const std::string& name, host::Component& component) {
    // An action map becomes an item of self directly and gets no peer, since nothing on it changes
    // later.
    if (const auto* map = dynamic_cast<const host::ActionMap*>(&component)) {
        setItem(self_, name, actionMap(*map).get());
        return;
    }
    auto* widget = dynamic_cast<host::GUIComponent*>(&component);
    PyRef made;
    if (const auto* label = dynamic_cast<const host::Label*>(&component)) {
        made = call(api_.Label.get(), {text(label->getText()).get()});
    } else if (dynamic_cast<const host::Pixmap*>(&component) != nullptr) {
        made = call(api_.Pixmap.get(), {});
    }
    // Only a GUIComponent that is a Label or a Pixmap has a host class. Anything else throws
    // before self is changed.
    if (widget == nullptr || !made) {
        throw host::HostError("component '" + name + "' is of a kind the receiver's host has no class for");
    }
    // A hidden widget is hidden before it becomes an item, so it never shows in the meantime.
    if (!widget->visible()) callMethod(made.get(), "hide");
    setItem(self_, name, made.get());
    // The peer attached here is what later sends visibility and text changes to the Python
    // component.
    host::HostSide::attach(*widget, std::make_unique<PythonComponentPeer>(api_, std::move(made)));
}

void PythonScreenPeer::onShowAdded(const std::function<void()>& callable) {
    const PyRef on_show = getAttr(self_, "onShow");
    callMethod(on_show.get(), "append", {closures_.make("show hook", callable).get()});
}

void PythonScreenPeer::onCloseAdded(const std::function<void()>& callable) {
    const PyRef on_close = getAttr(self_, "onClose");
    callMethod(on_close.get(), "append", {closures_.make("close hook", callable).get()});
}

struct ScreenRegistry::Entry {
    PyRef weak_self;
    std::unique_ptr<PythonSession> session;
    std::unique_ptr<host::Screen> screen;  // refers to the session: goes first
};

ScreenRegistry::ScreenRegistry(const NativeTypes& types)
    : types_(types), callbacks_(std::make_unique<ClosureSet>(types)) {}

ScreenRegistry::~ScreenRegistry() {
    callbacks_.reset();
    entries_.clear();
}

void ScreenRegistry::add(PyObject* self, std::unique_ptr<PythonSession> session, std::unique_ptr<host::Screen> screen) {
    // The callback captures the registry and the raw address of self. It uses that address only as
    // a key, since it runs as the object dies.
    const PyRef callback = callbacks_->make("screen's end", [this, self](PyObject*, PyObject*) {
        remove(self);
        return PyRef::borrow(Py_None);
    });
    auto entry = std::make_unique<Entry>();
    entry->weak_self = check(PyWeakref_NewRef(self, callback.get()));
    entry->session = std::move(session);
    entry->screen = std::move(screen);
    // emplace does not overwrite a key that is already present, so an earlier entry for the same
    // object is removed first. The new entry is complete before that removal.
    remove(self);
    entries_.emplace(self, std::move(entry));
}

void ScreenRegistry::remove(PyObject* self) {
    const auto found = entries_.find(self);
    // A key that is absent is a no-op, so a second removal of the same object does nothing.
    if (found == entries_.end()) return;
    // Out of the map before it goes: its destruction may call back here.
    const std::unique_ptr<Entry> gone = std::move(found->second);
    entries_.erase(found);
}

host::Screen* ScreenRegistry::screenOf(PyObject* self) const {
    const auto found = entries_.find(self);
    // Null both for an object that was never added and for one whose entry is gone.
    return found == entries_.end() ? nullptr : found->second->screen.get();
}

PyObject* ScreenRegistry::objectOf(const host::Screen& screen) const {
    // A linear scan, comparing the address of each stored screen with `screen`.
    for (const auto& [self, entry] : entries_) {
        if (entry->screen.get() == &screen) return self;
    }
    return nullptr;
}

int ScreenRegistry::traverse(visitproc visit, void* arg) const {
    // Only each weak reference, which holds its callback closure, is reported to the collector;
    // sessions and screens are not. Py_VISIT returns at once when visit returns nonzero.
    for (const auto& [self, entry] : entries_) Py_VISIT(entry->weak_self.get());
    return 0;
}

}  // namespace corvexin::python
