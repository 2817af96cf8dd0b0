/*
 * Runs a program through the shell with its standard output and error sent to two files in a fresh
 * temp folder, then reads both back into a ProgramRun and removes the folder. When the temp folder
 * cannot be made, the result is a default ProgramRun: exit code -1 and both texts empty.
 */
#include "testing/program_run.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace corvexin::test_support {
namespace {

std::string slurpAndRemove(const std::filesystem::path& path) {
    std::stringstream text;
    {
        std::ifstream in(path, std::ios::binary);
        text << in.rdbuf();
    }
    std::filesystem::remove(path);
    return text.str();
}

}  // namespace

ProgramRun runProgram(const std::string& program, const std::string& arguments) {
    std::string pattern = (std::filesystem::temp_directory_path() / "corvexin-run-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return {};
    const std::filesystem::path folder = pattern;
    const std::filesystem::path out = folder / "out";
    const std::filesystem::path err = folder / "err";
    const std::string command =
        "'" + program + "' " + arguments + " >'" + out.string() + "' 2>'" + err.string() + "' </dev/null";
    const int status = std::system(command.c_str());
    ProgramRun run;
    // Any end other than a normal exit of the shell gives -1.
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = slurpAndRemove(out);
    run.err = slurpAndRemove(err);
    std::filesystem::remove_all(folder);
    return run;
}

}  // namespace corvexin::test_support
