/*
 * Checks that thinning out layers an export cannot resolve leaves the picture unchanged, and that
 * a job over its budget is refused. Small helpers build jobs from synthetic layers, which then go
 * through two routes: the list from layersShownAtRest and the scene's own sparse levels, which
 * must keep the same rows. The larger tests pass a job through PrintCardExporter::cardScene and
 * render the result with a FrameRenderer. Those need the drawing application set up before the
 * renderer is constructed, and they skip when no suitable OpenGL context exists.
 */
#include "GcodeCore/PrintJobLoader.h"
#include "GcodeExport/ExportError.h"
#include "GcodeExport/ExportScene.h"
#include "GcodeExport/FrameRenderer.h"
#include "GcodeExport/PrintCardExporter.h"
#include "GcodeRender/PrintJobScene.h"
#include "GcodeRender/SparseLevels.h"
#include "tests/GcodeExport/DrawingApplication.h"
#include "tests/support/JobFactory.h"
#include "tests/support/RequiredEnvironment.h"
#include "tests/support/TestArtifacts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace stratavue {
namespace {

// Rows are whole multiples of this height, so row 3 lies at 0.6 mm, and rowsOf divides by it to
// get the row back.
constexpr double pitch = 0.2;

enum class Content { wall, support, infill, solidInfill, nothing };

// A layer at a row of the pitch, laying one 10 mm move of its content (nothing: a move too short to draw).
Layer layerOf(int row, Content content)
{
    const auto z = static_cast<float>(row * pitch);
    switch (content) {
    case Content::wall:
        return test::layerAt(row, row * pitch, {test::moveBetween({0, 0, z}, {10, 0, z}, SegmentKind::perimeterOuter)});
    case Content::support:
        return test::layerAt(row, row * pitch, {test::moveBetween({0, 0, z}, {10, 0, z}, SegmentKind::support)});
    // Both infills have the same kind and length and differ only in the last argument, 1.0 against
    // 0.1. That ratio of ten is well past the factor of two at which a layer counts as holding top
    // surfaces.
    case Content::infill:
    case Content::solidInfill:
        return test::layerAt(row, row * pitch,
                             {test::moveBetween({0, 0, z}, {10, 0, z}, SegmentKind::infill, 1200.0f,
                                                content == Content::solidInfill ? 1.0f : 0.1f)});
    // The move starts and ends at the same point, so the layer exists in the job but has no length
    // to draw.
    case Content::nothing:
        return test::layerAt(row, row * pitch, {test::moveBetween({0, 0, z}, {0, 0, z}, SegmentKind::perimeterOuter)});
    }
    return {};
}

std::vector<int> rowsOf(const std::vector<Layer>& layers)
{
    std::vector<int> rows;
    // Rounding is needed because neither the pitch nor its multiples are exact in binary;
    // truncation could turn a quotient just under 3 into row 2.
    for (const Layer& layer : layers)
        rows.push_back(static_cast<int>(std::lround(layer.z / pitch)));
    return rows;
}

// Leaving out n levels groups rows into bands of 2^n, counted from row 0. With n = 2 the bands are
// 0-3, 4-7, 8-11 and 12-15, so sixteen walls keep 3, 7, 11 and 15, plus the first row 1 and the
// last row 16. In the six-wall case the second band is cut short by the top layer, so row 5 stands
// for it beside row 6.
TEST(ExportScene, APictureAtRestKeepsTheHighestLayerOfEachKindInEachBandAndWhatStandsOut)
{
    struct Case {
        const char* name;
        std::vector<std::pair<int, Content>> layers; // row and content, bottom up
        int levelsLeftOut;
        std::vector<int> keptRows;
    };
    std::vector<std::pair<int, Content>> walls;
    for (int row = 1; row <= 16; ++row)
        walls.emplace_back(row, Content::wall);
    const Case cases[] = {
        {"no level left out keeps every layer", walls, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
        {"bands of four rows keep their highest, the first and the last", walls, 2, {1, 3, 7, 11, 15, 16}},
        {"bands of eight rows", walls, 3, {1, 7, 15, 16}},
        {"the layer under the top one stays: no band covers what lies under the top layer",
         {{1, Content::wall},
          {2, Content::wall},
          {3, Content::wall},
          {4, Content::wall},
          {5, Content::wall},
          {6, Content::wall}},
         2,
         {1, 3, 5, 6}},
        {"a layer with nothing to draw goes, even when nothing else does",
         {{1, Content::wall}, {2, Content::nothing}, {3, Content::wall}},
         0,
         {1, 3}},
        {"supports alone have bands of their own",
         {{1, Content::wall},
          {2, Content::support},
          {3, Content::wall},
          {4, Content::wall},
          {5, Content::wall},
          {6, Content::support},
          {7, Content::wall},
          {8, Content::wall},
          {9, Content::wall}},
         2,
         {1, 2, 3, 6, 7, 8, 9}},
        {"a layer laying twice its next layer's infill holds top surfaces",
         {{1, Content::infill},
          {2, Content::infill},
          {3, Content::infill},
          {4, Content::solidInfill},
          {5, Content::infill},
          {6, Content::infill},
          {7, Content::infill},
          {8, Content::infill},
          {9, Content::infill}},
         2,
         {1, 3, 4, 7, 8, 9}},
    };
    // In the support case, rows 2 and 6 are the highest supports of bands 0-3 and 4-7, and stay
    // beside walls 3 and 7. Row 8 is the highest wall below the top row 9.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Layer> layers;
        for (const auto& [row, content] : c.layers)
            layers.push_back(layerOf(row, content));
        EXPECT_EQ(rowsOf(layersShownAtRest(layers, pitch, c.levelsLeftOut)), c.keptRows);

        // The renderer keeps the same layers of the same print, every layer shown.
        const PrintJob job = test::jobOfLayers(layers);
        const auto scene = makeExportScene(job, StudioStyle::defaultStyle(), {250, 210}, job.layers);
        scene->showAllLayers();
        const std::vector<std::uint8_t> levels = scene->sparseLevels(static_cast<float>(pitch));
        std::vector<int> drawn;
        for (std::size_t i = 0; i < scene->layers().size(); ++i) {
            const SceneLayer& layer = scene->layers()[i];
            // A layer without indices has nothing to draw whatever its level. With no level left
            // out the sparse levels are not consulted, so every layer with geometry counts as
            // drawn.
            if (layer.indexCount() > 0 && (c.levelsLeftOut <= 0 || SparseLevels::drawn(levels[i], c.levelsLeftOut)))
                drawn.push_back(static_cast<int>(std::lround(layer.layer.z / pitch)));
        }
        EXPECT_EQ(drawn, c.keptRows) << "the renderer's picture at rest";
    }
}

// The job has four layers of one segment each, so it uses exactly 4 segments and 4 layers. The
// limits are inclusive: {4, 4} passes, while lowering either number by one must throw
// sceneTooComplex.
TEST(ExportScene, AJobBeyondTheBudgetIsRefusedBeforeAnythingIsBuilt)
{
    std::vector<Layer> layers;
    for (int row = 1; row <= 4; ++row)
        layers.push_back(layerOf(row, Content::wall));
    const PrintJob job = test::jobOfLayers(layers);
    struct Case {
        const char* name;
        ExportSceneBudget budget;
        bool refused;
    };
    const Case cases[] = {
        {"within both", {4, 4}, false},
        {"a segment too many", {3, 4}, true},
        {"a layer too many", {4, 3}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            const auto scene = makeExportScene(job, StudioStyle::defaultStyle(), {250, 210}, job.layers, {},
                                               SegmentFilter::defaultFilter(), c.budget);
            // Reached only when nothing was thrown, so a missing refusal fails here, while an
            // unexpected refusal fails in the handler below.
            EXPECT_FALSE(c.refused);
            EXPECT_EQ(scene->layerCount(), 4u);
        } catch (const ExportError& error) {
            EXPECT_TRUE(c.refused);
            EXPECT_EQ(error.code(), ExportError::Code::sceneTooComplex);
        }
    }
}

// A tall open box: four walls of 20 mm, `layers` layers of 0.05 mm.
PrintJob tallBox(int layers)
{
    std::vector<Layer> made;
    for (int i = 0; i < layers; ++i) {
        // Counting from i + 1 puts the first layer at 0.05 mm rather than 0; 3000 layers reach 150
        // mm.
        const auto z = static_cast<float>(0.05 * (i + 1));
        const glm::vec3 corners[] = {{100, 100, z}, {120, 100, z}, {120, 120, z}, {100, 120, z}};
        std::vector<Segment> walls;
        // The remainder closes the outline: the fourth wall runs from corner 3 back to corner 0.
        for (int k = 0; k < 4; ++k)
            walls.push_back(
                test::moveBetween(corners[k], corners[(k + 1) % 4], SegmentKind::perimeterOuter, 1800.0f, 0.8f));
        made.push_back(test::layerAt(i, 0.05 * (i + 1), std::move(walls)));
    }
    PrintJob job = test::jobOfLayers(std::move(made));
    job.layerHeight = 0.05;
    job.bounds = test::boundsOfMoves(job.layers);
    return job;
}

// Pixels whose colour differs by more than a few steps in any channel.
double differingShare(const QImage& a, const QImage& b)
{
    // Both pictures must have the same size, since the loops follow a and read b at the same
    // coordinates.
    std::int64_t differing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) > 24 || std::abs(qGreen(p) - qGreen(q)) > 24 ||
                std::abs(qBlue(p) - qBlue(q)) > 24)
                ++differing;
        }
    // The result runs from 0 to 1. The width is widened before multiplying so that the pixel count
    // cannot overflow an int. Two empty pictures give 0/0, which is not a number and fails any
    // "less than" check.
    return double(differing) / double(std::int64_t(a.width()) * a.height());
}

