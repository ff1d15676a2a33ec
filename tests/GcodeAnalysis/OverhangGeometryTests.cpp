#include "TestSupport.h"

#include "GcodeAnalysis/AnalysisEngine.h"
#include "GcodeCore/HeaderReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

using namespace stratavue;
using namespace stratavue::testing;

namespace {

// A closed rectangular loop, inset from the box by `inset`, as four strokes of one kind.
void addLoop(std::vector<Segment>& segments, glm::vec2 lower, glm::vec2 upper, float inset, SegmentKind kind, float z)
{
    const glm::vec2 a = lower + inset;
    const glm::vec2 c = upper - inset;
    const glm::vec2 corners[] = {a, {c.x, a.y}, c, {a.x, c.y}, a};
    for (int i = 0; i < 4; ++i) {
        segments.push_back(segment(corners[i], corners[i + 1], kind, 1800, 0.45f, 0, z));
    }
}

// One layer of a 3 × 10 mm slab starting at x = left: two wall loops and infill along y.
std::vector<Segment> slabLayer(float left, float z)
{
    std::vector<Segment> segments;
    const glm::vec2 lower(left, 10.0f);
    const glm::vec2 upper(left + 3.0f, 20.0f);
    addLoop(segments, lower, upper, 0.225f, SegmentKind::perimeterOuter, z);
    addLoop(segments, lower, upper, 0.675f, SegmentKind::perimeterInner, z);
    for (float x = left + 1.125f; x < left + 2.0f; x += 0.45f) {
        segments.push_back(segment({x, 11.0f}, {x, 19.0f}, SegmentKind::infill, 1800, 0.45f, 0, z));
    }
    return segments;
}

// A slab that leans: each 0.2 mm layer steps `step` mm further along x than the one below, for
// `leaningLayers` layers, then stands straight up to `layerCount` layers.
PrintJob leaningSlab(float step, int leaningLayers, int layerCount)
{
    std::vector<Layer> layers;
    float left = 5.0f;
    for (int i = 0; i < layerCount; ++i) {
        const double z = 0.2 * (i + 1);
        if (i > 0 && i <= leaningLayers) {
            left += step;
        }
        layers.push_back(makeLayer(i, z, slabLayer(left, float(z))));
    }
    PrintJob job = test::jobOfLayers(std::move(layers));
    job.bounds = test::boundsOfMoves(job.layers);
    job.layerHeight = 0.2;
    return job;
}

std::vector<Risk> overhangsOf(const PrintJob& job, const MaterialProfile& profile = MaterialProfile::pla())
{
    const auto context = AnalysisEngine::contextFor(job, profile);
    std::vector<Risk> risks;
    for (auto& risk : examineLayers(job, AnalysisEngine::gridFor(job), context, 0, int(job.layers.size()))) {
        if (risk.kind == RiskKind::overhang) {
            risks.push_back(std::move(risk));
        }
    }
    return risks;
}

} // namespace

