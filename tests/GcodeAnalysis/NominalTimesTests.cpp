#include "TestSupport.h"

#include "GcodeAnalysis/AnalysisEngine.h"

#include "tests/support/JobFactory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

using namespace stratavue;

namespace {

std::set<RiskKind> kindsFound(const AnalysisReport& report)
{
    std::set<RiskKind> kinds;
    for (const Risk& risk : report.risks) {
        kinds.insert(risk.kind);
    }
    return kinds;
}

const std::set<RiskKind> timedKinds{RiskKind::shortLayerTime, RiskKind::speedSpike, RiskKind::flowSpike,
                                    RiskKind::longLayer, RiskKind::speedDrop};

} // namespace

// A model cut into contours by the application is timed at a nominal feed rate: its layer
// times and speeds are made up, so only the shape is judged. Sliced G-code keeps every check.
TEST(NominalTimes, ModelsAreJudgedOnTheirShapeOnly)
{
    struct Case {
        const char* file;
        bool nominal;
    };
    const Case cases[] = {
        {"bracket.stl", true},
        {"cube20.stl", true},
        {"cube20-ascii.stl", true},
        {"cube-prusaslicer-0.2mm.gcode", false},
        {"cube-plate1.gcode.3mf", false},
        {"bracket-prusaslicer-0.2mm.gcode", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const auto job = test::loadFixtureJob(c.file);
        ASSERT_NE(job, nullptr);
        EXPECT_EQ(AnalysisEngine::hasNominalTimes(*job), c.nominal);
        AnalysisEngine engine;
        const AnalysisReport report = engine.report(job, MaterialProfile::pla());
        if (c.nominal) {
            for (const RiskKind kind : kindsFound(report)) {
                EXPECT_FALSE(timedKinds.contains(kind)) << toString(kind);
            }
        }
    }
}

TEST(NominalTimes, TheBracketModelKeepsItsShapeRisksAndLosesItsTimeRisks)
{
    const auto model = test::loadFixtureJob("bracket.stl");
    ASSERT_NE(model, nullptr);
    AnalysisEngine engine;
    const std::set<RiskKind> modelKinds = kindsFound(engine.report(model, MaterialProfile::pla()));

    // The same contours read from G-code lines: their times now count, and the short layers show.
    auto sliced = std::make_shared<PrintJob>(*model);
    std::int32_t line = 1;
    for (Layer& layer : sliced->layers) {
        std::vector<Segment> segments(layer.segments.begin(), layer.segments.end());
        for (Segment& segment : segments) {
            segment.sourceLine = line++;
        }
        layer.segments = SegmentList(std::move(segments));
    }
    ASSERT_FALSE(AnalysisEngine::hasNominalTimes(*sliced));
    // A fresh engine: the cache knows jobs by their file, which both share.
    AnalysisEngine freshEngine;
    const std::set<RiskKind> slicedKinds = kindsFound(freshEngine.report(sliced, MaterialProfile::pla()));
    EXPECT_TRUE(slicedKinds.contains(RiskKind::shortLayerTime));
    EXPECT_FALSE(modelKinds.contains(RiskKind::shortLayerTime));

    // The geometric detectors still look at the model: what they find does not depend on times.
    std::set<RiskKind> slicedShapeKinds;
    std::ranges::copy_if(slicedKinds, std::inserter(slicedShapeKinds, slicedShapeKinds.end()),
                         [](RiskKind kind) { return !timedKinds.contains(kind); });
    EXPECT_EQ(modelKinds, slicedShapeKinds);
}