// Renders one box twice, from a scene with all 3000 layers and from one reduced for the picture's
// size, and expects nearly identical images.
TEST(ExportScene, ACardSceneOfTheLayersItShowsDrawsTheSamePicture)
{
    test::ensureDrawingApplication();
    const PrintJob job = tallBox(3000);
    const StudioStyle studio = StudioStyle::defaultStyle();
    std::optional<FrameRenderer> renderer;
    try {
        renderer.emplace(pixelSize(PrintCard::Size::square));
    } catch (const ExportError& error) {
        // Only a missing graphics context leads to a skip; any other export error is rethrown and
        // fails the test.
        if (error.code() == ExportError::Code::metalUnavailable)
            STRATAVUE_SKIP_WITHOUT_ENVIRONMENT("no OpenGL 3.3 core context on this machine");
        throw;
    }
    if (!renderer->mergesLayersAtRest())
        GTEST_SKIP() << "this renderer draws every layer at rest";
    const auto whole = PrintCardExporter::cardScene(job, studio, {250, 210});
    // The Picture argument is what lets cardScene drop layers: it gives the size to be drawn and
    // says that layers are merged at rest.
    const auto shown = PrintCardExporter::cardScene(job, studio, {250, 210}, {},
                                                    PrintCardExporter::Picture{PrintCard::Size::square, true});
    // If the full scene were already reduced, the comparison would prove nothing.
    ASSERT_EQ(whole->layerCount(), 3000u);
    EXPECT_LT(shown->layerCount(), 3000u / 3) << "a pixel holds several layers: most go";
    const QImage wholePicture = PrintCardExporter::renderSnapshot(*renderer, whole);
    const QImage shownPicture = PrintCardExporter::renderSnapshot(*renderer, shown);
    // Two blank pictures would also match, so the reduced one must show a drawing first. The limit
    // after it allows two pixels in a thousand to differ.
    EXPECT_TRUE(test::hasDrawing(shownPicture));
    EXPECT_LT(differingShare(wholePicture, shownPicture), 0.002);
    test::keepPicture(wholePicture, QStringLiteral("GcodeExport"), QStringLiteral("card-tall-box-every-layer"));
    test::keepPicture(shownPicture, QStringLiteral("GcodeExport"), QStringLiteral("card-tall-box-layers-shown"));
}

