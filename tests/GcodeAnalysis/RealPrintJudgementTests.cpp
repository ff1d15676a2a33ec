/*
 * Holds the engine's verdicts on real and example prints to what is known of them. Each fixture is
 * parsed, given the limits its own file declares and passed to the engine with the PLA profile.
 * The first test goes through a table of files and compares the kinds of their critical risks,
 * with extra checks for the spiral vase. The second analyses one job with and without its declared
 * limits, to show that the engine takes them from the job and falls back to the profile.
 */
#include "TestSupport.h"

#include "GcodeAnalysis/AnalysisEngine.h"
#include "GcodeCore/GcodeParser.h"
#include "GcodeCore/SpiralTurns.h"

#include "tests/support/Fixtures.h"

#include <gtest/gtest.h>

#include <iostream>

using namespace stratavue;
using namespace stratavue::testing;

namespace {

// The fixture as read, with the limits its configuration block declares.
std::shared_ptr<const PrintJob> declaredJob(const char* name)
{
    const auto path = test::fixturePath(name);
    PrintJob job = GcodeParser{}.parseSynchronously(path, [](const ParseProgress&) {});
    // Attached here as a separate step after parsing, and before the job becomes const; a job
    // without them would be judged by the profile alone.
    job.declaredLimits = declaredLimitsOf(path);
    return std::make_shared<const PrintJob>(std::move(job));
}

// Keeps the report's order, which the table of expected kinds relies on when it is compared index
// by index.
std::vector<Risk> criticals(const AnalysisReport& report)
{
    std::vector<Risk> found;
    std::copy_if(report.risks.begin(), report.risks.end(), std::back_inserter(found),
                 [](const Risk& r) { return r.severity == Severity::critical; });
    return found;
}

// Writes the verdict to the test output for the record and checks nothing. A limit the file does
// not declare prints as 0, and info risks are counted but not listed.
void print(const char* name, const PrintJob& job, const AnalysisReport& report)
{
    std::cout << name << ": score " << report.score << ", " << report.count(Severity::critical) << " critical, "
              << report.count(Severity::warning) << " warning, " << report.count(Severity::info)
              << " info (declared outer wall " << job.declaredLimits.outerWallSpeed.value_or(0) << " mm/s, flow "
              << job.declaredLimits.maxVolumetricSpeed.value_or(0) << " mm³/s, layer time "
              << job.declaredLimits.minLayerTime.value_or(0) << " s)\n";
    for (const auto& risk : report.risks) {
        if (risk.severity != Severity::info) {
            std::cout << "  " << toString(risk.severity) << ' ' << toString(risk.kind) << " layers "
                      << risk.layerRange.lower << '-' << risk.layerRange.upper << " measure " << risk.measure
                      << " threshold " << risk.threshold << '\n';
        }
    }
}

} // namespace

