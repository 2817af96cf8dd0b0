/*
 * A FileSystem for fuzz targets that holds one file's content in memory. Every path stats as a
 * regular file of that content's size, readFile returns the content whatever the path is, and
 * replaceWithBytes overwrites it, so a target can inspect what a parser wrote back through
 * content(). Every other operation throws a HostError naming the path.
 */
#pragma once

#include <string>
#include <string_view>

#include "host/error.h"
#include "host/file_system.h"

namespace corvexin::fuzz {

// Holds one file, the settings file, in memory; every other operation is
// refused. Its writes always succeed: the fuzz targets look at the parser, not
// at failing disks.
class MemorySettingsFile final : public host::FileSystem {
public:
    explicit MemorySettingsFile(std::string content) : content_(std::move(content)) {}

    const std::string& content() const { return content_; }

    // The one file is never a link, so lstat and stat give the same status.
    host::EntryStatus lstat(const std::string& path) override { return stat(path); }
    host::EntryStatus stat(const std::string&) override {
        // Only kind and size are set; every other field keeps its default.
        host::EntryStatus status;
        status.kind = host::EntryKind::Regular;
        status.size = content_.size();
        return status;
    }
    std::string readFile(const std::string&) override { return content_; }
    // The mode argument is ignored, and the write never fails.
    void replaceWithBytes(const std::string&, std::string_view bytes, unsigned) override { content_ = bytes; }

    std::string readLink(const std::string& path) override { refuse(path); }
    host::EntryStatus requireReadableFile(const std::string& path) override { refuse(path); }
    void unlink(const std::string& path) override { refuse(path); }
    void chmod(const std::string& path, unsigned) override { refuse(path); }
    void copyWithMetadata(const std::string&, const std::string& path) override { refuse(path); }
    std::vector<bool> sameContent(const std::string& path, const std::vector<std::string>&) override { refuse(path); }
    void replaceWithCopy(const std::string&, const std::string& path, unsigned) override { refuse(path); }
    void removeLeftoverTemps(const std::string& path) override { refuse(path); }

private:
    // Being noreturn lets the refusing overrides above, which have return types, compile without a
    // return statement.
    [[noreturn]] static void refuse(const std::string& path) {
        throw host::HostError("the settings fuzz target touched '" + path + "'");
    }

    std::string content_;
};

}  // namespace corvexin::fuzz
