#pragma once

#include <string>

#include "host/error.h"

namespace corvexin::test_support {

// The text of the OsError that `call` throws ("" when it throws none).
template <typename Call>
std::string errorOf(Call call) {
    try {
        call();
    } catch (const host::OsError& error) {
        return error.what();
    }
    return "";
}

}  // namespace corvexin::test_support
