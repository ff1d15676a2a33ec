// The renderer's plain-maths pieces, without a context: which sparse levels a frame keeps, how a
// frame drawn in slices cuts its batches, which boxes lie outside a view, and in which order uploads go.
#include "GcodeRender/GL/FrameLevelOfDetail.h"
#include "GcodeRender/GL/SceneCamera.h"
#include "GcodeRender/GL/SlicedFrame.h"
#include "GcodeRender/GL/UploadSchedule.h"
#include "GcodeRender/GL/ViewFrustum.h"
#include "GcodeRender/GL/WorldBox.h"

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

namespace stratavue {
namespace {

// The camera distance at which `layers` layers of `pitch` share one of `rows` pixel rows.
float distanceForLayersPerPixel(float layers, float pitch, int rows)
{
    // A view at distance d shows 2 * d * tan(fov / 2) of height, spread over the pixel rows.
    // Setting one row equal to layers * pitch and solving for d gives this formula.
    return layers * pitch * static_cast<float>(rows) /
           (2.0f * std::tan(glm::radians(SceneCamera::verticalFieldOfViewDegrees) * 0.5f));
}

// Level n keeps about one layer in 2^n, so the level is the whole part of the base-2 logarithm of
// the layers per pixel: 2.1 gives 1 and 8.5 gives 3. At rest it stops at 16; a moving frame stops
// at 6, which is 1 layer in 64. A frame that is not thinned stays at 0 however far away it is.
TEST(FrameLevelOfDetail, LeavesOutTheLevelsFinerThanAPixel)
{
    struct Case {
        std::string name;
        float layersPerPixel;
        bool thinned;
        bool moving;
        int level;
    };
    // Values such as 2.1 and 8.5 lie a little above the powers of two, so rounding in the distance
    // cannot tip them into the level below.
    const std::vector<Case> cases{
        {"not thinned", 100.0f, false, false, 0},
        {"a layer a pixel", 1.0f, true, false, 0},
        {"two layers a pixel: every other one goes", 2.1f, true, false, 1},
        {"eight layers a pixel, at rest", 8.5f, true, false, 3},
        {"very far, at rest", 1e6f, true, false, 16},
        {"very far, moving, keeps 1 layer in 64", 1e6f, true, true, 6},
    };
    constexpr float pitch = 0.0002f;
    constexpr int rows = 720;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const float distance = distanceForLayersPerPixel(c.layersPerPixel, pitch, rows);
        EXPECT_EQ(FrameLevelOfDetail::sceneLevel(pitch, distance, rows, c.thinned, c.moving), c.level);
    }
    EXPECT_EQ(FrameLevelOfDetail::sceneLevel(0.0f, 10.0f, rows, true, false), 0) << "no layer pitch";
    EXPECT_EQ(FrameLevelOfDetail::sceneLevel(pitch, 10.0f, 0, true, false), 0) << "no rows";
}

TEST(FrameLevelOfDetail, AMovingFrameDropsLevelsUntilItKeepsWithinItsBudget)
{
    // The budget is given in triangles but the levels are counted in indices, hence three per
    // triangle.
    constexpr std::size_t budget = FrameLevelOfDetail::interactiveTriangleBudget * 3;
    struct Case {
        std::string name;
        FrameLevelOfDetail::LevelIndices indices;
        int from;
        int level;
    };
    // In the second case the levels add up to 1.5 budgets, and dropping the finest leaves half a
    // budget, so the answer is 1. The third starts at level 1 with 1.25 budgets left and drops one
    // more. In the last, no level gets under the budget, so the search ends at the highest level
    // allowed.
    const std::vector<Case> cases{
        {"within the budget", {budget / 4, budget / 4, 0, 0, 0, 0, 0, 0, budget / 4}, 0, 0},
        {"one level over", {budget, budget / 4, 0, 0, 0, 0, 0, 0, budget / 4}, 0, 1},
        {"from the level asked for", {budget, budget, budget / 4, 0, 0, 0, 0, 0, 0}, 1, 2},
        {"at most 1 layer in 128 left",
         {budget, budget, budget, budget, budget, budget, budget, budget, budget},
         0,
         FrameLevelOfDetail::budgetLevels - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FrameLevelOfDetail::withinTriangleBudget(c.indices, c.from), c.level);
    }
}

// The soft edge is four texels wide. With texels of 0.0001 it covers 0.0004, or two layers of
// 0.0002, so every other layer can go. With texels ten times smaller it covers less than one layer
// and all of them stay. Extreme ratios stop at level 16.
TEST(FrameLevelOfDetail, AShadowMapKeepsTheLayersItsSoftEdgeTellsApart)
{
    EXPECT_EQ(FrameLevelOfDetail::shadowLevel(0.0001f, 0.0002f), 1) << "two layers under the four-texel edge";
    EXPECT_EQ(FrameLevelOfDetail::shadowLevel(0.00001f, 0.0002f), 0);
    EXPECT_EQ(FrameLevelOfDetail::shadowLevel(1.0f, 0.0f), 0) << "no layer pitch";
    EXPECT_EQ(FrameLevelOfDetail::shadowLevel(1e9f, 1e-9f), 16);
}

// The batching tests depend on the index count alone, so the other fields stay zero.
PreparedItem itemOf(std::int32_t count) { return PreparedItem{0, 0, 0, count, 0, 0, 0.0f, 0}; }

TEST(SlicedFrameBatches, FollowTheBudgetAndCutABigItemBetweenTriangles)
{
    // A huge item between two small ones makes the frame both group items and split one across
    // batches.
    const std::vector<PreparedItem> items{itemOf(30), itemOf(30'000'000), itemOf(60)};
    SlicedFrame frame;
    frame.start(SlicedFrame::Stage::litOpaque);
    EXPECT_TRUE(frame.atStageStart());
    // Without a budget, everything that is left.
    EXPECT_EQ(frame.nextBatch(items, std::nullopt).size(), 3u);
    const SlicedFrame::Budget budget = std::chrono::milliseconds(30);
    // Asking for a batch does not move the frame forward, so the unbudgeted call above took
    // nothing away and the loop still has every index to draw.
    std::size_t drawn = 0;
    int batches = 0;
    while (!frame.stageDone(items.size())) {
        const auto batch = frame.nextBatch(items, budget);
        ASSERT_FALSE(batch.empty());
        std::size_t indices = 0;
        for (const PreparedItem& piece : batch) {
            EXPECT_EQ(piece.count % 3, 0) << "a batch cuts between triangles";
            indices += std::size_t(piece.count);
        }
        // This is the step that advances the frame, by the indices just drawn. Without it the next
        // batch would start at the same place and the loop would not end.
        frame.pass(items, indices);
        frame.measured(indices, 0.001); // faster than planned: the batches grow
        drawn += indices;
        ++batches;
        // Stops the test if the batches fail to grow or the frame stops advancing.
        ASSERT_LT(batches, 10'000);
    }
    EXPECT_EQ(drawn, 30u + 30'000'000u + 60u) << "every index once";
    EXPECT_GT(batches, 2) << "the big item took several batches";
    frame.nextStage();
    EXPECT_EQ(frame.stage(), SlicedFrame::Stage::unlitOpaque);
    frame.stop();
    EXPECT_FALSE(frame.inProgress());
}

TEST(ViewFrustum, KeepsWhatTheCameraSeesAndCullsTheRest)
{
    // The eye is at z = 10 looking towards the origin. At the origin the view reaches about 5.5 to
    // each side, 10 * tan(20°) * 1.5, so a box from x = 3 to 30 crosses the edge and one starting
    // at 30 is outside.
    const glm::mat4 clip = glm::perspective(glm::radians(40.0f), 1.5f, 0.1f, 100.0f) *
                           glm::lookAt(glm::vec3(0.0f, 0.0f, 10.0f), glm::vec3(0.0f), glm::vec3(0.0f, 1.0f, 0.0f));
    const ViewFrustum frustum = ViewFrustum::of(clip);
    struct Case {
        std::string name;
        BoundingBox box;
        bool excluded;
    };
    // An empty box is not excluded: it has no extent to place outside the view.
    const std::vector<Case> cases{
        {"in front", {{-1.0f, -1.0f, -1.0f}, {1.0f, 1.0f, 1.0f}}, false},
        {"straddling the edge", {{3.0f, -1.0f, -1.0f}, {30.0f, 1.0f, 1.0f}}, false},
        {"far to the side", {{30.0f, -1.0f, -1.0f}, {31.0f, 1.0f, 1.0f}}, true},
        {"behind the eye", {{-1.0f, -1.0f, 11.0f}, {1.0f, 1.0f, 12.0f}}, true},
        {"empty", BoundingBox{}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(frustum.excludes(c.box), c.excluded);
    }
}

TEST(WorldBox, GrowsOverTheCornersOfMovedBoxes)
{
    WorldBox box;
    EXPECT_TRUE(box.isEmpty());
    // The first expansion of an empty box has to take over the added box as it is; a leftover
    // origin would show as a minimum x of 0 instead of 10.
    box.expand(WorldBox::transformed(BoundingBox{{0.0f, 0.0f, 0.0f}, {1.0f, 2.0f, 3.0f}},
                                     glm::translate(glm::mat4(1.0f), glm::vec3(10.0f, 0.0f, 0.0f))));
    EXPECT_EQ(box.min, glm::vec3(10.0f, 0.0f, 0.0f));
    EXPECT_EQ(box.max, glm::vec3(11.0f, 2.0f, 3.0f));
    // An empty box must remain empty when moved, or it would add volume that no mesh fills.
    EXPECT_TRUE(WorldBox::transformed(BoundingBox{}, glm::mat4(1.0f)).isEmpty());
}

// The boxes may differ along the up axis by as much as four layers, 0.0008 here, in either
// direction. Ten layers, 0.002, are too many, and a change across the up axis counts as another
// footprint.
TEST(WorldBox, AlikeButForAFewLayersAtTheTop)
{
    const WorldBox held{{0.0f, 0.0f, 0.0f}, {0.1f, 0.05f, 0.1f}};
    const glm::vec3 up(0.0f, 1.0f, 0.0f);
    constexpr float pitch = 0.0002f;
    struct Case {
        std::string name;
        WorldBox now;
        bool alike;
    };
    const std::vector<Case> cases{
        {"the same", held, true},
        {"a layer less", {held.min, held.max - up * pitch}, true},
        {"four layers more", {held.min, held.max + up * (4.0f * pitch)}, true},
        {"ten layers less", {held.min, held.max - up * (10.0f * pitch)}, false},
        {"another footprint", {held.min, held.max + glm::vec3(0.01f, 0.0f, 0.0f)}, false},
        {"empty", WorldBox{}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(held.alikeButForLayers(c.now, up, pitch, 4.0f), c.alike);
    }
}

// Each mesh's id is its place in the scene, so the ids in the plan show directly how the list was
// reordered.
TEST(UploadSchedule, SendsTheMeshesAlwaysDrawnThenTheSparsestLevelsEachInTheScenesOrder)
{
    RenderScene scene;
    scene.meshesRevision = 1;
    const std::vector<std::uint8_t> levels{0, 2, MeshInput::alwaysDrawn, 1, 0, 2, MeshInput::alwaysDrawn, 0};
    for (std::size_t i = 0; i < levels.size(); ++i) {
        MeshInput mesh;
        mesh.id = i;
        mesh.sparseLevel = levels[i];
        scene.meshes.push_back(mesh);
    }
    UploadSchedule schedule;
    const UploadSchedule::Turn turn = schedule.plan(scene, std::chrono::milliseconds(30));
    std::vector<std::uint64_t> ids;
    for (const MeshInput* mesh : turn.order) {
        ids.push_back(mesh->id);
    }
    // Meshes 2 and 6 are always drawn and lead. Level 2 follows with 1 and 5, level 1 with 3, and
    // level 0 with 0, 4 and 7. Within a group the ids keep rising, so the sort must be stable.
    EXPECT_EQ(ids, (std::vector<std::uint64_t>{2, 6, 1, 5, 3, 0, 4, 7}));
    // Neither the meshes nor their revision changed, so a second plan has to return the same key.
    EXPECT_EQ(schedule.plan(scene, std::chrono::milliseconds(30)).key, turn.key) << "the same list resumes";
}

} // namespace
} // namespace stratavue
