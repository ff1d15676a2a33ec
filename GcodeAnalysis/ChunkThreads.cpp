#include "GcodeAnalysis/ChunkThreads.h"

#include "GcodeCore/ThreadPriority.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <limits>
#include <system_error>
#include <thread>
#include <vector>

namespace stratavue {

namespace {

// The tasks of one run, taken in turn by every thread that works on them.
class TaskQueue {
public:
    explicit TaskQueue(std::span<const ChunkThreads::Task> tasks) : tasks_(tasks) {}

    // Runs tasks until none is left or one has failed.
    void work()
    {
        while (!failed_.load(std::memory_order_acquire)) {
            const std::size_t index = next_.fetch_add(1, std::memory_order_relaxed);
            if (index >= tasks_.size()) {
                return;
            }
            try {
                tasks_[index]();
            } catch (...) {
                const std::lock_guard lock(mutex_);
                if (!failure_) {
                    failure_ = std::current_exception();
                }
                failed_.store(true, std::memory_order_release);
            }
        }
    }

    // Throws the first failure, once every thread is done.
    void rethrow() const
    {
        if (failure_) {
            std::rethrow_exception(failure_);
        }
    }

private:
    std::span<const ChunkThreads::Task> tasks_;
    std::atomic<std::size_t> next_{0};
    std::atomic<bool> failed_{false};
    std::mutex mutex_;
    std::exception_ptr failure_;
};

} // namespace

// Helpers taken from the shared bound for one run, given back when it ends.
class ChunkThreads::Lease {
public:
    Lease(Helpers& helpers, int wanted) : helpers_(helpers)
    {
        const std::lock_guard lock(helpers_.mutex);
        count_ = std::clamp(wanted, 0, helpers_.free);
        helpers_.free -= count_;
    }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    ~Lease()
    {
        const std::lock_guard lock(helpers_.mutex);
        helpers_.free += count_;
    }

    int count() const { return count_; }

private:
    Helpers& helpers_;
    int count_ = 0;
};

ChunkThreads::ChunkThreads(int threadCount) : helpers_(std::make_shared<Helpers>())
{
    helpers_->free = std::max(threadCount, 1) - 1;
}

void ChunkThreads::run(std::span<const Task> tasks) const
{
    if (tasks.empty()) {
        return;
    }
    TaskQueue queue(tasks);
    // One task per thread at most: the caller takes part.
    const Lease lease(*helpers_,
                      int(std::min<std::size_t>(tasks.size() - 1, std::size_t(std::numeric_limits<int>::max()))));
    // A helper is made at its maker's priority on Linux; it is lowered explicitly too, so that it says
    // so to what it runs, and where a thread does not inherit its maker's.
    const bool lowered = currentThreadPriorityLowered();
    {
        std::vector<std::jthread> threads;
        threads.reserve(std::size_t(lease.count()));
        for (int i = 0; i < lease.count(); ++i) {
            try {
                threads.emplace_back([&queue, lowered] {
                    if (lowered) {
                        lowerCurrentThreadPriority();
                    }
                    queue.work();
                });
            } catch (const std::system_error&) {
                break; // no more threads now: the others share the tasks
            }
        }
        queue.work();
    } // every helper joined
    queue.rethrow();
}

} // namespace stratavue
