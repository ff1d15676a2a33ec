#include "TestSupport.h"

#include "GcodeCore/GcodeParser.h"

#include "tests/support/Fixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <sstream>

using namespace stratavue;
using namespace stratavue::testing;

namespace {

bool containsTypedExtrusion(const PrintJob& job)
{
    for (const auto& layer : job.layers) {
        for (const auto& segment : layer.segments) {
            if (segment.kind != SegmentKind::travel && segment.kind != SegmentKind::unknown &&
                segment.extrusion > 0.0f) {
                return true;
            }
        }
    }
    return false;
}

} // namespace

// The whole per-layer detector set over real slicer output of a plain 20 mm cube with the
// PLA profile. A cube has nothing overhanging, bridging or floating; what else is found is
// written to the test output (and as test properties) for the record.
TEST(RealFileDetectors, PlainCubesHaveNoCriticalOverhangsNoBridgesNoIslands)
{
    for (const char* name : {"cube-prusaslicer-0.2mm.gcode", "cube-cura-0.2mm.gcode"}) {
        SCOPED_TRACE(name);
        const PrintJob job = GcodeParser{}.parseSynchronously(test::fixturePath(name), [](const ParseProgress&) {});
        ASSERT_FALSE(job.layers.empty());
        const AnalysisContext context{MaterialProfile::pla(), int(job.layers.size()), job.layerHeight.value_or(0.2),
                                      !containsTypedExtrusion(job)};
        EXPECT_FALSE(context.isDegraded);
        const auto risks = examineLayers(job, AnalysisEngine::gridFor(job), context, 0, int(job.layers.size()));

        std::map<std::pair<std::string, std::string>, int> tally;
        std::ostringstream layers;
        for (const auto& risk : risks) {
            ++tally[{std::string(toString(risk.kind)), std::string(toString(risk.severity))}];
        }
        std::ostringstream summary;
        for (const auto& [key, count] : tally) {
            summary << key.first << '/' << key.second << '=' << count << ' ';
        }
        std::cout << name << ": " << job.layers.size() << " layers, " << risks.size() << " risks: " << summary.str()
                  << '\n';
        for (const auto& risk : risks) {
            std::cout << "  layer " << risk.layerRange.lower << ' ' << toString(risk.kind) << ' '
                      << toString(risk.severity) << " measure " << risk.measure << " threshold " << risk.threshold
                      << " line " << risk.sourceLine << '\n';
        }
        ::testing::Test::RecordProperty(name, summary.str());

        for (const auto& risk : risks) {
            SCOPED_TRACE(std::string(toString(risk.kind)) + " on layer " + std::to_string(risk.layerRange.lower));
            EXPECT_FALSE(risk.kind == RiskKind::overhang && risk.severity == Severity::critical);
            EXPECT_NE(risk.kind, RiskKind::bridge);
            EXPECT_NE(risk.kind, RiskKind::island);
            EXPECT_EQ(risk.layerRange.lower, risk.layerRange.upper);
        }

        // The same layers under limits no print meets: every layer after the first is too
        // short and every outer wall too fast, so the detectors did see the geometry.
        const MaterialProfile strict{"strict", 10, 1, 500, 1000, 10, 1};
        const AnalysisContext strictContext{strict, context.layerCount, context.layerHeight, context.isDegraded};
        const auto strictRisks =
            examineLayers(job, AnalysisEngine::gridFor(job), strictContext, 0, int(job.layers.size()));
        auto layersWith = [&](RiskKind kind) {
            return std::count_if(strictRisks.begin(), strictRisks.end(), [&](const Risk& r) { return r.kind == kind; });
        };
        EXPECT_EQ(layersWith(RiskKind::shortLayerTime), std::ptrdiff_t(job.layers.size()) - 1);
        EXPECT_GE(layersWith(RiskKind::speedSpike), std::ptrdiff_t(job.layers.size()) - 5);
        EXPECT_GE(layersWith(RiskKind::flowSpike), std::ptrdiff_t(job.layers.size()) - 5);
    }
}
