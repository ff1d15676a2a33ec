/*
 * Runs the kinematic scheduler in a task arena and hands back its result once execute returns.
 */
#include "Stratavue/Player/BackgroundKinematics.h"

#include "GcodeCore/MotionKinematics.h"

#include <tbb/info.h>
#include <tbb/task_arena.h>

#include <algorithm>

namespace stratavue {

MotionKinematics::Schedule backgroundSchedule(const PrintJob& job, const MotionKinematics::Limits& limits,
                                              std::stop_token stop)
{
    const int cores = tbb::info::default_concurrency();
    // On a single core the subtraction gives 0, so the floor keeps one slot.
    tbb::task_arena arena(std::max(cores - 1, 1));
    return arena.execute([&] { return MotionKinematics::schedule(job, limits, stop); });
}

} // namespace stratavue
