/*
 * Implements the session subcommand: CLI11 options are checked, then the simulated receiver runs
 * on one of two clocks. On a virtual clock, keys and time advance through Pictures. In live mode,
 * the monotonic clock runs and keys come from the raw terminal. Both paths boot the UI, open the
 * plug-in, press the keys with key_gap_ms after each, then let advance_ms pass. The exit code
 * combines whether the plug-in loaded, CountingReporter's count and, on the virtual path, whether
 * a picture failed.
 */
#include "app/session_command.h"

#include <cerrno>
#include <charconv>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <poll.h>
#include <stdexcept>
#include <system_error>
#include <unistd.h>
#include <vector>

#include "app/hand_over.h"
#include "app/key_terminal.h"
#include "app/simulation.h"
#include "app/subcommands.h"
#include "os/clock.h"
#include "os/standard_output.h"
#include "os/translation.h"
#include "standin/key.h"
#include "standin/main_loop.h"
#include "standin/simulated_ui.h"

namespace corvexin::app {

namespace {

// How long a lone ESC waits for the rest of an arrow key's sequence.
constexpr std::int64_t kEscapeWaitMs = 50;

// Any value other than "menu" opens from the plug-in list; the CLI check limits --from to the two
// names.
bool openPlugin(host::SimulatedUi& ui, const std::string& from) {
    return from == "menu" ? ui.openFromMainMenu() : ui.openFromPluginList();
}

// Runs the loop on the real clock, taking keys from the terminal, until
// `end_ms` (if any) or until the user quits. Returns false when the user quit.
bool runLive(host::SimulatedUi& ui, host::MainLoop& loop, host::KeyDecoder& decoder, std::optional<std::int64_t> end_ms) {
    const host::Clock& clock = loop.clock();
    std::optional<std::int64_t> escape_since;
    while (true) {
        // Each turn runs due loop work first, so timers that fell due while polling fire before
        // end_ms is checked.
        loop.runPending();
        const std::int64_t now = clock.nowMs();
        if (end_ms && now >= *end_ms) return true;
        // -1 is poll's wait-forever value. limit keeps the smallest of the next deadline, the end
        // and the ESC wait, each clamped at 0 so an overdue one polls without blocking. Example:
        // timer in 300 ms, end in 120 ms, no ESC gives 120.
        std::int64_t timeout = -1;
        auto limit = [&](std::int64_t ms) { timeout = timeout < 0 ? ms : std::min(timeout, ms); };
        if (const auto next = loop.nextDeadline()) limit(std::max<std::int64_t>(*next - now, 0));
        if (end_ms) limit(*end_ms - now);
        if (escape_since) limit(std::max<std::int64_t>(*escape_since + kEscapeWaitMs - now, 0));

        pollfd input{STDIN_FILENO, POLLIN, 0};
        // Capping at 2^30 ms keeps the narrowing to int from overflowing; -1 passes through min
        // unchanged.
        const int ready = ::poll(&input, 1, static_cast<int>(std::min<std::int64_t>(timeout, 1 << 30)));
        // EINTR from a signal just goes round again; any other poll error ends the run as a quit.
        if (ready < 0 && errno != EINTR) return false;
        std::vector<host::TerminalInput> inputs;
        if (ready > 0) {
            char bytes[64];
            // One read takes at most 64 bytes; the rest stays readable for the next poll.
            const ssize_t n = ::read(STDIN_FILENO, bytes, sizeof bytes);
            if (n <= 0) return false;  // end of input: nothing more will come
            inputs = decoder.feed(std::string_view(bytes, static_cast<std::size_t>(n)));
        } else if (escape_since && clock.nowMs() >= *escape_since + kEscapeWaitMs) {
            inputs = decoder.flush();
        }
        // escape_since keeps the time the pending bytes first appeared, not the time of the latest
        // read. A sequence split across reads therefore still times out 50 ms after its start. The
        // value clears once nothing is pending.
        escape_since = decoder.pending() ? std::optional<std::int64_t>(escape_since.value_or(clock.nowMs())) : std::nullopt;
        for (const host::TerminalInput& in : inputs) {
            // Quit returns at once; keys decoded after it in the same read are not pressed.
            if (in.kind == host::TerminalInput::Kind::Quit) return false;
            ui.press(in.key);
        }
    }
}

int runLiveSession(const SessionOptions& options, const std::vector<host::Key>& keys) {
    // Checked here so a missing terminal is a usage error with exit code 2, not the exception from
    // RawTerminal's constructor.
    if (!host::RawTerminal::isTerminal(STDIN_FILENO)) {
        std::cerr << "corvexin session: --live needs a terminal on standard input\n";
        return 2;
    }
    host::MonotonicClock clock;
    CountingReporter errors;
    host::MainLoop loop(clock, errors);
    host::StandardLog out;
    host::SimulatedUi ui(uiOptions(options.root), loop, out);
    // Raw mode lasts until this function returns. The terminal is built after the UI, so it is
    // destroyed, and the terminal restored, before the UI goes.
    host::RawTerminal terminal(STDIN_FILENO);
    ui.log().line("live: arrow keys move, Enter is OK, Esc is EXIT; q quits");
    ui.boot();
    openPlugin(ui, options.from);
    host::KeyDecoder decoder;
    bool going = true;
    // Each scripted key is pressed, then the live loop runs for key_gap_ms, and typed keys also
    // act during that time. A quit skips the remaining keys.
    for (host::Key key : keys) {
        ui.press(key);
        going = runLive(ui, loop, decoder, clock.nowMs() + options.key_gap_ms);
        if (!going) break;
    }
    if (going) {
        // An advance_ms of 0 gives no end, so the loop runs until the user quits or input ends.
        runLive(ui, loop, decoder,
                options.advance_ms > 0 ? std::optional<std::int64_t>(clock.nowMs() + options.advance_ms) : std::nullopt);
    }
    ui.log().line("simulation ends");
    return ui.pluginLoaded() && errors.count == 0 ? 0 : 1;
}

}  // namespace

std::int64_t parseDuration(std::string_view text) {
    std::int64_t number = 0;
    // from_chars reads an optional '-' and digits only. Example "18m": number 18, unit "m", scale
    // 60'000, giving 1'080'000.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // Refuses text with no leading digits (such as "" or "m"), a number too large for int64 and a
    // negative number such as "-5m".
    if (error != std::errc() || end == text.data() || number < 0) {
        throw std::invalid_argument("'" + std::string(text) + "' is not a duration (500ms, 10s, 18m, 2h)");
    }
    // The unit is everything after the digits, so "1.5h" gets ".5h" and "5 m" gets " m", and both
    // are unknown.
    const std::string_view unit(end, static_cast<std::size_t>(text.data() + text.size() - end));
    std::int64_t scale = 0;
    if (unit.empty() || unit == "ms") scale = 1;
    if (unit == "s") scale = 1000;
    if (unit == "m" || unit == "min") scale = 60'000;
    if (unit == "h") scale = 3'600'000;
    if (scale == 0) throw std::invalid_argument("'" + std::string(text) + "' has an unknown unit (ms, s, m, h)");
    // Keeps number * scale at least a thousand times below INT64_MAX; for hours the bound is about
    // 2.56e9, so "99999999999999h" is refused.
    if (number > INT64_MAX / scale / 1000) throw std::invalid_argument("'" + std::string(text) + "' is too long");
    return number * scale;
}

int runSession(const SessionOptions& options) {
    // Keys are parsed before anything runs, so a bad name throws before boot; the language is
    // chosen before either path builds the UI.
    const std::vector<host::Key> keys = host::parseKeys(options.keys);
    if (!options.language.empty()) host::chooseLanguage(options.language);
    if (options.live) return runLiveSession(options, keys);

    host::VirtualClock clock;
    CountingReporter errors;
    host::MainLoop loop(clock, errors);
    host::StandardLog out;
    host::SimulatedUi ui(uiOptions(options.root), loop, out);
    // Pictures moves the virtual clock. In builds that draw, it also takes pictures on the way.
    Pictures pictures(ui, loop, clock, options.screenshots);
    ui.boot();
    const bool opened = openPlugin(ui, options.from);
    for (host::Key key : keys) {
        ui.press(key);
        pictures.afterKey(key);
        pictures.advance(options.key_gap_ms);
    }
    pictures.advance(options.advance_ms);
    ui.log().line("simulation ends");
    pictures.takeEnd(options.screenshot);
    // On this path, a plug-in that failed to open also fails the run.
    return opened && ui.pluginLoaded() && errors.count == 0 && !pictures.failed() ? 0 : 1;
}

std::string refuseSystemRoot(const std::string& root) {
    std::error_code error;
    // lexically_normal catches spellings such as "/usr/.."; equivalent catches other paths to the
    // same folder. The error_code overload makes a failure, such as a path that does not exist,
    // count as false instead of throwing.
    const bool system_root = std::filesystem::path(root).lexically_normal() == "/" ||
                             std::filesystem::equivalent(root, "/", error);
    if (!system_root) return {};
    return "'" + root + "' is the system's own root; a session rewrites the settings and libraries under its root, "
           "so give it a folder of its own (corvexin demo builds one)";
}

// Options write into a shared Given that the callback holds, so their storage outlives this
// function. The duration strings are converted in the callback, after every check has passed.
void addSessionCommand(CLI::App& cli, int& exit_code) {
    struct Given {
        SessionOptions options;
        std::string key_gap = "500ms";
        std::string advance = "0ms";
    };
    auto given = std::make_shared<Given>();
    // parseDuration is reused as the check: its exception text becomes CLI11's error message, and
    // an empty string means valid.
    auto validDuration = [](const std::string& text) {
        try {
            parseDuration(text);
            return std::string();
        } catch (const std::exception& error) {
            return std::string(error.what());
        }
    };
    CLI::App* session = cli.add_subcommand(
        "session",
        "Run the receiver's user interface on the stand-in host: open the plug-in, press keys, let time pass.\n"
        "Progress lines are printed as the plug-in writes them; the host's own account is on lines that start\n"
        "with \"host: \" and the virtual time.");
    session->add_option("--root", given->options.root, "Root folder of the receiver's file system (not \"/\")")
        ->required()
        ->check(refuseSystemRoot);
    session->add_option("--from", given->options.from, "Open the plug-in from the plug-in list or the main menu")
        ->check(CLI::IsMember({"plugins", "menu"}))
        ->capture_default_str();
    session
        ->add_option("--keys", given->options.keys,
                     "Keys to press, in order, e.g. \"RIGHT OK OK\" (OK EXIT LEFT RIGHT UP DOWN)")
        ->check([](const std::string& keys) {
            try {
                host::parseKeys(keys);
                return std::string();
            } catch (const std::exception& error) {
                return std::string(error.what());
            }
        });
    session->add_option("--key-gap", given->key_gap, "Time between keys, and after the last: 500ms, 2s")
        ->check(validDuration)
        ->capture_default_str();
    session->add_option("--advance", given->advance, "Time to let pass after the keys: 500ms, 18m, 36m, 2h")
        ->check(validDuration)
        ->capture_default_str();
    session
        ->add_option("--language", given->options.language,
                     "The receiver's language for the plug-in's texts: ar cs de el es fr it nl pl ru tr uk")
        ->check([](const std::string& language) {
            // Only letters, '_', '@', '.' and '-' pass, so a name such as "ru;x" is refused.
            const bool plain = !language.empty() && language.find_first_not_of(
                                                        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_@.-") ==
                                                        std::string::npos;
            return plain ? std::string() : "'" + language + "' is not a language name (ru, de_AT)";
        });
    CLI::Option* live = session->add_flag(
        "--live", given->options.live, "Run on the real clock, with the arrow keys, Enter and Esc of the terminal (q quits)");
    // The picture options exist only when the build can make pictures, and neither may be combined
    // with --live.
    if (kPictureSource != PictureSource::None) {
        session
            ->add_option("--screenshot", given->options.screenshot, "Write the screen as the session ends to this PNG file")
            ->excludes(live);
        session
            ->add_option("--screenshots", given->options.screenshots,
                         "Write a PNG picture of the screen after every key and timer expiry into this folder\n"
                         "(0000.500-key-RIGHT.png, 1080.000-timer.png: seconds of virtual time, then the event)")
            ->excludes(live);
    }
    session->callback([given, &exit_code] {
        const bool pictures = !given->options.screenshot.empty() || !given->options.screenshots.empty();
        // When another program draws the pictures, the throw leaves the callback before any
        // session runs, carrying the request out of the parse.
        if (pictures && kPictureSource == PictureSource::Sibling) throw PicturesDrawnBySibling{};
        given->options.key_gap_ms = parseDuration(given->key_gap);
        given->options.advance_ms = parseDuration(given->advance);
        // exit_code refers to the caller's variable, which must outlive the parse that fires this
        // callback.
        exit_code = runSession(given->options);
    });
}

}  // namespace corvexin::app
