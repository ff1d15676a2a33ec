/*
 * Checks the constructing thread's priority once, and if it is lowered lets TBB report each thread
 * entering the arena.
 */
#include "GcodeCore/ArenaWorkerPriority.h"

#include "GcodeCore/ThreadPriority.h"

namespace stratavue {

ArenaWorkerPriority::ArenaWorkerPriority(tbb::task_arena& arena) : tbb::task_scheduler_observer(arena)
{
    if (currentThreadPriorityLowered()) {
        observe(true);
    }
}

ArenaWorkerPriority::ArenaWorkerPriority()
{
    if (currentThreadPriorityLowered()) {
        observe(true);
    }
}

// Stops the callbacks while the derived part still exists, so none runs on a half-destroyed
// object.
ArenaWorkerPriority::~ArenaWorkerPriority() { observe(false); }

void ArenaWorkerPriority::on_scheduler_entry(bool isWorker)
{
    if (isWorker) {
        lowerCurrentThreadPriority();
    }
}

} // namespace stratavue
