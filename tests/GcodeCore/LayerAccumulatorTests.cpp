/*
 * Checks how a stream of timed moves, retractions and layer markers is divided into print layers.
 * Tests feed a LayerAccumulator in print order, mostly through add, and usually call closeLayer
 * before reading layers(), because the layer still open is not listed there. The cases cover what
 * can start a new layer: a change of height when no marker has come, a marker, and the steady
 * climb of a spiral print. They also pin down what must not start one, so that start code and the
 * travel around a layer change stay with the layer they lead into.
 */
#include "GcodeCore/LayerAccumulator.h"
#include "tests/support/JobFactory.h"

#include <gtest/gtest.h>

using namespace stratavue;

namespace {

// A travel passes 0 as the last argument and the other kinds pass 0.1, so the amount agrees with
// the kind. The feed rate is 0 throughout, as these tests take their times from the value given to
// append.
Segment segmentAt(double z, SegmentKind kind, double fromZ)
{
    return test::moveBetween({0.0f, 0.0f, float(fromZ)}, {1.0f, 0.0f, float(z)}, kind, 0.0f,
                             kind == SegmentKind::travel ? 0.0f : 0.1f);
}

// Appends one move ending at z (flat unless fromZ differs).
void add(LayerAccumulator& accumulator, double z, SegmentKind kind = SegmentKind::infill, double t = 0.0,
         std::optional<double> fromZ = std::nullopt)
{
    // Without fromZ the move starts at its own end height and the rise handed to append is 0. With
    // z 0.4 and fromZ 0.2 the rise is 0.2, which is how a test describes a climbing move.
    const double start = fromZ.value_or(z);
    accumulator.append(segmentAt(z, kind, start), Seconds{t}, z, z - start);
}

} // namespace

TEST(LayerAccumulator, CutsByHeightWithoutMarkers)
{
    LayerAccumulator accumulator;
    // Repeated heights stay together, so five moves give the layers 0.2, 0.4 and 0.6. The last one
    // is listed after closeLayer.
    for (const double z : {0.2, 0.2, 0.4, 0.4, 0.6}) {
        add(accumulator, z);
    }
    accumulator.closeLayer(Seconds{1.0});
    ASSERT_EQ(accumulator.layers().size(), 3u);
    EXPECT_TRUE(accumulator.usedZFallback());
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(accumulator.layers()[i].id, int(i));
        // 0.2 * 3 is not the same double as the literal 0.6, so the comparison has to allow for a
        // few units of rounding.
        EXPECT_DOUBLE_EQ(accumulator.layers()[i].z, 0.2 * double(i + 1));
    }
}

TEST(LayerAccumulator, SmallHeightChangesDoNotCut)
{
    LayerAccumulator accumulator;
    add(accumulator, 0.20);
    // A step of 0.03 is under the threshold used when no layer height is declared. With no cut
    // made, the fallback must not be reported either.
    add(accumulator, 0.23);
    accumulator.closeLayer(Seconds{1.0});
    EXPECT_EQ(accumulator.layers().size(), 1u);
    EXPECT_FALSE(accumulator.usedZFallback());

    // A declared layer height sets the threshold at half of it.
    LayerAccumulator declared;
    declared.setDeclaredLayerHeight(0.1);
    add(declared, 0.20);
    // Half of 0.1 is 0.05, and the step of 0.06 is above it, so this move opens a second layer.
    add(declared, 0.26);
    declared.closeLayer(Seconds{1.0});
    EXPECT_EQ(declared.layers().size(), 2u);
}

TEST(LayerAccumulator, TravelNeverCutsNorSetsHeight)
{
    LayerAccumulator accumulator;
    add(accumulator, 0.2);
    // If this travel set the current height, the return to 0.2 would look like a change of 4.8 and
    // cut a layer.
    add(accumulator, 5.0, SegmentKind::travel);
    add(accumulator, 0.2);
    accumulator.closeLayer(Seconds{1.0});
    ASSERT_EQ(accumulator.layers().size(), 1u);
    EXPECT_DOUBLE_EQ(accumulator.layers()[0].z, 0.2);
}