// Every print the repository carries, held to the limits its file declares with the PLA profile
// for the rest: the test prints that printed raise no critical, the designed risks stay critical.
TEST(RealPrintJudgement, OrdinaryPrintsRaiseNoCriticalAndDesignedRisksStay)
{
    struct Case {
        const char* name;
        std::vector<RiskKind> criticals; // in report order
    };
    // An empty list means that the print may raise warnings and info, but no critical. The bracket
    // expects an overhang critical when printed without supports and none with them; the
    // sequential file expects two.
    const Case cases[] = {
        {"cube-prusaslicer-0.2mm.gcode", {}},
        {"cube-cura-0.2mm.gcode", {}},
        {"bracket-prusaslicer-0.2mm.gcode", {RiskKind::overhang}},
        {"bracket-prusaslicer-0.2mm-supports.gcode", {}},
        {"bracket-cura-0.2mm-supports.gcode", {}},
        {"bracket60-prusaslicer-0.2mm-sequential.gcode", {RiskKind::overhang, RiskKind::overhang}},
        {"examples/case.gcode", {}},
        {"examples/temperature-tower.gcode", {}},
        {"examples/tower.gcode", {}},
        {"examples/vase.gcode", {}},
        {"real/mini_cube_prusaslicer2.6.0_mini.gcode", {}},
        {"real/mini_cube_prusaslicer2.8.1_mk4s.gcode", {}},
        {"real-klipper/creality-print-5.1-klipper.gcode", {}},
        {"real-klipper/cura-5.9-klipper.gcode", {}},
    };
    // Counts the spiral fixtures, because the vase checks below run only when a job is marked as
    // one. Without the count, a parser that stopped setting the mark would skip them silently and
    // the test would still pass.
    int spirals = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto job = declaredJob(c.name);
        spirals += job->isSpiralVase ? 1 : 0;
        AnalysisEngine engine;
        const auto report = engine.report(job, MaterialProfile::pla());
        print(c.name, *job, report);
        const auto found = criticals(report);
        // Stops this test on a mismatch, as the loop below indexes both lists by the same i.
        ASSERT_EQ(found.size(), c.criticals.size());
        for (std::size_t i = 0; i < found.size(); ++i) {
            EXPECT_EQ(found[i].kind, c.criticals[i]);
        }
        if (job->isSpiralVase) {
            // PrusaSlicer's vase climbs one layer height a turn.
            const auto rise = SpiralTurns::rise(job->layers);
            // Must hold before the value is read on the next line: rise gives nothing for layers
            // that do not spiral.
            ASSERT_TRUE(rise.has_value());
            EXPECT_NEAR(*rise, 0.2, 0.02);
            for (const auto& risk : report.risks) {
                EXPECT_NE(risk.kind, RiskKind::overhang) << "a vase's wall stands on its turn below";
            }
        }
    }
    EXPECT_EQ(spirals, 1);
}

// The limits are read from the job, so every caller of the engine judges one file alike: the
// MK4S cube's outer walls at its declared 170 mm/s are no spike, and the same job without them
// is held to the profile's 80 mm/s.
TEST(RealPrintJudgement, TheEngineReadsTheLimitsFromTheJob)
{
    const auto declared = declaredJob("real/mini_cube_prusaslicer2.8.1_mk4s.gcode");
    // These limits are optionals, and an empty one is unequal to any number, so the three lines
    // check that each limit was read as well as its value. Were one missing, the comparison below
    // would prove nothing.
    ASSERT_EQ(declared->declaredLimits.outerWallSpeed, 170.0);
    ASSERT_EQ(declared->declaredLimits.maxVolumetricSpeed, 15.0);
    ASSERT_EQ(declared->declaredLimits.minLayerTime, 6.0);
    PrintJob bare = *declared;
    // The copy has the same layers and source; only the limits differ between the two jobs.
    bare.declaredLimits = {};

    auto speedSpikes = [](const AnalysisReport& report) {
        return std::count_if(report.risks.begin(), report.risks.end(),
                             [](const Risk& r) { return r.kind == RiskKind::speedSpike; });
    };
    // One engine serves both jobs, so the second report must not be the cached first one, though
    // source and profile are the same.
    AnalysisEngine engine;
    const auto withLimits = engine.report(declared, MaterialProfile::pla());
    EXPECT_EQ(speedSpikes(withLimits), 0);
    const auto withoutLimits = engine.report(std::make_shared<const PrintJob>(bare), MaterialProfile::pla());
    // Also guards the find_if below, whose result is dereferenced without a check against end().
    ASSERT_EQ(speedSpikes(withoutLimits), 1);
    const auto spike = std::find_if(withoutLimits.risks.begin(), withoutLimits.risks.end(),
                                    [](const Risk& r) { return r.kind == RiskKind::speedSpike; });
    // The threshold shows which limit was applied: the profile's 80, exceeded by walls at 170.
    // With the declared limit the same 170 only equals its threshold and raises nothing.
    EXPECT_EQ(spike->threshold, 80.0);
    EXPECT_NEAR(spike->measure, 170.0, 1e-3);
    EXPECT_EQ(AnalysisEngine::contextFor(*declared, MaterialProfile::pla()).declared, declared->declaredLimits);
}
