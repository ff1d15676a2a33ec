#include "GcodeAnalysis/AnalysisEngine.h"
#include "GcodeCore/GcodeParser.h"

#include "tests/support/Fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <numbers>

using namespace stratavue;

namespace {

struct CommunityPrint {
    const char* name;
    // The criticals that are real findings, in report order; every other print printed cleanly.
    std::vector<RiskKind> criticals;
};

// Published prints of the community's standard test models, sliced by others and shared as
// printed (see community/SOURCES.md).
const CommunityPrint communityPrints[] = {
    {"community/benchy-prusaslicer2.3.3.gcode", {}},
    {"community/benchy-prusaslicer2.6.1.gcode", {}},
    {"community/benchy-prusaslicer2.7.1-mini.gcode", {}},
    {"community/benchy-slic3rpe1.33.3-untyped.gcode", {}},
    {"community/benchy-slic3rpe1.33.3-arcwelder.gcode", {}},
    {"community/vase-prusaslicer2.7.4.gcode", {}},
    {"community/ripple-vase-fullcontrol.gcode", {}},
    {"community/puzzle-cura2.3.1.gcode", {}},
    {"real-slicers/orca-2.3-k1max.gcode", {}},
    {"real-slicers/bambu-studio-1.10-k1max.gcode", {}},
    {"community/top-ideamaker5.1.gcode", {}},
    {"community/eline-bambustudio1.8.4.gcode", {}},
    {"community/plantsign-prusaslicer2.7.4.gcode", {}},
    {"community/screw-prusaslicer2.7.4.gcode", {}},
    {"community/duplotracks-slic3rpe1.36.2.gcode", {}},
    {"community/dogbone-cura5.0.0-um2.gcode", {}},
    {"community/tensilestrip-prusaslicer2.5.0.gcode", {}},
    {"community/opener-prusaslicer2.5.0.gcode", {}},
    {"community/isocircle-prusaslicer2.6.1-mini.gcode", {}},
    {"real-klipper/creality-print-5.1-klipper.gcode", {}},
    {"real-klipper/cura-5.9-klipper.gcode", {}},
    {"real-slicers/orca-2.3-bambu-a1.gcode", {}},
    {"community/star-prusaslicer2.5.0-anisoprint.gcode", {}},
    {"community/cubeform-prusaslicer2.5.2-anisoprint.gcode", {}},
    {"community/beams-prusaslicer2.5.2-anisoprint.gcode", {}},
    {"community/part-prusaslicer2.5.2-anisoprint.gcode", {}},
    {"community/part3-cura4.11-ender3.gcode", {}},
};

void print(const char* name, const AnalysisReport& report)
{
    std::cout << name << ": score " << report.score << ", " << report.count(Severity::critical) << " critical, "
              << report.count(Severity::warning) << " warning, " << report.count(Severity::info) << " info\n";
    for (const auto& risk : report.risks) {
        if (risk.severity != Severity::info) {
            std::cout << "  " << toString(risk.severity) << ' ' << toString(risk.kind) << " layers "
                      << risk.layerRange.lower << '-' << risk.layerRange.upper << " measure " << risk.measure
                      << " threshold " << risk.threshold << " weight " << AnalysisReport::extentWeight(risk) << " box "
                      << risk.bounds.max.x - risk.bounds.min.x << 'x' << risk.bounds.max.y - risk.bounds.min.y << '\n';
        }
    }
}

} // namespace

// Each print as the reader gives it, with the limits its own file declares and the PLA profile for
// the rest: none raises a critical beyond its real findings.
TEST(CommunityPrints, PrintsThatPrintedRaiseNoFalseCritical)
{
    std::vector<int> scores;
    for (const auto& c : communityPrints) {
        SCOPED_TRACE(c.name);
        const auto path = test::fixturePath(c.name);
        auto job =
            std::make_shared<const PrintJob>(GcodeParser{}.parseSynchronously(path, [](const ParseProgress&) {}));
        ASSERT_FALSE(job->layers.empty());
        AnalysisEngine engine;
        const auto report = engine.report(job, MaterialProfile::pla());
        print(c.name, report);
        std::vector<RiskKind> found;
        for (const auto& risk : report.risks) {
            if (risk.severity == Severity::critical) {
                found.push_back(risk.kind);
            }
        }
        EXPECT_EQ(found, c.criticals);
        scores.push_back(report.score);
    }
    // Prints that printed well score well: a flaw found on one may cost it, not most of them.
    std::sort(scores.begin(), scores.end());
    std::cout << "median score " << scores[scores.size() / 2] << '\n';
    EXPECT_GE(scores[scores.size() / 2], 90);
}

// FullControl's ripple vase declares nothing: it is read as the spiral it is, 0.36 mm a turn with
// 1.5 mm lines (its script gives a line a rectangle's cross-section, slicers a rounded one: the
// width read from E is that rounding, 0.36 × (1 − π ÷ 4) ≈ 0.08 mm, wider).
TEST(CommunityPrints, TheRippleVaseIsReadAtItsClimbPerTurn)
{
    const auto job = GcodeParser{}.parseSynchronously(test::fixturePath("community/ripple-vase-fullcontrol.gcode"),
                                                      [](const ParseProgress&) {});
    ASSERT_TRUE(job.isSpiralVase);
    ASSERT_TRUE(job.layerHeight.has_value());
    EXPECT_NEAR(*job.layerHeight, 0.36, 0.005);
    const auto& middle = job.layers[job.layers.size() / 2];
    for (const auto& segment : middle.segments) {
        if (segment.kind != SegmentKind::travel && segment.length() > 1.0f) {
            EXPECT_NEAR(segment.lineWidth, 1.5 + 0.36 * (1.0 - std::numbers::pi / 4.0), 0.01);
        }
    }
}

// Each ripple of the vase steps out between two places where it crosses the turn below, which
// hold it at both ends: a short bridge, no overhang.
TEST(CommunityPrints, TheRippleVasesPeaksAreNoOverhang)
{
    const auto job = std::make_shared<const PrintJob>(GcodeParser{}.parseSynchronously(
        test::fixturePath("community/ripple-vase-fullcontrol.gcode"), [](const ParseProgress&) {}));
    AnalysisEngine engine;
    const auto report = engine.report(job, MaterialProfile::pla());
    EXPECT_FALSE(std::any_of(report.risks.begin(), report.risks.end(),
                             [](const Risk& risk) { return risk.kind == RiskKind::overhang; }));
}