TEST(LayerAccumulator, RecognisesSpiralPrints)
{
    LayerAccumulator accumulator;
    double z = 0.2;
    add(accumulator, z);
    for (int i = 0; i < 200; ++i) {
        // Each move starts where the one before ended and climbs 0.01. The steps are far too small
        // to cut one by one, so the layers have to come from the accumulated rise.
        add(accumulator, z + 0.01, SegmentKind::perimeterOuter, double(i), z);
        z += 0.01;
    }
    accumulator.closeLayer(Seconds{300.0});
    EXPECT_TRUE(accumulator.detectedSpiral());
    // Layers cut from a spiral count as found properly, although no marker was given.
    EXPECT_FALSE(accumulator.usedZFallback());
    // 2 mm of rise cut every 0.2 mm.
    EXPECT_GE(accumulator.layers().size(), 9u);
    // 2 mm divided by 0.2 mm gives about ten layers. The range leaves room for rounding in the
    // summed heights and for the partial layer at the end.
    EXPECT_LE(accumulator.layers().size(), 11u);
}

TEST(LayerAccumulator, ThirtyNineRisingExtrusionsAreNoSpiral)
{
    LayerAccumulator accumulator;
    double z = 0.2;
    for (int i = 0; i < 39; ++i) {
        add(accumulator, z + 0.001, SegmentKind::perimeterOuter, 0.0, z);
        z += 0.001;
    }
    // This move is flat, so the number of rising extrusions stays at 39. The result is read
    // without closeLayer because detection works while moves arrive.
    add(accumulator, z);
    EXPECT_FALSE(accumulator.detectedSpiral());
}

TEST(LayerAccumulator, StartBlockJoinsTheFirstLayer)
{
    LayerAccumulator accumulator;
    add(accumulator, 0.3, SegmentKind::travel);
    add(accumulator, 0.3, SegmentKind::unknown); // an untyped purge line
    // Only a travel and an untyped extrusion precede this marker, so it does not cut. The marker
    // at 2.0 follows a typed extrusion and does, which leaves three segments in the first layer.
    accumulator.applyLayerMarker(Seconds{1.0});
    add(accumulator, 0.3, SegmentKind::perimeterOuter);
    accumulator.applyLayerMarker(Seconds{2.0});
    add(accumulator, 0.5, SegmentKind::perimeterOuter);
    accumulator.closeLayer(Seconds{3.0});
    ASSERT_EQ(accumulator.layers().size(), 2u);
    EXPECT_EQ(accumulator.layers()[0].segments.size(), 3u);
    EXPECT_FALSE(accumulator.usedZFallback());
}

TEST(LayerAccumulator, TypedStartBlockBecomesALayerOfItsOwn)
{
    LayerAccumulator accumulator;
    add(accumulator, 0.3, SegmentKind::skirt);
    // The skirt has a type and therefore counts as print. The marker cuts even though the next
    // move lies at the same height of 0.3.
    accumulator.applyLayerMarker(Seconds{1.0});
    add(accumulator, 0.3, SegmentKind::perimeterOuter);
    accumulator.closeLayer(Seconds{2.0});
    ASSERT_EQ(accumulator.layers().size(), 2u);
    EXPECT_EQ(accumulator.layers()[0].segments[0].kind, SegmentKind::skirt);
}

TEST(LayerAccumulator, MarkerThenHeightMarkerCutOnce)
{
    LayerAccumulator accumulator;
    add(accumulator, 0.2, SegmentKind::skirt);
    accumulator.applyLayerMarker(Seconds{1.0});
    // The first marker has already ended the skirt's layer. This one meets a new layer without
    // moves, so it supplies the height 0.4 and does not cut again.
    accumulator.applyLayerMarker(Seconds{1.0}, 0.4);
    add(accumulator, 0.4);
    accumulator.closeLayer(Seconds{2.0});
    ASSERT_EQ(accumulator.layers().size(), 2u);
    EXPECT_DOUBLE_EQ(accumulator.layers()[1].z, 0.4);
}

