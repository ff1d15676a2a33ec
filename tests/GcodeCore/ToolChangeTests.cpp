// Filament changes take the time their slicer declares, in the reader's clock and in the planner's.
#include "GcodeCore/MotionKinematics.h"
#include "GcodeCore/PrintJob.h"

#include "tests/GcodeCore/GcodeTestSupport.h"
#include "tests/support/Fixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace stratavue;
using stratavue::testing::parseText;

namespace {

// Two layers of one 60 mm line each at 60 mm/s; `between` stands between them, after the first
// layer's marker's line, `atStart` before the first move.
std::string twoLayers(const std::string& atStart, const std::string& between, const std::string& declarations)
{
    return declarations + "M82\n" + atStart + ";LAYER_CHANGE\n;Z:0.2\nG1 Z0.2 F600\nG1 X60 E2 F3600\n" + between +
           ";LAYER_CHANGE\n;Z:0.4\nG1 Z0.4 F600\nG1 X0 E4 F3600\n";
}

// The same two layers with a change inside the first, between its lift and its line.
std::string changeInFirstLayer(const std::string& change, const std::string& declarations)
{
    return declarations + "M82\nT0\n;LAYER_CHANGE\n;Z:0.2\nG1 Z0.2 F600\n" + change +
           "G1 X60 E2 F3600\n;LAYER_CHANGE\n;Z:0.4\nG1 Z0.4 F600\nG1 X0 E4 F3600\n";
}

const std::string prusaSlicerTimes = "; filament_load_time = 12,10\n; filament_unload_time = 8,6\n";
const std::string bambuTimes = "; machine_load_filament_time = 29\n; machine_unload_filament_time = 28\n";

double seconds(const std::vector<ToolChange>& changes)
{
    double total = 0.0;
    for (const ToolChange& change : changes) {
        total += change.seconds;
    }
    return total;
}

} // namespace

TEST(ToolChange, EachChangeTakesTheDeclaredUnloadingAndLoading)
{
    struct Case {
        const char* name;
        std::string gcode;
        std::vector<double> changes; // seconds of each change, in order
    };
    const Case cases[] = {
        {"PrusaSlicer's MMU: the old filament's unloading and the new one's loading",
         twoLayers("T0\n", "; CP TOOLCHANGE START\nT1\n; CP TOOLCHANGE END\n", prusaSlicerTimes),
         {8.0 + 10.0}},
        {"the times declared after the moves, as PrusaSlicer writes them",
         twoLayers("T0\n", "T1\n", "") + prusaSlicerTimes,
         {8.0 + 10.0}},
        {"back to the first filament", twoLayers("T0\n", "T1\nT0\n", prusaSlicerTimes), {18.0, 6.0 + 12.0}},
        {"Bambu Studio's AMS: the machine's figures, whatever the filament",
         twoLayers("M620 S0A\nT0\nM621 S0A\n", "M620 S1A\nT1\nM621 S1A\n", bambuTimes),
         {57.0}},
        {"the first tool command selects the print's filament, even another than the first",
         twoLayers("M620 S1A\nT1\nM621 S1A\n", "", bambuTimes),
         {}},
        {"a command for the tool in place changes nothing", twoLayers("T0\n", "T0\n", bambuTimes), {}},
        {"Bambu's printer commands are no tools", twoLayers("T0\n", "T1000\nT255\nT1100\n", bambuTimes), {}},
        {"no declared time, no time", twoLayers("T0\n", "T1\n", ""), {}},
        {"a declared time of zero", twoLayers("T0\n", "T1\n", "; filament_load_time = 0,0\n"), {}},
        {"a list shorter than the tools gives the first filament's figure",
         twoLayers("T0\n", "T2\n", "; filament_load_time = 12\n; filament_unload_time = 8\n"),
         {20.0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PrintJob job = parseText(c.gcode);
        std::vector<double> changes;
        for (const ToolChange& change : job.toolChanges) {
            changes.push_back(change.seconds);
        }
        EXPECT_EQ(changes, c.changes);
    }
}

TEST(ToolChange, TheChangesTimeIsInTheClockTheLayersAndThePlan)
{
    const PrintJob plain = parseText(changeInFirstLayer("", bambuTimes));
    const PrintJob changed = parseText(changeInFirstLayer("M620 S1A\nT1\nM621 S1A\n", bambuTimes));
    ASSERT_EQ(changed.layers.size(), 2u);
    ASSERT_EQ(changed.toolChanges.size(), 1u);
    EXPECT_EQ(changed.toolChanges[0].from, 0);
    EXPECT_EQ(changed.toolChanges[0].to, 1);

    // The reader's clock: the layer after the change starts the change's time later.
    EXPECT_NEAR(changed.estimatedDuration.count() - plain.estimatedDuration.count(), 57.0, 1e-9);
    EXPECT_NEAR(changed.layers[0].startTime.count(), plain.layers[0].startTime.count(), 1e-9);
    EXPECT_NEAR(changed.layers[1].startTime.count() - plain.layers[1].startTime.count(), 57.0, 1e-9);

    // The planner: the change is fixed time of the layer it stands in, counted as travel.
    const auto before = MotionKinematics::schedule(plain);
    const auto after = MotionKinematics::schedule(changed);
    EXPECT_NEAR(after.total.count() - before.total.count(), 57.0, 1e-3);
    EXPECT_EQ(changed.toolChangeSeconds(), (std::vector<double>{57.0, 0.0}));
    EXPECT_NEAR(after.layerDurations[0].count() - before.layerDurations[0].count(), 57.0, 1e-3);
    EXPECT_NEAR(after.layerDurations[1].count(), before.layerDurations[1].count(), 1e-9);
    EXPECT_NEAR(after.byKind.at(SegmentKind::travel).count() - before.byKind.at(SegmentKind::travel).count(), 57.0,
                1e-3);
    EXPECT_EQ(seconds(changed.toolChanges), 57.0);
}

TEST(ToolChange, TheDeclaredTotalSpreadsOverLayersThatHoldTheChanges)
{
    // With the slicer's total, the layers' start times keep the proportion of the clock that holds
    // the changes: the layer after a long change starts late in the print.
    const std::string declared = "; estimated printing time (normal mode) = 2m 0s\n";
    const PrintJob job = parseText(changeInFirstLayer("T1\n", declared + bambuTimes));
    ASSERT_EQ(job.durationSource, PrintJob::DurationSource::slicer);
    ASSERT_EQ(job.layers.size(), 2u);
    EXPECT_GT(job.layers[1].startTime.count(), 110.0);
}

TEST(ToolChange, AMultiMaterialPrintComesToItsSlicersTime)
{
    const PrintJob job = GcodeParser().parseSynchronously(test::fixturePath("mmu-box-prusaslicer-0.2mm.gcode"), {});
    // 22 tool commands: the first selects the filament, each of the 21 others costs 12 + 12 s.
    ASSERT_EQ(job.toolChanges.size(), 21u);
    for (const ToolChange& change : job.toolChanges) {
        EXPECT_EQ(change.seconds, 24.0);
    }
    // PrusaSlicer's own estimate is 37m 17s; without the changes the moves take 0.77 of it.
    const double planned = MotionKinematics::schedule(job).total.count();
    EXPECT_NEAR(planned / 2'237.0, 1.0, 0.02);
}
