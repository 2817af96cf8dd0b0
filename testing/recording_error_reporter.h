#pragma once

// Error reporters for tests: one that keeps every report, and one for tests
// in which the host must report nothing.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "standin/main_loop.h"

namespace corvexin::test_support {

// Keeps every report as "<entry point>: <error>", in order.
class RecordingErrorReporter final : public host::ErrorReporter {
public:
    void report(std::string_view entry_point, std::string_view error) override {
        reports.push_back(std::string(entry_point) + ": " + std::string(error));
    }
    std::vector<std::string> reports;
};

// Any report fails the running test, naming the entry point and the error.
class NoReports final : public host::ErrorReporter {
public:
    void report(std::string_view entry_point, std::string_view error) override {
        ADD_FAILURE() << "reported: " << entry_point << ": " << error;
    }
};

}  // namespace corvexin::test_support
