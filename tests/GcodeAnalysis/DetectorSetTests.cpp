/*
 * Checks the default detectors on layers built in memory, with no G-code file read. A generated
 * tower goes through examineLayers with its own grid and a context, and the risks that come back
 * are counted by kind and layer. The same tower is then examined whole and in parallel chunks, and
 * the two lists must match in content and order. The last test drives the detectors one by one,
 * with a degraded context and with NaN geometry.
 */
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

using namespace stratavue;
using namespace stratavue::testing;

namespace {

// Drops the ids so that risks from separate runs compare equal by the rest; the order is kept, and
// the caller's list is untouched because it is taken by value.
std::vector<Risk> stripped(std::vector<Risk> risks)
{
    for (auto& risk : risks) {
        risk = withoutId(std::move(risk));
    }
    return risks;
}

} // namespace

TEST(DetectorSet, FindsWhatTheGeneratedTowerHolds)
{
    const auto job = leaningTower(70, true);
    const auto grid = AnalysisEngine::gridFor(job);
    const auto context = AnalysisContext{MaterialProfile::pla(), int(job.layers.size()), 0.2, false};
    const auto risks = examineLayers(job, grid, context, 0, int(job.layers.size()));
    auto count = [&](RiskKind kind, std::optional<int> layer = std::nullopt) {
        return std::count_if(risks.begin(), risks.end(),
                             [&](const Risk& r) { return r.kind == kind && (!layer || r.layerRange.lower == *layer); });
    };
    // The total and the count at layer 40 are both 1, which together rule out a bridge on any
    // other layer.
    EXPECT_EQ(count(RiskKind::bridge), 1);
    EXPECT_EQ(count(RiskKind::bridge, 40), 1);
    EXPECT_EQ(count(RiskKind::island, 50), 1);
    EXPECT_EQ(count(RiskKind::speedSpike), 1);
    EXPECT_EQ(count(RiskKind::speedSpike, 60), 1);
    EXPECT_EQ(count(RiskKind::bedAdhesion), 1);
    EXPECT_EQ(count(RiskKind::overhang, 10), 0);
    EXPECT_EQ(count(RiskKind::shortLayerTime), 0);
    // No risk spans layers at this stage, so cutting the run at a chunk boundary can't split one.
    for (const auto& risk : risks) {
        EXPECT_EQ(risk.layerRange.lower, risk.layerRange.upper);
    }
}

TEST(DetectorSet, SameRisksInTheSameOrderWhateverTheThreads)
{
    const auto job = leaningTower(70, true);
    const auto grid = AnalysisEngine::gridFor(job);
    const auto context = AnalysisContext{MaterialProfile::petg(), int(job.layers.size()), 0.2, false};
    const int layerCount = int(job.layers.size());
    const auto sequential = stripped(examineLayers(job, grid, context, 0, layerCount));
    // Without this, two empty lists would compare equal below and prove nothing.
    ASSERT_FALSE(sequential.empty());
    EXPECT_EQ(stripped(examineLayers(job, grid, context, 0, layerCount)), sequential);

    const int chunk = 8;
    // Rounds up so that a partial last chunk is kept: 70 layers would give 77 / 8 = 9 chunks, the
    // last covering 64 up to but not including 70.
    const int chunks = (layerCount + chunk - 1) / chunk;
    // Sized up front: each task writes only its own slot, so no lock is needed.
    std::vector<std::vector<Risk>> perChunk(static_cast<std::size_t>(chunks));
    tbb::task_arena arena(4);
    arena.execute([&] {
        tbb::parallel_for(0, chunks, [&](int c) {
            perChunk[std::size_t(c)] =
                examineLayers(job, grid, context, c * chunk, std::min(layerCount, (c + 1) * chunk));
        });
    });
    std::vector<Risk> parallel;
    // Joined by chunk index, not by order of finishing, which restores layer order.
    for (auto& risks : perChunk) {
        parallel.insert(parallel.end(), risks.begin(), risks.end());
    }
    EXPECT_EQ(stripped(parallel), sequential);
}

TEST(DetectorSet, DegradedRunsSkipTypedDetectorsAndLayerZeroHasNoPast)
{
    const AnalysisContext degraded{MaterialProfile::pla(), 10, 0.2, true};
    for (const auto& detector : AnalysisEngine::defaultDetectors()) {
        const bool typed = detector->kind() == RiskKind::bridge || detector->kind() == RiskKind::speedSpike ||
                           detector->kind() == RiskKind::seam;
        EXPECT_EQ(detector->isEnabled(degraded), !typed) << toString(detector->kind());
        EXPECT_TRUE(detector->isEnabled(AnalysisContext{MaterialProfile::pla(), 10, 0.2, false}));
    }
    // Non-finite geometry and empty layers never throw and find nothing.
    ExaminedLayer broken;
    broken.index = 0;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const double doubleNan = std::numeric_limits<double>::quiet_NaN();
    broken.layer = makeLayer(0, doubleNan, {segment({nan, 1}, {2, nan}, SegmentKind::bridge, nan, nan, 1, nan)});
    broken.structure = LayerFootprints(broken.layer, broken.grid).structure;
    EXPECT_TRUE(broken.structure.isEmpty());
    // The layer serves as its own past, so index 5 has a previous layer to look at, NaN included.
    broken.base = broken.structure;
    broken.previous = broken.layer;
    for (const int index : {0, 5}) {
        broken.index = index;
        for (const auto& detector : AnalysisEngine::defaultDetectors()) {
            EXPECT_TRUE(detector->examine(broken.view(), contextFor(MaterialProfile::pla(), doubleNan)).empty())
                << toString(detector->kind());
        }
    }
}