// PrusaSlicer writes markers before and after the Z move of a layer change; the travel
// between them must not become a layer of its own.
TEST(LayerAccumulator, MarkersAroundALayerChangeCutOnce)
{
    LayerAccumulator accumulator;
    // Markers that arrive before any move must not leave an empty layer behind, or the count below
    // would be five.
    accumulator.applyLayerMarker(Seconds{0.0});
    accumulator.applyLayerMarker(Seconds{0.0}, 0.2);
    add(accumulator, 0.2, SegmentKind::perimeterOuter, 0.0);
    for (int layer = 2; layer <= 4; ++layer) {
        const double z = 0.2 * layer;
        accumulator.applyLayerMarker(Seconds{double(layer)});    // LAYER_CHANGE
        accumulator.applyLayerMarker(Seconds{double(layer)}, z); // Z:
        accumulator.applyLayerMarker(Seconds{double(layer)});    // BEFORE_LAYER_CHANGE
        // The retraction comes after the markers, so it belongs to the new layer. Together with
        // the travel it leaves that layer without an extrusion, and the next marker must not cut
        // there.
        accumulator.recordRetraction(Retraction{{0, 0, float(z)}, 0.8f, Seconds{double(layer)}});
        add(accumulator, z, SegmentKind::travel, double(layer), z - 0.2);
        accumulator.applyLayerMarker(Seconds{double(layer)}); // AFTER_LAYER_CHANGE
        add(accumulator, z, SegmentKind::perimeterOuter, double(layer));
    }
    accumulator.closeLayer(Seconds{5.0});
    const auto& layers = accumulator.layers();
    ASSERT_EQ(layers.size(), 4u);
    for (std::size_t i = 0; i < layers.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(layers[i].z, 0.2 * double(i + 1), 1e-9);
        EXPECT_EQ(layers[i].id, int(i));
    }
    EXPECT_EQ(layers[1].retractions.size(), 1u);
    EXPECT_EQ(layers[1].segments.size(), 2u) << "the Z travel stays with its layer";
}

// The same markers around the first layer change keep an extruding start block (an intro
// line) with the first layer, even when a Z move lies between them.
TEST(LayerAccumulator, StartBlockStaysWithTheFirstLayerAcrossItsMarkers)
{
    LayerAccumulator accumulator;
    add(accumulator, 0.2, SegmentKind::unknown, 0.0); // intro line
    accumulator.applyLayerMarker(Seconds{1.0});       // LAYER_CHANGE
    accumulator.applyLayerMarker(Seconds{1.0}, 0.3);  // Z:
    accumulator.applyLayerMarker(Seconds{1.0});       // BEFORE_LAYER_CHANGE
    // The travel climbs from 0.2 to 0.3 between two markers. Neither it nor the untyped intro line
    // is typed print, so the layer stays open until the marker at 2.0.
    add(accumulator, 0.3, SegmentKind::travel, 1.0, 0.2);
    accumulator.applyLayerMarker(Seconds{1.0}); // AFTER_LAYER_CHANGE
    add(accumulator, 0.3, SegmentKind::perimeterOuter, 1.0);
    accumulator.applyLayerMarker(Seconds{2.0});
    accumulator.applyLayerMarker(Seconds{2.0}, 0.5);
    add(accumulator, 0.5, SegmentKind::perimeterOuter, 2.0);
    accumulator.closeLayer(Seconds{3.0});
    const auto& layers = accumulator.layers();
    ASSERT_EQ(layers.size(), 2u);
    EXPECT_EQ(layers[0].segments.size(), 3u);
    // The height is 0.3, not the 0.2 at which the intro line was drawn.
    EXPECT_DOUBLE_EQ(layers[0].z, 0.3);
    EXPECT_DOUBLE_EQ(layers[1].z, 0.5);
}

TEST(LayerAccumulator, RetractionOpensALayerAtItsTime)
{
    LayerAccumulator accumulator;
    // A retraction alone is enough to open a layer. Its start is the retraction's own time of 4.0,
    // not the 9.0 passed to closeLayer.
    accumulator.recordRetraction(Retraction{{1, 2, 3}, 1.0f, Seconds{4.0}});
    accumulator.closeLayer(Seconds{9.0});
    ASSERT_EQ(accumulator.layers().size(), 1u);
    EXPECT_EQ(accumulator.layers()[0].startTime, Seconds{4.0});
    EXPECT_TRUE(accumulator.layers()[0].segments.empty());

    LayerAccumulator nothing;
    // Closing when nothing was ever opened adds no layer.
    nothing.closeLayer(Seconds{1.0});
    EXPECT_TRUE(nothing.layers().empty());
}

TEST(LayerAccumulator, LayerStartsAtItsFirstSegment)
{
    LayerAccumulator accumulator;
    add(accumulator, 0.2, SegmentKind::infill, 1.5);
    add(accumulator, 0.4, SegmentKind::infill, 7.0);
    accumulator.closeLayer(Seconds{9.0});
    ASSERT_EQ(accumulator.layers().size(), 2u);
    EXPECT_EQ(accumulator.layers()[0].startTime, Seconds{1.5});
    EXPECT_EQ(accumulator.layers()[1].startTime, Seconds{7.0});
    EXPECT_EQ(accumulator.layers()[1].segments.size(), 1u) << "the segment that cuts belongs to the new layer";
}

