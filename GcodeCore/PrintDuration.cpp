#include "GcodeCore/PrintDuration.h"

#include <cmath>

namespace stratavue {

PrintDuration PrintDuration::of(const PrintJob& job, const MotionKinematics::Schedule* schedule)
{
    if (job.durationSource == Source::slicer) {
        // The reader already scaled the layers' start times to the declared time.
        return {.source = Source::slicer, .total = job.estimatedDuration, .scale = 1.0};
    }
    if (!schedule) {
        return {.source = Source::computed, .total = std::nullopt, .scale = 1.0};
    }
    const double clock = job.estimatedDuration.count();
    const double total = schedule->total.count();
    // A clock of zero (moves without feed rate) gives no proportion: the layers then stay where
    // the reader put them.
    const double scale = clock > 0.0 && std::isfinite(total) && total > 0.0 ? total / clock : 1.0;
    return {.source = Source::computed, .total = schedule->total, .scale = scale};
}

PrintDuration PrintDuration::of(const PrintJob& job, const std::optional<MotionKinematics::Schedule>& schedule)
{
    return of(job, schedule ? &*schedule : nullptr);
}

PrintDuration PrintDuration::unavailable(const PrintJob& job)
{
    PrintDuration duration = of(job, nullptr);
    duration.failed = !duration.total.has_value();
    return duration;
}

PrintDuration PrintDuration::computedNow(const PrintJob& job, const MotionKinematics::Limits& limits,
                                         std::stop_token stop)
{
    if (job.durationSource == Source::slicer) {
        return of(job, nullptr);
    }
    const MotionKinematics::Schedule timed = MotionKinematics::schedule(job, limits, std::move(stop));
    return of(job, &timed);
}

std::optional<Seconds> PrintDuration::shown(Seconds jobTime) const
{
    if (!total) {
        return std::nullopt;
    }
    return Seconds{jobTime.count() * scale};
}

} // namespace stratavue
