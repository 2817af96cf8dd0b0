/*
 * Implements the host contract over the host's Python objects held in HostApi. Each method reads
 * an attribute, or calls a method or callable, through the py_calls helpers, turning C++ strings,
 * bools and integers into Python objects and results back into C++ values. The config wrappers are
 * made on demand and owned by their parent (PythonConfig for plugins, each subsection for its
 * children), so the references they return stay valid while that parent keeps them.
 */
#include "python/python_host.h"

#include "python/py_calls.h"
#include "python/python_timer.h"

namespace corvexin::python {

bool PythonConfigYesNo::value() const { return truth(getAttr(element_.get(), "value").get()); }

void PythonConfigYesNo::setValue(bool value) { callMethod(element_.get(), "setValue", {boolean(value).get()}); }

void PythonConfigYesNo::save() { callMethod(element_.get(), "save"); }

// The new node is a ConfigSubsection called with no arguments and set as attribute `name` of this
// node. Attaching a name again replaces both the attribute and the stored wrapper, which destroys
// the earlier wrapper and any reference to it.
host::ConfigSubsection& PythonConfigSubsection::attachSubsection(const std::string& name) {
    PyRef node = call(api_.ConfigSubsection.get(), {});
    setAttr(node_.get(), name.c_str(), node.get());
    auto& slot = sections_[name];
    slot = std::make_unique<PythonConfigSubsection>(api_, std::move(node));
    return *slot;
}

// Builds ConfigYesNo(default=default_value) and sets it as attribute `name`; as with subsections,
// a repeated name replaces the earlier wrapper.
host::ConfigYesNo& PythonConfigSubsection::attachYesNo(const std::string& name, bool default_value) {
    const PyRef keywords = newDict();
    checkStatus(PyDict_SetItemString(keywords.get(), "default", boolean(default_value).get()));
    PyRef element = call(api_.ConfigYesNo.get(), {}, keywords.get());
    setAttr(node_.get(), name.c_str(), element.get());
    auto& slot = values_[name];
    slot = std::make_unique<PythonConfigYesNo>(std::move(element));
    return *slot;
}

host::ConfigSubsection& PythonConfig::plugins() {
    // config.plugins is wrapped on the first call only, so later calls return the same wrapper
    // with everything attached to it.
    if (!plugins_) plugins_ = std::make_unique<PythonConfigSubsection>(api_, getAttr(api_.config.get(), "plugins"));
    return *plugins_;
}

void PythonConfigFile::save() { callMethod(api_.configfile.get(), "save"); }

void PythonOutput::write(std::string_view text_to_write) {
    const PyRef line = text(text_to_write);
    // sys.stdout or sys.stderr is read anew at each write; None means the stream is gone, and that
    // raises RuntimeError ("lost sys.stdout", say).
    const PyRef out = getAttr(api_.sys.get(), stream_);
    if (out.get() == Py_None) {
        PyErr_Format(PyExc_RuntimeError, "lost sys.%s", stream_);
        throw PythonError();
    }
    callMethod(out.get(), "write", {line.get()});
    callMethod(out.get(), "flush");
}

void PythonShell::popen(const std::string& command) {
    // close() on the pipe waits for the command to end, so popen returns only after it has
    // finished.
    const PyRef pipe = callMethod(api_.os.get(), "popen", {text(command).get()});
    callMethod(pipe.get(), "close");
}

PythonHost::PythonHost(const HostApi& api, const NativeTypes& types)
    : api_(api), types_(types), config_(api), configfile_(api), output_(api, "stdout"), errors_(api, "stderr"), shell_(api) {}

host::Translate PythonHost::bindTextDomain(const std::string& /*domain*/, const std::string& /*locale_folder*/) {
    // The returned function holds its own capture of `translate`. Each call turns `english` into
    // text, calls it, and reads the result as UTF-8, named "the translation" where the result is
    // not text.
    return [translate = api_.translate](std::string_view english) {
        const PyRef translated = call(translate.get(), {text(english).get()});
        return utf8(translated.get(), "the translation");
    };
}

std::unique_ptr<host::ETimer> PythonHost::eTimer() { return std::make_unique<PythonTimer>(api_, types_); }

void PythonHost::addFont(const std::string& file, const std::string& name, int scale, int replacement) {
    // The arguments are passed by position, in the order file, name, scale, replacement.
    call(api_.addFont.get(), {text(file).get(), text(name).get(), integer(scale).get(), integer(replacement).get()});
}

}  // namespace corvexin::python
