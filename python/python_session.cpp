/*
 * Implements the host session over the host's Python session object. open and close go between C++
 * screens and their Python objects through the bridge's ScreenRegistry. openWithCallback turns the
 * C++ answer callback into a closure from this session's ClosureSet, so it is disarmed when the
 * session goes. Only the wrapper of the latest message box is kept.
 */
#include "python/python_session.h"

#include "host/error.h"
#include "python/arguments.h"
#include "python/bridge.h"
#include "python/py_calls.h"

namespace corvexin::python {

namespace {

const char* typeName(host::MessageBox::Type type) {
    // Gives the MessageBox attribute name for each of the four types. Any other value of the enum
    // throws HostError.
    switch (type) {
        case host::MessageBox::TYPE_YESNO: return "TYPE_YESNO";
        case host::MessageBox::TYPE_INFO: return "TYPE_INFO";
        case host::MessageBox::TYPE_WARNING: return "TYPE_WARNING";
        case host::MessageBox::TYPE_ERROR: return "TYPE_ERROR";
    }
    throw host::HostError("a message box type the receiver's host has no name for");
}

}  // namespace

void PythonMessageBox::setTitle(const std::string& title) { callMethod(box_.get(), "setTitle", {text(title).get()}); }

PythonSession::PythonSession(Bridge& bridge, PyRef session)
    : bridge_(bridge), session_(std::move(session)), callbacks_(bridge.types()) {}

host::Screen& PythonSession::open(const host::ScreenClass& screen_class) {
    // The host builds the screen from its Python class and gives back the object. That object must
    // be one the registry holds a C++ screen for, otherwise open throws HostError.
    const PyRef dialog = callMethod(session_.get(), "open", {bridge_.classOf(screen_class)});
    host::Screen* screen = bridge_.screens().screenOf(dialog.get());
    if (screen == nullptr) {
        throw host::HostError("session.open(" + screen_class.name + ") gave back something else than the screen");
    }
    return *screen;
}

host::MessageBox& PythonSession::openWithCallback(host::AnswerCallback callback, const std::string& message,
                                                  host::MessageBox::Type type) {
    const HostApi& api = bridge_.api();
    // The closure accepts exactly one argument (oneArgument), turns it into a host::Answer with
    // answerOf, and returns None to the host.
    const PyRef answered = callbacks_.make("message box callback", [callback = std::move(callback)](
                                                                         PyObject* arguments, PyObject* keywords) {
        callback(answerOf(oneArgument("the message box callback", arguments, keywords)));
        return PyRef::borrow(Py_None);
    });
    const PyRef keywords = newDict();
    // type= is the MessageBox class's own constant, read by the name typeName gives.
    checkStatus(PyDict_SetItemString(keywords.get(), "type", getAttr(api.MessageBox.get(), typeName(type)).get()));
    const PyRef open = getAttr(session_.get(), "openWithCallback");
    PyRef box = call(open.get(), {answered.get(), api.MessageBox.get(), text(message).get()}, keywords.get());
    // Each call replaces box_, which destroys the box wrapper that an earlier call returned.
    box_ = std::make_unique<PythonMessageBox>(std::move(box));
    return *box_;
}

void PythonSession::close(host::Screen& screen, host::Answer answer) {
    PyObject* self = bridge_.screens().objectOf(screen);
    if (self == nullptr) throw host::HostError("close() of a screen the receiver's host does not know");
    const PyRef close_method = getAttr(self, "close");
    // The answer becomes the positional arguments of close, and close is called with no keywords.
    const PyRef arguments = answerArguments(answer);
    check(PyObject_Call(close_method.get(), arguments.get(), nullptr));
}

}  // namespace corvexin::python
