// The planned duration of real slicer output against the slicer's own figure, each file read with
// its time comments taken out so that nothing of the slicer's estimate reaches the planner.
#include "GcodeCore/GcodeParser.h"
#include "GcodeCore/HeaderReader.h"
#include "GcodeCore/MotionKinematics.h"
#include "GcodeCore/ParseError.h"

#include "tests/support/Fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using namespace stratavue;

namespace {

// Whether a comment line states the slicer's estimate (";TIME:", "; estimated printing time …",
// "; model printing time: …; total estimated time: …"). A setting that names a time
// ("; filament_load_time = 12", "; slow_down_layer_time = 5") declares a fact of the machine or
// the profile, as Cura's ";SETTING_3" block does, and stays.
bool statesEstimate(std::string_view line)
{
    if (line.empty() || line.front() != ';') {
        return false;
    }
    std::string lower(line);
    for (char& c : lower) {
        c = char(std::tolower(static_cast<unsigned char>(c)));
    }
    if (lower.find("time") == std::string::npos || lower.starts_with(";setting_3")) {
        return false;
    }
    const std::size_t equals = lower.find(" = ");
    const bool namesTimeSetting =
        equals != std::string::npos && lower.substr(0, equals).find("_time") != std::string::npos;
    return !namesTimeSetting;
}

// The model's time of a Bambu Studio header ("; model printing time: 1h 59m 1s; total estimated
// time: 2h 5m 25s"); none in a file without it.
std::optional<Seconds> modelPrintingTime(std::string_view text)
{
    constexpr std::string_view key = "; model printing time:";
    const auto at = text.find(key);
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    const auto value = text.substr(at + key.size());
    return HeaderReader::parseDuration(value.substr(0, value.find_first_of(";\n")));
}

// The text without its comment lines that state the slicer's estimate.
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
        if (!statesEstimate(line)) {
            kept.append(line);
        }
        start = end;
    }
    const auto* begin = reinterpret_cast<const std::byte*>(kept.data());
    return {begin, begin + kept.size()};
}

} // namespace

// Every fixture whose slicer declares a whole-print time, planned with that time's comments taken
// out, against the slicer's figure. A row names the printer acceleration the application plans it
// with (its default unless the row says why not) and what of the slicer's figure is not sound.
struct PlannerRow {
    const char* file; // under the fixtures folder
    double printer = MotionKinematics::Limits::fallbackAcceleration;
    double unsoundSeconds = 0.0;  // of the slicer's figure that no firmware spends
    const char* exempt = nullptr; // why the slicer's figure is no measure of the plan, where it is none
};

