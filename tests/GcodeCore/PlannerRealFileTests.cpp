// The planned duration of real slicer output against the slicer's own figure, each file read with
// its time comments taken out so that nothing of the slicer's estimate reaches the planner.
#include "GcodeCore/GcodeParser.h"
#include "GcodeCore/MotionKinematics.h"

#include "tests/support/Fixtures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

using namespace stratavue;

namespace {

// The text without its comment lines that speak of time (";TIME:", "estimated printing time", …).
std::vector<std::byte> withoutTimeComments(const std::vector<std::byte>& bytes)
{
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    std::string kept;
    kept.reserve(text.size());
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        end = end == std::string_view::npos ? text.size() : end + 1;
        const std::string_view line = text.substr(start, end - start);
        std::string lower(line);
        for (char& c : lower) {
            c = char(std::tolower(static_cast<unsigned char>(c)));
        }
        const bool timeComment = !line.empty() && line.front() == ';' && lower.find("time") != std::string::npos;
        if (!timeComment) {
            kept.append(line);
        }
        start = end;
    }
    const auto* begin = reinterpret_cast<const std::byte*>(kept.data());
    return {begin, begin + kept.size()};
}

} // namespace

TEST(PlannerRealFiles, PlannedDurationIsNearTheSlicersOwn)
{
    struct Case {
        const char* file;
        double slicerSeconds;
        double printer;   // the application's printer acceleration (its default)
        double tolerance; // of the ratio to 1
    };
    const Case cases[] = {
        {"cube-prusaslicer-0.2mm.gcode", 1727, 2500, 0.10},
        {"bracket-prusaslicer-0.2mm.gcode", 3392, 2500, 0.10},
        {"bracket-prusaslicer-0.2mm-supports.gcode", 4012, 2500, 0.10},
        {"bracket60-prusaslicer-0.2mm-sequential.gcode", 3942, 2500, 0.10},
        {"cube-cura-0.2mm.gcode", 1542, 2500, 0.10},
        {"bracket-cura-0.2mm-supports.gcode", 5644, 2500, 0.10},
        // Cura names no limit in the file and timed it at the acceleration of its own definition of
        // the printer, a fifth of the application's default: 0.87 of its figure at that default.
        {"real-klipper/cura-5.9-klipper.gcode", 2848, 2500, 0.14},
        // The same at the acceleration Cura timed it with: its Creality base definition's 500 mm/s².
        {"real-klipper/cura-5.9-klipper.gcode", 2848, 500, 0.10},
        {"real-klipper/creality-print-5.1-klipper.gcode", 2356, 2500, 0.10},
        {"real/mini_cube_prusaslicer2.6.0_mini.gcode", 1926, 2500, 0.10},
        {"real/mini_cube_prusaslicer2.8.1_mk4s.gcode", 221, 2500, 0.10},
    };
    std::string table = "file | slicer (s) | planned (s) | planned / slicer\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const auto bytes = withoutTimeComments(test::readWholeFile(test::fixturePath(c.file)));
        ASSERT_FALSE(bytes.empty());
        const PrintJob job = GcodeParser{}.parseSynchronously(std::span<const std::byte>(bytes), c.file);
        ASSERT_EQ(job.durationSource, PrintJob::DurationSource::computed);
        // The machine limits are the ones the reader found in the file's configuration block.
        const double planned = MotionKinematics::schedule(job, MotionKinematics::Limits(c.printer)).total.count();
        const double ratio = planned / c.slicerSeconds;
        char row[256];
        std::snprintf(row, sizeof row, "%s at %.0f mm/s² | %.0f | %.0f | %.3f\n", c.file, c.printer, c.slicerSeconds,
                      planned, ratio);
        table += row;
        EXPECT_NEAR(ratio, 1.0, c.tolerance);
    }
    std::printf("%s", table.c_str());
}

// The planned duration of prints for Klipper printers against what Klipper's own planner makes of
// them in its batch mode, given the limits the planner uses for the file (the configurations and
// the command are in the fixtures' klipper-batch folder). Heating waits take no time in either.
TEST(PlannerRealFiles, PlannedDurationIsWithinOnePercentOfKlippersOwn)
{
    struct Case {
        const char* file;
        double printer;        // the application's printer acceleration, mm/s²
        double klipperSeconds; // the end of the last move less the start of the first, in Klipper
    };
    const Case cases[] = {
        {"real-klipper/cura-5.9-klipper.gcode", 2500, 2471.792},
        {"real-klipper/cura-5.9-klipper.gcode", 500, 2905.683},
        {"real-klipper/creality-print-5.1-klipper.gcode", 2500, 2262.167},
        {"klipper-batch/cube-prusaslicer-klipper.gcode", 2500, 1692.946},
        {"klipper-batch/bracket-cura-klipper.gcode", 2500, 4398.095},
    };
    std::string table = "file | Klipper (s) | planned (s) | planned / Klipper\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const auto bytes = withoutTimeComments(test::readWholeFile(test::fixturePath(c.file)));
        ASSERT_FALSE(bytes.empty());
        const PrintJob job = GcodeParser{}.parseSynchronously(std::span<const std::byte>(bytes), c.file);
        const double planned = MotionKinematics::schedule(job, MotionKinematics::Limits(c.printer)).total.count();
        const double ratio = planned / c.klipperSeconds;
        char row[256];
        std::snprintf(row, sizeof row, "%s at %.0f mm/s² | %.3f | %.3f | %.4f\n", c.file, c.printer, c.klipperSeconds,
                      planned, ratio);
        table += row;
        EXPECT_NEAR(ratio, 1.0, 0.01);
    }
    std::printf("%s", table.c_str());
}