// A binary STL of one sliver facet `height` mm tall: 134 bytes, one cut a slab.
std::vector<std::byte> sliverModel(float height)
{
    // Binary STL has an 80-byte header, a 4-byte facet count and 50 bytes per facet, hence 134
    // bytes for one.
    std::vector<std::byte> bytes(84 + 50, std::byte{0});
    const std::uint32_t count = 1;
    std::memcpy(bytes.data() + 80, &count, 4);
    // The third corner stands right above the first and all share y = 10, so the facet is upright,
    // 0.05 mm wide at its base and narrowing to a point.
    const float corners[9] = {10.0f, 10.0f, 0.0f, 10.05f, 10.0f, 0.0f, 10.0f, 10.0f, height};
    // The 12 bytes skipped are the facet's normal, which stays zero, as do the two bytes after the
    // corners.
    std::memcpy(bytes.data() + 84 + 12, corners, sizeof corners);
    return bytes;
}

TEST(ExportScene, TheCardOfANeedleTwentyMetresTallHoldsTheLayersItShows)
{
    test::ensureDrawingApplication();
    const std::vector<std::byte> model = sliverModel(19'990.0f);
    ASSERT_EQ(model.size(), 134u);
    const PrintJob job = PrintJobLoader::jobSynchronously(model, "needle.stl", GcodeParser(), STLSlicer());
    // Guards the premise: with fewer layers, the limit of 4,000 further down would say little
    // about thinning.
    ASSERT_GT(job.layers.size(), 90'000u);
    std::optional<FrameRenderer> renderer;
    try {
        renderer.emplace(pixelSize(PrintCard::Size::portrait));
    } catch (const ExportError& error) {
        if (error.code() == ExportError::Code::metalUnavailable)
            STRATAVUE_SKIP_WITHOUT_ENVIRONMENT("no OpenGL 3.3 core context on this machine");
        throw;
    }
    // Unlike the box test, this one also runs when the renderer does not merge layers. The scene
    // is then built to match, and only the limit on its layer count is left out.
    const PrintCardExporter::Picture picture{PrintCard::Size::portrait, renderer->mergesLayersAtRest()};
    const auto scene = PrintCardExporter::cardScene(job, StudioStyle::defaultStyle(), {250, 210}, {}, picture);
    if (picture.layersMergedAtRest) {
        EXPECT_LT(scene->layerCount(), 4'000u);
    }
    const QImage snapshot = PrintCardExporter::renderSnapshot(*renderer, scene);
    // Only the top seven tenths are examined, so anything drawn in the lowest part of the card
    // cannot satisfy the check.
    EXPECT_TRUE(test::hasDrawing(snapshot.copy(0, 0, snapshot.width(), snapshot.height() * 7 / 10)));
    test::keepPicture(snapshot, QStringLiteral("GcodeExport"), QStringLiteral("card-needle-20m"));
}

} // namespace
} // namespace stratavue