const PlannerRow plannerRows[] = {
    {"bracket-cura-0.2mm-supports.gcode"},
    {"bracket-prusaslicer-0.2mm-supports.gcode"},
    {"bracket-prusaslicer-0.2mm.gcode"},
    {"bracket60-prusaslicer-0.2mm-sequential.gcode"},
    {"cube-cura-0.2mm.gcode"},
    {"cube-prusaslicer-0.2mm.gcode"},
    {"mmu-box-prusaslicer-0.2mm.gcode"},
    {"community/benchy-prusaslicer2.3.3.gcode"},
    {"community/benchy-prusaslicer2.6.1.gcode"},
    {"community/benchy-prusaslicer2.7.1-mini.gcode"},
    {"community/puzzle-cura2.3.1.gcode"},
    // A RepRapFirmware print that gives its accelerations but no jerk: the printer's M566 lives in
    // its own config.g, and ideaMaker times it with the Raise3D profile's, which the file never says.
    {"community/top-ideamaker5.1.gcode", MotionKinematics::Limits::fallbackAcceleration, 0.0,
     "its firmware's jerk is in the printer's configuration, not in the file"},
    {"community/vase-prusaslicer2.7.4.gcode"},
    {"community/dogbone-cura5.0.0-um2.gcode"},
    {"community/eline-bambustudio1.8.4.gcode"},
    {"community/isocircle-prusaslicer2.6.1-mini.gcode"},
    {"community/opener-prusaslicer2.5.0.gcode"},
    {"community/plantsign-prusaslicer2.7.4.gcode"},
    {"community/screw-prusaslicer2.7.4.gcode"},
    {"community/tensilestrip-prusaslicer2.5.0.gcode"},
    {"community/star-prusaslicer2.5.0-anisoprint.gcode"},
    {"community/cubeform-prusaslicer2.5.2-anisoprint.gcode"},
    {"community/beams-prusaslicer2.5.2-anisoprint.gcode"},
    {"community/part-prusaslicer2.5.2-anisoprint.gcode"},
    // Cura names no limit in this file and timed it at its Creality base definition's 500 mm/s².
    {"community/part3-cura4.11-ender3.gcode", 500.0},
    {"examples/case.gcode"},
    {"examples/temperature-tower.gcode"},
    {"examples/tower.gcode"},
    {"examples/vase.gcode"},
    {"risks/bridge60-cura-0.2mm.gcode"},
    {"risks/bridge60-prusaslicer-0.2mm.gcode"},
    {"risks/cantilever15-prusaslicer-0.2mm-supports.gcode"},
    {"risks/cantilever15-prusaslicer-0.2mm.gcode"},
    {"risks/cone-tip-cura-0.2mm.gcode"},
    {"risks/cone-tip-prusaslicer-0.2mm.gcode"},
    {"risks/floating-cube-prusaslicer-0.15mm-supports.gcode"},
    {"risks/floating-cube-prusaslicer-0.15mm.gcode"},
    {"risks/floating-cube-prusaslicer-0.2mm-supports.gcode"},
    {"risks/floating-cube-prusaslicer-0.2mm.gcode"},
    {"risks/ramp70-cura-0.2mm-supports.gcode"},
    {"risks/ramp70-cura-0.2mm.gcode"},
    {"risks/ramp70-prusaslicer-0.2mm-supports.gcode"},
    {"risks/ramp70-prusaslicer-0.2mm.gcode"},
    {"risks/wedge75-cura-0.2mm-supports.gcode"},
    {"risks/wedge75-cura-0.2mm.gcode"},
    {"risks/wedge75-prusaslicer-0.2mm-supports.gcode"},
    {"risks/wedge75-prusaslicer-0.2mm.gcode"},
    {"risks/bridge60-cura-0.3mm.gcode"},
    {"risks/bridge60-prusaslicer-0.3mm.gcode"},
    {"risks/cantilever15-cura-0.2mm-supports.gcode"},
    {"risks/cantilever15-cura-0.2mm.gcode"},
    {"risks/cantilever15-cura-0.3mm-supports.gcode"},
    {"risks/cantilever15-cura-0.3mm.gcode"},
    {"risks/cantilever15-prusaslicer-0.3mm-supports.gcode"},
    {"risks/cantilever15-prusaslicer-0.3mm.gcode"},
    {"risks/cone-tip-cura-0.3mm.gcode"},
    {"risks/cone-tip-prusaslicer-0.3mm.gcode"},
    {"risks/fin-cura-0.2mm.gcode"},
    {"risks/fin-cura-0.3mm.gcode"},
    {"risks/fin-prusaslicer-0.2mm.gcode"},
    {"risks/fin-prusaslicer-0.3mm.gcode"},
    {"risks/floating-cube-cura-0.2mm-supports.gcode"},
    {"risks/floating-cube-cura-0.2mm.gcode"},
    {"risks/floating-cube-cura-0.3mm-supports.gcode"},
    {"risks/floating-cube-cura-0.3mm.gcode"},
    {"risks/floating-cube-prusaslicer-0.3mm-supports.gcode"},
    {"risks/floating-cube-prusaslicer-0.3mm.gcode"},
    {"risks/pin-cura-0.2mm.gcode"},
    {"risks/pin-cura-0.3mm.gcode"},
    {"risks/pin-prusaslicer-0.2mm.gcode"},
    {"risks/pin-prusaslicer-0.3mm.gcode"},
    {"risks/ramp70-cura-0.3mm-supports.gcode"},
    {"risks/ramp70-cura-0.3mm.gcode"},
    {"risks/ramp70-prusaslicer-0.3mm-supports.gcode"},
    {"risks/ramp70-prusaslicer-0.3mm.gcode"},
    {"risks/wedge75-cura-0.3mm-supports.gcode"},
    {"risks/wedge75-cura-0.3mm.gcode"},
    {"risks/wedge75-prusaslicer-0.3mm-supports.gcode"},
    {"risks/wedge75-prusaslicer-0.3mm.gcode"},
    {"klipper-batch/bracket-cura-klipper.gcode"},
    {"klipper-batch/cube-prusaslicer-klipper.gcode"},
    {"real/mini_cube_prusaslicer2.6.0_mini.gcode"},
    {"real/mini_cube_prusaslicer2.8.1_mk4s.gcode"},
    {"real-klipper/creality-print-5.1-klipper.gcode"},
    // Cura names no limit in this file and timed it at its Creality base definition's 500 mm/s².
    {"real-klipper/cura-5.9-klipper.gcode", 500.0},
    {"real-slicers/cura-4.10-declared-limits-hexagon.gcode"},
    // Cura's own estimate counts each of its two resets of the extruder (G92 E0 at E 4159.88 and
    // at E 4163.01, the next move at E 5.48) as a move drawing the filament back the whole way at
    // the file's machine_max_feedrate_e = 20 mm/s: (4154.40 + 4157.53) / 20 = 415.6 s that no
    // firmware spends, since G92 moves nothing.
    {"real-slicers/cura-4.10-declared-limits-circles.gcode", MotionKinematics::Limits::fallbackAcceleration, 415.6},
    {"real-slicers/bambu-studio-1.10-k1max.gcode"},
    {"real-slicers/orca-2.3-bambu-a1.gcode"},
    {"real-slicers/orca-2.3-k1max.gcode"},
};