// A wall whose every layer hangs its whole line width beyond the one below grows, layer after
// layer, into a cantilever held where the last supported layer ended: critical once it reaches
// half the bridge length (pla: 15 mm) beyond the layer as many lines down (34 layers of 0.45 mm
// lines), or beyond the lowest layer where the print is not that tall yet. A wall that hangs part
// of its width each layer, or hangs whole for a few layers and goes on straight up, stays a
// warning.
TEST(OverhangDetector, WallsHangingLayerAfterLayerBecomeACantilever)
{
    struct Case {
        const char* name;
        float step; // mm a layer
        int leaningLayers;
        int firstCriticalLayer; // 0: none
    };
    const double reach = MaterialProfile::pla().maximumBridgeLength / 2.0;
    // The first layer that lies more than the reach beyond the first layer.
    const auto beyondReach = [&](double step) { return int(std::floor(reach / step)) + 1; };
    const Case cases[] = {
        // 0.2 × tan 70° = 0.55 mm a layer: layer 28 lies 28 × 0.55 = 15.4 mm beyond the first.
        {"a 70° ramp", 0.55f, 60, beyondReach(0.55)},
        // 0.2 × tan 75° = 0.75 mm: layer 21 lies 15.75 mm beyond the first.
        {"a 75° wedge", 0.75f, 60, beyondReach(0.75)},
        // 0.2 × tan 60° = 0.35 mm: a warning on every layer, never a cantilever.
        {"a 60° slope", 0.35f, 60, 0},
        // A window top that closes within three layers.
        {"a short overhang", 0.75f, 3, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto risks = overhangsOf(leaningSlab(c.step, c.leaningLayers, 64));
        ASSERT_FALSE(risks.empty());
        const auto critical = std::find_if(risks.begin(), risks.end(),
                                           [](const Risk& risk) { return risk.severity == Severity::critical; });
        if (c.firstCriticalLayer == 0) {
            EXPECT_EQ(critical, risks.end());
            continue;
        }
        ASSERT_NE(critical, risks.end());
        EXPECT_EQ(critical->layerRange.lower, c.firstCriticalLayer);
        EXPECT_NEAR(critical->measure, 100.0, 1e-9);
        // Every layer from there on hangs as far: every one of them critical.
        for (const auto& risk : risks) {
            EXPECT_EQ(risk.severity,
                      risk.layerRange.lower >= c.firstCriticalLayer ? Severity::critical : Severity::warning)
                << "layer " << risk.layerRange.lower;
        }
    }
}

// Where a file types nothing, a closed loop of strokes is a wall; open strokes (infill, gap fill,
// a purge line) are not. Typed perimeters are walls whatever their shape.
TEST(OverhangDetector, ClosedLoopsAreWallsWhereNothingIsTyped)
{
    std::vector<Segment> segments;
    addLoop(segments, {0, 0}, {10, 10}, 0.225f, SegmentKind::unknown, 0.2f);       // 0 … 3: a loop
    segments.push_back(segment({10, 10}, {12, 10}, SegmentKind::travel));          // 4
    segments.push_back(segment({12, 10}, {14, 10}, SegmentKind::unknown));         // 5: an open zigzag
    segments.push_back(segment({14, 10}, {14, 10.45f}, SegmentKind::unknown));     // 6
    segments.push_back(segment({14, 10.45f}, {12, 10.45f}, SegmentKind::unknown)); // 7
    segments.push_back(segment({12, 10.45f}, {20, 20}, SegmentKind::travel));      // 8
    segments.push_back(segment({20, 20}, {25, 20}, SegmentKind::perimeterOuter));  // 9: typed
    const auto walls = OverhangDetector::wallStrokes(segments);
    const std::vector<bool> expected{true, true, true, true, false, false, false, false, false, true};
    EXPECT_EQ(walls, expected);
}

// Whether a patch two line widths into the air falls is judged by what covers that part of it:
// a stray infill stroke among the walls leaves the walls' warning; infill over it is critical.
TEST(OverhangDetector, AStrayStrokeAmongWallsKeepsTheirWarning)
{
    struct Case {
        const char* name;
        bool infillRows; // the rows between the two outermost are infill
        bool strayStroke;
        Severity expected;
    };
    const Case cases[] = {
        {"walls alone", false, false, Severity::warning},
        {"one 0.18 mm infill stroke among 21 wall strokes", false, true, Severity::warning},
        {"infill between two walls", true, false, Severity::critical},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExaminedLayer examined;
        std::vector<Segment> segments;
        // 21 strokes along x, 0.45 mm apart, reaching 6 mm beyond the base's edge at x = 20.
        for (int i = 0; i < 21; ++i) {
            const float y = 15.0f + 0.45f * float(i);
            const bool wall = !c.infillRows || i == 0 || i == 20;
            segments.push_back(segment({10, y}, {26, y}, wall ? SegmentKind::perimeterOuter : SegmentKind::infill, 1800,
                                       0.45f, 0, 0.6f));
        }
        if (c.strayStroke) {
            segments.push_back(segment({25.32f, 19.5f}, {25.5f, 19.5f}, SegmentKind::infill, 1800, 0.45f, 0, 0.6f));
        }
        examined.layer = makeLayer(2, 0.6, segments);
        examined.structure = LayerFootprints(examined.layer, examined.grid).structure;
        examined.base = LayerBitmap(examined.grid);
        setBlock(*examined.base, 0, 100, 199, 300);
        const auto risks = OverhangDetector{}.examine(examined.view(), contextFor(MaterialProfile::pla()));
        ASSERT_EQ(risks.size(), 1u);
        EXPECT_EQ(risks[0].severity, c.expected);
    }
}

// An arc of short strokes across a 2 mm gap has no stroke held at both ends, but the patch is held
// on both sides: a bridge, no overhang. The same arc off one side only is a cantilever.
TEST(OverhangDetector, AnArcOfShortStrokesAcrossAGapIsHeldOnBothSides)
{
    for (const bool bothSides : {true, false}) {
        SCOPED_TRACE(bothSides ? "held on both sides" : "held on one side");
        ExaminedLayer examined;
        std::vector<Segment> segments;
        // Five 0.45 mm wide strokes along x from 19.5 to 22.5 mm in 0.3 mm pieces.
        for (int row = 0; row < 5; ++row) {
            const float y = 15.0f + 0.45f * float(row);
            for (float x = 19.5f; x < 22.45f; x += 0.3f) {
                segments.push_back(segment({x, y}, {x + 0.3f, y}, SegmentKind::perimeterOuter, 1800, 0.45f, 0, 0.6f));
            }
        }
        examined.layer = makeLayer(2, 0.6, segments);
        examined.structure = LayerFootprints(examined.layer, examined.grid).structure;
        examined.base = LayerBitmap(examined.grid);
        setBlock(*examined.base, 0, 100, 199, 300); // up to x = 20 mm
        if (bothSides) {
            setBlock(*examined.base, 220, 100, 399, 300); // from x = 22 mm
        }
        const auto risks = OverhangDetector{}.examine(examined.view(), contextFor(MaterialProfile::pla()));
        EXPECT_EQ(risks.empty(), bothSides);
    }
}

// A 1.5 mm line that zigzags across the line below it, stepping out between the places where it
// crosses it, is held at both ends of every stretch that steps out: a short bridge, no overhang.
// The same line stepped out along its whole length, or a zigzag whose peaks hang their whole
// width, still hangs.
TEST(OverhangDetector, AStretchSteppingOutBetweenTwoCrossingsIsHeldAtBothEnds)
{
    struct Case {
        const char* name;
        float amplitude; // mm off the line below, each way
        bool zigzag;
        bool hangs;
    };
    const Case cases[] = {
        {"a zigzag across the line below", 0.9f, true, false},
        {"the line stepped out all along", 0.9f, false, true},
        {"a zigzag whose peaks hang their whole width", 1.8f, true, true},
    };
    constexpr float width = 1.5f;
    constexpr float below = 20.0f; // y of the line below, from x = 2 to 38 mm
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExaminedLayer examined;
        examined.base = LayerBitmap(examined.grid);
        examined.base->paint({2.0f, below}, {38.0f, below}, width);
        std::vector<Segment> segments;
        if (c.zigzag) {
            // Crossings every 2.2 mm from x = 4 mm, a peak or a trough between each two.
            glm::vec2 at(4.0f, below);
            for (int k = 0; k < 14; ++k) {
                const glm::vec2 peak(at.x + 1.1f, below + (k % 2 == 0 ? c.amplitude : -c.amplitude));
                const glm::vec2 crossing(at.x + 2.2f, below);
                segments.push_back(segment(at, peak, SegmentKind::perimeterOuter, 1800, width, 0, 0.72f));
                segments.push_back(segment(peak, crossing, SegmentKind::perimeterOuter, 1800, width, 0, 0.72f));
                at = crossing;
            }
        } else {
            segments.push_back(segment({4.0f, below + c.amplitude}, {34.8f, below + c.amplitude},
                                       SegmentKind::perimeterOuter, 1800, width, 0, 0.72f));
        }
        examined.layer = makeLayer(2, 0.72, segments);
        examined.structure = LayerFootprints(examined.layer, examined.grid).structure;
        const auto risks = OverhangDetector{}.examine(examined.view(), contextFor(MaterialProfile::pla(), 0.36));
        EXPECT_EQ(!risks.empty(), c.hangs);
    }
}

