#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

namespace stratavue::test {

// Continuous integration sets CI: there a missing OpenGL context, keyring or X server is a
// broken machine, not a reason to skip, since ctest would count the skip as a pass.
inline bool environmentIsRequired()
{
    const char* ci = std::getenv("CI");
    return ci && *ci && std::string_view(ci) != "0" && std::string_view(ci) != "false";
}

} // namespace stratavue::test

// Skips the test for a missing piece of the environment, or fails it under CI.
#define STRATAVUE_SKIP_WITHOUT_ENVIRONMENT(reason) \
    do { \
        if (::stratavue::test::environmentIsRequired()) \
            GTEST_FAIL() << "CI requires it: " << reason; \
        else \
            GTEST_SKIP() << reason; \
    } while (false)
