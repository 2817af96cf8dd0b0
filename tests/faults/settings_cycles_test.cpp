// Other plug-ins' settings through many random save and load cycles of ours,
// on the in-memory file system, with another writer changing the file between the
// cycles in every shape the loader accepts, and with lines it must skip.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "standin/settings_store.h"
#include "testing/in_memory_file_system.h"

namespace corvexin::host {
namespace {

constexpr const char* kPath = "/etc/enigma2/settings";
constexpr const char* kOurKey = "config.plugins.corvexin.autocorrection";
constexpr const char* kNeighbourKey = "config.plugins.neighbour.enabled";

using Settings = std::map<std::string, std::string>;

// What a save must write for `settings`: sorted without regard to letter
// case, one "key=value" line each.
std::string rendered(const Settings& settings) {
    const auto lower = [](std::string text) {
        for (char& c : text) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        return text;
    };
    std::vector<std::pair<std::string, std::string>> lines(settings.begin(), settings.end());
    std::sort(lines.begin(), lines.end(), [&](const auto& a, const auto& b) {
        const std::string la = lower(a.first), lb = lower(b.first);
        return la != lb ? la < lb : a.first < b.first;
    });
    std::string text;
    for (const auto& [key, value] : lines) text += key + "=" + value + "\n";
    return text;
}

class RandomSettings {
public:
    explicit RandomSettings(unsigned seed) : random_(seed) {}

    std::size_t pick(std::size_t count) { return std::uniform_int_distribution<std::size_t>(0, count - 1)(random_); }
    bool chance(int percent) { return static_cast<int>(pick(100)) < percent; }

    std::string key() {
        static const char* const kNames[] = {"a", "B", "b", "timer", "Timer", "x_1", "zap-mode", "\xc3\xa9t\xc3\xa9"};
        std::string key = "config.plugins.other" + std::to_string(pick(6));
        for (std::size_t depth = 1 + pick(3); depth > 0; --depth) key += std::string(".") + kNames[pick(8)];
        return key;
    }

    std::string value() {
        static const std::string kValues[] = {
            "true", "False", "0", "", "some text", "a=b=c", "#not a comment", "1920,1080",
            "Gr\xc3\xbc\xc3\x9f" "e", "tab\tinside", std::string(3000, 'v'),
        };
        return kValues[pick(std::size(kValues))];
    }

    // The file as another writer may leave it, holding `settings`: lines in
    // any order, padded with white space or not, an earlier line for a key
    // that a later one overrides, CR-LF or LF line ends, no final newline,
    // comments, blank lines, and lines the loader must skip. `skipped` gets
    // how many lines a load must report.
    std::string foreignFile(const Settings& settings, std::size_t& skipped) {
        skipped = 0;
        std::vector<std::vector<std::string>> groups;
        for (const auto& [key, value] : settings) {
            std::vector<std::string> group;
            if (chance(10)) {
                group.push_back(key + "=overridden " + std::to_string(pick(1000)));
                ++skipped;
            }
            group.push_back(chance(20) ? "  " + key + " = " + value + "  " : key + "=" + value);
            groups.push_back(std::move(group));
        }
        std::shuffle(groups.begin(), groups.end(), random_);
        std::vector<std::string> lines;
        for (auto& group : groups) lines.insert(lines.end(), group.begin(), group.end());

        static const std::string kSkipped[] = {
            "no equals sign", "=value without key", "plugins.nokey=1", "config.a..b=1", "config.bin=\x01\x02\xff",
            std::string("config.nul=a\0b", 14), "config.cr=a\rb",
        };
        for (std::size_t n = pick(4); n > 0; --n) {
            lines.insert(lines.begin() + static_cast<long>(pick(lines.size() + 1)), kSkipped[pick(std::size(kSkipped))]);
            ++skipped;
        }
        if (chance(30)) lines.insert(lines.begin(), "# written by another tool");
        if (chance(30)) lines.insert(lines.begin() + static_cast<long>(pick(lines.size() + 1)), "   ");

        const std::string end = chance(30) ? "\r\n" : "\n";
        const bool final_newline = chance(70);
        std::string text;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            text += lines[i];
            if (i + 1 < lines.size() || final_newline) text += end;
        }
        return text;
    }

private:
    std::mt19937 random_;
};

TEST(SettingsCycles, OtherPluginsKeysSurviveRandomSaveAndLoadCycles) {
    InMemoryFileSystem files;
    files.putFolder("/etc/enigma2");
    RandomSettings random(20240611);  // fixed: a failure repeats
    Settings others;                  // what the file holds besides the two settings below
    bool ours = false;                // config.plugins.corvexin.autocorrection, default false
    bool neighbour = false;           // another plug-in's setting in our process, default false

    const auto expected = [&] {
        Settings all = others;
        if (ours) all[kOurKey] = "true";
        if (neighbour) all[kNeighbourKey] = "true";
        return all;
    };

    for (int cycle = 0; cycle < 400; ++cycle) {
        SCOPED_TRACE("cycle " + std::to_string(cycle));
        std::size_t skipped = 0;
        if (cycle == 0 || random.chance(40)) {
            for (std::size_t n = random.pick(4); n > 0; --n) others[random.key()] = random.value();
            if (!others.empty() && random.chance(30)) {
                others.erase(std::next(others.begin(), static_cast<long>(random.pick(others.size()))));
            }
            files.putFile(kPath, random.foreignFile(expected(), skipped));
        }

        SettingsStore store(files, {});
        ASSERT_EQ(store.skipped().size(), skipped);
        ASSERT_EQ(store.render(), rendered(expected()));

        if (random.chance(70)) {
            ConfigYesNo& setting = store.plugins().attachSubsection("corvexin").attachYesNo("autocorrection", false);
            ASSERT_EQ(setting.value(), ours);
            setting.setValue(random.chance(50));
            if (random.chance(80)) {
                setting.save();
                ours = setting.value();
            }
        }
        if (random.chance(30)) {
            ConfigYesNo& other = store.plugins().attachSubsection("neighbour").attachYesNo("enabled", false);
            ASSERT_EQ(other.value(), neighbour);
            other.setValue(!other.value());
            other.save();
            neighbour = other.value();
        }
        store.save();
        ASSERT_EQ(files.content(kPath), rendered(expected()));
    }
}

}  // namespace
}  // namespace corvexin::host
