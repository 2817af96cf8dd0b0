// Power-cut order, in process: the installer and a settings save run on the
// in-memory file system, and after every change they make, the state a power
// cut would leave is checked. Each library and the settings file must then be
// either as before or wholly new (bytes and mode), never missing or partly
// written, and nothing else may change; at the end of the run the new state
// must be the one that survives. Whenever the installer reports (a banner or
// an error line), every library it has renamed into place must already
// survive a cut. The check is checked too: file systems that skip the temp
// file's sync, skip the folder's sync, set the mode only after the sync, or
// sync a folder only after the run has reported must each be caught.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "correction/installer.h"
#include "host/file_operations.h"
#include "standin/settings_store.h"
#include "testing/captured_output.h"
#include "testing/in_memory_file_system.h"
#include "testing/tiny_library.h"
#include "testing/progress_lines.h"

namespace corvexin {
namespace {

using host::InMemoryFileSystem;
using namespace test_support;

// Passes everything on to another file system, with one step of the safe
// replacement broken the way a careless implementation would break it.
class BrokenOrder final : public host::FileSystem {
public:
    enum class Fault { NoTempSync, NoFolderSync, ModeAfterSync, FolderSyncWhenClosed };

    BrokenOrder(host::FileSystem& inner, Fault fault) : inner_(inner), fault_(fault) {}

    host::EntryStatus lstat(const std::string& path) override { return inner_.lstat(path); }
    host::EntryStatus stat(const std::string& path) override { return inner_.stat(path); }
    std::string readLink(const std::string& path) override { return inner_.readLink(path); }
    std::unique_ptr<host::FileReader> openRead(const std::string& path) override { return inner_.openRead(path); }
    void unlink(const std::string& path) override { inner_.unlink(path); }
    std::unique_ptr<host::Folder> openFolder(const std::string& path) override {
        return std::make_unique<Folder>(inner_.openFolder(path), fault_);
    }

private:
    class Folder final : public host::Folder {
    public:
        Folder(std::unique_ptr<host::Folder> inner, Fault fault) : inner_(std::move(inner)), fault_(fault) {}
        ~Folder() override {
            if (sync_pending_) inner_->sync();
        }
        const std::string& path() const override { return inner_->path(); }
        host::EntryStatus lstat(const std::string& name) override { return inner_->lstat(name); }
        host::EntryStatus stat(const std::string& name) override { return inner_->stat(name); }
        std::unique_ptr<host::FileReader> openRead(const std::string& name) override {
            return inner_->openRead(name);
        }
        std::unique_ptr<host::TempFile> createTemp(const std::string& prefix) override {
            return std::make_unique<Temp>(inner_->createTemp(prefix), fault_);
        }
        void unlink(const std::string& name) override { inner_->unlink(name); }
        void sync() override {
            if (fault_ == Fault::FolderSyncWhenClosed) {
                sync_pending_ = true;
            } else if (fault_ != Fault::NoFolderSync) {
                inner_->sync();
            }
        }
        std::unique_ptr<host::FolderLock> lock() override { return inner_->lock(); }
        std::vector<std::string> list() override { return inner_->list(); }

    private:
        std::unique_ptr<host::Folder> inner_;
        Fault fault_;
        bool sync_pending_ = false;
    };

    class Temp final : public host::TempFile {
    public:
        Temp(std::unique_ptr<host::TempFile> inner, Fault fault) : inner_(std::move(inner)), fault_(fault) {}
        const std::string& name() const override { return inner_->name(); }
        void write(std::string_view bytes) override { inner_->write(bytes); }
        void setMode(unsigned mode) override {
            if (fault_ == Fault::ModeAfterSync) {
                mode_ = mode;
            } else {
                inner_->setMode(mode);
            }
        }
        void setTimes(const host::FileTime& accessed, const host::FileTime& modified) override {
            inner_->setTimes(accessed, modified);
        }
        void sync() override {
            if (fault_ != Fault::NoTempSync) inner_->sync();
            if (fault_ == Fault::ModeAfterSync) inner_->setMode(mode_);
        }
        void renameOver(const std::string& name) override { inner_->renameOver(name); }

    private:
        std::unique_ptr<host::TempFile> inner_;
        Fault fault_;
        unsigned mode_ = 0;
    };

