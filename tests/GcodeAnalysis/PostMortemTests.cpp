/*
 * Checks how PostMortem::diagnose turns a failure height and a list of risks into a layer, an
 * ordered list of candidate causes and a verdict. Helpers build small jobs from layer heights and
 * risks that span two of those heights, and each test passes them straight to diagnose. The tests
 * share no state. They cover, in turn, finding the layer, choosing candidates, ordering them, and
 * the verdict when there are none.
 */
#include "TestSupport.h"

#include "GcodeAnalysis/PostMortem.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace stratavue;
using namespace stratavue::testing;

namespace {

// The layer height is set apart from the spacing of the heights, so a test can vary one without
// the other; nullopt stands for a job that declares none.
PrintJob jobAt(std::vector<double> heights, std::optional<double> layerHeight = 0.2)
{
    PrintJob job = test::jobOfLayers(test::layersAtHeights(heights));
    job.layerHeight = layerHeight;
    return job;
}

// A job with one layer every 0.5 mm from 0.5 mm up, so layer i is at 0.5·(i + 1).
PrintJob tallJob()
{
    std::vector<double> heights;
    for (int i = 0; i < 40; ++i) {
        heights.push_back(0.5 * (i + 1));
    }
    return jobAt(heights);
}

// Both heights must match a layer of the job to within 1e-9, because the range is stored as layer
// indices. In tallJob, 4.0 to 5.0 mm becomes layers 7 to 9. A height without a layer gives -1
// rather than an error.
Risk spanning(const PrintJob& job, double lowZ, double highZ, Severity severity, RiskKind kind = RiskKind::overhang)
{
    auto indexAt = [&](double z) {
        for (std::size_t i = 0; i < job.layers.size(); ++i) {
            if (std::abs(job.layers[i].z - z) < 1e-9) {
                return int(i);
            }
        }
        return -1;
    };
    return Risk{Uuid::random(),
                kind,
                severity,
                LayerRange{indexAt(lowZ), indexAt(highZ)},
                BoundingBox::empty(),
                {},
                0,
                1.0,
                2.0,
                RiskCircumstance::none};
}

} // namespace

