/*
 * Tests the session command. parseDuration is tested directly. Usage errors and languages are
 * tested by running the built program on a temporary root. Live mode is driven through a
 * pseudo-terminal, and the demo story is run by capturing this process's standard output.
 * SessionRoot gives each test its own root with a copy of the plug-in and removes it afterwards.
 * LiveSession reads the child's output as it comes and waits for expected texts in order.
 */
#include "app/session_command.h"
#include "app/demo_command.h"
#include "os/standard_output.h"
#include "testing/program_run.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>

namespace corvexin::app {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

TEST(ParseDurationTest, TakesTheFormsOfTheCommandLine) {
    struct Case {
        const char* text;
        std::int64_t ms;
    };
    // Bare numbers are milliseconds, and "min" is taken like "m".
    for (const Case& c : {Case{"500ms", 500}, Case{"10s", 10'000}, Case{"18m", 1'080'000}, Case{"36m", 2'160'000},
                          Case{"2h", 7'200'000}, Case{"250", 250}, Case{"0", 0}, Case{"5min", 300'000}}) {
        EXPECT_EQ(parseDuration(c.text), c.ms) << c.text;
    }
    // Each bad form fails in its own way: no digits, a lone unit, a negative number, an unknown
    // unit, a fraction read as the unit ".5h", a space, and a number over the overflow bound.
    for (const char* bad : {"", "m", "-5m", "5x", "1.5h", "5 m", "99999999999999h"}) {
        EXPECT_THROW(parseDuration(bad), std::invalid_argument) << "'" << bad << "'";
    }
}

// A root with the plug-in folder, as a receiver has it.
class SessionRoot {
public:
    SessionRoot() {
        std::string pattern = (fs::temp_directory_path() / "corvexin-session-XXXXXX").string();
        // mkdtemp fills in the XXXXXX in place, so pattern then holds the created folder's name.
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
        path_ = pattern;
        const fs::path plugin = path_ / "usr/lib/enigma2/python/Plugins/Extensions/Corvexin";
        fs::create_directories(plugin);
        fs::copy(CORVEXIN_PLUGIN_DIR, plugin, fs::copy_options::recursive);
        // The root starts with the folders a session writes into but no settings file.
        for (const char* folder : {"lib", "usr/lib", "etc/enigma2"}) fs::create_directories(path_ / folder);
    }
    ~SessionRoot() {
        std::error_code ignored;
        // The error_code overload keeps a failed removal from throwing out of a destructor.
        fs::remove_all(path_, ignored);
    }
    SessionRoot(const SessionRoot&) = delete;
    SessionRoot& operator=(const SessionRoot&) = delete;
    std::string path() const { return path_.string(); }

private:
    fs::path path_;
};

// Standard output is not looked at here.
test_support::ProgramRun runQuietly(const std::string& arguments) {
    return test_support::runProgram(CORVEXIN_BINARY, arguments);
}

// Every case must exit with 2 and name its problem on standard error, whether the CLI11 checks or
// the live terminal check refuses it.
TEST(SessionCommandTest, UsageErrorsExitTwoAndSayWhatIsWrong) {
    struct Case {
        const char* arguments;
        const char* error;
    };
    for (const Case& c : {Case{"session --keys \"OK ENTER\"", "unknown key 'ENTER'"},
                          Case{"session --from settings", "settings"},
                          Case{"session --advance 5x", "unknown unit"},
                          Case{"session --key-gap soon", "not a duration"},
                          Case{"session --root /nowhere --live", "--live needs a terminal"},
                          Case{"session", "--root is required"},
                          Case{"session --root /nowhere --language 'ru;x'", "not a language name"},
                          Case{"session --root / --keys OK", "the system's own root"}}) {
        const test_support::ProgramRun run = runQuietly(c.arguments);
        EXPECT_EQ(run.exit_code, 2) << c.arguments;
        EXPECT_THAT(run.err, HasSubstr(c.error)) << c.arguments;
    }
}

// The prompt's title is the plug-in's text "Information" through its `_`.
TEST(SessionCommandTest, LanguageTakesThePluginsCatalogueOfThatLanguage) {
    struct Case {
        const char* language;
        const char* title;
    };
    // "pt" is not among the languages --language lists, so the English title is expected.
    for (const Case& c : {Case{"", "Information"}, Case{"ru", "Информация"}, Case{"el", "Πληροφορίες"},
                          Case{"de", "Hinweis"}, Case{"pt", "Information"}}) {
        // A fresh root per case keeps one run's settings from reaching the next.
        SessionRoot root;
        const std::string language = *c.language ? std::string(" --language ") + c.language : "";
        const test_support::ProgramRun run = runQuietly("session --root " + root.path() + " --keys OK" + language);
        EXPECT_EQ(run.exit_code, 0) << c.language << run.err;
        EXPECT_THAT(run.out, HasSubstr("MessageBox title \"" + std::string(c.title) + "\"")) << c.language;
    }
}

// The live simulator on a pseudo-terminal: keys typed, output read back. It
// waits for what it expects (up to a generous limit), it does not time.
class LiveSession {
public:
    explicit LiveSession(const std::string& root) {
        // forkpty gives the child a pseudo-terminal as its standard streams, so isTerminal holds
        // and live mode runs; the parent talks to it through master_.
        pid_ = ::forkpty(&master_, nullptr, nullptr, nullptr);
        if (pid_ < 0) throw std::runtime_error("forkpty");
        if (pid_ == 0) {
            // The command goes through sh so that the quoted root stays one argument; 127 marks an
            // exec that failed.
            const std::string command = std::string(CORVEXIN_BINARY) + " session --live --root '" + root + "'";
            ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    ~LiveSession() {
        // This kills a child still running after a test failed midway. wait() sets pid_ to -1, so
        // a child already reaped is left alone.
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) ::close(master_);
    }
    LiveSession(const LiveSession&) = delete;
    LiveSession& operator=(const LiveSession&) = delete;

    void type(const std::string& bytes) { ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }

    // Reads until `text` has appeared after what earlier waits consumed.
    bool waitFor(const std::string& text) {
        // The 20 s limit only bounds a hung child; a passing wait returns as soon as the text
        // arrives.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (true) {
            // Searching from consumed_ makes successive waits match in order, so the same text
            // twice needs two appearances.
            const auto found = output_.find(text, consumed_);
            if (found != std::string::npos) {
                consumed_ = found + text.size();
                return true;
            }
            if (std::chrono::steady_clock::now() > limit || !readSome()) return false;
        }
    }

    int wait() {
        // Drains output until a read fails once the child's side has closed, then reaps the child.
        while (readSome()) {
        }
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    const std::string& output() const { return output_; }

private:
    bool readSome() {
        pollfd in{master_, POLLIN, 0};
        // A one-second poll that times out returns true, so waitFor rechecks its limit.
        if (::poll(&in, 1, 1000) < 0) return false;
        // POLLHUP is included so a closed side leads to a read that returns 0 or fails, ending the
        // loop.
        if (!(in.revents & (POLLIN | POLLHUP))) return true;
        char bytes[4096];
        const ssize_t n = ::read(master_, bytes, sizeof bytes);
        if (n <= 0) return false;
        for (ssize_t i = 0; i < n; ++i) {
            // Output processing stays on in RawTerminal, so line ends arrive as "\r\n"; dropping
            // '\r' lets expected texts use plain "\n".
            if (bytes[i] != '\r') output_ += bytes[i];
        }
        return true;
    }

    pid_t pid_ = -1;
    int master_ = -1;
    std::string output_;
    std::size_t consumed_ = 0;
};

TEST(LiveSessionTest, ArrowsEnterAndEscapeDriveTheScreenOnTheRealClock) {
    SessionRoot root;
    LiveSession live(root.path());
    // Waits for the plug-in's screen before typing, so the keys reach a loop where the plug-in is
    // open.
    ASSERT_TRUE(live.waitFor("show CorvexinConfig")) << live.output();
    live.type("\x1b[C");
    ASSERT_TRUE(live.waitFor("key RIGHT")) << live.output();
    ASSERT_TRUE(live.waitFor("  marker shown at 610,170")) << live.output();
    live.type("\r");
    ASSERT_TRUE(live.waitFor("key OK")) << live.output();
    ASSERT_TRUE(live.waitFor("Corvexin Action started...")) << live.output();
    ASSERT_TRUE(live.waitFor("MessageBox title \"Information\"")) << live.output();
    // Nothing follows this ESC, so only the 50 ms wait turns it into EXIT.
    live.type("\x1b");  // a lone Esc: EXIT on the prompt
    ASSERT_TRUE(live.waitFor("close MessageBox with answer false")) << live.output();
    ASSERT_TRUE(live.waitFor("close CorvexinConfig")) << live.output();
    live.type("q");
    EXPECT_EQ(live.wait(), 0) << live.output();
    EXPECT_THAT(live.output(), HasSubstr("simulation ends"));
    std::ifstream settings(root.path() + "/etc/enigma2/settings");
    std::stringstream text;
    text << settings.rdbuf();
    // After the session, the settings file must hold exactly this one line.
    EXPECT_EQ(text.str(), "config.plugins.corvexin.autocorrection=true\n");
}

}  // namespace
}  // namespace corvexin::app

namespace corvexin::app {
namespace {

// Runs `body` with this process's standard output going to a file; returns
// what it wrote there.
std::string capturingStandardOutput(const std::function<void()>& body) {
    // This flush keeps output buffered before the redirect out of the file; the flush after body
    // puts body's output into it.
    std::fflush(stdout);
    char name[] = "/tmp/corvexin-story-XXXXXX";
    const int file = ::mkstemp(name);
    if (file < 0) throw std::runtime_error("mkstemp");
    // The saved copy of descriptor 1 restores the real standard output after body runs.
    const int saved = ::dup(STDOUT_FILENO);
    ::dup2(file, STDOUT_FILENO);
    body();
    std::fflush(stdout);
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    ::close(file);
    std::ifstream in(name);
    std::stringstream text;
    text << in.rdbuf();
    ::unlink(name);
    return text.str();
}

TEST(DemoStoryTest, TwoPeriodicRunsInTheAutomaticModeNoneAfterTheManualOne) {
    SessionRoot root;
    int code = -1;
    // runDemoStory runs in this process, so redirecting descriptor 1 catches what it prints.
    const std::string story = capturingStandardOutput([&] { code = runDemoStory(root.path()); });
    EXPECT_EQ(code, 0);
    // The times are virtual, so exact timestamps can be expected.
    EXPECT_THAT(story, HasSubstr("host: [00:00:01.000] shell \"killall -9 enigma2\"\n"));
    EXPECT_THAT(story, HasSubstr("host: [00:00:01.000] user interface starts (start 2)\n"));
    EXPECT_THAT(story, HasSubstr("demo: 2 periodic runs in those 36 minutes\n"
                                 "demo: open Corvexin from the main menu"));
    EXPECT_THAT(story, HasSubstr("close MessageBox with answer false"));
    EXPECT_THAT(story, HasSubstr("demo: 0 periodic runs in those 36 minutes\n"));
    EXPECT_THAT(story, HasSubstr("demo: settings: no config.plugins.corvexin.autocorrection line in /etc/enigma2/settings"));
    // The story ends with the settings line; the demo adds the status after it.
    EXPECT_EQ(story.rfind("demo: settings: "), story.rfind("\ndemo: ") + 1);
}

}  // namespace
}  // namespace corvexin::app
