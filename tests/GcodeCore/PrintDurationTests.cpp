/*
 * Checks which duration is shown for a job and how layer start times are fitted to it. Short
 * G-code texts are parsed into jobs, a motion schedule is computed for them, and both are combined
 * into a print duration. A time declared in the G-code is kept, while a time computed by the
 * reader gives way to the schedule's total. The last test covers stopping that computation.
 */
#include "GcodeCore/Cancelled.h"
#include "GcodeCore/GcodeParser.h"
#include "GcodeCore/PrintDuration.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace stratavue;

namespace {

PrintJob parsed(const std::string& text)
{
    std::vector<std::byte> bytes(text.size());
    std::memcpy(bytes.data(), text.data(), text.size());
    return GcodeParser().parseSynchronously(std::span<const std::byte>(bytes), std::filesystem::path("print.gcode"));
}

// Two layers of 100 mm moves at 50 mm/s: 4 s on the reader's clock, longer once the moves
// have to speed up and slow down.
const std::string twoLayers = "G28\nG90\nM82\n"
                              ";LAYER:0\nG1 Z0.2 F3000\nG1 X100 Y0 E5 F3000\nG1 X0 Y0 E10\n"
                              ";LAYER:1\nG1 Z0.4 F3000\nG1 X100 Y0 E15 F3000\nG1 X0 Y0 E20\n";

} // namespace

TEST(PrintDuration, ADeclaredTimeIsShownAsItIs)
{
    const PrintJob job = parsed(";TIME:600\n" + twoLayers);
    ASSERT_EQ(job.durationSource, PrintJob::DurationSource::slicer);
    const auto schedule = MotionKinematics::schedule(job, MotionKinematics::Limits{}, {});
    // The cast gives both list elements the same pointer type; a bare nullptr would stop the
    // list's type from being deduced. Both passes expect the same result, so a schedule changes
    // nothing here.
    for (const MotionKinematics::Schedule* given :
         {static_cast<const MotionKinematics::Schedule*>(nullptr), &schedule}) {
        const PrintDuration duration = PrintDuration::of(job, given);
        EXPECT_EQ(duration.source, PrintDuration::Source::slicer);
        EXPECT_EQ(duration.total, Seconds{600.0});
        EXPECT_DOUBLE_EQ(duration.scale, 1.0);
        EXPECT_EQ(duration.shown(Seconds{300.0}), Seconds{300.0});
    }
}

TEST(PrintDuration, AComputedTimeWaitsForTheScheduleAndNeverShowsTheReadersClock)
{
    const PrintJob job = parsed(twoLayers);
    ASSERT_EQ(job.durationSource, PrintJob::DurationSource::computed);
    ASSERT_GT(job.estimatedDuration.count(), 0.0);

    // Without a schedule the duration is pending: not known, yet not failed either, and even a
    // layer's start time has no value to show.
    const PrintDuration pending = PrintDuration::of(job, std::nullopt);
    EXPECT_FALSE(pending.isKnown());
    EXPECT_FALSE(pending.failed);
    EXPECT_EQ(pending.shown(job.layers[1].startTime), std::nullopt);

    const auto schedule = MotionKinematics::schedule(job, MotionKinematics::Limits(500.0), {});
    const PrintDuration known = PrintDuration::of(job, schedule);
    EXPECT_EQ(known.source, PrintDuration::Source::computed);
    EXPECT_EQ(known.total, schedule.total);
    EXPECT_GT(schedule.total, job.estimatedDuration); // acceleration takes time
    // The layers' start times are scaled to the shown duration as to a declared one.
    const Seconds end = *known.shown(job.estimatedDuration);
    // The reader's full time must land on the schedule's total, and other times move in
    // proportion. If the reader had 8 s and the schedule 10 s, a layer starting at 4 s would be
    // shown at 5 s.
    EXPECT_NEAR(end.count(), schedule.total.count(), 1e-9);
    const Seconds second = *known.shown(job.layers[1].startTime);
    EXPECT_NEAR(second.count() / end.count(), job.layers[1].startTime / job.estimatedDuration, 1e-12);

    EXPECT_EQ(PrintDuration::computedNow(job, MotionKinematics::Limits(500.0)), known);
    // Failed is what tells this state from the pending one above, since neither is known.
    EXPECT_TRUE(PrintDuration::unavailable(job).failed);
    EXPECT_FALSE(PrintDuration::unavailable(job).isKnown());
}

TEST(PrintDuration, AJobWithoutAClockKeepsItsLayersWhereTheyAre)
{
    PrintJob job;
    job.durationSource = PrintJob::DurationSource::computed;
    MotionKinematics::Schedule schedule;
    schedule.total = Seconds{12.0};
    // The job was given no estimate to divide by, so the scale stays 1 while the total still comes
    // from the schedule.
    const PrintDuration duration = PrintDuration::of(job, schedule);
    EXPECT_EQ(duration.total, Seconds{12.0});
    EXPECT_DOUBLE_EQ(duration.scale, 1.0);
}

TEST(PrintDuration, AStoppedComputationEndsInCancelled)
{
    const PrintJob job = parsed(twoLayers);
    std::stop_source stop;
    // Stopping before the call makes the outcome independent of timing.
    stop.request_stop();
    EXPECT_THROW((void)PrintDuration::computedNow(job, MotionKinematics::Limits{}, stop.get_token()), Cancelled);
    // A declared time needs no schedule, so nothing is stopped.
    const PrintJob declared = parsed(";TIME:600\n" + twoLayers);
    EXPECT_EQ(PrintDuration::computedNow(declared, MotionKinematics::Limits{}, stop.get_token()).total, Seconds{600.0});
}
