/*
 * Stands in for the receiver's host on this machine: every path the plug-in names is resolved
 * under a root folder. The constructor picks each service from Options or falls back to a default:
 * standard error with a "host: warning: " prefix for warnings, a RefusingShell, and a
 * RootedFileSystem over the root. The SettingsStore is built last, on whichever file system and
 * warning sink were chosen. addFont checks a font file through that same file system before
 * recording it, and bindTextDomain hands gettext the real folder under the root.
 */
#include "standin/host.h"

#include <exception>
#include <unistd.h>
#include <utility>

#include "base/write_all.h"
#include "os/translation.h"

namespace corvexin::host {

// The prefix, text and newline are joined first so that each warning goes out in one writeAll
// call.
void warnOnStandardError(std::string_view text) {
    std::string line = "host: warning: ";
    line += text;
    line += '\n';
    writeAll(STDERR_FILENO, line);
}

namespace {

// Strips every trailing '/'; "/" and "" both become "", so a root of "/" maps "/a" to "/a".
std::string withoutTrailingSlashes(std::string path) {
    while (!path.empty() && path.back() == '/') path.pop_back();
    return path;
}

}  // namespace

void RefusingShell::popen(const std::string& command) {
    throw HostError("the stand-in host runs no shell command: '" + command + "'");
}

StandInHost::StandInHost(std::string root, MainLoop& loop, Output& out) : StandInHost(std::move(root), loop, out, {}) {}

// Members initialise in declaration order, not list order: root_ is set before rooted_ reads it,
// and files_ and warn_ are set before settings_ uses them. Moving settings_ above them in the
// class would hand it unset values.
StandInHost::StandInHost(std::string root, MainLoop& loop, Output& out, Options options)
    : root_(std::move(root)),
      loop_(loop),
      out_(out),
      errors_(options.errors != nullptr ? options.errors : &standard_error_),
      warn_(options.warn ? std::move(options.warn) : WarningSink(warnOnStandardError)),
      shell_(options.shell ? std::move(options.shell) : std::make_unique<RefusingShell>()),
      rooted_(root_),
      files_(options.files != nullptr ? options.files : &rooted_),
      settings_(std::make_unique<SettingsStore>(*files_, warn_)) {}

StandInHost::~StandInHost() = default;

// Joins the root and the path with exactly one '/'. For example, with root "/tmp/r/", "/usr/lib"
// gives "/tmp/r/usr/lib" and "etc" gives "/tmp/r/etc".
std::string StandInHost::realPath(std::string_view path) const {
    std::string real = withoutTrailingSlashes(root_);
    if (path.empty() || path.front() != '/') real += '/';
    real += path;
    return real;
}

Translate StandInHost::bindTextDomain(const std::string& domain, const std::string& locale_folder) {
    // gettext opens the catalogue itself, following links as it goes; the
    // folder is read, never written.
    return gettextTranslation(domain, realPath(locale_folder));
}

std::unique_ptr<ETimer> StandInHost::eTimer() { return loop_.newTimer(); }

// A stat failure that throws is caught and reported like a missing file, so a bad font path never
// escapes as an exception.
void StandInHost::addFont(const std::string& file, const std::string& name, int scale, int replacement) {
    std::string problem;
    try {
        const EntryStatus status = files_->stat(file);
        if (status.kind == EntryKind::Missing) {
            problem = "not found";
        } else if (status.kind != EntryKind::Regular) {
            problem = "not a regular file";
        }
    } catch (const std::exception& error) {
        problem = std::string("unusable: ") + error.what();
    }
    if (!problem.empty()) {
        warn_("font file '" + file + "' " + problem + "; font '" + name + "' not registered");
        return;
    }
    // operator[] overwrites any earlier font of that name, so the newest registration wins.
    fonts_[name] = Font{file, scale, replacement};
}

}  // namespace corvexin::host
