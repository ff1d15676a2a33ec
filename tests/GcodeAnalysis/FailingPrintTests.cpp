#include "TestSupport.h"

#include "GcodeAnalysis/AnalysisEngine.h"
#include "GcodeCore/GcodeParser.h"

#include "tests/support/Fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>

using namespace stratavue;
using namespace stratavue::testing;

namespace {

AnalysisReport reportOf(const char* name)
{
    PrintJob job = GcodeParser{}.parseSynchronously(test::fixturePath(name), [](const ParseProgress&) {});
    AnalysisEngine engine;
    return engine.report(std::make_shared<const PrintJob>(std::move(job)), MaterialProfile::pla());
}

long count(const AnalysisReport& report, RiskKind kind, Severity severity)
{
    return std::count_if(report.risks.begin(), report.risks.end(),
                         [&](const Risk& risk) { return risk.kind == kind && risk.severity == severity; });
}

} // namespace

// Small models that really fail, sliced by PrusaSlicer 2.5 (0.2 mm layers, two perimeters, and
// 0.15 mm for the floating cube) and CuraEngine 4.13: each is critical where it fails, and its
// supported copy is not critical there.
TEST(FailingPrint, EachIsCriticalWhereItFailsAndItsSupportedCopyIsNot)
{
    struct Case {
        const char* bare;
        const char* supported; // none where the slicer supports nothing there
        RiskKind kind;
        int failingLayer; // a layer a critical covers
    };
    const Case cases[] = {
        // Layers hang 0.55 and 0.75 mm each: cantilevers of 15 mm after 34 layers.
        {"risks/ramp70-prusaslicer-0.2mm.gcode", "risks/ramp70-prusaslicer-0.2mm-supports.gcode", RiskKind::overhang,
         35},
        {"risks/ramp70-cura-0.2mm.gcode", "risks/ramp70-cura-0.2mm-supports.gcode", RiskKind::overhang, 35},
        {"risks/wedge75-prusaslicer-0.2mm.gcode", "risks/wedge75-prusaslicer-0.2mm-supports.gcode", RiskKind::overhang,
         35},
        {"risks/wedge75-cura-0.2mm.gcode", "risks/wedge75-cura-0.2mm-supports.gcode", RiskKind::overhang, 35},
        // The arm's first layer, at 8 mm.
        {"risks/cantilever15-prusaslicer-0.2mm.gcode", "risks/cantilever15-prusaslicer-0.2mm-supports.gcode",
         RiskKind::overhang, 40},
        // The cube's first layer, 4 mm up, at both layer heights.
        {"risks/floating-cube-prusaslicer-0.2mm.gcode", "risks/floating-cube-prusaslicer-0.2mm-supports.gcode",
         RiskKind::overhang, 20},
        {"risks/floating-cube-prusaslicer-0.15mm.gcode", "risks/floating-cube-prusaslicer-0.15mm-supports.gcode",
         RiskKind::overhang, 26},
        // The deck over the 60 mm gap, typed as a bridge by PrusaSlicer and not by Cura.
        {"risks/bridge60-prusaslicer-0.2mm.gcode", nullptr, RiskKind::bridge, 50},
        {"risks/bridge60-cura-0.2mm.gcode", nullptr, RiskKind::bridge, 50},
        // The 0.8 mm tip on the bed.
        {"risks/cone-tip-prusaslicer-0.2mm.gcode", nullptr, RiskKind::bedAdhesion, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bare);
        const auto bare = reportOf(c.bare);
        std::cout << c.bare << ": score " << bare.score << '\n';
        const auto critical = std::find_if(bare.risks.begin(), bare.risks.end(), [&](const Risk& risk) {
            return risk.kind == c.kind && risk.severity == Severity::critical &&
                   risk.layerRange.lower <= c.failingLayer && risk.layerRange.upper >= c.failingLayer;
        });
        ASSERT_NE(critical, bare.risks.end());
        if (c.kind == RiskKind::bridge) {
            EXPECT_NEAR(critical->measure, 60.0, 0.5);
            EXPECT_EQ(count(bare, RiskKind::overhang, Severity::critical), 0) << "the deck is a bridge, no overhang";
        }
        if (c.supported == nullptr) {
            continue;
        }
        const auto supported = reportOf(c.supported);
        std::cout << c.supported << ": score " << supported.score << '\n';
        EXPECT_EQ(count(supported, c.kind, Severity::critical), 0);
        // The scores are compared below; here the severities: the supported copy has fewer
        // criticals.
        EXPECT_LT(supported.count(Severity::critical), bare.count(Severity::critical));
    }
}

// Supports always help: the supported copy of each model, from PrusaSlicer and from CuraEngine,
// scores strictly better than the bare one, though it keeps the slivers its supported edges hang.
TEST(FailingPrint, TheSupportedCopyScoresBetter)
{
    struct Pair {
        const char* bare;
        const char* supported;
    };
    const Pair pairs[] = {
        {"risks/ramp70-prusaslicer-0.2mm.gcode", "risks/ramp70-prusaslicer-0.2mm-supports.gcode"},
        {"risks/ramp70-cura-0.2mm.gcode", "risks/ramp70-cura-0.2mm-supports.gcode"},
        {"risks/wedge75-prusaslicer-0.2mm.gcode", "risks/wedge75-prusaslicer-0.2mm-supports.gcode"},
        {"risks/wedge75-cura-0.2mm.gcode", "risks/wedge75-cura-0.2mm-supports.gcode"},
        {"risks/cantilever15-prusaslicer-0.2mm.gcode", "risks/cantilever15-prusaslicer-0.2mm-supports.gcode"},
        {"risks/floating-cube-prusaslicer-0.2mm.gcode", "risks/floating-cube-prusaslicer-0.2mm-supports.gcode"},
        {"risks/floating-cube-prusaslicer-0.15mm.gcode", "risks/floating-cube-prusaslicer-0.15mm-supports.gcode"},
    };
    for (const auto& pair : pairs) {
        SCOPED_TRACE(pair.supported);
        EXPECT_GT(reportOf(pair.supported).score, reportOf(pair.bare).score);
    }
}
