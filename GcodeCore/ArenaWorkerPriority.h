#pragma once

#include <tbb/task_arena.h>
#include <tbb/task_scheduler_observer.h>

namespace stratavue {

// TBB's worker threads, shared by every arena of the process, take the priority of the work they
// help: made by a thread lowered below the interface (ThreadPriority.h), this lowers each worker that
// comes to run the tasks of an arena while it lives, for good (a worker lowered here stays lowered in
// the other arenas). Made by any other thread, it does nothing, so that a command-line run keeps its
// whole priority. Made and destroyed on one thread, around the arena's use.
class ArenaWorkerPriority final : public tbb::task_scheduler_observer {
public:
    explicit ArenaWorkerPriority(tbb::task_arena& arena);
    // The calling thread's own (implicit) arena: the one its parallel loops run in.
    ArenaWorkerPriority();
    ArenaWorkerPriority(const ArenaWorkerPriority&) = delete;
    ArenaWorkerPriority& operator=(const ArenaWorkerPriority&) = delete;
    ~ArenaWorkerPriority() override;

    void on_scheduler_entry(bool isWorker) override;
};

} // namespace stratavue
