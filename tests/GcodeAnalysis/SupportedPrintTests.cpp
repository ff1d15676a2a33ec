#include "TestSupport.h"

#include "GcodeAnalysis/AnalysisEngine.h"
#include "GcodeCore/GcodeParser.h"

#include "tests/support/Fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <map>
#include <tuple>

using namespace stratavue;
using namespace stratavue::testing;

// Real slicer output of a shelf bracket: a post with a 25 mm arm sticking out at the top and
// two pillars 24 mm apart closed by a deck; sliced without supports, with supports by two
// slicers, and as two smaller copies printed one after the other.

namespace {

std::shared_ptr<const PrintJob> loadFixture(const char* name)
{
    const auto path = test::fixturePath(name);
    if (!std::filesystem::is_regular_file(path)) {
        return nullptr;
    }
    return std::make_shared<const PrintJob>(GcodeParser{}.parseSynchronously(path, [](const ParseProgress&) {}));
}

AnalysisReport plaReport(const std::shared_ptr<const PrintJob>& job)
{
    AnalysisEngine engine;
    return engine.report(job, MaterialProfile::pla());
}

void printReport(const char* name, const PrintJob& job, const AnalysisReport& report)
{
    std::cout << name << ": score " << report.score << ", " << report.count(Severity::critical) << " critical, "
              << report.count(Severity::warning) << " warning, " << report.count(Severity::info) << " info\n";
    for (const auto& risk : report.risks) {
        std::cout << "  " << toString(risk.severity) << ' ' << toString(risk.kind) << " layers "
                  << risk.layerRange.lower << '-' << risk.layerRange.upper << " (z "
                  << job.layers[std::size_t(risk.layerRange.lower)].z << ") measure " << risk.measure << '\n';
    }
}

double zOf(const PrintJob& job, const Risk& risk) { return job.layers[std::size_t(risk.layerRange.lower)].z; }

bool near(double a, double b) { return std::abs(a - b) < 0.05; }

std::vector<Risk> ofKind(const AnalysisReport& report, RiskKind kind)
{
    std::vector<Risk> found;
    std::copy_if(report.risks.begin(), report.risks.end(), std::back_inserter(found),
                 [&](const Risk& risk) { return risk.kind == kind; });
    return found;
}

} // namespace

// With the PLA profile: the arm without supports is a critical overhang; the deck spans its
// gap anchored on both pillars and raises no overhang (its 24 mm stay under the 30 mm bridge
// limit); with supports from either slicer nothing is a critical overhang and the print
// scores at least as well as without.
TEST(SupportedPrint, SupportsHoldTheArmAndTheDeckUp)
{
    const auto bare = loadFixture("bracket-prusaslicer-0.2mm.gcode");
    ASSERT_NE(bare, nullptr);
    const auto bareReport = plaReport(bare);
    printReport("bracket-prusaslicer-0.2mm.gcode", *bare, bareReport);

    const auto bareOverhangs = ofKind(bareReport, RiskKind::overhang);
    ASSERT_EQ(bareOverhangs.size(), 1u);
    EXPECT_EQ(bareOverhangs[0].severity, Severity::critical);
    EXPECT_TRUE(near(zOf(*bare, bareOverhangs[0]), 24.2)) << zOf(*bare, bareOverhangs[0]); // the arm's first layer
    EXPECT_NEAR(bareOverhangs[0].bounds.max.x - bareOverhangs[0].bounds.min.x, 25.0, 0.5);
    EXPECT_TRUE(ofKind(bareReport, RiskKind::bridge).empty());

    for (const char* name : {"bracket-prusaslicer-0.2mm-supports.gcode", "bracket-cura-0.2mm-supports.gcode"}) {
        SCOPED_TRACE(name);
        const auto job = loadFixture(name);
        ASSERT_NE(job, nullptr);
        const auto report = plaReport(job);
        printReport(name, *job, report);
        EXPECT_EQ(report.count(Severity::critical), 0);
        for (const auto& risk : report.risks) {
            EXPECT_NE(risk.kind, RiskKind::overhang) << "on layer " << risk.layerRange.lower;
            EXPECT_NE(risk.kind, RiskKind::bridge) << "on layer " << risk.layerRange.lower;
        }
        EXPECT_GE(report.score, bareReport.score);
    }
}

// Two copies printed one after the other: the second goes back down to the bed. Both copies
// raise the same risks, and the second copy's first layer raises none.
TEST(SupportedPrint, ObjectsPrintedOneAfterAnotherAreJudgedAlike)
{
    const auto job = loadFixture("bracket60-prusaslicer-0.2mm-sequential.gcode");
    ASSERT_NE(job, nullptr);
    const auto report = plaReport(job);
    printReport("bracket60-prusaslicer-0.2mm-sequential.gcode", *job, report);

    int second = 0;
    for (std::size_t i = 1; i < job->layers.size(); ++i) {
        if (job->layers[i].z < job->layers[i - 1].z - 1.0) {
            second = int(i);
            break;
        }
    }
    ASSERT_GT(second, 0);
    ASSERT_EQ(job->layers.size(), std::size_t(2 * second));

    using Key = std::tuple<RiskKind, Severity, int, int, long>;
    std::map<Key, int> first;
    std::map<Key, int> other;
    for (const auto& risk : report.risks) {
        const bool onSecond = risk.layerRange.lower >= second;
        EXPECT_EQ(onSecond, risk.layerRange.upper >= second) << toString(risk.kind) << " spans both copies";
        EXPECT_NE(risk.layerRange.lower, second) << toString(risk.kind) << " on the second copy's first layer";
        const int offset = onSecond ? second : 0;
        const Key key{risk.kind, risk.severity, risk.layerRange.lower - offset, risk.layerRange.upper - offset,
                      std::lround(risk.measure * 100.0)};
        ++(onSecond ? other : first)[key];
    }
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(first, other);
    // The arm of each copy still hangs in the air.
    const auto overhangs = ofKind(report, RiskKind::overhang);
    ASSERT_EQ(overhangs.size(), 2u);
    EXPECT_EQ(overhangs[0].severity, Severity::critical);
    EXPECT_EQ(overhangs[1].severity, Severity::critical);
}

// Prints without support, bridges or a second object keep their analysis.
TEST(SupportedPrint, PlainCubesKeepTheirAnalysis)
{
    struct Expected {
        RiskKind kind;
        Severity severity;
        int lower;
        int upper;
    };
    struct Case {
        const char* name;
        int score;
        std::vector<Expected> risks;
    };
    const Case cases[] = {
        {"cube-prusaslicer-0.2mm.gcode", 100, {}},
        // The long bottom layers 2 … 5 and top layers 92 … 99 are Cura's skin, solid by design.
        {"cube-cura-0.2mm.gcode", 100, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto job = loadFixture(c.name);
        ASSERT_NE(job, nullptr);
        const auto report = plaReport(job);
        EXPECT_EQ(report.score, c.score);
        ASSERT_EQ(report.risks.size(), c.risks.size());
        for (std::size_t i = 0; i < c.risks.size(); ++i) {
            EXPECT_EQ(report.risks[i].kind, c.risks[i].kind);
            EXPECT_EQ(report.risks[i].severity, c.risks[i].severity);
            EXPECT_EQ(report.risks[i].layerRange, (LayerRange{c.risks[i].lower, c.risks[i].upper}));
        }
    }
}
