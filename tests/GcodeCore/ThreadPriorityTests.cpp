#include "GcodeCore/ThreadPriority.h"

#include <gtest/gtest.h>

#include <thread>

#ifdef __linux__
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace stratavue {
namespace {

#ifdef __linux__
int niceOfThisThread() { return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid())); }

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
    worker.join();
    EXPECT_GT(lowered, mine);
    EXPECT_TRUE(saysLowered);
    EXPECT_EQ(niceOfThisThread(), mine) << "the calling thread keeps its own priority";
    EXPECT_FALSE(currentThreadPriorityLowered());
}
#endif

} // namespace
} // namespace stratavue