// Cura types no bridges: an infill stroke held at both ends across a gap is judged by the bridge
// rule (warning above the profile's length, critical above 1.5 times it); one held at one end is
// not a bridge.
TEST(BridgeDetector, AnyExtrusionHeldAtBothEndsIsABridge)
{
    struct Case {
        const char* name;
        float gap; // mm
        bool farEndHeld;
        std::optional<Severity> expected;
    };
    const Case cases[] = {
        {"a 20 mm deck", 20.0f, true, std::nullopt},
        {"a 40 mm deck", 40.0f, true, Severity::warning},
        {"a 60 mm deck", 60.0f, true, Severity::critical},
        {"a 60 mm cantilever", 60.0f, false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExaminedLayer examined;
        examined.grid = testGrid(900, 300);
        examined.index = 50;
        examined.base = LayerBitmap(examined.grid);
        setBlock(*examined.base, 0, 100, 99, 200); // up to x = 10 mm
        const int farStart = int(std::lround((10.0f + c.gap) * 10.0f));
        if (c.farEndHeld) {
            setBlock(*examined.base, farStart, 100, farStart + 80, 200);
        }
        std::vector<Segment> segments;
        for (float y = 11.0f; y < 19.0f; y += 0.45f) {
            segments.push_back(
                segment({5.0f, y}, {10.0f + c.gap + 5.0f, y}, SegmentKind::infill, 1800, 0.45f, 9, 10.2f));
        }
        examined.layer = makeLayer(50, 10.2, segments);
        examined.structure = LayerFootprints(examined.layer, examined.grid).structure;
        const auto risks = BridgeDetector{}.examine(examined.view(), contextFor(MaterialProfile::pla()));
        if (!c.expected) {
            EXPECT_TRUE(risks.empty());
            continue;
        }
        ASSERT_FALSE(risks.empty());
        for (const auto& risk : risks) {
            EXPECT_EQ(risk.kind, RiskKind::bridge);
            EXPECT_EQ(risk.severity, *c.expected);
            EXPECT_NEAR(risk.measure, c.gap, 0.5);
        }
    }
}

// A gap-fill dot inside a debossed letter lies inside the part's outline: part of it. A part
// that a skirt winds round without touching, or touches in passing, is not held by it, nor by a
// brim laid against its edge; a brim printed into its outermost lines holds it.
TEST(FirstLayerDetector, FragmentsInsideTheOutlineBelongAndOnlyAJoinedBrimHolds)
{
    {
        ExaminedLayer examined;
        examined.index = 0;
        std::vector<Segment> segments;
        // A 10 mm ring two lines wide round a 4 mm hole, with a 0.36 mm dot in the hole.
        addLoop(segments, {10, 10}, {20, 20}, 0.225f, SegmentKind::perimeterOuter, 0.2f);
        addLoop(segments, {10, 10}, {20, 20}, 0.675f, SegmentKind::perimeterInner, 0.2f);
        segments.push_back(segment({15, 15}, {15.36f, 15}, SegmentKind::infill, 1800, 0.36f, 0, 0.2f));
        examined.layer = makeLayer(0, 0.2, segments);
        examined.structure = LayerFootprints(examined.layer, examined.grid).structure;
        EXPECT_TRUE(FirstLayerDetector{}.examine(examined.view(), contextFor(MaterialProfile::pla())).empty());
    }
    struct Case {
        const char* name;
        float skirtGap; // mm between the tip's edge and the skirt's inner edge (below 0: over the tip)
        bool reported;
    };
    const Case cases[] = {
        {"a skirt 0.72 mm away", 0.72f, true},
        {"a brim against the tip", 0.0f, true},
        {"a brim printed 0.2 mm into the tip", -0.2f, false},
    };
    {
        SCOPED_TRACE("a skirt passing over the tip's edge");
        ExaminedLayer examined;
        examined.index = 0;
        const std::vector<Segment> segments{
            segment({19.8f, 20}, {20.2f, 20}, SegmentKind::perimeterOuter, 1800, 0.8f, 0, 0.2f),
            segment({10, 20.5f}, {30, 20.5f}, SegmentKind::skirt, 1800, 0.4f, 0, 0.2f),
        };
        examined.layer = makeLayer(0, 0.2, segments);
        examined.structure = LayerFootprints(examined.layer, examined.grid).structure;
        EXPECT_FALSE(FirstLayerDetector{}.examine(examined.view(), contextFor(MaterialProfile::pla())).empty());
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExaminedLayer examined;
        examined.index = 0;
        std::vector<Segment> segments;
        // A 0.8 mm square tip at (20, 20), and a skirt loop round it.
        segments.push_back(segment({19.8f, 20}, {20.2f, 20}, SegmentKind::perimeterOuter, 1800, 0.8f, 0, 0.2f));
        const float half = 0.4f + c.skirtGap + 0.225f;
        addLoop(segments, {20 - half - 0.225f, 20 - half - 0.225f}, {20 + half + 0.225f, 20 + half + 0.225f}, 0.225f,
                SegmentKind::skirt, 0.2f);
        examined.layer = makeLayer(0, 0.2, segments);
        examined.structure = LayerFootprints(examined.layer, examined.grid).structure;
        const auto risks = FirstLayerDetector{}.examine(examined.view(), contextFor(MaterialProfile::pla()));
        EXPECT_EQ(!risks.empty(), c.reported);
    }
}

// The gap a slicer leaves between a support's top and the part is read from its configuration and
// widens how far down support is looked for; support layers printed between the object's layers
// do not make the object's layers thinner.
TEST(LayerSupport, SupportIsLookedForAsDeepAsTheFileDeclares)
{
    for (const auto* line :
         {"support_material_contact_distance = 0.2", "support_top_distance = 0.2", "support_top_z_distance = 0.2"}) {
        SCOPED_TRACE(line);
        HeaderReader reader;
        reader.consume(line);
        EXPECT_EQ(reader.declaredLimits.supportContactDistance, 0.2);
    }
    HeaderReader soluble;
    soluble.consume("support_material_contact_distance = 0");
    EXPECT_EQ(soluble.declaredLimits.supportContactDistance, 0.0);

    // 0.15 mm layers: a support's top at 0.30 mm holds a part whose lowest layer is printed at
    // 0.65 mm, the declared 0.2 mm and the layer's own 0.15 mm above it (a layer at 0.45 mm
    // prints something else).
    std::vector<Layer> layers{makeLayer(0, 0.15, {}), makeLayer(1, 0.30, {}), makeLayer(2, 0.45, {}),
                              makeLayer(3, 0.65, {})};
    PrintJob job = test::jobOfLayers(layers);
    job.layerHeight = 0.15;
    const auto undeclared = AnalysisEngine::contextFor(job, MaterialProfile::pla());
    EXPECT_EQ(LayerSupport::supportingLayers(job.layers, 3, 0.15, undeclared.supportReach), std::vector<int>{2});
    job.declaredLimits.supportContactDistance = 0.2;
    const auto context = AnalysisEngine::contextFor(job, MaterialProfile::pla());
    EXPECT_NEAR(context.supportReach, 0.35, 1e-9);
    EXPECT_EQ(LayerSupport::supportingLayers(job.layers, 3, 0.15, context.supportReach), (std::vector<int>{2, 1}));

    // Support layers 0.05 mm apart between object layers 0.2 mm apart.
    std::vector<Layer> interleaved{
        makeLayer(0, 0.2, {segment({0, 0}, {5, 0}, SegmentKind::infill)}),
        makeLayer(1, 0.25, {segment({0, 0}, {5, 0}, SegmentKind::support)}),
        makeLayer(2, 0.3, {segment({0, 0}, {5, 0}, SegmentKind::support)}),
        makeLayer(3, 0.4, {segment({0, 0}, {5, 0}, SegmentKind::infill)}),
    };
    ExaminedLayer examined;
    examined.index = 3;
    examined.layer = interleaved[3];
    examined.previous = interleaved[2];
    auto view = examined.view();
    view.layers = interleaved;
    EXPECT_NEAR(OverhangDetector::objectLayerThickness(view, 0.2), 0.2, 1e-9);
}

// A patch hangs beyond the limit when it reaches farther than a wall leaning at the limit steps
// out in one layer, also in a layer so thick (a slicer's 0.4 mm bridge layer) that the step is
// more than a line wide and no share of the line is left to exceed.
TEST(OverhangDetector, APatchHangsBeyondTheStepOfTheLimitAngle)
{
    const struct {
        double reach;     // mm past the layer below
        double thickness; // mm
        bool beyond;
    } cases[] = {
        // 0.2 × tan 55° = 0.286 mm.
        {0.30, 0.2, true},
        {0.25, 0.2, false},
        // 0.4 × tan 55° = 0.571 mm, more than the 0.45 mm line.
        {0.90, 0.4, true},
        {0.50, 0.4, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.reach << " mm in a " << c.thickness << " mm layer");
        EXPECT_EQ(OverhangDetector::hangsBeyondLimit(c.reach, 55.0, c.thickness, 0.45f), c.beyond);
    }
}
