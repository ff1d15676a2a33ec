#include "GcodeCore/ChildProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>

namespace stratavue {
namespace {

using namespace std::chrono_literals;

TEST(ChildProcess, TellsHowTheWorkEnded)
{
    struct Case {
        const char* name;
        int (*work)();
        std::chrono::milliseconds limit;
        ChildOutcome expected;
    };
    const Case cases[] = {
        {"answered", [] { return 3; }, 60s, {3, 0, false}},
        {"ended by a signal", [] { return std::raise(SIGKILL), 0; }, 60s, {std::nullopt, SIGKILL, false}},
        // A library's own exit() is no answer of the work's (a sanitizer's leak check may run first).
        {"a library's exit", []() -> int { std::exit(1); }, 60s, {std::nullopt, 0, false}},
        {"still running at its limit",
         [] { return std::this_thread::sleep_for(60s), 0; },
         500ms,
         {std::nullopt, 0, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<ChildOutcome> outcome = runInChildProcess(c.work, c.limit);
        ASSERT_TRUE(outcome.has_value());
        EXPECT_EQ(*outcome, c.expected);
    }
}

} // namespace
} // namespace stratavue
