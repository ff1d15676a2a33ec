/*
 * Slices models built in code into print jobs and checks their layers, segments, times, bounds,
 * warnings and progress events. Most cases use box, whose cuts can be worked out by hand, with the
 * 0.2 mm layers and 3000 mm/min that slicer sets. Cutting planes lie halfway up each layer, so the
 * first is 0.1 mm above the model's bottom. Planes that cut nothing are still reported as progress
 * but are missing from the finished job, whose layers are numbered afresh. For a large random
 * model, referenceCuts does the same work serially and the results must be equal bit for bit in
 * value and order.
 */
#include "GcodeCore/Cancelled.h"
#include "GcodeCore/ParseError.h"
#include "GcodeCore/STLSlicer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

using namespace stratavue;

namespace {

// The twelve facets of an axis-aligned box.
std::vector<Triangle> box(glm::vec3 lo, glm::vec3 hi)
{
    // Corners 0 to 3 go round the bottom and 4 to 7 lie above them in the same order.
    const glm::vec3 p[8] = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {lo.x, hi.y, lo.z},
                            {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}};
    // Each two neighbouring entries make one side of the box, wound so that the normals point
    // outwards. Only the last eight triangles have height, so a level plane through the box
    // crosses exactly those eight.
    const int faces[12][3] = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                              {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};
    std::vector<Triangle> result;
    for (const auto& f : faces) {
        result.push_back(Triangle{p[f[0]], p[f[1]], p[f[2]]});
    }
    return result;
}

STLSlicer slicer(std::int64_t maximumSegments = 8'000'000) { return STLSlicer({0.2, 3000.0f, maximumSegments}); }

ParseError sliceError(const std::vector<Triangle>& triangles, STLSlicer s = slicer())
{
    try {
        (void)s.makePrintJob(triangles, "model.stl", {}, {});
    } catch (const ParseError& error) {
        return error;
    }
    ADD_FAILURE() << "no error";
    return ParseError::emptyFile();
}

// The cut of every triangle at every plane, one layer after another, with no batching:
// what the parallel slicer must reproduce exactly.
std::vector<std::vector<Segment>> referenceCuts(const std::vector<Triangle>& triangles, double layerHeight,
                                                int layerCount, float bottom)
{
    std::vector<std::vector<Segment>> layers(static_cast<std::size_t>(layerCount));
    for (int k = 0; k < layerCount; ++k) {
        // The height is worked out in double and rounded to float once, at the end. Rounding
        // earlier could shift the plane slightly and break the exact comparison.
        const auto z = float(double(bottom) + (k + 0.5) * layerHeight);
        for (const Triangle& t : triangles) {
            // Repeating the first corner at the end lets the loop take the edges a-b, b-c and c-a
            // without a special case.
            const glm::vec3 corners[4] = {t.a, t.b, t.c, t.a};
            glm::vec3 points[2];
            int crossed = 0;
            for (int e = 0; e < 3; ++e) {
                const glm::vec3& p = corners[e];
                const glm::vec3& q = corners[e + 1];
                // A corner lying exactly on the plane counts as above it, so a plane through a
                // corner yields two crossings or none, never one. The check on crossed keeps the
                // writes inside points.
                if ((p.z < z) != (q.z < z) && q.z - p.z != 0.0f && crossed < 2) {
                    // Linear interpolation along the edge: from z 0 to z 10 with the plane at 2.5,
                    // the factor is 0.25. The order of the operations matters, as another grouping
                    // may round differently.
                    points[crossed++] = p + (q - p) * ((z - p.z) / (q.z - p.z));
                }
            }
            const glm::vec3 d = points[1] - points[0];
            // The limit applies to the squared length, so cuts of about 1e-6 mm or shorter are
            // left out, such as those where a plane only grazes a corner.
            if (crossed == 2 && (d.x * d.x + d.y * d.y) + d.z * d.z > 1e-12f) {
                Segment s;
                s.from = points[0];
                s.to = points[1];
                s.kind = SegmentKind::perimeterOuter;
                s.feedrate = 3000.0f;
                layers[std::size_t(k)].push_back(s);
            }
        }
    }
    return layers;
}

} // namespace

