#pragma once

#include <string>

namespace corvexin::host {

// A yes/no setting in the host's settings tree. The value in memory and the
// stored value are separate: setValue() changes the first, save() copies it
// into the second, and ConfigFile::save() writes the stored values to disk.
class ConfigYesNo {
public:
    virtual ~ConfigYesNo() = default;
    virtual bool value() const = 0;
    virtual void setValue(bool value) = 0;
    virtual void save() = 0;
};

// A node of the settings tree. Attaching replaces whatever was attached under
// the same name; the returned reference lives as long as the tree or until the
// name is attached again. A setting attached under a name for which the
// settings file holds a value takes that value at once.
class ConfigSubsection {
public:
    virtual ~ConfigSubsection() = default;
    virtual ConfigSubsection& attachSubsection(const std::string& name) = 0;
    virtual ConfigYesNo& attachYesNo(const std::string& name, bool default_value) = 0;
};

// The root of the settings tree ("config").
class Config {
public:
    virtual ~Config() = default;
    // "config.plugins"
    virtual ConfigSubsection& plugins() = 0;
};

// The host's settings file ("configfile").
class ConfigFile {
public:
    virtual ~ConfigFile() = default;
    // Writes every stored value that differs from its default, and every line
    // of the file that no setting claims, to the settings file, atomically.
    // Throws when the file cannot be written, naming its path.
    virtual void save() = 0;
};

}  // namespace corvexin::host
