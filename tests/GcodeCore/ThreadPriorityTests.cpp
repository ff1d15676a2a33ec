/*
 * On Linux, lowers a worker thread's priority and checks that its nice value rises while the
 * calling thread's stays the same.
 */
#include "GcodeCore/ThreadPriority.h"

#include "tests/support/ThreadNice.h"

#include <gtest/gtest.h>

#include <thread>

namespace stratavue {
namespace {

#ifdef __linux__
using test::niceOfThisThread;

TEST(ThreadPriority, ALoweredThreadStaysBelowTheThreadThatMadeIt)
{
    const int mine = niceOfThisThread();
    int lowered = mine;
    bool saysLowered = false;
    std::thread worker([&] {
        lowerCurrentThreadPriority();
        lowerCurrentThreadPriority(); // a second call changes nothing
        lowered = niceOfThisThread();
        saysLowered = currentThreadPriorityLowered();
    });
    // The worker writes two captured locals, so they may be read only after the join.
    worker.join();
    EXPECT_GT(lowered, mine);
    EXPECT_TRUE(saysLowered);
    EXPECT_EQ(niceOfThisThread(), mine) << "the calling thread keeps its own priority";
    EXPECT_FALSE(currentThreadPriorityLowered());
}
#endif

} // namespace
} // namespace stratavue