TEST(PlannerRealFiles, PlannedDurationIsNearTheSlicersOwn)
{
    std::vector<std::filesystem::path> declaring;
    const std::filesystem::path root{STRATAVUE_FIXTURES_DIR};
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (entry.is_regular_file() && entry.path().extension() == ".gcode") {
            declaring.push_back(entry.path());
        }
    }
    std::sort(declaring.begin(), declaring.end());
    std::string table = "file | slicer | declared (s) | not sound (s) | planned (s) | planned / sound\n";
    for (const auto& path : declaring) {
        const std::string file = std::filesystem::relative(path, root).generic_string();
        SCOPED_TRACE(file);
        const auto original = test::readWholeFile(path);
        const PrintJob declared = GcodeParser{}.parseSynchronously(std::span<const std::byte>(original), path);
        const auto row = std::find_if(std::begin(plannerRows), std::end(plannerRows),
                                      [&](const PlannerRow& r) { return file == r.file; });
        if (declared.durationSource != PrintJob::DurationSource::slicer) {
            EXPECT_EQ(row, std::end(plannerRows)) << "a row for a file that declares no time";
            continue;
        }
        if (row == std::end(plannerRows)) {
            ADD_FAILURE() << "a fixture that declares its time has no row: add one";
            continue;
        }
        // The machine limits are the ones the reader found in the file's configuration block.
        const auto plannedSeconds = [&](std::span<const std::byte> text) {
            const auto bytes = withoutTimeComments({text.begin(), text.end()});
            PrintJob job;
            try {
                job = GcodeParser{}.parseSynchronously(std::span<const std::byte>(bytes), path);
            } catch (const ParseError& error) {
                // A start code that moves nothing takes no time.
                EXPECT_EQ(error.code(), ParseError::Code::noPrintableMoves);
                return 0.0;
            }
            EXPECT_NE(job.durationSource, PrintJob::DurationSource::slicer);
            return MotionKinematics::schedule(job, MotionKinematics::Limits(row->printer)).total.count();
        };
        double planned = plannedSeconds(original);
        // Cura times what its engine lays out, from its first layer to the end of its last: the
        // printer's start and end G-code never enter its estimate. The plan of the text before its
        // first layer and after its last layer's end is left out to compare the same moves.
        const std::string_view text(reinterpret_cast<const char*>(original.data()), original.size());
        const auto firstLayer = text.find("\n;LAYER:0\n");
        const auto lastLayerEnd = text.rfind("\n;TIME_ELAPSED:");
        if (declared.slicer && declared.slicer->name == "Cura" && firstLayer != std::string_view::npos &&
            lastLayerEnd != std::string_view::npos && lastLayerEnd > firstLayer) {
            const std::span<const std::byte> whole(original);
            planned = plannedSeconds(whole.first(lastLayerEnd + 1)) - plannedSeconds(whole.first(firstLayer + 1));
        }
        const double slicerSeconds = declared.estimatedDuration.count();
        // Bambu Studio, and Orca for Bambu's printers, give the model's time apart from the
        // printer's preparation (heating, probing, calibration), which the plan leaves out.
        double unsoundSeconds = row->unsoundSeconds;
        if (const auto model = modelPrintingTime(text)) {
            unsoundSeconds += slicerSeconds - model->count();
        }
        const double ratio = planned / (slicerSeconds - unsoundSeconds);
        char line[320];
        std::snprintf(line, sizeof line, "%s | %s | %.0f | %.1f | %.0f | %.3f%s%s\n", file.c_str(),
                      declared.slicer ? declared.slicer->name.c_str() : "?", slicerSeconds, unsoundSeconds, planned,
                      ratio, row->exempt ? " | exempt: " : "", row->exempt ? row->exempt : "");
        table += line;
        if (!row->exempt) {
            EXPECT_NEAR(ratio, 1.0, 0.05);
        }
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
