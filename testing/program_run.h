#pragma once

#include <string>

namespace corvexin::test_support {

// What a program run by a test left behind.
struct ProgramRun {
    int exit_code = -1;  // -1 when the program did not exit by itself
    std::string out;
    std::string err;
};

// Runs `program` through the shell with `arguments` (already quoted as the
// shell needs), standard input from /dev/null. Its output passes through
// temp files that are gone again when this returns.
ProgramRun runProgram(const std::string& program, const std::string& arguments);

}  // namespace corvexin::test_support
