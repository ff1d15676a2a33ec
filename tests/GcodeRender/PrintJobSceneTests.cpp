/*
 * Drives a whole scene through its life: load a header, append layers one by one, in batches or
 * with meshes built ahead, finish with the job, then change what is shown. The scene keeps one
 * node per layer with its mesh, layout and parts, and version numbers that tell a renderer what to
 * upload again. Many tests build a second scene by a simpler route and require equal layouts and
 * colours. The later tests cover layouts made on another thread: a change hands off a job, the old
 * picture stays until the job's result is adopted, and each job has a generation by which outdated
 * results are refused.
 */
#include "GcodeCore/STLSlicer.h"
#include "GcodeRender/ColorRamp.h"
#include "GcodeRender/PrintJobScene.h"

#include "SceneTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <stop_token>
#include <thread>

using namespace stratavue;
using stratavue::test::drawnSegments;
using stratavue::test::jobOf;
using stratavue::test::lineLayer;
using stratavue::test::segment;

namespace {

// Sets just the layer height; the other header fields keep their defaults.
PrintHeader header(double layerHeight = 0.2)
{
    PrintHeader h;
    h.layerHeight = layerHeight;
    return h;
}

// A layer refers to materials by their place in the scene's shared list. Resolving them to
// colours, in drawing order, lets two scenes be compared even if they number their materials
// differently.
std::vector<RenderColor> partColors(const PrintJobScene& scene, const SceneLayer& node)
{
    std::vector<RenderColor> colors;
    for (int id : node.materialIds) {
        colors.push_back(scene.materials()[std::size_t(id)].baseColor);
    }
    return colors;
}

// A scene loaded with three layers of ten segments each.
void loadThree(PrintJobScene& scene)
{
    // Loading comes first because it clears all layers.
    scene.load(header());
    for (int i = 0; i < 3; ++i) {
        scene.append(lineLayer(i, 0.2f * float(i + 1), 10));
    }
}

} // namespace

TEST(PrintJobScene, EveryLayerIsWholeBeforeAnyShowLayer)
{
    PrintJobScene scene;
    loadThree(scene);
    ASSERT_EQ(scene.layerCount(), 3u);
    // The largest integer stands for "no layer chosen yet", so each layer appended during loading
    // counts as below the current one and is shown whole.
    EXPECT_EQ(scene.currentLayerIndex(), std::numeric_limits<std::int64_t>::max());
    for (const SceneLayer& node : scene.layers()) {
        EXPECT_TRUE(node.enabled);
        EXPECT_EQ(drawnSegments(node), 10);
        EXPECT_EQ(node.appliedFraction, 1.0);
    }
}

