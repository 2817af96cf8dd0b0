// Runs one key-sequence case file against the real program:
//
//     case_runner <program> <plug-in folder> <file.case>
//
// The case file, line by line ("#" lines and blank lines are comments):
//     setup: settings <line>        appends <line> to /etc/enigma2/settings
//     setup: link <path> <target>   a symbolic link
//     setup: write <path> <text>    a file; "\n" in <text> is a line break
//     setup: remove <path>          removes a file
//     setup: folder <path>          a folder
//     args: <arguments>             for "corvexin session --root <root>", as
//                                   the shell splits them
//     exit: <code>                  the expected exit code (default 0)
//     > <line>                      stdout holds these lines in this order,
//                                   other lines may come between them
//     = <line>                      stdout is exactly these lines
//     count: <n> <line>             stdout holds <line> exactly n times
//     absent: <text>                no stdout line contains <text>
//     stderr: <text>                stderr contains <text>
//     settings: <line>              the settings file holds <line>
//     settings-lacks: <text>        no settings line contains <text>
//     file: <path> missing          nothing stands at <path>
//     file: <path> link             a symbolic link stands at <path>
//     file: <path> folder           a folder stands at <path>
//     file: <path> regular [bytes-of <source>] [mode <octal>]
//                                   a regular file (not a link) at <path>,
//                                   with the bytes of <source> (a path inside
//                                   the plug-in folder) and that mode
// Paths are as the plug-in names them, taken under a fresh temp root that
// holds the plug-in folder, /lib, /usr/lib, /etc/enigma2 and the Estuary
// menu-icon folder. Exit 0 when every check holds; 1 with the reasons
// otherwise; 2 for a malformed case file.

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Relative to the temp root; the given plug-in folder is copied here, and bytes-of sources are
// looked up under it.
constexpr const char* kPluginFolder = "usr/lib/enigma2/python/Plugins/Extensions/Corvexin";

// One parsed case file: the setup steps in order and every expectation, each list kept in file
// order. has_exact marks whether any "=" line appeared, so a case without one puts no bound on
// stdout as a whole.
struct Case {
    std::vector<std::string> setup;
    std::string args;
    int exit_code = 0;
    std::vector<std::string> in_order;
    std::vector<std::string> exact;
    bool has_exact = false;
    std::vector<std::pair<int, std::string>> counts;
    std::vector<std::string> absent;
    std::vector<std::string> stderr_has;
    std::vector<std::string> settings_has;
    std::vector<std::string> settings_lacks;
    std::vector<std::string> files;
};

// Drops the first `prefix` characters and then any leading spaces (not tabs); after("exit:  3", 5)
// gives "3".
std::string after(const std::string& line, std::size_t prefix) {
    std::string rest = line.substr(prefix);
    while (!rest.empty() && rest.front() == ' ') rest.erase(0, 1);
    return rest;
}

bool starts(const std::string& line, const char* prefix) { return line.rfind(prefix, 0) == 0; }

