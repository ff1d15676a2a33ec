#include "GcodeCore/ArenaWorkerPriority.h"
#include "GcodeCore/ThreadPriority.h"

#include <tbb/parallel_for.h>

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <set>
#include <thread>

#ifdef __linux__
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace stratavue {
namespace {

#ifdef __linux__
int niceOfThisThread() { return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid())); }

// Runs a parallel loop whose iterations last long enough that every worker comes to take a share,
// and gives the nice values of the threads other than the caller that ran some.
std::set<int> helperNices()
{
    std::set<int> nices;
    std::mutex mutex;
    const std::thread::id caller = std::this_thread::get_id();
    tbb::parallel_for(0, 2000, [&](int) {
        if (std::this_thread::get_id() != caller) {
            const int nice = niceOfThisThread();
            const std::lock_guard lock(mutex);
            nices.insert(nice);
        }
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(50);
        while (std::chrono::steady_clock::now() < until) {
        }
    });
    return nices;
}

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

TEST(ThreadPriority, WorkRunBelowTheInterfaceLowersItsParallelHelpersToo)
{
    const int mine = niceOfThisThread();
    std::set<int> helpers;
    int own = mine;
    std::thread worker([&] {
        runBelowInterface([&] {
            own = niceOfThisThread();
            helpers = helperNices();
        });
    });
    worker.join();
    EXPECT_GT(own, mine);
    for (const int nice : helpers) {
        EXPECT_GT(nice, mine) << "a TBB worker helped the lowered thread at the interface's priority";
    }
}

TEST(ThreadPriority, AnArenaUsedByALoweredThreadLowersItsWorkers)
{
    const int mine = niceOfThisThread();
    std::set<int> nices;
    std::thread owner([&] {
        lowerCurrentThreadPriority();
        tbb::task_arena arena(4);
        const ArenaWorkerPriority workers(arena);
        arena.execute([&] { nices = helperNices(); });
    });
    owner.join();
    EXPECT_FALSE(nices.empty()) << "no worker took a share of the arena's loop";
    for (const int nice : nices) {
        EXPECT_GT(nice, mine);
    }
}
#endif

TEST(ThreadPriority, AnArenaUsedByAThreadOfFullPriorityIsNotObserved)
{
    // A command-line run keeps its workers' priority: the observer stays off.
    std::thread owner([] {
        tbb::task_arena arena(2);
        const ArenaWorkerPriority workers(arena);
        EXPECT_FALSE(workers.is_observing());
    });
    owner.join();
    std::thread lowered([] {
        lowerCurrentThreadPriority();
        tbb::task_arena arena(2);
        const ArenaWorkerPriority workers(arena);
        EXPECT_TRUE(workers.is_observing());
    });
    lowered.join();
}

} // namespace
} // namespace stratavue
