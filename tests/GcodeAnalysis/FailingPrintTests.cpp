#include "TestSupport.h"

#include "GcodeAnalysis/AnalysisEngine.h"
#include "GcodeCore/GcodeParser.h"

#include "tests/support/Fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <string>

using namespace stratavue;
using namespace stratavue::testing;

namespace {

struct Judged {
    std::shared_ptr<const PrintJob> job;
    AnalysisReport report;
};

Judged judged(const std::string& name)
{
    auto job = std::make_shared<const PrintJob>(
        GcodeParser{}.parseSynchronously(test::fixturePath(name), [](const ParseProgress&) {}));
    AnalysisEngine engine;
    auto report = engine.report(job, MaterialProfile::pla());
    return {std::move(job), std::move(report)};
}

long count(const AnalysisReport& report, RiskKind kind, Severity severity)
{
    return std::count_if(report.risks.begin(), report.risks.end(),
                         [&](const Risk& risk) { return risk.kind == kind && risk.severity == severity; });
}

// Each model that really fails, at each profile it was sliced with: the file without supports, the
// one with (none where supports make no sense or the slicer lays none there), what fails and the
// height (mm) where it fails.
struct FailingPrint {
    std::string bare;
    std::string supported;
    RiskKind kind;
    double failingHeight;
};

std::vector<FailingPrint> failingPrints()
{
    struct Model {
        const char* name;
        bool supported;
        RiskKind kind;
        double failingHeight;
        std::vector<const char*> profiles;
    };
    const Model models[] = {
        // Layers hang 0.55 and 0.75 mm each at 0.2 mm (0.82 and 1.12 mm at 0.3 mm): cantilevers of
        // 15 mm before 7 mm.
        {"ramp70",
         true,
         RiskKind::overhang,
         7.0,
         {"prusaslicer-0.2mm", "prusaslicer-0.3mm", "cura-0.2mm", "cura-0.3mm"}},
        {"wedge75",
         true,
         RiskKind::overhang,
         7.0,
         {"prusaslicer-0.2mm", "prusaslicer-0.3mm", "cura-0.2mm", "cura-0.3mm"}},
        // The arm's first layer, at 8 mm.
        {"cantilever15",
         true,
         RiskKind::overhang,
         8.3,
         {"prusaslicer-0.2mm", "prusaslicer-0.3mm", "cura-0.2mm", "cura-0.3mm"}},
        // The cube's first layer, 4 mm up.
        {"floating-cube",
         true,
         RiskKind::overhang,
         4.3,
         {"prusaslicer-0.2mm", "prusaslicer-0.15mm", "prusaslicer-0.3mm", "cura-0.2mm", "cura-0.3mm"}},
        // The deck over the 60 mm gap, typed as a bridge by PrusaSlicer and not by Cura; the
        // slicers' automatic supports leave bridges unsupported.
        {"bridge60",
         false,
         RiskKind::bridge,
         10.3,
         {"prusaslicer-0.2mm", "prusaslicer-0.3mm", "cura-0.2mm", "cura-0.3mm"}},
        // The 0.8 mm tip on the bed, which Cura's brim only touches.
        {"cone-tip",
         false,
         RiskKind::bedAdhesion,
         0.2,
         {"prusaslicer-0.2mm", "prusaslicer-0.3mm", "cura-0.2mm", "cura-0.3mm"}},
        // The pin's rings, too short to cool even at the slowest speed, halfway up.
        {"pin",
         false,
         RiskKind::shortLayerTime,
         20.0,
         {"prusaslicer-0.2mm", "prusaslicer-0.3mm", "cura-0.2mm", "cura-0.3mm"}},
        // The fin, one line narrower than the nozzle, at 12 mm.
        {"fin", false, RiskKind::thinWall, 12.0, {"prusaslicer-0.2mm", "cura-0.2mm", "cura-0.3mm"}},
        // At 0.3 mm PrusaSlicer lays the fin as wide as the nozzle: its layers, each one line
        // printed at the slowest speed, are too short to cool.
        {"fin", false, RiskKind::shortLayerTime, 12.0, {"prusaslicer-0.3mm"}},
    };
    std::vector<FailingPrint> prints;
    for (const auto& model : models) {
        for (const char* profile : model.profiles) {
            const std::string stem = std::string("risks/") + model.name + "-" + profile;
            prints.push_back(
                {stem + ".gcode", model.supported ? stem + "-supports.gcode" : "", model.kind, model.failingHeight});
        }
    }
    return prints;
}

} // namespace

// Small models that really fail, sliced by PrusaSlicer 2.5 and CuraEngine 4.13 at more than one
// profile: each is critical where it fails, and its supported copy is not critical there.
TEST(FailingPrint, EachIsCriticalWhereItFailsAndItsSupportedCopyIsNot)
{
    for (const auto& print : failingPrints()) {
        SCOPED_TRACE(print.bare);
        const auto bare = judged(print.bare);
        std::cout << print.bare << ": score " << bare.report.score << '\n';
        // A layer's height is where its top lies: the failing height lies within a layer of the range.
        constexpr double layer = 0.3; // mm, the thickest layer of the profiles
        const auto critical = std::find_if(bare.report.risks.begin(), bare.report.risks.end(), [&](const Risk& risk) {
            const HeightRange heights = risk.zRange(*bare.job);
            return risk.kind == print.kind && risk.severity == Severity::critical &&
                   heights.lower - layer <= print.failingHeight && heights.upper + layer >= print.failingHeight;
        });
        ASSERT_NE(critical, bare.report.risks.end());
        if (print.kind == RiskKind::bridge) {
            EXPECT_NEAR(critical->measure, 60.0, 0.5);
            EXPECT_EQ(count(bare.report, RiskKind::overhang, Severity::critical), 0) << "the deck is a bridge";
        }
        if (print.supported.empty()) {
            continue;
        }
        const auto supported = judged(print.supported);
        std::cout << print.supported << ": score " << supported.report.score << '\n';
        EXPECT_EQ(count(supported.report, print.kind, Severity::critical), 0);
        // The scores are compared below; here the severities: the supported copy has fewer
        // criticals.
        EXPECT_LT(supported.report.count(Severity::critical), bare.report.count(Severity::critical));
    }
}

// Supports always help: the supported copy of each model, from PrusaSlicer and from CuraEngine,
// scores strictly better than the bare one, though it keeps the slivers its supported edges hang.
TEST(FailingPrint, TheSupportedCopyScoresBetter)
{
    for (const auto& print : failingPrints()) {
        if (print.supported.empty()) {
            continue;
        }
        SCOPED_TRACE(print.supported);
        EXPECT_GT(judged(print.supported).report.score, judged(print.bare).report.score);
    }
}