Case parseCase(const fs::path& file) {
    std::ifstream in(file);
    if (!in) throw std::runtime_error("cannot read " + file.string());
    Case c;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        // Only a line starting with '#' is a comment; a line of spaces is not empty and falls
        // through to "not understood".
        if (line.empty() || line[0] == '#') continue;
        // Only the one space after '>' is dropped, so further leading spaces stay part of the
        // expected line; a bare ">" expects an empty line.
        if (starts(line, "> ") || line == ">") {
            c.in_order.push_back(line.size() > 2 ? line.substr(2) : "");
        } else if (starts(line, "= ") || line == "=") {
            c.exact.push_back(line.size() > 2 ? line.substr(2) : "");
            c.has_exact = true;
        } else if (starts(line, "setup:")) {
            c.setup.push_back(after(line, 6));
        } else if (starts(line, "args:")) {
            c.args = after(line, 5);
        } else if (starts(line, "exit:")) {
            // std::stoi throws on a non-number; main reports that as a malformed file, exit 2.
            c.exit_code = std::stoi(after(line, 5));
        } else if (starts(line, "count:")) {
            const std::string rest = after(line, 6);
            const std::size_t space = rest.find(' ');
            if (space == std::string::npos) throw std::runtime_error(file.string() + ":" + std::to_string(number) + ": count: <n> <line>");
            // The count is the text before the first space, and the line is everything after that
            // space, spaces included.
            c.counts.emplace_back(std::stoi(rest.substr(0, space)), rest.substr(space + 1));
        } else if (starts(line, "absent:")) {
            c.absent.push_back(after(line, 7));
        } else if (starts(line, "stderr:")) {
            c.stderr_has.push_back(after(line, 7));
        } else if (starts(line, "settings-lacks:")) {
            c.settings_lacks.push_back(after(line, 15));
        } else if (starts(line, "file:")) {
            c.files.push_back(after(line, 5));
        } else if (starts(line, "settings:")) {
            c.settings_has.push_back(after(line, 9));
        } else {
            throw std::runtime_error(file.string() + ":" + std::to_string(number) + ": not understood: " + line);
        }
    }
    return c;
}

// A missing file reads as empty text, since the stream then gives nothing.
std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Splits at line breaks; a final line break adds no empty line, so "a\nb\n" gives two lines.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) result.push_back(line);
    return result;
}