    host::FileSystem& inner_;
    Fault fault_;
};

// Watches what a power cut would leave after every change of `fs`.
class PowerCutWatch {
public:
    // `replaced`: each path that may change, with the entry it must end as.
    PowerCutWatch(InMemoryFileSystem& fs, std::map<std::string, InMemoryFileSystem::Entry> replaced)
        : fs_(fs), before_(fs.treeAfterPowerCut()), replaced_(std::move(replaced)) {
        fs_.afterEachChange = [this](std::string_view operation) { check(std::string(operation)); };
    }
    ~PowerCutWatch() { fs_.afterEachChange = nullptr; }

    // Problems seen so far, and at the end: what survives must be the new state.
    std::vector<std::string> problems() {
        std::vector<std::string> all = problems_;
        const InMemoryFileSystem::Tree after = fs_.treeAfterPowerCut();
        for (const auto& [path, entry] : replaced_) {
            if (!after.contains(path) || after.at(path) != entry) all.push_back(path + ": not durable at the end");
        }
        return all;
    }
    int changes() const { return changes_; }

    // A report: what is new under a watched path must survive a cut now.
    void reported(std::string_view line) {
        const InMemoryFileSystem::Tree now = fs_.tree();
        const InMemoryFileSystem::Tree cut = fs_.treeAfterPowerCut();
        for (const auto& [path, entry] : replaced_) {
            const bool is_new = now.contains(path) && now.at(path) == entry;
            if (is_new && !(cut.contains(path) && cut.at(path) == entry)) {
                problems_.push_back("reported \"" + std::string(line.substr(0, line.find('\n'))) + "\" while " +
                                    path + " was new but not durable");
            }
        }
    }

private:
    void check(const std::string& operation) {
        ++changes_;
        const InMemoryFileSystem::Tree cut = fs_.treeAfterPowerCut();
        std::vector<std::string> paths;
        for (const auto& [path, entry] : before_) paths.push_back(path);
        for (const auto& [path, entry] : cut) paths.push_back(path);
        for (const std::string& path : paths) {
            if (isTemp(path)) continue;
            const auto old = before_.find(path);
            const auto now = cut.find(path);
            const bool as_before = old != before_.end() && now != cut.end() && old->second == now->second;
            const bool absent_before = old == before_.end() && now == cut.end();
            if (as_before || absent_before) continue;
            const auto wanted = replaced_.find(path);
            if (wanted != replaced_.end() && now != cut.end() && now->second == wanted->second) continue;
            problems_.push_back("a power cut after " + operation + " (change " + std::to_string(changes_) +
                                ") leaves " + path + " neither as before nor new");
        }
    }
    static bool isTemp(const std::string& path) {
        const std::string name = path.substr(path.rfind('/') + 1);
        for (const char* library : {"libcrypto.so.1.0.0", "libssl.so.1.0.0", "settings"}) {
            if (host::isTempOf(name, library)) return true;
        }
        return false;
    }