// Start code drawn at several heights is cut by height until the first marker shows the layers:
// then it joins the first layer whole, and no cut by height remains to warn of.
TEST(LayerAccumulator, StartCodeCutByHeightJoinsTheFirstLayer)
{
    // The same sequence runs without keepThinned and with a budget of 1000, and both runs must
    // give the same layers.
    for (const std::int64_t budget : {std::int64_t(0), std::int64_t(1'000)}) {
        SCOPED_TRACE(budget);
        LayerAccumulator accumulator;
        if (budget > 0) {
            accumulator.keepThinned(budget);
        }
        add(accumulator, 0.5, SegmentKind::unknown, 1.0);
        accumulator.recordRetraction(Retraction{{0, 0, 0.5f}, 0.8f, Seconds{2.0}});
        add(accumulator, 0.3, SegmentKind::unknown, 3.0);
        add(accumulator, 0.8, SegmentKind::unknown, 4.0);
        // The drop from 0.5 to 0.3 cuts just as the rise to 0.8 does. Two layers are finished here
        // and the third is still open.
        EXPECT_EQ(accumulator.layers().size(), 2u);
        accumulator.applyLayerMarker(Seconds{5.0});
        add(accumulator, 0.2, SegmentKind::travel, 5.0, 0.8);
        add(accumulator, 0.2, SegmentKind::perimeterOuter, 6.0);
        accumulator.applyLayerMarker(Seconds{7.0});
        add(accumulator, 0.4, SegmentKind::perimeterOuter, 7.0);
        accumulator.closeLayer(Seconds{8.0});

        const auto& layers = accumulator.layers();
        ASSERT_EQ(layers.size(), 2u);
        EXPECT_FALSE(accumulator.usedZFallback());
        EXPECT_EQ(layers[0].startTime, Seconds{1.0});
        EXPECT_DOUBLE_EQ(layers[0].z, 0.2) << "the first layer's height is that of its first extrusion";
        // Three start moves, the travel down to 0.2 and the first perimeter, in the order they
        // were appended.
        ASSERT_EQ(layers[0].segments.size(), 5u);
        EXPECT_FLOAT_EQ(layers[0].segments[0].to.z, 0.5f);
        EXPECT_FLOAT_EQ(layers[0].segments[1].to.z, 0.3f);
        EXPECT_FLOAT_EQ(layers[0].segments[2].to.z, 0.8f);
        EXPECT_EQ(layers[0].retractions.size(), 1u);
        // Numbering follows the joined layers: the second layer has id 1 even though height cuts
        // had already finished two layers.
        EXPECT_EQ(layers[1].id, 1);
        EXPECT_DOUBLE_EQ(layers[1].z, 0.4);
    }

    // A typed extrusion among the cut layers is print, not start code: they stay.
    LayerAccumulator typed;
    add(typed, 0.2, SegmentKind::perimeterOuter);
    add(typed, 0.4, SegmentKind::perimeterOuter);
    // The cut between 0.2 and 0.4 was made by height and is kept, so usedZFallback stays true
    // beside the layer this marker opens.
    typed.applyLayerMarker(Seconds{1.0});
    add(typed, 0.6, SegmentKind::perimeterOuter);
    typed.closeLayer(Seconds{2.0});
    EXPECT_EQ(typed.layers().size(), 3u);
    EXPECT_TRUE(typed.usedZFallback());
}

TEST(LayerAccumulator, MarkerNamingTheOpenLayerDoesNotCut)
{
    LayerAccumulator accumulator;
    // A marker follows a typed extrusion five times here, but only the changes from 1 to 2 and
    // from 2 to 3 cut. The repeated number is what holds the others back.
    for (const long number : {1L, 1L, 1L, 2L, 2L, 3L}) {
        accumulator.applyLayerMarker(Seconds{0.0}, std::nullopt, number);
        add(accumulator, 0.2 * double(number), SegmentKind::perimeterOuter);
    }
    accumulator.closeLayer(Seconds{1.0});
    const auto& layers = accumulator.layers();
    ASSERT_EQ(layers.size(), 3u);
    EXPECT_EQ(layers[0].segments.size(), 3u);
    EXPECT_EQ(layers[1].segments.size(), 2u);
    EXPECT_EQ(layers[2].segments.size(), 1u);
}
