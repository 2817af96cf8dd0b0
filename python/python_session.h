#pragma once

#include <memory>
#include <string>

#include "host/message_box.h"
#include "host/session.h"
#include "python/native_types.h"
#include "python/py_ref.h"

namespace corvexin::python {

class Bridge;

// A message box the host opened; setTitle goes to the box.
class PythonMessageBox final : public host::MessageBox {
public:
    explicit PythonMessageBox(PyRef box) : box_(std::move(box)) {}
    void setTitle(const std::string& title) override;

private:
    PyRef box_;
};

// The host's session object, as one caller sees it. A screen keeps its own
// for its lifetime: the answer callbacks it hands the host refer to that
// screen, and are disarmed with this object.
class PythonSession final : public host::Session {
public:
    // REQUIRES: `bridge` outlives the session.
    PythonSession(Bridge& bridge, PyRef session);

    // session.open(<the Python class of screen_class>); the screen the host
    // built.
    host::Screen& open(const host::ScreenClass& screen_class) override;
    // session.openWithCallback(callback, MessageBox, text, type=MessageBox.TYPE_...)
    host::MessageBox& openWithCallback(host::AnswerCallback callback, const std::string& text,
                                       host::MessageBox::Type type) override;
    // <the screen's Python object>.close(*answer)
    void close(host::Screen& screen, host::Answer answer) override;

    PyObject* object() const { return session_.get(); }

private:
    Bridge& bridge_;
    PyRef session_;
    ClosureSet callbacks_;
    std::unique_ptr<PythonMessageBox> box_;
};

}  // namespace corvexin::python
