/*
 * Builds the plug-in's two Python classes at run time by filling a namespace dict and calling a
 * metaclass with it, as a class statement would. CorvexinConf_Screen's methods are method objects
 * from newMethod. Their handlers look up the C++ screen that __init__ registered for self in the
 * bridge's screen registry. Its attributes are property objects over that screen's members. Every
 * handler other than __init__ needs that registration first and raises TypeError without it. Prati
 * has only an __init__, which runs the C++ Prati constructor with a session wrapping the Python
 * one.
 */
#include "python/plugin_classes.h"

#include <memory>
#include <optional>
#include <string>

#include "host/host_side.h"
#include "plugin/prati.h"
#include "python/arguments.h"
#include "python/boundary.h"
#include "python/bridge.h"
#include "python/py_calls.h"
#include "python/python_session.h"
#include "python/python_timer.h"
#include "screen/corvexin_conf_screen.h"

namespace corvexin::python {

namespace {

constexpr const char* kScreenClass = "CorvexinConf_Screen";

// Both a null from the registry (no screen registered for self) and a screen of another class end
// in the TypeError below.
CorvexinConf_Screen& screenOf(Bridge& bridge, PyObject* self) {
    auto* screen = dynamic_cast<CorvexinConf_Screen*>(bridge.screens().screenOf(self));
    if (screen == nullptr) {
        PyErr_SetString(PyExc_TypeError, "CorvexinConf_Screen.__init__ has not run on this object");
        throw PythonError();
    }
    return *screen;
}

// self.session = session; Screen.__init__(self, session); then the C++
// screen, whose skin name, widgets and show hook reach self as it is built.
PyRef init(Bridge& bridge, PyObject* arguments, PyObject* keywords) {
    const auto [self, session] = selfAndOne("CorvexinConf_Screen.__init__", "session", arguments, keywords);
    setAttr(self, "session", session);
    const PyRef base_init = getAttr(bridge.api().Screen.get(), "__init__");
    call(base_init.get(), {self, session});
    // The session is moved into the registry along with the screen below; moving a unique_ptr
    // keeps the object's address, so the reference the screen was constructed with stays valid
    // while both are registered.
    auto screen_session = std::make_unique<PythonSession>(bridge, PyRef::borrow(session));
    // If construct throws, nothing is added to the registry, so self keeps failing screenOf.
    std::unique_ptr<host::Screen> screen = bridge.plugin().confScreenClass.construct(*screen_session);
    host::HostSide::attach(*screen, std::make_unique<PythonScreenPeer>(bridge.api(), bridge.types(), self));
    bridge.screens().add(self, std::move(screen_session), std::move(screen));
    return none();
}

// One handler per member function, chosen at compile time: the member pointer is a template
// argument, so all the zero-argument methods share this body and take only self.
template <void (CorvexinConf_Screen::*Method)()>
PyRef plain(Bridge& bridge, PyObject* arguments, PyObject* keywords) {
    (screenOf(bridge, selfOnly(kScreenClass, arguments, keywords)).*Method)();
    return none();
}

PyRef restartGUI(Bridge& bridge, PyObject* arguments, PyObject* keywords) {
    const auto [self, answer] = selfAndOne("CorvexinConf_Screen.restartGUI", "answer", arguments, keywords);
    screenOf(bridge, self).restartGUI(answerOf(answer));
    return none();
}

// --- attributes, as properties over the C++ screen's members ---

PyRef toPython(int value, const char*) { return integer(value); }
PyRef toPython(const std::string& value, const char*) { return text(value); }
// A position: unset before the first show, as an attribute not yet assigned
// is.
PyRef toPython(const std::optional<int>& value, const char* name) {
    // Raising AttributeError rather than returning None makes hasattr() false and lets getattr()
    // with a default fall back, as for an unassigned attribute.
    if (!value) {
        PyErr_Format(PyExc_AttributeError, "'CorvexinConf_Screen' object has no attribute '%s'", name);
        throw PythonError();
    }
    return integer(*value);
}

void fromPython(PyObject* value, int& member, const char* name) { member = toInt(value, name); }
void fromPython(PyObject* value, std::string& member, const char* name) { member = utf8(value, name); }
// Assigning a value sets the optional, so the getter reads it from then on; nothing here unsets it
// again.
void fromPython(PyObject* value, std::optional<int>& member, const char* name) { member = toInt(value, name); }

// Member is a pointer to a data member of the screen; Name names the attribute both in argument
// errors and in the AttributeError above, and is one of the kIndex-style arrays below.
template <auto Member, const char* Name>
PyRef getMember(Bridge& bridge, PyObject* arguments, PyObject* keywords) {
    return toPython(screenOf(bridge, selfOnly(Name, arguments, keywords)).*Member, Name);
}

template <auto Member, const char* Name>
PyRef setMember(Bridge& bridge, PyObject* arguments, PyObject* keywords) {
    const auto [self, value] = selfAndOne(Name, "value", arguments, keywords);
    fromPython(value, screenOf(bridge, self).*Member, Name);
    return none();
}

// Arrays with linkage rather than string literals, since a string literal cannot be a template
// argument of getMember and setMember.
constexpr char kIndex[] = "index";
constexpr char kMyText[] = "my_text";
constexpr char kMsgTimer[] = "msg_timer";
constexpr char kText0Left[] = "text0_left";
constexpr char kText0Top[] = "text0_top";
constexpr char kText1Left[] = "text1_left";
constexpr char kText1Top[] = "text1_top";

// None when the screen has no timer or its timer is not a PythonTimer; there is no setter, so
// property() makes assignment raise AttributeError.
PyRef getMsgTimer(Bridge& bridge, PyObject* arguments, PyObject* keywords) {
    const CorvexinConf_Screen& screen = screenOf(bridge, selfOnly(kMsgTimer, arguments, keywords));
    const auto* timer = dynamic_cast<const PythonTimer*>(screen.msg_timer.get());
    return PyRef::borrow(timer != nullptr ? timer->object() : Py_None);
}

// property(getter[, setter]) of Python's builtins, `make`.
PyRef property(Bridge& bridge, PyObject* module, PyObject* make, const std::string& name, MethodHandler get,
               MethodHandler set) {
    const NativeTypes& types = bridge.types();
    const PyRef getter = newMethod(types, module, std::string(kScreenClass) + "." + name, get);
    // property(getter) alone gives a read-only attribute; getter and setter both get the qualname
    // "CorvexinConf_Screen.name".
    if (set == nullptr) return call(make, {getter.get()});
    const PyRef setter = newMethod(types, module, std::string(kScreenClass) + "." + name, set);
    return call(make, {getter.get(), setter.get()});
}

void define(PyObject* namespace_dict, const char* name, const PyRef& value) {
    // PyDict_SetItemString takes its own reference, so value stays owned by the caller's PyRef.
    checkStatus(PyDict_SetItemString(namespace_dict, name, value.get()));
}

// metaclass(name, bases, namespace), the metaclass being that of the base,
// as a class statement does it.
PyRef makeClass(PyObject* base, const char* name, PyObject* module, PyObject* namespace_dict) {
    // __module__ and __qualname__ go into the namespace before the metaclass sees it, as they do
    // for a class statement.
    define(namespace_dict, "__module__", check(moduleNameObject(module)));
    define(namespace_dict, "__qualname__", text(name));
    // With no base the metaclass is type, and type(name, (), namespace) gives a class whose only
    // base is object.
    PyObject* metaclass = base != nullptr ? reinterpret_cast<PyObject*>(Py_TYPE(base))
                                          : reinterpret_cast<PyObject*>(&PyType_Type);
    const PyRef bases = base != nullptr ? tuple({base}) : tuple({});
    return call(metaclass, {text(name).get(), bases.get(), namespace_dict});
}

PyRef initPrati(Bridge& bridge, PyObject* arguments, PyObject* keywords) {
    const auto [self, session] = selfAndOne("Prati.__init__", "session", arguments, keywords);
    (void)self;
    PythonSession python_session(bridge, PyRef::borrow(session));
    // A temporary, destroyed at the end of this statement, with python_session ending when the
    // method returns; only what the constructor did beyond these two objects lasts.
    Prati(python_session, bridge.plugin());
    return none();
}

}  // namespace

PyRef makeConfScreenClass(Bridge& bridge, PyObject* module) {
    const PluginModule& plugin = bridge.plugin();
    const NativeTypes& types = bridge.types();
    const PyRef body = newDict();
    // skinfile goes through text(), so a name that is not UTF-8 still becomes a str; skin must be
    // UTF-8, and a failure names the skinfile.
    define(body.get(), "skinfile", text(plugin.skinfile));
    define(body.get(), "skin", strictText(plugin.skin, plugin.skinfile.c_str()));
    struct Named {
        const char* name;
        MethodHandler handler;
    };
    // The operations in the order the class defines them.
    for (const Named& method : {
             // _CorvexinConf_Screen__onSHOW is __onSHOW as Python's name mangling stores it, so
             // self.__onSHOW written inside a class named CorvexinConf_Screen finds it.
             Named{"__init__", init},
             Named{"_CorvexinConf_Screen__onSHOW", plain<&CorvexinConf_Screen::onSHOW>},
             Named{"showHideButtons", plain<&CorvexinConf_Screen::showHideButtons>},
             Named{"ok0", plain<&CorvexinConf_Screen::ok0>},
             Named{"ok", plain<&CorvexinConf_Screen::ok>},
             Named{"left", plain<&CorvexinConf_Screen::left>},
             Named{"right", plain<&CorvexinConf_Screen::right>},
             Named{"save", plain<&CorvexinConf_Screen::save>},
             Named{"restartGUI", restartGUI},
             Named{"exit", plain<&CorvexinConf_Screen::exit>},
         }) {
        // Each qualname joins the class and method names, e.g. "CorvexinConf_Screen.ok" for ok.
        define(body.get(), method.name,
               newMethod(types, module, std::string(kScreenClass) + "." + method.name, method.handler));
    }
    // property is fetched once from the builtins module (builtins on 3, __builtin__ on 2.7) for
    // all the attributes.
    const PyRef builtins = check(importBuiltins());
    const PyRef make_property = getAttr(builtins.get(), "property");
    struct Attribute {
        const char* name;
        MethodHandler get;
        MethodHandler set;
    };
    for (const Attribute& attribute : {
             Attribute{kIndex, getMember<&CorvexinConf_Screen::index, kIndex>,
                       setMember<&CorvexinConf_Screen::index, kIndex>},
             Attribute{kMyText, getMember<&CorvexinConf_Screen::my_text, kMyText>,
                       setMember<&CorvexinConf_Screen::my_text, kMyText>},
             Attribute{kMsgTimer, getMsgTimer, nullptr},
             Attribute{kText0Left, getMember<&CorvexinConf_Screen::text0_left, kText0Left>,
                       setMember<&CorvexinConf_Screen::text0_left, kText0Left>},
             Attribute{kText0Top, getMember<&CorvexinConf_Screen::text0_top, kText0Top>,
                       setMember<&CorvexinConf_Screen::text0_top, kText0Top>},
             Attribute{kText1Left, getMember<&CorvexinConf_Screen::text1_left, kText1Left>,
                       setMember<&CorvexinConf_Screen::text1_left, kText1Left>},
             Attribute{kText1Top, getMember<&CorvexinConf_Screen::text1_top, kText1Top>,
                       setMember<&CorvexinConf_Screen::text1_top, kText1Top>},
         }) {
        // msg_timer's null setter makes it the one read-only attribute in the list.
        define(body.get(), attribute.name,
               property(bridge, module, make_property.get(), attribute.name, attribute.get, attribute.set));
    }
    // The base is the host's Screen, so the metaclass is Screen's own type.
    return makeClass(bridge.api().Screen.get(), kScreenClass, module, body.get());
}

PyRef makePratiClass(Bridge& bridge, PyObject* module) {
    const PyRef body = newDict();
    // Prati gets no base; its one method is __init__.
    define(body.get(), "__init__", newMethod(bridge.types(), module, "Prati.__init__", initPrati));
    return makeClass(nullptr, "Prati", module, body.get());
}

}  // namespace corvexin::python
