/*
 * Checks the in-memory model of a print on jobs assembled by hand, so no G-code text is read here.
 * Two local helpers turn a few moves and start times into layers and a job; the tests then query
 * that job for durations, deposited mass, layer lookup and the kinds of move it holds. The
 * remaining tests pin free functions and small value types: filament mass, bounding boxes, names
 * that convert to enumerators and back, and the progress, warning and error values of parsing.
 * Each test builds its own data, so they can run in any order.
 */
#include "GcodeCore/ParseError.h"
#include "GcodeCore/ParseProgress.h"
#include "GcodeCore/PrintJob.h"
#include "tests/support/JobFactory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace stratavue;
using namespace stratavue::test;

namespace {

// The height follows from the id, so id 0 lies at 0.2 and id 3 at 0.8; tests only choose the start
// time and the moves.
Layer layer(int id, double startSeconds, std::vector<Segment> segments = {})
{
    return layerAt(id, 0.2 * (id + 1), std::move(segments), Seconds{startSeconds});
}

// The total matters because the last layer has no successor: its duration runs from its own start
// to this estimate.
PrintJob jobWithLayers(std::vector<Layer> layers, double total = 100.0)
{
    PrintJob job = jobOfLayers(std::move(layers));
    job.estimatedDuration = Seconds{total};
    return job;
}

// NaN compares false with everything, so a check that only rejects values below a minimum or above
// a maximum would let it through.
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

} // namespace

// An upper limit rather than an exact size: a job holds one Segment per move, so each added byte
// is multiplied by the number of moves.
TEST(PrintJobModel, SegmentStaysSmall) { EXPECT_LE(sizeof(Segment), 48u); }

TEST(PrintJobModel, EmptyToolListBecomesToolZero)
{
    PrintJob fields;
    // Cleared explicitly so that the test does not depend on what a default PrintJob holds.
    fields.usedTools.clear();
    PrintJob job = PrintJob::assembled(std::move(fields));
    EXPECT_EQ(job.usedTools, std::vector<int>{0});
    EXPECT_FALSE(job.isMultiMaterial());
    // The answer follows the current list and is not fixed at assembly: one tool gives false, two
    // give true.
    job.usedTools = {0, 1};
    EXPECT_TRUE(job.isMultiMaterial());
}

TEST(PrintJobModel, AssembledLayersAreNumberedByIndex)
{
    PrintJob fields;
    fields.usedTools = {1, 3};
    // Ids with gaps and out of order must come out as 0, 1, 2. Only the id is rewritten: the layer
    // made with 9 keeps its height of 0.2 * 10 = 2.0, not the 0.6 that its new id would suggest.
    for (const int id : {4, 0, 9}) {
        Layer layer;
        layer.id = id;
        layer.z = 0.2 * (id + 1);
        fields.layers.push_back(layer);
    }
    const PrintJob job = PrintJob::assembled(std::move(fields));
    ASSERT_EQ(job.layers.size(), 3u);
    for (std::size_t i = 0; i < job.layers.size(); ++i) {
        EXPECT_EQ(job.layers[i].id, int(i));
    }
    EXPECT_DOUBLE_EQ(job.layers[2].z, 2.0);
    EXPECT_EQ(job.usedTools, (std::vector<int>{1, 3}));
}

