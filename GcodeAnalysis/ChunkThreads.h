#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <span>

namespace stratavue {

// Runs the chunks of one analysis on threads of the analysis's own: the calling thread and helpers
// made for the run and joined before it returns, each at the calling thread's priority. Never on
// TBB's workers, which every parallel loop of the process shares: a worker lowered for an analysis
// cannot be raised again without privileges, and the window's own loops would then wait on it.
// Copies share one bound on helpers, so that runs at once never use more threads than asked.
class ChunkThreads {
public:
    using Task = std::function<void()>;

    // At most threadCount threads at once over every run, the callers included (at least one).
    explicit ChunkThreads(int threadCount);

    // Runs every task exactly once, on the calling thread and the helpers it can get, and returns
    // when all have returned. The first exception a task throws stops the tasks not yet started and
    // is thrown here once every thread is done. A helper the system cannot make leaves its share
    // to the others.
    void run(std::span<const Task> tasks) const;

private:
    struct Helpers {
        std::mutex mutex;
        int free = 0; // helpers no run holds
    };
    class Lease;

    std::shared_ptr<Helpers> helpers_;
};

} // namespace stratavue
