#pragma once

// An error reporter for tests in which the host must report nothing: any
// report fails the running test, naming the entry point and the error.

#include <gtest/gtest.h>

#include <string_view>

#include "host/main_loop.h"

namespace corvexin::test_support {

class NoReports final : public host::ErrorReporter {
public:
    void report(std::string_view entry_point, std::string_view error) override {
        ADD_FAILURE() << "reported: " << entry_point << ": " << error;
    }
};

}  // namespace corvexin::test_support
