#pragma once

#include "GcodeCore/Duration.h"
#include "GcodeCore/MotionKinematics.h"
#include "GcodeCore/PrintJob.h"

#include <cstdint>
#include <optional>
#include <stop_token>

namespace stratavue {

// The print time to show: the slicer's declared time where the file has one, else the
// acceleration-limited re-timing of the moves. The reader's own clock (length ÷ feed rate) is
// never shown as the print's time: it only places the layers, and `scale` turns a time on that
// clock into a time of the shown duration. A plain value; any thread.
struct PrintDuration {
    using Source = PrintJob::DurationSource;

    Source source = Source::computed;
    // None while the re-timing runs, or when it could not be made (`failed`).
    std::optional<Seconds> total;
    // Shown seconds per second of the job's clock (its layers' start times and estimatedDuration).
    double scale = 1.0;
    bool failed = false;

    bool operator==(const PrintDuration&) const = default;

    // The duration of a job once its schedule is known: the declared time when the slicer gave
    // one, else the schedule's total; without a schedule a computed job's duration is pending.
    [[nodiscard]] static PrintDuration of(const PrintJob& job, const MotionKinematics::Schedule* schedule);
    [[nodiscard]] static PrintDuration of(const PrintJob& job,
                                          const std::optional<MotionKinematics::Schedule>& schedule);
    // A computed job's duration that will not come.
    [[nodiscard]] static PrintDuration unavailable(const PrintJob& job);
    // The whole duration at once, the schedule made on this thread when the job needs one: for work
    // that runs off any window. Throws Cancelled once stop is requested.
    [[nodiscard]] static PrintDuration computedNow(const PrintJob& job, const MotionKinematics::Limits& limits,
                                                   std::stop_token stop = {});

    bool isKnown() const { return total.has_value(); }
    // A time on the job's clock as a time of the shown duration; none while the total is unknown.
    std::optional<Seconds> shown(Seconds jobTime) const;
};

} // namespace stratavue