TEST(STLSlicer, CubeOfTenMillimetres)
{
    std::vector<ParseProgress> progress;
    const auto job =
        slicer().makePrintJob(box({0, 0, 0}, {10, 10, 10}), "cube.stl", {ParseWarning::degenerateTriangles(1)},
                              [&](const ParseProgress& p) { progress.push_back(p); });
    // 10 mm at 0.2 mm a layer gives 50 layers, with planes from 0.1 to 9.9.
    ASSERT_EQ(job.layers.size(), 50u);
    for (std::size_t k = 0; k < job.layers.size(); ++k) {
        const Layer& layer = job.layers[k];
        EXPECT_EQ(layer.id, int(k));
        EXPECT_NEAR(layer.z, 0.1 + 0.2 * double(k), 1e-9);
        // Each of the four walls is two triangles, and each of those gives one segment; the halves
        // are not joined.
        EXPECT_EQ(layer.segments.size(), 8u);
        // The outline is 40 mm long, and 3000 mm/min is 50 mm/s, so each layer takes 0.8 s and the
        // 50 layers together 40 s.
        EXPECT_NEAR(layer.startTime.count(), 0.8 * double(k), 1e-6);
        for (const Segment& s : layer.segments) {
            EXPECT_EQ(s.kind, SegmentKind::perimeterOuter);
            EXPECT_EQ(s.feedrate, 3000.0f);
            EXPECT_EQ(s.extrusion, 0.0f);
            EXPECT_EQ(s.lineWidth, Segment::defaultLineWidth);
            EXPECT_EQ(s.sourceLine, 0);
        }
    }
    EXPECT_NEAR(job.estimatedDuration.count(), 40.0, 1e-5);
    EXPECT_EQ(job.durationSource, PrintJob::DurationSource::computed);
    EXPECT_EQ(job.layerHeight, 0.2);
    // The bounds are those of the model, not of the cuts, which lie only between 0.1 and 9.9 in z.
    EXPECT_EQ(job.bounds, (BoundingBox{{0, 0, 0}, {10, 10, 10}}));
    EXPECT_EQ(job.partBounds, job.bounds) << "a model's part is the model";
    // The warning handed in with the triangles has to come out in the job.
    EXPECT_EQ(job.warnings, std::vector{ParseWarning::degenerateTriangles(1)});
    EXPECT_EQ(job.usedTools, std::vector<int>{0});
    EXPECT_FALSE(job.slicer.has_value());

    // One header event comes first, then one event per layer, which is why event k belongs to
    // layer k - 1 below.
    ASSERT_EQ(progress.size(), 51u);
    const auto* header = std::get_if<ParseProgress::HeaderReady>(&progress[0].value);
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->header, (PrintHeader{{}, {}, FilamentInfo{}, 0.2, {}}));
    for (std::size_t k = 1; k < progress.size(); ++k) {
        const auto* completed = std::get_if<ParseProgress::LayerCompleted>(&progress[k].value);
        ASSERT_NE(completed, nullptr);
        EXPECT_TRUE(completed->layer.segments.sharesStorageWith(job.layers[k - 1].segments));
    }
}