// Layers below the current one are drawn whole, the current one by its fraction, and those above
// are hidden. Index and fraction are both limited to their valid range first.
TEST(PrintJobScene, ShowLayerClampsIndexAndFraction)
{
    struct Case {
        const char* name;
        std::int64_t index;
        double fraction;
        std::vector<std::int64_t> drawn; // per node, −1 for hidden
    };
    // Index 5 becomes 2 and half of ten segments is 5; −1 becomes 0, where 0.3 draws 3. With a
    // fraction that is not a number, the current layer stays enabled but draws nothing, which is
    // different from hidden.
    const Case cases[] = {
        {"beyond the last layer", 5, 0.5, {10, 10, 5}},
        {"before the first layer", -1, 0.3, {3, -1, -1}},
        {"middle layer whole", 1, 1.0, {10, 10, -1}},
        {"fraction above one", 0, 7.0, {10, -1, -1}},
        {"not a number counts as zero", 2, std::numeric_limits<double>::quiet_NaN(), {10, 10, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PrintJobScene scene;
        loadThree(scene);
        scene.showLayer(c.index, c.fraction);
        for (std::size_t i = 0; i < 3; ++i) {
            const SceneLayer& node = scene.layers()[i];
            // Hidden layers are checked by their flag alone; their parts may still hold what was
            // last drawn.
            if (c.drawn[i] < 0) {
                EXPECT_FALSE(node.enabled) << i;
            } else {
                EXPECT_TRUE(node.enabled) << i;
                EXPECT_EQ(drawnSegments(node), c.drawn[i]) << i;
            }
        }
    }
}

// A renderer compares version numbers to decide what to upload, so a call that changes nothing
// must leave all of them alone.
TEST(PrintJobScene, RepeatedShowLayerChangesNothing)
{
    PrintJobScene scene;
    loadThree(scene);
    scene.showLayer(2, 0.25);
    const SceneVersions before = scene.versions();
    scene.showLayer(2, 0.25);
    // Compares every counter of the scene at once, so a needless bump of any of them is caught.
    EXPECT_EQ(scene.versions(), before);

    // A new fraction of the same layer touches only that layer's parts, never its index buffer.
    const std::uint64_t indexVersion = scene.layers()[2].indexVersion;
    const std::uint64_t otherDraw = scene.layers()[1].drawVersion;
    scene.showLayer(2, 0.75);
    EXPECT_EQ(scene.layers()[2].indexVersion, indexVersion);
    // Compared with the scene-wide count taken earlier: a changed layer gets a number above any
    // that a renderer has already seen.
    EXPECT_GT(scene.layers()[2].drawVersion, before.layerDraws);
    EXPECT_EQ(scene.layers()[1].drawVersion, otherDraw);
    // 0.75 · 10 = 7.5, rounded down to whole segments.
    EXPECT_EQ(drawnSegments(scene.layers()[2]), 7);
}

TEST(PrintJobScene, EmptySceneToleratesEveryOperation)
{
    PrintJobScene scene;
    scene.showLayer(4, 0.5);
    // There is no last layer to limit the index to, so it ends at 0 and not at −1.
    EXPECT_EQ(scene.currentLayerIndex(), 0);
    scene.setColorMode(ColorMode::speed);
    scene.showAllLayers();
    EXPECT_EQ(scene.layerCount(), 0u);
    // Without segments the range falls back to 0 to 1, which has a width and can be divided by.
    EXPECT_EQ(scene.speedRange(), (FeedrateRange{0.0f, 1.0f}));
    EXPECT_FALSE(scene.worldBounds().has_value());
    EXPECT_EQ(scene.lights().size(), 3u);
}

// Laying out a layer costs time in proportion to its segments, so a change of colours touches
// shown layers and merely marks the hidden ones.
TEST(PrintJobScene, LayoutsAreLazyForHiddenLayers)
{
    PrintJobScene scene;
    scene.load(header());
    for (int i = 0; i < 8; ++i) {
        scene.append(lineLayer(i, 0.2f * float(i + 1), 4));
    }
    scene.showLayer(4, 1.0);
    scene.setColorMode(ColorMode::movement);
    for (std::size_t i = 0; i < 8; ++i) {
        // Layers 0 to 4 were shown and are laid out already; 5 to 7 are only marked.
        EXPECT_EQ(scene.layers()[i].needsLayout, i > 4) << i;
    }
    // Showing the marked layers has to lay them out, or they would appear in their old colours.
    scene.showLayer(7, 1.0);
    for (const SceneLayer& node : scene.layers()) {
        EXPECT_FALSE(node.needsLayout);
    }
}

// Every setter stores its value, but a layout is made again only if the current mode makes use of
// it. The index version of layer 0 serves as the witness: it stays equal where no new layout was
// needed.
TEST(PrintJobScene, SettersInvalidateOnlyWhatTheyChange)
{
    PrintJobScene scene;
    loadThree(scene);
    const std::vector<RenderColor> tools{RenderColor::fromBytes(1, 2, 3)};

    std::uint64_t layouts = scene.layers()[0].indexVersion;
    scene.setToolColors(tools);
    EXPECT_EQ(scene.layers()[0].indexVersion, layouts) << "tool colours in filament mode";
    EXPECT_EQ(scene.toolColors(), tools);
    // The tool colours set earlier, while the mode did not use them, take effect now.
    scene.setColorMode(ColorMode::tool);
    EXPECT_EQ(partColors(scene, scene.layers()[0]), tools);

    layouts = scene.layers()[0].indexVersion;
    // Axis, fraction and side all change, but a cut that is off resolves to no plane both before
    // and after, so there is nothing to lay out again.
    scene.setSectionCut(SectionCut{false, SectionCut::Axis::y, 0.1f, false});
    EXPECT_EQ(scene.layers()[0].indexVersion, layouts) << "a disabled cut stays disabled";
    EXPECT_EQ(scene.sectionCut().fraction, 0.1f);
    scene.setSectionCut(SectionCut{true, SectionCut::Axis::x, 0.5f, true});
    EXPECT_GT(scene.layers()[0].indexVersion, layouts);
    // The plane is at x = 5. The kept segments are the five with midpoints at 0.5 to 4.5.
    EXPECT_EQ(drawnSegments(scene.layers()[0]), 5) << "x 0 … 10, the lower half";

    layouts = scene.layers()[0].indexVersion;
    RiskOverlay overlay;
    overlay.raise(0, 0, 3);
    // Neither the overlay nor the filament colour matters in tool mode, so both are stored without
    // a new layout. The two mode changes below then bring them out.
    scene.setRiskOverlay(overlay);
    scene.setFilamentColor(RenderColor::fromBytes(9, 9, 9));
    EXPECT_EQ(scene.layers()[0].indexVersion, layouts) << "overlay and filament colour in tool mode";
    scene.setColorMode(ColorMode::risk);
    // Segment 0 has level 3, and the other nine share level 0 and form one run, so there are two
    // parts.
    EXPECT_EQ(partColors(scene, scene.layers()[0]),
              (std::vector<RenderColor>{ColorRamp::riskLevel(3), ColorRamp::riskLevel(0)}));
    scene.setColorMode(ColorMode::filament);
    EXPECT_EQ(partColors(scene, scene.layers()[0]), (std::vector<RenderColor>{RenderColor::fromBytes(9, 9, 9)}));
}

// The plate bit of the filter switches the bed and its grid together. The ground is a separate
// object and does not follow the filter.
TEST(PrintJobScene, PlateOptionShowsPlateAndGridButNotGround)
{
    PrintJobScene scene;
    scene.load(header());
    ASSERT_TRUE(scene.plate() && scene.grid() && scene.ground());
    EXPECT_TRUE(scene.plate()->enabled);
    scene.setFilter(SegmentFilter::defaultFilter() - SegmentFilter{SegmentFilter::plate});
    EXPECT_FALSE(scene.plate()->enabled);
    EXPECT_FALSE(scene.grid()->enabled);
    EXPECT_TRUE(scene.ground()->enabled);
    scene.setFilter(SegmentFilter::defaultFilter());
    EXPECT_TRUE(scene.plate()->enabled);
    EXPECT_TRUE(scene.grid()->enabled);
}

// The quality depends on the running total at the time a layer is appended: 300,000 is within the
// limit of 400,000, and the second layer brings it to 500,000. The first layer keeps its prisms,
// so a scene can hold both kinds, and index counts must use each layer's own quality.
TEST(PrintJobScene, PrismBudgetSwitchesLaterLayersToRibbons)
{
    PrintJobScene scene;
    scene.load(header());
    scene.append(lineLayer(0, 0.2f, 300'000));
    scene.append(lineLayer(1, 0.4f, 200'000));
    EXPECT_EQ(scene.layers()[0].built->quality, RenderQuality::prism);
    EXPECT_EQ(scene.layers()[1].built->quality, RenderQuality::ribbon);
    EXPECT_EQ(scene.quality(), RenderQuality::ribbon);
    EXPECT_EQ(scene.totalSegments(), 500'000);
    scene.setColorMode(ColorMode::movement);
    scene.showLayer(1, 0.5);
    EXPECT_EQ(drawnSegments(scene.layers()[0]), 300'000);
    EXPECT_EQ(drawnSegments(scene.layers()[1]), 100'000);
    // Half of 200,000 ribbons at six indices each. Using the prism's 24 would read far beyond the
    // layer's index buffer.
    EXPECT_EQ(scene.layers()[1].parts.back().indexCount, 100'000 * 6);
}

TEST(PrintJobScene, TravelsAreTransparent)
{
    for (ColorMode mode : {ColorMode::filament, ColorMode::movement}) {
        SCOPED_TRACE(toString(mode));
        PrintJobScene scene;
        // Filter and mode are set before loading to show that loading does not reset them.
        scene.setFilter(SegmentFilter::defaultFilter() | SegmentFilter{SegmentFilter::travels});
        scene.setColorMode(mode);
        scene.load(header());
        // The two kinds alternate over four segments, so no neighbours share a colour and each
        // segment becomes a part of its own.
        scene.append(lineLayer(0, 0.2f, 4, {SegmentKind::perimeterOuter, SegmentKind::travel}));
        const SceneLayer& node = scene.layers()[0];
        ASSERT_EQ(node.materialIds.size(), 4u);
        const SceneMaterial& travel = scene.materials()[std::size_t(node.materialIds[1])];
        EXPECT_TRUE(travel.transparent);
        // The opacity comes from the alpha of the travel colour. A layer's part needs a separate
        // transparent material for it, since solid and see-through surfaces are drawn differently.
        EXPECT_FLOAT_EQ(travel.opacity, 0.35f);
        EXPECT_TRUE(travel.lit);
        EXPECT_FLOAT_EQ(travel.roughness, 0.75f);
        EXPECT_TRUE(travel.twoSided);
        EXPECT_FALSE(scene.materials()[std::size_t(node.materialIds[0])].transparent);
        // Materials are looked up by colour, so parts 0 and 2 share one. Otherwise the list would
        // grow with each run of each layer.
        EXPECT_EQ(node.materialIds[0], node.materialIds[2]) << "one material per colour";
    }
}

// Loading separates two kinds of state. Content goes: layers, zone marker, segment total and
// bounds. Display settings stay: colour mode and filter. The current layer goes back to "all
// shown", as the old index would mean nothing in a new job.
TEST(PrintJobScene, ReloadClearsContentAndKeepsDisplaySettings)
{
    PrintJobScene scene;
    loadThree(scene);
    scene.setColorMode(ColorMode::speed);
    scene.setFilter(SegmentFilter{SegmentFilter::perimeters});
    scene.setFocus(BoundingBox{{1, 1, 0}, {2, 2, 1}}, std::uint8_t(2));
    ASSERT_TRUE(scene.zoneMarker().has_value());
    const std::uint64_t oldPlate = scene.plate()->meshVersion;
    scene.showLayer(1, 0.5);

    scene.load(header(0.3), glm::vec2(180.0f, 180.0f));
    EXPECT_EQ(scene.layerCount(), 0u);
    EXPECT_FALSE(scene.zoneMarker().has_value());
    ASSERT_TRUE(scene.plate().has_value());
    // The plate is made again for the new size, and its version has to grow so that a renderer
    // replaces the old mesh.
    EXPECT_GT(scene.plate()->meshVersion, oldPlate);
    EXPECT_EQ(scene.colorMode(), ColorMode::speed);
    EXPECT_EQ(scene.filter(), SegmentFilter{SegmentFilter::perimeters});
    EXPECT_EQ(scene.currentLayerIndex(), std::numeric_limits<std::int64_t>::max());
    EXPECT_FLOAT_EQ(scene.layerHeight(), 0.3f);
    EXPECT_EQ(scene.plateSize(), glm::vec2(180.0f, 180.0f));
    EXPECT_EQ(scene.totalSegments(), 0);
    EXPECT_TRUE(scene.objectBounds().isEmpty());

    scene.append(lineLayer(0, 0.3f, 6));
    EXPECT_EQ(scene.layers()[0].built->quality, RenderQuality::prism);
    EXPECT_EQ(drawnSegments(scene.layers()[0]), 6);
}

TEST(PrintJobScene, EmptyLayerKeepsItsPosition)
{
    // Layer 1 only has degenerate moves: node positions must still be the job's layer indices.
    PrintJobScene scene;
    scene.load(header());
    // A segment that ends where it starts has no length and gives no mesh, so this layer has
    // segments but nothing to draw.
    Layer empty;
    empty.id = 1;
    empty.segments = SegmentList({segment({5, 5, 0.4f}, {5, 5, 0.4f})});
    const std::vector<Layer> layers{lineLayer(0, 0.2f, 4), empty, lineLayer(2, 0.6f, 4)};
    for (const Layer& layer : layers) {
        scene.append(layer);
    }
    ASSERT_EQ(scene.layerCount(), 3u);
    // The node exists without a mesh. Code that goes over the layers has to check for this before
    // it reads the mesh or the layout.
    EXPECT_FALSE(scene.layers()[1].built.has_value());
    EXPECT_TRUE(scene.layers()[1].parts.empty());

    RiskOverlay overlay;
    // Flagged by the job's layer index. Had the empty layer been dropped, the third layer would
    // sit at position 1 and its entry would be missed.
    overlay.raise(2, 0, 3);
    scene.setRiskOverlay(overlay);
    scene.setColorMode(ColorMode::risk);
    EXPECT_EQ(partColors(scene, scene.layers()[2]).front(), ColorRamp::riskLevel(3));
    scene.showLayer(1, 1.0);
    EXPECT_TRUE(scene.layers()[0].enabled);
    // An empty layer is still enabled when it is at or below the current one; it just has no
    // parts.
    EXPECT_TRUE(scene.layers()[1].enabled);
    EXPECT_FALSE(scene.layers()[2].enabled);
}

TEST(PrintJobScene, FinishingBindsLayersToTheJobsIndices)
{
    // Sliced models stream their layers with slab numbers and number them afresh in the job.
    PrintJobScene scene;
    scene.load(header());
    std::vector<Layer> streamed;
    for (int slab = 0; slab < 3; ++slab) {
        // The streamed layers carry numbers 7 to 9. Finishing must match them with the job's
        // layers 0 to 2 by their segments and not by these numbers.
        streamed.push_back(lineLayer(slab + 7, 0.2f * float(slab + 1), 4));
        scene.append(streamed.back());
    }
    std::vector<Layer> finished = streamed;
    for (int i = 0; i < 3; ++i) {
        // Copying a layer shares its segment storage, so only the numbers differ between the
        // streamed and the finished layers.
        finished[std::size_t(i)].id = i;
    }
    RiskOverlay overlay;
    // The overlay uses the job's numbering and is set before finishing, when the nodes still have
    // their streamed numbers. The colours can be right only once finishing has renumbered the
    // nodes and laid them out again.
    overlay.raise(1, 0, 2);
    scene.setRiskOverlay(overlay);
    scene.setColorMode(ColorMode::risk);
    scene.finishLoading(jobOf(finished));
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(scene.layers()[i].layer.id, int(i));
        // The node must hold the job's own segment list and not a second copy of the same data.
        EXPECT_TRUE(scene.layers()[i].layer.segments.sharesStorageWith(finished[i].segments));
    }
    EXPECT_EQ(partColors(scene, scene.layers()[1]).front(), ColorRamp::riskLevel(2));
    EXPECT_EQ(partColors(scene, scene.layers()[0]).front(), ColorRamp::riskLevel(0));
}

namespace {

// The twelve triangles of an axis-aligned box.
std::vector<Triangle> box(glm::vec3 lo, glm::vec3 hi)
{
    // The three bits of a corner's number choose the high or low side: bit 0 for x, bit 1 for y,
    // bit 2 for z. Corner 5 is therefore high x, low y, high z.
    const auto corner = [&](int i) { return glm::vec3(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z); };
    // Each row goes round the edge of one face, so splitting along the diagonal from the first to
    // the third corner gives two triangles that cover it. In any other order the triangles would
    // overlap.
    const int faces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
    std::vector<Triangle> triangles;
    for (const auto& face : faces) {
        triangles.push_back(Triangle{corner(face[0]), corner(face[1]), corner(face[2])});
        triangles.push_back(Triangle{corner(face[0]), corner(face[2]), corner(face[3])});
    }
    return triangles;
}

} // namespace

// At a layer height of 0.2, the 4 mm from bottom to top make 20 slabs. Each box fills five, and
// the ten between them are empty. Finishing has to remove those empty nodes so that positions in
// the scene equal layer indices in the job.
TEST(PrintJobScene, ASlicedModelWithAGapHoldsExactlyTheJobsLayers)
{
    // Two 1 mm boxes 2 mm apart: the slicer streams 20 slabs, the job keeps the 10 that cut anything.
    std::vector<Triangle> triangles = box({0, 0, 0}, {10, 10, 1});
    const auto upper = box({0, 0, 3}, {10, 10, 4});
    triangles.insert(triangles.end(), upper.begin(), upper.end());
    struct Case {
        const char* name;
        bool batched; // the stream's layers appended together rather than one by one
    };
    const Case cases[] = {{"one by one", false}, {"in a batch", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PrintJobScene scene;
        scene.setColorMode(ColorMode::layer);
        std::vector<Layer> streamed;
        // The callback runs while the model is being sliced. The header has to arrive before the
        // first layer, since loading clears the scene.
        const PrintJob job = STLSlicer{}.makePrintJob(triangles, "gap.stl", {}, [&](const ParseProgress& progress) {
            if (const auto* ready = std::get_if<ParseProgress::HeaderReady>(&progress.value)) {
                scene.load(ready->header);
            } else if (const auto* completed = std::get_if<ParseProgress::LayerCompleted>(&progress.value)) {
                streamed.push_back(completed->layer);
                if (!c.batched) {
                    scene.append(completed->layer);
                }
            }
        });
        // In the batched case nothing was appended during slicing, so both cases give the scene
        // the same 20 layers.
        if (c.batched) {
            scene.appendLayers(streamed);
        }
        // Checks the premise first: without a difference between streamed and kept layers the rest
        // would prove nothing.
        ASSERT_EQ(streamed.size(), 20u);
        ASSERT_EQ(job.layers.size(), 10u);
        scene.finishLoading(job);

        ASSERT_EQ(scene.layerCount(), job.layers.size());
        std::int64_t segments = 0;
        for (std::size_t i = 0; i < job.layers.size(); ++i) {
            const Layer& layer = scene.layers()[i].layer;
            EXPECT_TRUE(layer.segments.sharesStorageWith(job.layers[i].segments)) << i;
            EXPECT_EQ(layer.id, int(i));
            EXPECT_EQ(layer.z, job.layers[i].z);
            segments += std::int64_t(job.layers[i].segments.size());
        }
        // The total must equal the job's own, with nothing left over from the removed slabs.
        EXPECT_EQ(scene.totalSegments(), segments);

        // Laid out as a scene made from the job's layers alone: layer colours by the job's indices.
        PrintJobScene reference;
        // The reference never sees the empty slabs. Layer colours depend on both index and layer
        // count, so equal layouts show that neither still counts them.
        reference.setColorMode(ColorMode::layer);
        reference.load(header());
        reference.appendLayers(job.layers);
        reference.finishLoading(job);
        for (std::size_t i = 0; i < job.layers.size(); ++i) {
            EXPECT_EQ(scene.layers()[i].layout, reference.layers()[i].layout) << i;
            EXPECT_EQ(partColors(scene, scene.layers()[i]), partColors(reference, reference.layers()[i])) << i;
        }

        // The player's index is the job's: layer 5 is the upper box's first.
        scene.showLayer(5, 1.0);
        for (std::size_t i = 0; i < scene.layerCount(); ++i) {
            EXPECT_EQ(scene.layers()[i].enabled, i <= 5) << i;
        }
        // The upper box starts at z = 3, and its first slab, 3.0 to 3.2, is cut at mid-height.
        EXPECT_NEAR(scene.layers()[5].layer.z, 3.1, 1e-6);
    }
}

// Layouts made during loading use the layer count, speed range and bounds known at that moment,
// and each later layer changes these. Finishing has to lay out again whatever depended on them, or
// early layers would keep colours and cuts from a half-loaded job.
TEST(PrintJobScene, FinishingRefreshesLayoutsMadeWhileLoading)
{
    struct Case {
        const char* name;
        ColorMode mode;
        bool cut;
    };
    const Case cases[] = {{"layer colours", ColorMode::layer, false},
                          {"speed range", ColorMode::speed, false},
                          {"section plane", ColorMode::filament, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PrintJobScene scene;
        scene.setColorMode(c.mode);
        if (c.cut) {
            scene.setSectionCut(SectionCut{true, SectionCut::Axis::x, 0.5f, true});
        }
        scene.load(header());
        std::vector<Layer> layers;
        for (int i = 0; i < 4; ++i) {
            // Layer i spans x 0 … 10 (i + 1) at feed rates 1000 … 1000 (i + 2).
            std::vector<Segment> segments;
            for (int k = 0; k < 10 * (i + 1); ++k) {
                // One segment per layer stays at 1000, so the lower end of the speed range is
                // fixed while the upper end climbs from 2000 to 5000. Each new layer makes the
                // earlier speed keys outdated.
                segments.push_back(segment({float(k), 0, 0.2f * float(i + 1)}, {float(k + 1), 0, 0.2f * float(i + 1)},
                                           SegmentKind::perimeterOuter, k == 0 ? 1000.0f : 1000.0f * float(i + 2)));
            }
            Layer layer;
            layer.id = i;
            layer.segments = SegmentList(std::move(segments));
            layers.push_back(layer);
            scene.append(layer);
        }
        scene.finishLoading(jobOf(layers));

        PrintJobScene reference;
        reference.setColorMode(c.mode);
        if (c.cut) {
            reference.setSectionCut(SectionCut{true, SectionCut::Axis::x, 0.5f, true});
        }
        reference.load(header());
        for (const Layer& layer : layers) {
            reference.append(layer);
        }
        reference.finishLoading(jobOf(layers));
        // Going to another mode and back forces every layout to be made anew, so the reference
        // does not depend on the refresh being tested.
        reference.setColorMode(ColorMode::tool); // lay everything out again with the final values
        reference.setColorMode(c.mode);

        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(scene.layers()[i].layout, reference.layers()[i].layout) << i;
            EXPECT_EQ(partColors(scene, scene.layers()[i]), partColors(reference, reference.layers()[i])) << i;
        }
        if (c.mode == ColorMode::layer) {
            // With four layers the positions are index / 3. A colour left over from loading would
            // have been computed with a smaller count.
            EXPECT_EQ(partColors(scene, scene.layers()[0]).front(), ColorRamp::viridis(0.0f));
            EXPECT_EQ(partColors(scene, scene.layers()[1]).front(), ColorRamp::viridis(1.0f / 3.0f));
        }
        // The final bounds are x 0 to 40, so the plane is at 20. Layer 0 ends at 10 and stays
        // whole; layer 3 has 40 segments and keeps the 20 with midpoints below 20.
        if (c.cut) {
            EXPECT_EQ(scene.layers()[0].layout->visibleSegmentCount, 10) << "x ≤ 20 keeps the whole first layer";
            EXPECT_EQ(scene.layers()[3].layout->visibleSegmentCount, 20);
        }
    }
}

// A batch may be built in parallel, but the outcome must be as if the layers had come one after
// another. The quality is the delicate part, as it depends on the segments of all the layers
// before.
TEST(PrintJobScene, AppendingInParallelMatchesAppendingInOrder)
{
    std::vector<Layer> layers;
    for (int i = 0; i < 6; ++i) {
        layers.push_back(lineLayer(i, 0.2f * float(i + 1), 100'000, {SegmentKind::infill, SegmentKind::travel}));
    }
    // An empty layer in the middle adds nothing to the running total and must still take its place
    // among the nodes.
    layers[2] = Layer{};
    layers[2].id = 2;
    PrintJobScene one;
    PrintJobScene all;
    one.load(header());
    all.load(header());
    for (const Layer& layer : layers) {
        one.append(layer);
    }
    all.appendLayers(layers);
    ASSERT_EQ(one.layerCount(), all.layerCount());
    for (std::size_t i = 0; i < layers.size(); ++i) {
        EXPECT_EQ(one.layers()[i].built, all.layers()[i].built) << i;
        EXPECT_EQ(one.layers()[i].layout, all.layers()[i].layout) << i;
        EXPECT_EQ(one.layers()[i].parts, all.layers()[i].parts) << i;
    }
    // Layers 0, 1, 3 and 4 add up to exactly 400,000, which is still allowed. Layer 5 makes it
    // 500,000 and turns to ribbons.
    EXPECT_EQ(all.layers()[4].built->quality, RenderQuality::prism) << "400,000 segments so far";
    EXPECT_EQ(all.layers()[5].built->quality, RenderQuality::ribbon);
    EXPECT_EQ(one.objectBounds(), all.objectBounds());
    EXPECT_EQ(one.speedRange(), all.speedRange());
    EXPECT_EQ(one.totalSegments(), all.totalSegments());
}

// No call to finishLoading here: the layouts compared are those made during loading. Each one has
// to use the speed range, layer count and bounds as they were right after its own layer, even when
// the whole batch is already known.
TEST(PrintJobScene, ParallelLayoutsSeeTheValuesOfTheirMoment)
{
    struct Case {
        const char* name;
        ColorMode mode;
        bool cut;
    };
    const Case cases[] = {
        {"speed", ColorMode::speed, false}, {"layer", ColorMode::layer, false}, {"cut", ColorMode::movement, true}};
    std::vector<Layer> layers;
    for (int i = 0; i < 9; ++i) {
        std::vector<Segment> segments;
        // Each layer is longer than the one before and reaches higher speeds, so every append
        // moves both the bounds and the range. A batch that used its final values for all layers
        // would differ from the first layer on.
        for (int k = 0; k < 30 + 10 * i; ++k) {
            const float z = 0.2f * float(i + 1);
            segments.push_back(segment({float(k), float(i), z}, {float(k + 1), float(i), z},
                                       k % 4 ? SegmentKind::infill : SegmentKind::perimeterInner,
                                       500.0f * float(1 + (k + i) % 9) * (1.0f + 0.25f * float(i))));
        }
        layers.push_back(Layer{i, 0.2 * (i + 1), SegmentList(std::move(segments)), Seconds{0}, {}});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PrintJobScene one;
        PrintJobScene all;
        for (PrintJobScene* scene : {&one, &all}) {
            scene->setColorMode(c.mode);
            scene->setSectionCut(SectionCut{c.cut, SectionCut::Axis::x, 0.6f, true});
            scene->load(header());
        }
        for (const Layer& layer : layers) {
            one.append(layer);
        }
        // Splitting the batch checks that the second one continues from the totals, range and
        // bounds that the first one left behind.
        all.appendLayers(std::span<const Layer>(layers).first(4));
        all.appendLayers(std::span<const Layer>(layers).subspan(4));
        for (std::size_t i = 0; i < layers.size(); ++i) {
            EXPECT_EQ(one.layers()[i].layout, all.layers()[i].layout) << i;
            EXPECT_EQ(partColors(one, one.layers()[i]), partColors(all, all.layers()[i])) << i;
        }
        EXPECT_EQ(one.objectBounds(), all.objectBounds());
    }
}

TEST(PrintJobScene, MeshesBuiltAheadOnTheLoadingThread)
{
    PrintHeader h = header(0.3);
    // A filament diameter other than the default shows that the builder takes its cross-section
    // from the header passed in; the area is checked below as π · 1.425².
    h.filament.diameter = 2.85;
    std::vector<Layer> layers{lineLayer(0, 0.3f, 300'000), lineLayer(1, 0.6f, 150'000), lineLayer(2, 0.9f, 10)};

    // The loading thread builds each mesh as its layer completes, the scene takes them in order.
    std::vector<std::optional<LayerMeshBuilder::Built>> ahead;
    std::int64_t running = 0;
    for (const Layer& layer : layers) {
        // The total includes the layer itself before its quality is chosen, the same rule the
        // scene follows: 300,000 allows prisms, 450,000 does not.
        running += std::int64_t(layer.segments.size());
        ahead.push_back(PrintJobScene::meshBuilder(h, running).build(layer.segments));
    }
    PrintJobScene handed;
    PrintJobScene own;
    handed.load(h);
    own.load(h);
    for (std::size_t i = 0; i < layers.size(); ++i) {
        // Each mesh is moved into the scene, so the entries of the list must not be used
        // afterwards. The other scene builds the same meshes itself.
        handed.append(layers[i], std::move(ahead[i]));
        own.append(layers[i]);
    }
    EXPECT_FLOAT_EQ(handed.filamentArea(), 3.1415925f * 1.425f * 1.425f);
    for (std::size_t i = 0; i < layers.size(); ++i) {
        EXPECT_EQ(handed.layers()[i].built, own.layers()[i].built) << i;
        EXPECT_EQ(handed.layers()[i].layout, own.layers()[i].layout) << i;
    }
    EXPECT_EQ(handed.layers()[1].built->quality, RenderQuality::ribbon);

    // A prism mesh offered after the budget is spent is built again as a ribbon.
    handed.append(lineLayer(3, 1.2f, 5), PrintJobScene::meshBuilder(h, 0).build(lineLayer(3, 1.2f, 5).segments));
    // Built with a total of 0, the mesh on offer has prisms, while the scene stands at 450,015
    // segments. The scene has to check a mesh it is given, or a caller with an outdated total
    // could exceed the budget.
    EXPECT_EQ(handed.layers()[3].built->quality, RenderQuality::ribbon);
}

// Vertices can be worked out from the segments and the drawing order, so keeping them would only
// cost memory. All ways of adding a layer have to drop them, the one with a mesh built ahead
// included.
TEST(PrintJobScene, LayersKeepNoCopyOfTheirVertices)
{
    std::vector<Layer> layers;
    for (int i = 0; i < 4; ++i) {
        layers.push_back(lineLayer(i, 0.2f * float(i + 1), 150'000,
                                   {SegmentKind::infill, SegmentKind::infill, SegmentKind::travel}));
    }
    PrintJobScene scene;
    scene.load(header());
    // The running totals are 150,000, 300,000 and 450,000, so the scene ends up with two prism
    // layers followed by two ribbon layers.
    scene.appendLayers(std::span<const Layer>(layers).first(3));
    scene.append(layers[3], PrintJobScene::meshBuilder(header(), 600'000).build(layers[3].segments));

    std::size_t bytes = 0;
    std::size_t segments = 0;
    for (const SceneLayer& node : scene.layers()) {
        ASSERT_TRUE(node.built.has_value());
        SCOPED_TRACE(node.layer.id);
        EXPECT_TRUE(node.built->vertices.empty());
        // Written again on demand, the vertices are the builder's.
        const LayerMeshBuilder builder{node.built->quality, scene.layerHeight(), scene.filamentArea()};
        // Builds the mesh afresh with the scene's own height and filament area. The result must be
        // equal to the last bit, since the stored order and the indices refer to these vertices.
        EXPECT_EQ(node.vertices(), builder.build(node.layer.segments)->vertices);
        // The count comes from the drawing order, so it is known without writing any vertices.
        EXPECT_EQ(node.vertexCount(), node.built->order.size() * std::size_t(verticesPerSegment(node.built->quality)));
        if (node.built->quality == RenderQuality::ribbon) {
            // Capacity, not size, is what takes up memory. A vector that was cleared but not
            // shrunk would pass the check for emptiness above and fail here.
            bytes += node.built->vertices.capacity() * sizeof(MeshVertex) +
                     node.built->order.capacity() * sizeof(std::int32_t);
            segments += node.layer.segments.size();
        }
    }
    // A ribbon layer holds its order (4 bytes a segment), nothing more: its indices are written on demand.
    ASSERT_GT(segments, 0u);
    // One 32-bit entry per segment: 600,000 bytes for a layer of 150,000.
    EXPECT_LE(double(bytes) / double(segments), 4.0);
}

namespace {

// The part of a layer's indices its layout draws; zeros follow.
std::vector<std::uint32_t> drawnIndices(const SceneLayer& node)
{
    const std::vector<std::uint32_t> indices = node.indices();
    // Reads the layout and the mesh unchecked, so the layer must have been laid out and must not
    // be empty. The tail is left out because only the leading indices are drawn.
    const auto count = std::size_t(node.layout->visibleSegmentCount * indicesPerSegment(node.built->quality));
    return std::vector<std::uint32_t>(indices.begin(), indices.begin() + std::ptrdiff_t(count));
}

// Runs a layout job on a thread of its own, as a window's worker does.
std::optional<SceneLayoutJob::Result> runElsewhere(const SceneLayoutJob& job, std::stop_token stop = {})
{
    std::optional<SceneLayoutJob::Result> result;
    // The thread is joined before the function returns, which makes it valid to capture the locals
    // by reference. The result stays empty if the job was stopped.
    std::jthread([&] { result = job.run(stop); }).join();
    return result;
}

} // namespace

TEST(PrintJobScene, BackgroundLayoutsKeepTheOldLayoutUntilAdopted)
{
    std::vector<Layer> layers;
    for (int i = 0; i < 12; ++i) {
        layers.push_back(lineLayer(i, 0.2f * float(i + 1), 2'000,
                                   {SegmentKind::perimeterOuter, SegmentKind::infill, SegmentKind::travel}));
    }
    const PrintJob job = jobOf(layers);
    // Leaves nine of the twelve layers shown, 0 to 8, the top one half drawn. The partial fraction
    // matters: adopting a new layout must also cut its parts to the fraction in force.
    const auto loaded = [&](PrintJobScene& scene) {
        scene.load(header());
        scene.appendLayers(layers);
        scene.finishLoading(job);
        scene.showLayer(8, 0.5);
    };
    std::vector<SceneLayoutJob> handed;
    const auto handOff = [&](SceneLayoutJob made) { handed.push_back(std::move(made)); };
    PrintJobScene scene;
    loaded(scene);
    scene.setBackgroundLayouts(handOff);
    EXPECT_TRUE(scene.backgroundLayoutsEnabled());
    // Nothing needs a layout at this point, so turning background layouts on must not make a job.
    EXPECT_TRUE(handed.empty());

    struct Step {
        const char* name;
        std::function<void(PrintJobScene&)> change;
    };
    const Step steps[] = {
        {"colour mode", [](PrintJobScene& s) { s.setColorMode(ColorMode::movement); }},
        {"filter",
         [](PrintJobScene& s) {
             s.setFilter(SegmentFilter(SegmentFilter::defaultFilter().rawValue | SegmentFilter::travels));
         }},
        {"section cut",
         [](PrintJobScene& s) {
             s.setSectionCut(SectionCut{true, SectionCut::Axis::x, 0.4f, true});
         }},
    };
    // Takes the same changes without a hand-off, so it lays out at once and always shows what the
    // other scene should reach after adopting.
    PrintJobScene expected;
    loaded(expected);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // Copies of the nodes, not references, since the scene's own nodes are about to change.
        // The steps build on each other, so this is taken anew for each one.
        const std::vector<SceneLayer> before(scene.layers().begin(), scene.layers().end());
        const SceneVersions versions = scene.versions();
        const std::size_t jobs = handed.size();
        step.change(scene);
        step.change(expected);
        // The change hands one job of the shown layers off and returns; what is drawn stays as it was,
        // while the job runs too, until its result is adopted.
        ASSERT_EQ(handed.size(), jobs + 1);
        EXPECT_EQ(handed.back().layerCount(), 9u);
        EXPECT_TRUE(scene.hasPendingLayouts());
        // Running the job must not touch the scene: it only returns a result, and the checks below
        // find the old layouts, parts and indices still in place.
        const std::optional<SceneLayoutJob::Result> result = runElsewhere(handed.back());
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(scene.versions().layerDraws, versions.layerDraws);
        for (std::size_t i = 0; i <= 8; ++i) {
            EXPECT_EQ(scene.layers()[i].layout, before[i].layout) << i;
            EXPECT_EQ(scene.layers()[i].parts, before[i].parts) << i;
            // Indices are written on demand. They have to follow the layout that is drawn and not
            // the filter or cut already set, or the old parts would point into new indices.
            EXPECT_EQ(scene.layers()[i].indices(), before[i].indices()) << i;
        }
        EXPECT_TRUE(scene.adoptLayouts(*result));
        EXPECT_FALSE(scene.hasPendingLayouts());
        EXPECT_FALSE(scene.adoptLayouts(*result)); // adopted once only
        // Only now do the draw versions grow, which tells a renderer to fetch parts and indices
        // together.
        EXPECT_GT(scene.versions().layerDraws, versions.layerDraws);
        for (std::size_t i = 0; i <= 8; ++i) {
            EXPECT_EQ(scene.layers()[i].layout, expected.layers()[i].layout) << i;
            EXPECT_EQ(partColors(scene, scene.layers()[i]), partColors(expected, expected.layers()[i])) << i;
            EXPECT_EQ(scene.layers()[i].parts, expected.layers()[i].parts) << i;
            EXPECT_EQ(drawnIndices(scene.layers()[i]), drawnIndices(expected.layers()[i])) << i;
        }
        // Hidden layers are laid out when shown, as before.
        EXPECT_TRUE(scene.layers()[10].needsLayout);
    }

    // A change made while another is pending supersedes it: the earlier job stops and its result,
    // even one made before, is refused. Showing more layers meanwhile lays the newly shown ones out at
    // once with the newest values.
    scene.setColorMode(ColorMode::speed);
    // A copy of the job and its original share the stop, so superseding the job reaches the copy
    // as well.
    const SceneLayoutJob superseded = handed.back();
    // Run to the end before the next change, to have a complete result that is nevertheless
    // outdated later.
    const std::optional<SceneLayoutJob::Result> early = runElsewhere(superseded);
    ASSERT_TRUE(early.has_value());
    scene.setColorMode(ColorMode::tool);
    expected.setColorMode(ColorMode::tool);
    EXPECT_GT(handed.back().generation(), superseded.generation());
    EXPECT_FALSE(runElsewhere(superseded).has_value());
    const SceneVersions beforeRefusal = scene.versions();
    // Refusing must leave the scene as it was, versions included, and still waiting for the newer
    // job.
    EXPECT_FALSE(scene.adoptLayouts(*early));
    EXPECT_EQ(scene.versions(), beforeRefusal);
    EXPECT_TRUE(scene.hasPendingLayouts());
    // Layers 9 to 11 were hidden when the job was made and are not part of it. They cannot wait
    // for its result and are laid out during this call.
    scene.showLayer(11, 1.0);
    expected.showLayer(11, 1.0);
    EXPECT_EQ(scene.layers()[10].layout, expected.layers()[10].layout);
    // The newest job still covers the nine layers that were shown when it was made. Adopting it
    // completes the picture, so afterwards all twelve layers match.
    const std::optional<SceneLayoutJob::Result> newest = runElsewhere(handed.back());
    ASSERT_TRUE(newest.has_value());
    ASSERT_TRUE(scene.adoptLayouts(*newest));
    for (std::size_t i = 0; i < scene.layerCount(); ++i) {
        EXPECT_EQ(scene.layers()[i].layout, expected.layers()[i].layout) << i;
        EXPECT_EQ(partColors(scene, scene.layers()[i]), partColors(expected, expected.layers()[i])) << i;
    }

    // The caller's stop ends a job too.
    scene.setColorMode(ColorMode::movement);
    std::stop_source stop;
    // Requested before the job starts, so the outcome does not depend on timing.
    stop.request_stop();
    EXPECT_FALSE(runElsewhere(handed.back(), stop.get_token()).has_value());

    // A new hand-off gets a fresh job for the pending layout; the old job's result is refused.
    std::vector<SceneLayoutJob> handedAgain;
    // This job was made for the movement colours and is not superseded by another change, only by
    // the new hand-off below.
    const SceneLayoutJob previous = handed.back();
    const std::optional<SceneLayoutJob::Result> previousResult = runElsewhere(previous);
    ASSERT_TRUE(previousResult.has_value());
    scene.setBackgroundLayouts([&](SceneLayoutJob made) { handedAgain.push_back(std::move(made)); });
    // The job comes during the call that sets the hand-off: the new receiver must not have to wait
    // for another change to learn of the pending layout.
    ASSERT_EQ(handedAgain.size(), 1u);
    EXPECT_FALSE(scene.adoptLayouts(*previousResult));
    const std::optional<SceneLayoutJob::Result> again = runElsewhere(handedAgain.back());
    ASSERT_TRUE(again.has_value());
    EXPECT_TRUE(scene.adoptLayouts(*again));
    expected.setColorMode(ColorMode::movement);
    EXPECT_EQ(scene.layers()[3].layout, expected.layers()[3].layout);
    scene.setBackgroundLayouts(handOff);

    // Loading another job while a layout is pending drops it.
    scene.setColorMode(ColorMode::layer);
    // Finished before the scene is loaded again. Its layouts describe layers that no longer exist,
    // so it has to be refused although nothing newer was made.
    const std::optional<SceneLayoutJob::Result> dropped = runElsewhere(handed.back());
    ASSERT_TRUE(dropped.has_value());
    scene.load(header());
    EXPECT_FALSE(scene.hasPendingLayouts());
    EXPECT_FALSE(scene.adoptLayouts(*dropped));
    EXPECT_FALSE(runElsewhere(handed.back()).has_value());

    // Without a hand-off, a pending change is laid out at once.
    loaded(scene);
    scene.setColorMode(ColorMode::movement);
    // An empty function turns background layouts off. The pending change could never be adopted
    // then, so it is completed before the call returns.
    scene.setBackgroundLayouts({});
    EXPECT_FALSE(scene.backgroundLayoutsEnabled());
    EXPECT_FALSE(scene.hasPendingLayouts());
    expected.setColorMode(ColorMode::movement);
    expected.showLayer(8, 0.5);
    EXPECT_EQ(scene.layers()[3].layout, expected.layers()[3].layout);
}

namespace {

// Indices the parts of a layer draw now.
std::size_t drawnIndexCount(const SceneLayer& node)
{
    std::size_t count = 0;
    for (const MeshPart& part : node.parts) {
        // Taken from the parts and not from the layout, so a layer drawn by half counts half, and
        // one that is filtered out counts 0.
        count += std::size_t(part.indexCount);
    }
    return count;
}

// The shown layers a moving frame of a renderer draws, by its rule: it leaves out the sparse levels
// below b, the lowest for which what is left holds at most the budget, and never leaves out keptFrom.
std::vector<std::size_t> drawnByQuickPicture(const PrintJobScene& scene, const QuickPictureLayers& quick)
{
    // Works out independently which layers the scene should have laid out at once. It goes up to
    // the current layer index, so showLayer must have been called before; the initial largest
    // integer would run past the layers.
    const std::vector<std::uint8_t> levels = scene.sparseLevels();
    // One bucket per level that may be left out, plus a last one that collects all levels from
    // keptFrom up. That one is never subtracted.
    std::vector<std::size_t> byLevel(std::size_t(quick.keptFrom) + 1, 0);
    std::size_t kept = 0;
    for (std::size_t i = 0; i <= std::size_t(scene.currentLayerIndex()); ++i) {
        const std::size_t count = drawnIndexCount(scene.layers()[i]);
        byLevel[std::min<std::size_t>(levels[i], std::size_t(quick.keptFrom))] += count;
        kept += count;
    }
    int below = 0;
    // Drops whole levels from the lowest up until the rest fits the budget or only protected
    // levels remain. With keptFrom 0 the loop never runs, so each shown layer counts as drawn even
    // with a budget of 0.
    while (below < quick.keptFrom && kept > quick.indexBudget) {
        kept -= byLevel[std::size_t(below++)];
    }
    std::vector<std::size_t> drawn;
    for (std::size_t i = 0; i <= std::size_t(scene.currentLayerIndex()); ++i) {
        if (levels[i] >= below && drawnIndexCount(scene.layers()[i]) > 0) {
            drawn.push_back(i);
        }
    }
    return drawn;
}

} // namespace

// With a quick picture, a change lays out at once the shown layers the view's first picture draws, so
// that it shows the new colours; the others keep their old layout for the job, whose result is adopted
// as before. When those layers are every shown one, no job is made. A filter that hides most of what
// the layers hold stops the layouts made at once within a few budgets' worth.
TEST(PrintJobScene, AQuickPictureShowsTheNewColoursBeforeTheJobIsAdopted)
{
    std::vector<Layer> layers;
    for (int i = 0; i < 48; ++i) {
        layers.push_back(lineLayer(i, 0.2f * float(i + 1), 400, {SegmentKind::perimeterOuter, SegmentKind::infill}));
    }
    RiskOverlay overlay;
    // Flags every third layer, so that in risk mode the layers differ in how much they matter
    // while having the same size.
    for (std::int32_t layer = 0; layer < 48; layer += 3) {
        overlay.raise(layer, 7, 3);
        overlay.raise(layer, 100, 2);
    }
    const auto loaded = [&](PrintJobScene& scene) {
        scene.load(header());
        scene.appendLayers(layers);
        scene.finishLoading(jobOf(layers));
        scene.setRiskOverlay(overlay);
        // Shows 41 layers, 0 to 40, the last one by half. The seven above remain hidden and belong
        // neither to the quick picture nor to a job.
        scene.showLayer(40, 0.5);
    };
    // The whole print has 48 · 400 = 19,200 segments, well within the prism budget, so a layer has
    // 400 · 24 = 9,600 indices.
    const std::size_t layerIndices = 400 * std::size_t(indicesPerSegment(RenderQuality::prism));
    struct Case {
        const char* name;
        std::function<void(PrintJobScene&)> change;
        QuickPictureLayers quick;
        bool job; // some shown layers are left to a job
    };
    const auto risk = [](PrintJobScene& s) { s.setColorMode(ColorMode::risk); };
    const auto onlyPlate = [](PrintJobScene& s) { s.setFilter(SegmentFilter(SegmentFilter::plate)); };
    // Each quick picture gives its index budget, then the lowest level that is never left out. The
    // second and third cases need no job for opposite reasons: in one no level may be left out, in
    // the other all 41 layers fit into the budget.
    const Case cases[] = {
        {"a risk chosen, the sparsest levels within the budget", risk, {6 * layerIndices, 7}, true},
        {"a risk chosen, every level kept", risk, {0, 0}, false},
        {"a risk chosen, the whole print within the budget", risk, {100 * layerIndices, 7}, false},
        {"a colour mode within a budget of one layer",
         [](PrintJobScene& s) { s.setColorMode(ColorMode::layer); },
         {layerIndices, 7},
         true},
        {"a filter that hides every layer", onlyPlate, {2 * layerIndices, 7}, true},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        PrintJobScene scene;
        loaded(scene);
        std::vector<SceneLayoutJob> handed;
        // Set before the hand-off is turned on, and well before the change, since the change
        // itself decides which layers are laid out at once.
        scene.setQuickPicture(item.quick);
        scene.setBackgroundLayouts([&](SceneLayoutJob made) { handed.push_back(std::move(made)); });
        const std::vector<SceneLayer> before(scene.layers().begin(), scene.layers().end());
        PrintJobScene expected;
        loaded(expected);
        item.change(expected);
        item.change(scene);

        // Asked of the other scene, whose layouts already have the new values. The sparse levels
        // and counts have to be those after the change.
        const std::vector<std::size_t> drawn = drawnByQuickPicture(expected, item.quick);
        for (const std::size_t i : drawn) {
            EXPECT_EQ(scene.layers()[i].layout, expected.layers()[i].layout) << i;
            EXPECT_EQ(scene.layers()[i].parts, expected.layers()[i].parts) << i;
            EXPECT_EQ(partColors(scene, scene.layers()[i]), partColors(expected, expected.layers()[i])) << i;
        }
        std::size_t laidOutAtOnce = 0;
        std::size_t work = 0;
        for (std::size_t i = 0; i <= 40; ++i) {
            // A changed layout is the sign that a layer was laid out during the call. The cases
            // are chosen so that new colours or a new filter change the layout of each shown
            // layer.
            if (scene.layers()[i].layout != before[i].layout) {
                ++laidOutAtOnce;
                // Counts the full indices of the layer, visible or not, because laying it out
                // means going through all of its segments.
                work += scene.layers()[i].indexCount();
            }
        }
        ASSERT_EQ(scene.hasPendingLayouts(), item.job);
        ASSERT_EQ(handed.size(), item.job ? 1u : 0u);
        // With no layer left over, everything must already be final, the hidden layers included.
        if (!item.job) {
            for (std::size_t i = 0; i < scene.layerCount(); ++i) {
                EXPECT_EQ(scene.layers()[i].layout, expected.layers()[i].layout) << i;
                EXPECT_EQ(partColors(scene, scene.layers()[i]), partColors(expected, expected.layers()[i])) << i;
            }
            continue;
        }
        // The job lays out the shown layers left: those the quick picture leaves out keep their old
        // layout until its result is adopted.
        EXPECT_EQ(handed.back().layerCount() + laidOutAtOnce, 41u);
        EXPECT_LT(laidOutAtOnce, 41u);
        // Matters most for the filter that hides everything: no layer adds to what is drawn, so
        // the budget alone would never end the work. There the limit is 8 · 2 + 2 = 18 layers'
        // worth, fewer than the 41 shown.
        EXPECT_LE(work, 8 * item.quick.indexBudget + 2 * layerIndices) << "within a few budgets' worth";
        const std::optional<SceneLayoutJob::Result> result = runElsewhere(handed.back());
        ASSERT_TRUE(result.has_value());
        ASSERT_TRUE(scene.adoptLayouts(*result));
        for (std::size_t i = 0; i < scene.layerCount(); ++i) {
            EXPECT_EQ(scene.layers()[i].layout, expected.layers()[i].layout) << i;
            EXPECT_EQ(partColors(scene, scene.layers()[i]), partColors(expected, expected.layers()[i])) << i;
            EXPECT_EQ(drawnIndices(scene.layers()[i]), drawnIndices(expected.layers()[i])) << i;
        }
    }
}

// A job that failed is abandoned: the scene stops waiting for it (a view then draws its picture at
// rest), the layers left to it keep their old layout, and its result, or another job's, is refused;
// the next change lays out again.
TEST(PrintJobScene, AFailedLayoutJobIsAbandoned)
{
    std::vector<Layer> layers;
    for (int i = 0; i < 8; ++i) {
        layers.push_back(lineLayer(i, 0.2f * float(i + 1), 500, {SegmentKind::perimeterOuter, SegmentKind::infill}));
    }
    PrintJobScene scene;
    scene.load(header());
    scene.appendLayers(layers);
    scene.finishLoading(jobOf(layers));
    std::vector<SceneLayoutJob> handed;
    scene.setBackgroundLayouts([&](SceneLayoutJob made) { handed.push_back(std::move(made)); });
    const std::vector<SceneLayer> before(scene.layers().begin(), scene.layers().end());
    scene.setColorMode(ColorMode::layer);
    ASSERT_EQ(handed.size(), 1u);
    // Run before the job is abandoned, to have a valid result that must then be refused.
    const std::optional<SceneLayoutJob::Result> result = runElsewhere(handed.back());
    ASSERT_TRUE(result.has_value());

    // The generation has to match, so a late report of failure from an older job cannot cancel the
    // one that is pending now.
    EXPECT_FALSE(scene.abandonLayouts(handed.back().generation() + 1)) << "not the pending job";
    EXPECT_TRUE(scene.hasPendingLayouts());
    EXPECT_TRUE(scene.abandonLayouts(handed.back().generation()));
    EXPECT_FALSE(scene.hasPendingLayouts());
    // Nothing is pending any more, so a second report of the same failure has no effect.
    EXPECT_FALSE(scene.abandonLayouts(handed.back().generation()));
    EXPECT_FALSE(runElsewhere(handed.back()).has_value()) << "the job stops";
    EXPECT_FALSE(scene.adoptLayouts(*result));
    for (std::size_t i = 0; i < scene.layerCount(); ++i) {
        // The layers keep their old layout although the colour mode has already changed. The
        // picture lags behind until the next change.
        EXPECT_EQ(scene.layers()[i].layout, before[i].layout) << i;
    }

    // Abandoning must not block the scene: this change makes a new job, the second one, and waits
    // for it.
    scene.setColorMode(ColorMode::speed);
    ASSERT_EQ(handed.size(), 2u);
    EXPECT_TRUE(scene.hasPendingLayouts());
}

// A job owns what it reads: it may run while its scene goes, and a scene that goes stops it.
TEST(PrintJobScene, LayoutJobsOutliveTheirScene)
{
    std::vector<Layer> layers;
    for (int i = 0; i < 16; ++i) {
        layers.push_back(lineLayer(i, 0.2f * float(i + 1), 5'000, {SegmentKind::perimeterOuter, SegmentKind::travel}));
    }
    // The hand-off stores the job in a variable of the caller, which must outlive the scene
    // because the callback holds a reference to it.
    const auto makeScene = [&](std::optional<SceneLayoutJob>& handed) {
        auto scene = std::make_unique<PrintJobScene>();
        scene->load(header());
        scene->appendLayers(layers);
        scene->finishLoading(jobOf(layers));
        scene->setBackgroundLayouts([&handed](SceneLayoutJob made) { handed = std::move(made); });
        // Flags segment 2 of layer 1. The mode is still filament here, so this makes no job; the
        // change to risk below does, and its job has to carry the overlay.
        scene->setRiskOverlay(RiskOverlay{{{RiskOverlay::key(1, 2), std::uint8_t(3)}}});
        scene->setColorMode(ColorMode::risk);
        return scene;
    };

    std::optional<SceneLayoutJob> handed;
    auto scene = makeScene(handed);
    ASSERT_TRUE(handed.has_value());
    // Made while the scene still exists, so it can serve as the expected result for the run that
    // races with the scene's end.
    const std::optional<SceneLayoutJob::Result> made = runElsewhere(*handed);
    ASSERT_TRUE(made.has_value());
    ASSERT_EQ(made->layers.size(), 16u);
    // The overlay the job copied colours the flagged segment: three runs on its layer.
    EXPECT_EQ(made->layers[1].layout.runs.size(), 3u);
    // Travels are filtered out, so layer 1 draws segments 0, 2, 4 and so on. Segment 2 is drawn
    // second and splits the others into one run before it and one after.
    EXPECT_EQ(made->layers[1].layout.runs[1].color, ColorRamp::riskLevel(3));
    // Destroying the scene stops its jobs, so a run started afterwards returns nothing instead of
    // working for no one.
    scene.reset();
    EXPECT_FALSE(runElsewhere(*handed).has_value());

    // Gone while the job runs: the job finishes or stops, reading only what it owns.
    std::optional<SceneLayoutJob> running;
    scene = makeScene(running);
    ASSERT_TRUE(running.has_value());
    std::optional<SceneLayoutJob::Result> result;
    // Starts the job while the scene is destroyed on this thread. Either may come first, so both
    // outcomes are accepted; what matters is that the job does not read memory of the scene.
    std::jthread worker([&] { result = running->run(); });
    scene.reset();
    // The result is written by the worker, so it may be read only after joining.
    worker.join();
    if (result) {
        // A run that got to the end must not have been affected by the scene's end: its layout
        // equals the one made before.
        EXPECT_EQ(result->layers[1].layout, made->layers[1].layout);
    }
}