TEST(PrintJobModel, MassRule)
{
    struct Case {
        const char* name;
        double length, diameter, density, expected;
    };
    // Worked in centimetres: a 1.75 mm diameter is a radius of 0.0875 cm and 1000 mm is 100 cm,
    // which gives about 2.405 cubic centimetres, times 1.24 about 2.98 grams.
    const double thousand = 1.24 * (1000.0 * (0.0875 * (0.0875 * M_PI)) / 10.0);
    // Input that is out of range or not finite yields a mass of 0 instead of an error. The last
    // row shows that the upper limits, 5.0 for diameter and for density, are still accepted.
    const Case cases[] = {
        {"one metre", 1000, 1.75, 1.24, thousand},
        {"zero length", 0, 1.75, 1.24, 0},
        {"negative length", -5, 1.75, 1.24, 0},
        {"infinite length", inf, 1.75, 1.24, 0},
        {"nan length", notANumber, 1.75, 1.24, 0},
        {"diameter too small", 1000, 0.4, 1.24, 0},
        {"diameter too large", 1000, 5.01, 1.24, 0},
        {"density too small", 1000, 1.75, 0.05, 0},
        {"nan density", 1000, 1.75, notANumber, 0},
        {"bounds included", 1000, 5.0, 5.0, 5.0 * (1000.0 * (0.25 * (0.25 * M_PI)) / 10.0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(filamentMass(c.length, c.diameter, c.density), c.expected);
    }
    // The table's expected values repeat the formula, so this literal anchors the result
    // independently of it.
    EXPECT_NEAR(thousand, 2.9825, 1e-4);
}

TEST(PrintJobModel, BoundingBox)
{
    const BoundingBox empty = BoundingBox::empty();
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_EQ(empty.size(), glm::vec3(0));
    EXPECT_EQ(empty.center(), glm::vec3(0));
    EXPECT_TRUE(empty.corners().empty());

    BoundingBox box = empty;
    box.expand({1, 2, 3});
    EXPECT_FALSE(box.isEmpty());
    // A box around a single point has zero size yet is not empty, so emptiness must be asked of
    // isEmpty() and not read from the size.
    EXPECT_EQ(box.size(), glm::vec3(0));
    EXPECT_EQ(box.center(), glm::vec3(1, 2, 3));

    box.expand({3, 4, 5});
    // The order of corners is part of the contract: index 1 takes the maximum x, index 2 the
    // maximum y, and index 7 the maximum on all three axes.
    const auto corners = box.corners();
    ASSERT_EQ(corners.size(), 8u);
    EXPECT_EQ(corners[0], glm::vec3(1, 2, 3));
    EXPECT_EQ(corners[1], glm::vec3(3, 2, 3));
    EXPECT_EQ(corners[2], glm::vec3(1, 4, 3));
    EXPECT_EQ(corners[7], glm::vec3(3, 4, 5));
}

TEST(PrintJobModel, SegmentTiming)
{
    // Feedrates are per minute: 1200 mm/min is 20 mm/s, so 10 mm take 0.5 s.
    EXPECT_DOUBLE_EQ(moveBetween({0, 0, 0}, {10, 0, 0}, SegmentKind::infill, 1200).duration().count(), 0.5);
    // A zero or negative feedrate gives no time at all, which keeps infinite and negative
    // durations out of any sum.
    EXPECT_EQ(moveBetween({0, 0, 0}, {10, 0, 0}, SegmentKind::infill, 0).duration().count(), 0.0);
    EXPECT_EQ(moveBetween({0, 0, 0}, {10, 0, 0}, SegmentKind::infill, -5).duration().count(), 0.0);
    EXPECT_FLOAT_EQ(moveBetween({0, 0, 0}, {3, 4, 12}, SegmentKind::infill, 1).length(), 13.0f);
    // A move of unknown kind counts as extrusion, which also lets it into the feedrate range
    // tested below.
    EXPECT_TRUE(isExtrusion(SegmentKind::unknown));
    EXPECT_FALSE(isExtrusion(SegmentKind::travel));
    EXPECT_TRUE(isPerimeter(SegmentKind::perimeterInner));
    EXPECT_FALSE(isPerimeter(SegmentKind::bridge));
}

TEST(PrintJobModel, FeedrateRange)
{
    EXPECT_FALSE(layer(0, 0, {moveBetween({}, {1, 0, 0}, SegmentKind::travel, 3000)}).extrusionFeedrateRange());
    EXPECT_FALSE(layer(0, 0, {moveBetween({}, {1, 0, 0}, SegmentKind::infill, 0)}).extrusionFeedrateRange());
    // The travel at 9000 is left out and the unknown move at 600 counts, so the range is 600 to
    // 1800.
    const auto range = layer(0, 0,
                             {moveBetween({}, {1, 0, 0}, SegmentKind::infill, 1800),
                              moveBetween({}, {1, 0, 0}, SegmentKind::travel, 9000),
                              moveBetween({}, {1, 0, 0}, SegmentKind::unknown, 600)})
                           .extrusionFeedrateRange();
    ASSERT_TRUE(range);
    EXPECT_EQ(*range, (FeedrateRange{600, 1800}));
}

TEST(PrintJobModel, LayerDurationsAndLookup)
{
    const PrintJob job = jobWithLayers({layer(0, 0), layer(1, 10), layer(2, 10), layer(3, 30)}, 50);
    struct Case {
        int index;
        double expected;
    };
    // A layer lasts until the next one starts: 10 - 0, 10 - 10, 30 - 10, and for the last 50 - 30.
    // Indices outside the job give 0.
    for (const Case c : {Case{0, 10}, Case{1, 0}, Case{2, 20}, Case{3, 20}, Case{-1, 0}, Case{4, 0}}) {
        SCOPED_TRACE(c.index);
        EXPECT_DOUBLE_EQ(job.duration(c.index).count(), c.expected);
    }
    // Times before the first layer or past the end clamp to the nearest layer; only a job without
    // layers has no answer.
    EXPECT_EQ(job.layerIndex(Seconds{-3}), 0);
    EXPECT_EQ(job.layerIndex(Seconds{5}), 0);
    EXPECT_EQ(job.layerIndex(Seconds{10}), 2); // shared start time: the last of them
    EXPECT_EQ(job.layerIndex(Seconds{30}), 3);
    EXPECT_EQ(job.layerIndex(Seconds{999}), 3);
    EXPECT_FALSE(jobWithLayers({}).layerIndex(Seconds{1}));
}

TEST(PrintJobModel, DepositedMassPresentKindsAndStartLines)
{
    PrintJob job = jobWithLayers({
        layer(0, 0,
              {moveBetween({}, {1, 0, 0}, SegmentKind::travel, 100, 0, 0),
               moveBetween({}, {1, 0, 0}, SegmentKind::infill, 100, 400, 7)}),
        layer(1, 5, {moveBetween({}, {1, 0, 0}, SegmentKind::skirt, 100, 600, 0)}),
        layer(2, 9, {moveBetween({}, {1, 0, 0}, SegmentKind::perimeterOuter, 100, 0, 7)}),
    });
    job.filamentLength = 1000;
    // Mass accumulates up to and including the given layer: 400 + 600 + 0 reaches the full 1000 mm
    // at layer 2.
    EXPECT_DOUBLE_EQ(job.depositedMass(2), job.filamentMass());
    EXPECT_DOUBLE_EQ(job.depositedMass(0), job.filament.mass(400));
    EXPECT_EQ(job.depositedMass(3), 0.0);
    EXPECT_EQ(job.depositedMass(-1), 0.0);
    EXPECT_EQ(job.segmentCount(), 4u);

    // The kinds come in a fixed order, not in order of appearance: the outer perimeter is met last
    // but listed second.
    EXPECT_EQ(job.presentKinds(), (std::vector<SegmentKind>{SegmentKind::travel, SegmentKind::perimeterOuter,
                                                            SegmentKind::infill, SegmentKind::skirt}));
    EXPECT_TRUE(jobWithLayers({layer(0, 0)}).presentKinds().empty());

    const auto lines = job.layerStartLines();
    ASSERT_EQ(lines.size(), 1u); // layer 1 has no source line; layer 2 replaces layer 0 at line 7
    EXPECT_EQ(lines.at(7), 2);
}

TEST(PrintJobModel, MaterialsFromDeclaredText)
{
    struct Case {
        const char* text;
        FilamentInfo::Material expected;
    };
    // Declared text is matched loosely, ignoring case and surrounding words, and falls back to
    // unknown.
    const Case cases[] = {
        {"Generic PETG", FilamentInfo::Material::petg}, {"pla+", FilamentInfo::Material::pla},
        {"PA-CF", FilamentInfo::Material::nylon},       {"PCTG", FilamentInfo::Material::polycarbonate},
        {"Wood", FilamentInfo::Material::unknown},      {"Generic HIPS", FilamentInfo::Material::hips},
        {"", FilamentInfo::Material::unknown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(materialFromDeclared(c.text), c.expected);
    }
    for (auto material : allMaterials) {
        EXPECT_EQ(materialFromString(toString(material)), material);
    }
    // Unlike the declared text above, this conversion accepts only the exact spelling that
    // toString produces.
    EXPECT_FALSE(materialFromString("pla"));
    EXPECT_EQ(toString(FilamentInfo::Material::nylon), "PA");
    EXPECT_DOUBLE_EQ(nominalDensity(FilamentInfo::Material::petg), 1.27);
}

TEST(PrintJobModel, RawValuesRoundTrip)
{
    for (auto kind : allSegmentKinds) {
        EXPECT_EQ(segmentKindFromString(toString(kind)), kind);
    }
    for (auto flavor : allSlicerFlavors) {
        EXPECT_EQ(slicerFlavorFromString(toString(flavor)), flavor);
    }
    EXPECT_EQ(toString(SegmentKind::primeTower), "primeTower");
    EXPECT_FALSE(segmentKindFromString("Travel"));
}

TEST(ParseVocabulary, ProgressFractions)
{
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ((ParseProgress{ParseProgress::Reading{50, 200, 7}}.fractionCompleted()), 0.25);
    // A total of zero gives no fraction rather than a division by zero.
    EXPECT_FALSE((ParseProgress{ParseProgress::Reading{50, 0, 7}}.fractionCompleted()));
    EXPECT_EQ((ParseProgress{ParseProgress::Finished{}}.fractionCompleted()), 1.0);
    EXPECT_FALSE((ParseProgress{ParseProgress::LayerCompleted{}}.fractionCompleted()));
    EXPECT_FALSE((ParseProgress{ParseProgress::HeaderReady{}}.fractionCompleted()));
}

TEST(ParseVocabulary, CodesAndEquality)
{
    EXPECT_EQ(ParseWarning::invalidNumbers(3, 12).codeName(), "invalidNumbers");
    // Equality covers the payload as well as the code.
    EXPECT_NE(ParseWarning::invalidNumbers(3, 12), ParseWarning::invalidNumbers(3, 14));
    EXPECT_EQ(ParseWarning::unsupportedArcPlane("G18").command(), "G18");
    EXPECT_EQ(ParseWarning::layerDetectionFellBackToZ().codeName(), "layerDetectionFellBackToZ");
    EXPECT_EQ(ParseWarning::noExtrusion().codeName(), "noExtrusion");
    EXPECT_GT(ParseWarning::Code::noExtrusion, ParseWarning::Code::noFeedrateDeclared);
    EXPECT_EQ(ParseError::unreadable("a.gcode").codeName(), "unreadable");
    EXPECT_EQ(ParseError::unreadable("b.gcode").code(), ParseError::Code::unreadable);
    EXPECT_NE(ParseError::unreadable("a"), ParseError::unreadable("b"));
    EXPECT_EQ(ParseError::compressedBambuArchive().codeName(), "compressedBambuArchive");
    EXPECT_EQ(ParseError::corruptArchive("badCRC").reason(), "badCRC");
}

TEST(PrintJobModel, LayerCopiesShareSegments)
{
    const Layer a = layer(0, 0, {moveBetween({}, {1, 0, 0}, SegmentKind::infill, 100)});
    Layer b = a;
    b.startTime = Seconds{3};
    // Checked after the start time was changed: writing another field of the copy leaves the
    // segments shared.
    EXPECT_TRUE(a.segments.sharesStorageWith(b.segments));
    EXPECT_NE(a, b);
    b.startTime = a.startTime;
    EXPECT_EQ(a, b);
}

TEST(PrintJobModel, ExtruderOnlyDepositsCountInTheirLayer)
{
    PrintJob job = jobWithLayers({
        layer(0, 0, {moveBetween({}, {1, 0, 0}, SegmentKind::infill, 100, 400, 1)}),
        layer(1, 5, {moveBetween({}, {1, 0, 0}, SegmentKind::infill, 100, 100, 2)}),
        layer(2, 9, {}),
        layer(3, 9, {moveBetween({}, {1, 0, 0}, SegmentKind::infill, 100, 100, 3)}),
    });
    // A purge before the second layer's move, a flush after the last move, a dwell between.
    job.motionEvents = {MotionEvent{1, 50.0, 60.0f, 50.0f, MotionEvent::Kind::extruderMove},
                        MotionEvent{2, 3.0, 0.0f, 0.0f, MotionEvent::Kind::dwell},
                        MotionEvent{3, 30.0, 60.0f, 30.0f, MotionEvent::Kind::extruderMove}};
    job.filamentLength = 680;
    EXPECT_DOUBLE_EQ(job.depositedMass(0), job.filament.mass(400));
    // 400 from layer 0, then the 50 purged before layer 1's move and that move's own 100. The
    // dwell's 3.0 is not filament and never enters the sum.
    EXPECT_DOUBLE_EQ(job.depositedMass(1), job.filament.mass(550));
    EXPECT_DOUBLE_EQ(job.depositedMass(2), job.filament.mass(550));
    // The flush comes after the last move and falls to the last layer: 550 + 100 + 30 = 680.
    EXPECT_DOUBLE_EQ(job.depositedMass(3), job.filamentMass());

    struct Case {
        std::int64_t ordinal;
        std::optional<int> layer;
    };
    // Ordinals count moves across the whole job. Layer 2 has none, so ordinal 2 lands in layer 3,
    // and ordinals past the end stay in the last layer.
    const Case cases[] = {{0, 0}, {1, 1}, {2, 3}, {3, 3}, {99, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ordinal);
        EXPECT_EQ(job.layerOfOrdinal(c.ordinal), c.layer);
    }
    EXPECT_FALSE(jobWithLayers({}).layerOfOrdinal(0));
}