TEST(STLSlicer, LayerCounts)
{
    struct Case {
        const char* name;
        float bottom;
        float top;
        std::size_t layers;
        double firstZ;
        double lastZ;
    };
    // The count is the height divided by 0.2 and rounded down, but at least one. From 1.0 to 11.1
    // there are 50.5 layers, so 50, the last at 1 + 49.5 * 0.2 = 10.9. The 0.15 mm model is under
    // one layer and still gets a cut at 1.1.
    const Case cases[] = {
        {"thinner than a layer", 1.0f, 1.15f, 1, 1.1, 1.1},
        {"a tenth over whole layers", 1.0f, 11.1f, 50, 1.1, 10.9},
        // Heights within 1e-4 mm of whole layers count as whole, on either side.
        {"a float hair under whole layers", 0.0f, 1.1999998f, 6, 0.1, 1.1},
        {"exactly whole layers", 0.0f, 1.2f, 6, 0.1, 1.1},
        {"a float hair over whole layers", 0.0f, 1.2000002f, 6, 0.1, 1.1},
        {"0.9e-4 mm under whole layers", 0.0f, 1.19991f, 6, 0.1, 1.1},
        {"1.1e-4 mm under whole layers", 0.0f, 1.19989f, 5, 0.1, 0.9},
        {"2e-4 mm over whole layers", 0.0f, 1.2002f, 6, 0.1, 1.1},
        {"a hair under, on a raised bottom", 2.5f, 3.6999998f, 6, 2.6, 3.6},
        {"a hair under one layer", 0.0f, 0.19999999f, 1, 0.1, 0.1},
        {"a hair under a tall model", 0.0f, 99.99999f, 500, 0.1, 99.9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto job = slicer().makePrintJob(box({0, 0, c.bottom}, {5, 5, c.top}), "m.stl", {}, {});
        EXPECT_EQ(job.layers.size(), c.layers);
        EXPECT_NEAR(job.layers.front().z, c.firstZ, 1e-5);
        EXPECT_NEAR(job.layers.back().z, c.lastZ, 1e-4);
    }
}

TEST(STLSlicer, SegmentLimitKeepsTheLayerThatPassesIt)
{
    // At 8 segments a layer, twelve layers make 96, still under 100. The thirteenth brings the
    // total to 104; it is kept whole and slicing stops there. The bounds still reach the full
    // height of 10.
    const auto job = slicer(100).makePrintJob(box({0, 0, 0}, {10, 10, 10}), "cube.stl", {}, {});
    EXPECT_EQ(job.layers.size(), 13u);
    EXPECT_EQ(job.segmentCount(), 104u);
    EXPECT_EQ(job.warnings, std::vector{ParseWarning::segmentLimitReached(100)});
    EXPECT_EQ(job.bounds.max.z, 10.0f);
}

TEST(STLSlicer, GapsAreReportedButNotKept)
{
    // Two blocks with 1 mm of air between them: of the 15 planes, numbers 5 to 9, at 1.1 to 1.9,
    // cut nothing.
    auto triangles = box({0, 0, 0}, {5, 5, 1});
    const auto upper = box({0, 0, 2}, {5, 5, 3});
    triangles.insert(triangles.end(), upper.begin(), upper.end());
    std::vector<int> reported;
    const auto job = slicer().makePrintJob(triangles, "m.stl", {}, [&](const ParseProgress& p) {
        if (const auto* completed = std::get_if<ParseProgress::LayerCompleted>(&p.value)) {
            reported.push_back(completed->layer.id);
        }
    });
    EXPECT_EQ(reported.size(), 15u);
    EXPECT_EQ(reported.back(), 14);
    ASSERT_EQ(job.layers.size(), 10u);
    for (std::size_t k = 0; k < job.layers.size(); ++k) {
        EXPECT_EQ(job.layers[k].id, int(k));
    }
    // Layer 5 of the job is plane 10, at 10.5 * 0.2 = 2.1. The gap takes no time, so it starts
    // right after layer 4, whose 20 mm outline lasts 0.4 s.
    EXPECT_NEAR(job.layers[5].z, 2.1, 1e-6);
    EXPECT_NEAR(job.layers[5].startTime.count(), job.layers[4].startTime.count() + 20.0 / 3000.0 * 60.0, 1e-5);
}

TEST(STLSlicer, Failures)
{
    constexpr float infinity = std::numeric_limits<float>::infinity();
    const Triangle flat{{0, 0, 1}, {1, 0, 1}, {0, 1, 1}};
    const Triangle infinite{{0, 0, 0}, {1, 0, infinity}, {0, 1, 0}};
    struct Case {
        const char* name;
        std::vector<Triangle> triangles;
        STLSlicer slicer;
        ParseError expected;
    };
    // The flat model has finite bounds but nothing for a plane to cross, hence its different
    // error. The overflowing box spans 6e38, more than a float can hold, so its height becomes
    // infinite. A height of 1e30 is finite yet gives 5e30 layers, too many for an integer type, so
    // the limit has to be tested before any conversion.
    const Case cases[] = {
        {"no triangles", {}, slicer(), ParseError::malformedSTL("noTriangles")},
        {"flat model", {flat}, slicer(), ParseError::noPrintableMoves()},
        {"zero layer height", box({0, 0, 0}, {1, 1, 1}), STLSlicer({0.0, 3000.0f, 100}),
         ParseError::malformedSTL("degenerateBounds")},
        {"only infinite corners", {infinite}, slicer(), ParseError::malformedSTL("degenerateBounds")},
        {"overflowing height", box({0, 0, -3e38f}, {1, 1, 3e38f}), slicer(),
         ParseError::malformedSTL("degenerateBounds")},
        {"a kilometre tall", box({0, 0, 0}, {1, 1, 1e6f}), slicer(), ParseError::malformedSTL("tooManyLayers")},
        {"huge finite height", box({0, 0, 0}, {1, 1, 1e30f}), slicer(), ParseError::malformedSTL("tooManyLayers")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sliceError(c.triangles, c.slicer), c.expected);
    }
}

TEST(STLSlicer, TrianglesWithNonFiniteCornersAreSkipped)
{
    auto triangles = box({0, 0, 0}, {2, 2, 2});
    triangles.push_back(Triangle{{0, 0, 0}, {1, 0, std::numeric_limits<float>::infinity()}, {0, 1, 0}});
    // The last corner is finite and at z 5. If a skipped triangle still added its finite corners
    // to the bounds, the top would be 5 instead of 2.
    triangles.push_back(Triangle{{0, 0, 0}, {1, 0, std::numeric_limits<float>::quiet_NaN()}, {0, 1, 5}});
    const auto job = slicer().makePrintJob(triangles, "m.stl", {}, {});
    EXPECT_EQ(job.layers.size(), 10u);
    EXPECT_EQ(job.bounds, (BoundingBox{{0, 0, 0}, {2, 2, 2}}));
}

TEST(STLSlicer, ParallelCuttingMatchesTheSerialOrder)
{
    // A jagged, many-faceted model whose triangles reach different numbers of slabs.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> coordinate(-20.0f, 20.0f);
    std::uniform_real_distribution<float> height(0.0f, 30.0f);
    std::vector<Triangle> triangles;
    for (int i = 0; i < 20'000; ++i) {
        const float z = height(random);
        // Braced initialisers are evaluated left to right, so the random numbers are drawn in a
        // fixed order. Every seventh triangle may rise up to 30 mm and span many layers; for the
        // others the third corner rises at most 0.6 mm and the second at most 3 mm.
        triangles.push_back(
            Triangle{{coordinate(random), coordinate(random), z},
                     {coordinate(random), coordinate(random), z + height(random) * 0.1f},
                     {coordinate(random), coordinate(random), z + height(random) * (i % 7 == 0 ? 1.0f : 0.02f)}});
    }
    const auto job = slicer().makePrintJob(triangles, "m.stl", {}, {});
    BoundingBox bounds;
    for (const Triangle& t : triangles) {
        bounds.expand(t.a), bounds.expand(t.b), bounds.expand(t.c);
    }
    // This truncates without the 1e-4 mm allowance that LayerCounts checks, so it agrees with the
    // slicer only while the model's height isn't a hair under whole layers. Keep that in mind when
    // changing the seed or the ranges.
    const int layerCount = int(double(bounds.max.z - bounds.min.z) / 0.2);
    const auto expected = referenceCuts(triangles, 0.2, layerCount, bounds.min.z);
    std::size_t kept = 0;
    for (const auto& layer : expected) {
        if (layer.empty()) {
            continue;
        }
        // The job has no empty layers, so kept counts only the filled ones of the reference. The
        // check stops the test before it could index past the job's last layer.
        ASSERT_LT(kept, job.layers.size());
        const auto actual = job.layers[kept++].segments.span();
        ASSERT_TRUE(std::equal(actual.begin(), actual.end(), layer.begin(), layer.end())) << "layer " << kept - 1;
    }
    // Catches layers in the job beyond those the reference filled.
    EXPECT_EQ(kept, job.layers.size());
}

TEST(STLSlicer, Cancellation)
{
    std::stop_source stop;
    // With the stop already requested, even this box of five layers must throw instead of
    // finishing.
    stop.request_stop();
    EXPECT_THROW(slicer().makePrintJob(box({0, 0, 0}, {1, 1, 1}), "m.stl", {}, {}, stop.get_token()), Cancelled);
}