// Only a backslash followed by n is replaced; any other backslash stays as it is.
std::string unescape(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
            out += '\n';
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// relative_path drops the leading "/", so "/lib/x" becomes <root>/lib/x; joining an absolute path
// would replace root instead.
fs::path under(const fs::path& root, const std::string& path) { return root / fs::path(path).relative_path(); }

// Checks one "file:" directive against the tree under `root`; returns what
// does not hold, or nothing. Throws std::runtime_error for a malformed one.
std::vector<std::string> checkFile(const fs::path& root, const std::string& directive) {
    std::istringstream in(directive);
    std::string path;
    std::string kind;
    in >> path >> kind;
    std::string source;
    std::optional<unsigned> mode;
    // The remaining words come in name-value pairs, in any order; a later pair of the same name
    // wins.
    for (std::string word; in >> word;) {
        std::string value;
        if (!(in >> value)) throw std::runtime_error("file: '" + word + "' needs a value");
        if (word == "bytes-of") {
            source = value;
        } else if (word == "mode") {
            mode = static_cast<unsigned>(std::stoul(value, nullptr, 8));
        } else {
            throw std::runtime_error("file: unknown check '" + word + "'");
        }
    }
    if (kind != "missing" && kind != "link" && kind != "folder" && kind != "regular") {
        throw std::runtime_error("file: <path> missing|link|folder|regular ...");
    }
    if (kind != "regular" && (mode || !source.empty())) {
        throw std::runtime_error("file: bytes-of and mode go with regular only");
    }
    const fs::path target = under(root, path);
    // symlink_status does not follow a final link, so a link is reported as a link even when its
    // target is a regular file.
    const fs::file_status status = fs::symlink_status(target);
    const auto name = [](fs::file_type type) -> std::string {
        switch (type) {
            case fs::file_type::not_found: return "missing";
            case fs::file_type::symlink: return "link";
            case fs::file_type::regular: return "regular";
            case fs::file_type::directory: return "folder";
            default: return "special file";
        }
    };
    // A kind mismatch returns at once, so bytes and mode are only compared on an entry of the
    // expected kind.
    if (name(status.type()) != kind) return {path + ": " + name(status.type()) + ", expected " + kind};
    std::vector<std::string> wrong;
    // A missing source reads as empty, so it only matches an empty target.
    if (!source.empty() && slurp(target) != slurp(under(root, kPluginFolder) / source)) {
        wrong.push_back(path + ": bytes differ from " + source);
    }
    if (mode) {
        // perms::mask keeps the twelve low mode bits, so mode 4755 and 755 are told apart.
        const auto actual = static_cast<unsigned>(status.permissions() & fs::perms::mask);
        if (actual != *mode) {
            std::ostringstream text;
            // Both modes are shown in octal, as written in the case file.
            text << path << ": mode " << std::oct << actual << ", expected " << *mode;
            wrong.push_back(text.str());
        }
    }
    return wrong;
}

void applySetup(const fs::path& root, const std::string& step) {
    std::istringstream in(step);
    std::string verb;
    std::string path;
    in >> verb;
    if (verb == "settings") {
        std::string line;
        // The rest of the step after "settings", its leading spaces dropped, is appended as one
        // line; the folder exists because main makes etc/enigma2 first.
        std::getline(in, line);
        std::ofstream(root / "etc/enigma2/settings", std::ios::app) << after(line, 0) << "\n";
        return;
    }
    in >> path;
    std::string rest;
    std::getline(in, rest);
    // rest keeps inner spaces, so a link target or written text may contain them; a path cannot.
    rest = after(rest, 0);
    const fs::path target = under(root, path);
    if (verb == "link") {
        fs::create_directories(target.parent_path());
        // Removal comes first because create_symlink fails on an existing entry; fs::remove throws
        // on a non-empty folder.
        fs::remove(target);
        fs::create_symlink(rest, target);
    } else if (verb == "write") {
        fs::create_directories(target.parent_path());
        std::ofstream(target, std::ios::binary | std::ios::trunc) << unescape(rest);
    } else if (verb == "folder") {
        fs::create_directories(target);
    } else if (verb == "remove") {
        fs::remove(target);
    } else {
        throw std::runtime_error("setup: unknown step '" + verb + "'");
    }
}

// A temp root for this runner only, removed with all its content on destruction; remove_all errors
// are ignored so destruction never throws.
class TempRoot {
public:
    TempRoot() {
        std::string pattern = (fs::temp_directory_path() / "corvexin-case-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempRoot() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    TempRoot(const TempRoot&) = delete;
    TempRoot& operator=(const TempRoot&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Wraps in single quotes for the shell; each embedded quote becomes '\'' (close, escaped quote,
// reopen), so it's becomes 'it'\''s'.
std::string quoted(const std::string& text) {
    std::string q = "'";
    for (char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

}  // namespace

int main(int argc, char** argv) {
    // Exit 2 is kept for usage and malformed-case errors, leaving 1 for failed checks.
    if (argc != 4) {
        std::cerr << "usage: case_runner <program> <plug-in folder> <file.case>\n";
        return 2;
    }
    const std::string program = argv[1];
    const fs::path plugin_folder = argv[2];
    const fs::path case_file = argv[3];
    Case c;
    try {
        c = parseCase(case_file);
    } catch (const std::exception& error) {
        std::cerr << error.what() << "\n";
        return 2;
    }

    TempRoot root;
    fs::create_directories(root.path() / kPluginFolder);
    // Copies the plug-in folder's content into kPluginFolder under the root, so its files stand at
    // the plug-in path there.
    fs::copy(plugin_folder, root.path() / kPluginFolder, fs::copy_options::recursive);
    // These folders exist before any setup step, so neither the steps nor the program has to
    // create them.
    for (const char* folder : {"lib", "usr/lib", "etc/enigma2", "usr/share/enigma2/Estuary/menu/shift/icons"}) {
        fs::create_directories(root.path() / folder);
    }
    try {
        for (const std::string& step : c.setup) applySetup(root.path(), step);
    } catch (const std::exception& error) {
        std::cerr << case_file.string() << ": " << error.what() << "\n";
        return 2;
    }

    // The output files sit beside the root, not in it, so they never appear inside the root the
    // program works on.
    const fs::path out_file = root.path().string() + ".out";
    const fs::path err_file = root.path().string() + ".err";
    // c.args is pasted in unquoted, so the shell splits it as the args: line is described above.
    const std::string command = quoted(program) + " session --root " + quoted(root.path().string()) + " " + c.args +
                                " >" + quoted(out_file.string()) + " 2>" + quoted(err_file.string()) + " </dev/null";
    const int status = std::system(command.c_str());
    const int exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    const std::string out = slurp(out_file);
    const std::string err = slurp(err_file);
    fs::remove(out_file);
    fs::remove(err_file);
    const std::vector<std::string> out_lines = lines(out);
    // A missing settings file reads as empty, so settings: checks then fail and settings-lacks:
    // checks pass.
    const std::string settings = slurp(root.path() / "etc/enigma2/settings");
    const std::vector<std::string> settings_lines = lines(settings);

    std::vector<std::string> failures;
    if (exit_code != c.exit_code) {
        failures.push_back("exit code " + std::to_string(exit_code) + ", expected " + std::to_string(c.exit_code));
    }
    // at is the index just past the last match, so each expected line is searched only after the
    // previous one: for stdout a, b, c, expecting c then b fails at b.
    std::size_t at = 0;
    for (const std::string& expected : c.in_order) {
        std::size_t found = at;
        while (found < out_lines.size() && out_lines[found] != expected) ++found;
        if (found == out_lines.size()) {
            // The search position stays put after a miss, so later lines are still looked for from
            // the same place.
            failures.push_back("missing (in this order) from stdout line " + std::to_string(at + 1) + " on: " + expected);
        } else {
            at = found + 1;
        }
    }
    if (c.has_exact && out_lines != c.exact) {
        std::size_t i = 0;
        while (i < out_lines.size() && i < c.exact.size() && out_lines[i] == c.exact[i]) ++i;
        failures.push_back("stdout differs at line " + std::to_string(i + 1) + ": expected '" +
                           (i < c.exact.size() ? c.exact[i] : "<end>") + "', got '" +
                           (i < out_lines.size() ? out_lines[i] : "<end>") + "'");
    }
    for (const auto& [n, expected] : c.counts) {
        int seen = 0;
        for (const std::string& line : out_lines) seen += line == expected ? 1 : 0;
        if (seen != n) {
            failures.push_back(std::to_string(seen) + " times, expected " + std::to_string(n) + ": " + expected);
        }
    }
    for (const std::string& text : c.absent) {
        for (const std::string& line : out_lines) {
            if (line.find(text) != std::string::npos) failures.push_back("unexpected stdout line: " + line);
        }
    }
    for (const std::string& text : c.stderr_has) {
        if (err.find(text) == std::string::npos) failures.push_back("stderr lacks: " + text);
    }
    for (const std::string& expected : c.settings_has) {
        bool seen = false;
        // settings: needs a whole-line match, while settings-lacks: matches a substring anywhere
        // in a line.
        for (const std::string& line : settings_lines) seen = seen || line == expected;
        if (!seen) failures.push_back("settings file lacks: " + expected);
    }
    for (const std::string& text : c.settings_lacks) {
        for (const std::string& line : settings_lines) {
            if (line.find(text) != std::string::npos) failures.push_back("unexpected settings line: " + line);
        }
    }
    // File checks run last, after the program; a malformed file: directive is found only here, so
    // it exits 2 even though the program has already run.
    try {
        for (const std::string& directive : c.files) {
            for (std::string& wrong : checkFile(root.path(), directive)) failures.push_back(std::move(wrong));
        }
    } catch (const std::exception& error) {
        std::cerr << case_file.string() << ": " << error.what() << "\n";
        return 2;
    }

    // On failure, prints the command and every captured text for diagnosis; the temp root the
    // command names is removed when main returns.
    if (failures.empty()) return 0;
    std::cout << case_file.filename().string() << ": FAILED\n";
    for (const std::string& failure : failures) std::cout << "  " << failure << "\n";
    std::cout << "--- command\n" << command << "\n--- stdout\n" << out << "--- stderr\n" << err << "--- settings\n"
              << settings << "---\n";
    return 1;
}