TEST(PostMortem, LayerAtTheFailureHeight)
{
    const auto job = jobAt({0.25, 0.5, 0.75});
    struct Case {
        const char* name;
        double height;
        std::optional<int> layer;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // The last layer is at 0.75 mm, so 2.25 is exactly 1.5 mm above it and still accepted.
    // 0.4999995 is 0.0000005 mm short of layer 1 and must count as reaching it, not fall back to
    // layer 0.
    const Case cases[] = {
        {"negative", -0.1, std::nullopt},
        {"infinite", inf, std::nullopt},
        {"not a number", std::nan(""), std::nullopt},
        {"negative zero", -0.0, 0},
        {"within 1.5 mm above the last layer", 2.25, 2},
        {"beyond", 2.26, std::nullopt},
        {"within the tolerance", 0.4999995, 1},
        {"below the first layer", 0.1, 0},
        {"between layers", 1.0, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto diagnosis = PostMortem::diagnose(job, {}, c.height);
        // Stops the test on a mismatch, so the dereferences below only run when both sides hold a
        // value.
        ASSERT_EQ(diagnosis.has_value(), c.layer.has_value());
        if (c.layer) {
            EXPECT_EQ(diagnosis->layerIndex, *c.layer);
            EXPECT_EQ(diagnosis->z, job.layers[std::size_t(*c.layer)].z);
        }
    }
    EXPECT_FALSE(PostMortem::diagnose(PrintJob{}, {}, 1.0));
}

TEST(PostMortem, CandidatesAroundTheHeight)
{
    const auto job = tallJob();
    struct Case {
        const char* name;
        double lowZ;
        double highZ;
        Severity severity;
        bool candidate;
    };
    // With the failure at 10 mm, a risk counts if its upper end is no lower than 5.0 and its lower
    // end no higher than 10.5; both ends are included. The info risk lies within that span, so
    // only its severity rules it out.
    const Case cases[] = {
        {"ends 5 mm below", 4.0, 5.0, Severity::warning, true},
        {"starts 0.5 mm above", 10.5, 12.0, Severity::critical, true},
        {"ends 5.5 mm below", 4.0, 4.5, Severity::warning, false},
        {"starts 1 mm above", 11.0, 12.0, Severity::warning, false},
        {"info never", 9.5, 10.0, Severity::info, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto diagnosis = PostMortem::diagnose(job, {spanning(job, c.lowZ, c.highZ, c.severity)}, 10.0);
        ASSERT_TRUE(diagnosis);
        EXPECT_EQ(diagnosis->candidates.size(), c.candidate ? 1u : 0u);
        EXPECT_EQ(diagnosis->verdict.kind,
                  c.candidate ? PostMortem::Verdict::Kind::probableCause : PostMortem::Verdict::Kind::unknown);
    }
}

TEST(PostMortem, OrdersBySeverityThenNearestUpperEnd)
{
    // The critical risk ends 4 mm from the failure and the warning only 0.5 mm, so severity must
    // outweigh distance.
    const auto job = tallJob();
    const Risk warning = spanning(job, 9.5, 9.5, Severity::warning);
    const Risk critical = spanning(job, 6.0, 6.0, Severity::critical);
    auto diagnosis = PostMortem::diagnose(job, {warning, critical}, 10.0);
    ASSERT_TRUE(diagnosis);
    ASSERT_EQ(diagnosis->candidates.size(), 2u);
    EXPECT_EQ(diagnosis->candidates[0], critical);
    EXPECT_EQ(diagnosis->verdict.cause, critical);

    // The distance counts in both directions: 10.5 is 0.5 mm away and beats 9.0, which is 1 mm
    // away. The two risks at 10.5 tie and are expected in the order they were passed.
    const Risk far = spanning(job, 9.0, 9.0, Severity::warning);
    const Risk near = spanning(job, 10.5, 10.5, Severity::warning);
    const Risk nearToo = spanning(job, 10.5, 10.5, Severity::warning, RiskKind::bridge);
    diagnosis = PostMortem::diagnose(job, {far, near, nearToo}, 10.0);
    ASSERT_TRUE(diagnosis);
    EXPECT_EQ(diagnosis->candidates, (std::vector<Risk>{near, nearToo, far}));
}

TEST(PostMortem, AdhesionLimitWithoutCandidates)
{
    struct Case {
        const char* name;
        std::optional<double> layerHeight;
        double height;
        PostMortem::Verdict::Kind expected;
    };
    // The expected limits match the larger of 1.5 mm and three layer heights, limit included: 3 ×
    // 0.2 = 0.6 leaves 1.5, while 3 × 0.75 gives 2.25. A missing or zero layer height leaves 1.5.
    const Case cases[] = {
        {"1.5 with 0.2 layers", 0.2, 1.5, PostMortem::Verdict::Kind::adhesion},
        {"1.6 with 0.2 layers", 0.2, 1.6, PostMortem::Verdict::Kind::unknown},
        {"2.25 with 0.75 layers", 0.75, 2.25, PostMortem::Verdict::Kind::adhesion},
        {"2.3 with 0.75 layers", 0.75, 2.3, PostMortem::Verdict::Kind::unknown},
        {"1.4 without layer height", std::nullopt, 1.4, PostMortem::Verdict::Kind::adhesion},
        {"1.6 with zero layer height", 0.0, 1.6, PostMortem::Verdict::Kind::unknown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto job = tallJob();
        job.layerHeight = c.layerHeight;
        const auto diagnosis = PostMortem::diagnose(job, {}, c.height);
        ASSERT_TRUE(diagnosis);
        EXPECT_TRUE(diagnosis->candidates.empty());
        EXPECT_EQ(diagnosis->verdict.kind, c.expected);
        EXPECT_FALSE(diagnosis->verdict.cause);
    }
}