    InMemoryFileSystem& fs_;
    const InMemoryFileSystem::Tree before_;
    const std::map<std::string, InMemoryFileSystem::Entry> replaced_;
    std::vector<std::string> problems_;
    int changes_ = 0;
};

const std::vector<LibraryPair> kPairs = {
    {kCryptoSource, kUsrCrypto},
    {kSslSource, kUsrSsl},
    {kCryptoSource, kLibCrypto},
    {kSslSource, kLibSsl},
};
const std::string kCrypto = test_support::tinyLibrary("libcrypto.so.1.0.0", std::string(70000, 'c') + "crypto");
const std::string kSsl = test_support::tinyLibrary("libssl.so.1.0.0", std::string(30000, 's') + "ssl");
constexpr const char* kSettingsPath = "/etc/enigma2/settings";

// Each destination in a different wrong state, as the strace harnesses
// arrange it: a relative link, a stale file, an absolute link, the right
// bytes with the wrong mode, and a temp file an earlier run left.
void arrangeBrokenImage(InMemoryFileSystem& fs) {
    fs.putFile(kCryptoSource, kCrypto, 0644);
    fs.putFile(kSslSource, kSsl, 0644);
    fs.putFile("/lib/libcrypto.so.1.0.2", "old crypto 1.0.2", 0755);
    fs.putLink(kLibCrypto, "libcrypto.so.1.0.2");
    fs.putFile(kLibSsl, "a stale libssl", 0644);
    fs.putFile("/lib/libssl.so.1.0.2", "old ssl 1.0.2", 0755);
    fs.putLink(kUsrSsl, "/lib/libssl.so.1.0.2");
    fs.putFile(kUsrCrypto, kCrypto, 0644);
    fs.putFile("/usr/lib/.libssl.so.1.0.0.corvexin-0123456789abcdef", "half a library", 0600);
    fs.putFile(kSettingsPath, "config.plugins.other.x=1\nconfig.zzz=last\n", 0644);
}

std::map<std::string, InMemoryFileSystem::Entry> installedLibraries() {
    std::map<std::string, InMemoryFileSystem::Entry> installed;
    for (const std::string& destination : kDestinations) {
        installed[destination] = {host::EntryKind::Regular, 0755,
                                  destination.find("crypto") != std::string::npos ? kCrypto : kSsl};
    }
    return installed;
}

// Progress lines, each report (a banner, an error line) shown to a watch.
class ReportedOutput final : public host::Output {
public:
    explicit ReportedOutput(PowerCutWatch& watch) : watch_(watch) {}
    void write(std::string_view text) override {
        if (text.starts_with("-----") || text.starts_with("Corvexin - An error") ||
            text.starts_with("Corvexin - Error")) {
            watch_.reported(text);
        }
        captured_.write(text);
    }
    std::string text() const { return captured_.text(); }

private:
    PowerCutWatch& watch_;
    host::CapturedOutput captured_;
};

// The libraries: a power cut at any point of a run.
std::vector<std::string> runInstaller(InMemoryFileSystem& fs, host::FileSystem& files, int& changes) {
    PowerCutWatch watch(fs, installedLibraries());
    ReportedOutput out(watch);
    LibraryInstaller(files, out, kPairs).symlinks();
    std::vector<std::string> problems = watch.problems();
    if (out.text().find("error") != std::string::npos) problems.push_back("the run failed:\n" + out.text());
    changes = watch.changes();
    return problems;
}

// The settings file: a power cut at any point of a save.
std::vector<std::string> saveSettings(InMemoryFileSystem& fs, host::FileSystem& files) {
    const std::string saved =
        "config.plugins.corvexin.autocorrection=true\nconfig.plugins.other.x=1\nconfig.zzz=last\n";
    PowerCutWatch watch(fs, {{kSettingsPath, {host::EntryKind::Regular, 0644, saved}}});
    host::SettingsStore store(files, {});
    host::ConfigYesNo& setting = store.plugins().attachSubsection("corvexin").attachYesNo("autocorrection", false);
    setting.setValue(true);
    setting.save();
    store.save();
    return watch.problems();
}

TEST(PowerCutOrder, EveryLibraryAndTheSettingsFileAreOldOrNewAfterACutAnywhere) {
    InMemoryFileSystem fs;
    arrangeBrokenImage(fs);
    int changes = 0;
    EXPECT_THAT(runInstaller(fs, fs, changes), ::testing::IsEmpty());
    EXPECT_GT(changes, 4 * 5);  // each of the four replacements was watched at each step
    EXPECT_THAT(saveSettings(fs, fs), ::testing::IsEmpty());

    fs.cutPower();
    for (const auto& [path, entry] : installedLibraries()) {
        EXPECT_EQ(fs.lstat(path).kind, host::EntryKind::Regular) << path;
        EXPECT_EQ(fs.lstat(path).mode, 0755u) << path;
        EXPECT_EQ(fs.content(path), entry.content) << path;
    }
}

TEST(PowerCutOrder, TheCheckCatchesEachStepLeftOutOrOutOfOrder) {
    for (const BrokenOrder::Fault fault :
         {BrokenOrder::Fault::NoTempSync, BrokenOrder::Fault::NoFolderSync, BrokenOrder::Fault::ModeAfterSync,
          BrokenOrder::Fault::FolderSyncWhenClosed}) {
        SCOPED_TRACE(static_cast<int>(fault));
        {
            InMemoryFileSystem fs;
            arrangeBrokenImage(fs);
            BrokenOrder broken(fs, fault);
            int changes = 0;
            EXPECT_THAT(runInstaller(fs, broken, changes), ::testing::Not(::testing::IsEmpty()));
        }
        // A settings save reports nothing: a folder synced as it is closed
        // still comes before the save returns.
        if (fault == BrokenOrder::Fault::FolderSyncWhenClosed) continue;
        {
            InMemoryFileSystem fs;
            arrangeBrokenImage(fs);
            BrokenOrder broken(fs, fault);
            EXPECT_THAT(saveSettings(fs, broken), ::testing::Not(::testing::IsEmpty()));
        }
    }
}

}  // namespace
}  // namespace corvexin
