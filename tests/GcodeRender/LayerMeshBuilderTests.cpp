/*
 * Checks the geometry made from print segments and for the build plate, mostly by comparing
 * vertices, bounds and index counts with values worked out by hand. LayerMeshBuilder drops
 * segments without length, gives the rest a width and lays out four vertices each as a ribbon or
 * eight as a prism. Its build returns the mesh at once, while plan returns the same description
 * without vertices, for writeVertices to fill into the caller's buffer; the last test holds the
 * two ways equal. The BuildPlateBuilder tests cover the grid's line count and the size and facing
 * of the rounded shapes.
 */
#include "GcodeRender/BuildPlateBuilder.h"
#include "GcodeRender/LayerMeshBuilder.h"

#include "SceneTestSupport.h"

#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include <cmath>
#include <limits>
#include <string>

using namespace stratavue;
using stratavue::test::segment;

namespace {

// A failure is reported at the lines in here, not at the call, so looping tests add a SCOPED_TRACE
// to name the case.
void expectVec(const glm::vec3& actual, const glm::vec3& expected, float tolerance = 1e-5f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

} // namespace

TEST(LayerMeshBuilder, DegenerateLayerHasNothingToDraw)
{
    // The second segment is about half a millionth long, not exactly zero, and still counts as
    // degenerate. A layer of such segments gives the same empty result as a layer with no
    // segments.
    const std::vector<Segment> segments{segment({1, 1, 0.2f}, {1, 1, 0.2f}),
                                        segment({1, 1, 0.2f}, {1.0000005f, 1, 0.2f})};
    EXPECT_FALSE(LayerMeshBuilder{}.build(segments).has_value());
    EXPECT_FALSE(LayerMeshBuilder{}.build({}).has_value());
}

TEST(LayerMeshBuilder, CapacityFollowsQuality)
{
    // Three of the four segments remain, the travel among them. A ribbon takes 4 vertices and 6
    // indices for each, giving 12 and 18; a prism takes 8 and 24, giving 24 and 72.
    const std::vector<Segment> segments{
        segment({0, 0, 0.2f}, {1, 0, 0.2f}), segment({1, 0, 0.2f}, {1, 0, 0.2f}), // degenerate, dropped
        segment({1, 0, 0.2f}, {1, 1, 0.2f}), segment({1, 1, 0.2f}, {0, 1, 0.2f}, SegmentKind::travel)};
    struct Case {
        RenderQuality quality;
        std::size_t vertices;
        std::size_t indices;
    };
    for (const Case& c : {Case{RenderQuality::ribbon, 12, 18}, Case{RenderQuality::prism, 24, 72}}) {
        SCOPED_TRACE(toString(c.quality));
        const auto built = LayerMeshBuilder{c.quality, 0.2f, 2.4052818f}.build(segments);
        ASSERT_TRUE(built.has_value());
        EXPECT_EQ(built->vertices.size(), c.vertices);
        EXPECT_EQ(built->indexCount(), c.indices);
        // Holds positions in the source list, not in the mesh: the dropped segment 1 leaves a gap,
        // so the mesh's second segment is source segment 2.
        EXPECT_EQ(built->order, (std::vector<std::int32_t>{0, 2, 3}));
        EXPECT_EQ(built->quality, c.quality);
    }
}

TEST(LayerMeshBuilder, ExtrusionWidth)
{
    // Expected widths come from extrusion × filament area ÷ (layer height × length): 0.05 ×
    // 2.4052818 ÷ (0.2 × 1) = 0.6013205. The result is held between 0.15 and 2.0, so 5.0 of
    // extrusion, which would give about 60, ends at 2.0. Without a layer height the segment's line
    // width is used, within the same limits.
    const float notANumber = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        float layerHeight;
        Segment segment;
        float lineWidth;
        // Two values fall outside the usual path: a travel is 0.12 whatever its extrusion or line
        // width, and so is a line width that is not a number. An extrusion without length gets the
        // minimum of 0.15, not its line width.
        float expected;
    };
    const Case cases[] = {
        {"travel", 0.2f, segment({0, 0, 0}, {1, 0, 0}, SegmentKind::travel, 1800, 0.05f), 1.0f, 0.12f},
        {"extrusion over 1 mm", 0.2f, segment({0, 0, 0}, {1, 0, 0}, SegmentKind::infill, 1800, 0.05f), 0.45f,
         0.6013205f},
        {"heavy extrusion clamps", 0.2f, segment({0, 0, 0}, {1, 0, 0}, SegmentKind::infill, 1800, 5.0f), 0.45f, 2.0f},
        {"light extrusion clamps", 0.2f, segment({0, 0, 0}, {1, 0, 0}, SegmentKind::infill, 1800, 0.001f), 0.45f,
         0.15f},
        {"no layer height keeps line width", 0.0f, segment({0, 0, 0}, {1, 0, 0}, SegmentKind::infill, 1800, 0.05f),
         0.45f, 0.45f},
        {"zero line width", 0.0f, segment({0, 0, 0}, {1, 0, 0}, SegmentKind::infill, 1800, 0.05f), 0.0f, 0.15f},
        {"wide line width", 0.0f, segment({0, 0, 0}, {1, 0, 0}, SegmentKind::infill, 1800, 0.05f), 5.0f, 2.0f},
        {"line width not a number", 0.0f, segment({0, 0, 0}, {1, 0, 0}, SegmentKind::infill, 1800, 0.05f), notANumber,
         0.12f},
        {"zero length extrusion", 0.2f, segment({0, 0, 0}, {0, 0, 0}, SegmentKind::infill, 1800, 0.05f), 0.45f, 0.15f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The line width is set on a copy, since the table is const and its segments are built
        // without one.
        Segment s = c.segment;
        s.lineWidth = c.lineWidth;
        EXPECT_NEAR((LayerMeshBuilder{RenderQuality::ribbon, c.layerHeight, 2.4052818f}.extrusionWidth(s)), c.expected,
                    1e-5f);
    }
}

TEST(LayerMeshBuilder, RibbonVerticesAndBounds)
{
    // 0.4 mm wide: extrusion × area ÷ (height × length) = 0.4.
    const float extrusion = 0.4f * 0.2f * 10.0f / 2.4052818f;
    const std::vector<Segment> segments{
        segment({0, 0, 0.2f}, {10, 0, 0.2f}, SegmentKind::perimeterOuter, 1800, extrusion)};
    const auto built = LayerMeshBuilder{RenderQuality::ribbon, 0.2f, 2.4052818f}.build(segments);
    ASSERT_TRUE(built.has_value());
    const auto& v = built->vertices;
    // The four corners run left and right at the start, then right and left at the end, each half
    // the 0.4 width from the centre line. In this order the triangles 0 1 2 and 0 2 3 face up,
    // towards +z.
    expectVec(v[0].position, {0, 0.2f, 0.2f});
    expectVec(v[1].position, {0, -0.2f, 0.2f});
    expectVec(v[2].position, {10, -0.2f, 0.2f});
    expectVec(v[3].position, {10, 0.2f, 0.2f});
    for (std::size_t i = 0; i < v.size(); ++i) {
        EXPECT_EQ(v[i].normal, glm::vec3(0, 0, 1));
        // The edge on the right of the direction of travel is the one a band pulls down.
        EXPECT_EQ(v[i].lowerEdge, i == 1 || i == 2 ? 1.0f : 0.0f) << i;
        EXPECT_EQ(v[i].padding1, 0.0f);
    }
    // The bounds take in the width of the ribbon, not just its centre line, so y reaches 0.2 to
    // both sides; z stays flat because a ribbon has no height.
    expectVec(built->bounds.min, {0, -0.2f, 0.2f});
    expectVec(built->bounds.max, {10, 0.2f, 0.2f});
}

TEST(LayerMeshBuilder, PrismCrossSection)
{
    struct Case {
        const char* name;
        float layerHeight;
        Segment segment;
        // Direction from the centre line to corner 0. It lies level and to the left of the move; a
        // vertical move has no such left, and the x axis is expected instead.
        glm::vec3 side;
        // Half the layer height, which counts as at least 0.05: a layer of 0.02 gives 0.025, not
        // 0.01.
        float halfHeight;
    };
    const Case cases[] = {
        {"horizontal move", 0.2f, segment({0, 0, 0.2f}, {10, 0, 0.2f}, SegmentKind::travel), {0, 1, 0}, 0.1f},
        {"thin layer is 0.05 mm high",
         0.02f,
         segment({0, 0, 0.2f}, {10, 0, 0.2f}, SegmentKind::travel),
         {0, 1, 0},
         0.025f},
        {"vertical move", 0.2f, segment({3, 3, 0.2f}, {3, 3, 1.2f}, SegmentKind::travel), {1, 0, 0}, 0.1f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Segment> segments{c.segment};
        const auto built = LayerMeshBuilder{RenderQuality::prism, c.layerHeight, 2.4052818f}.build(segments);
        ASSERT_TRUE(built.has_value());
        // Corners 0 to 3 surround the start and 4 to 7 the end, in the same order. Corners 0 and 2
        // lie to the sides, 1 and 3 above and below, so the cross section is a diamond.
        const auto& v = built->vertices;
        ASSERT_EQ(v.size(), 8u);
        const float halfWidth = 0.06f; // travels are 0.12 mm wide
        expectVec(v[0].position, c.segment.from + c.side * halfWidth);
        expectVec(v[2].position, c.segment.from - c.side * halfWidth);
        expectVec(v[4].position, c.segment.to + c.side * halfWidth);
        expectVec(v[0].normal, c.side);
        // Only the distance is compared, because the direction of corners 1 and 3 turns with the
        // move: for the vertical case they lie level with the start.
        EXPECT_NEAR(glm::length(v[1].position - c.segment.from), c.halfHeight, 1e-5f);
        EXPECT_NEAR(glm::length(v[3].position - c.segment.from), c.halfHeight, 1e-5f);
        expectVec(v[1].normal, -v[3].normal);
    }
    // For a horizontal move the "up" corner points down: side × dir.
    const std::vector<Segment> flat{segment({0, 0, 0.2f}, {10, 0, 0.2f}, SegmentKind::travel)};
    const auto built = LayerMeshBuilder{RenderQuality::prism, 0.2f, 2.4052818f}.build(flat);
    expectVec(built->vertices[1].normal, {0, 0, -1});
}

TEST(LayerMeshBuilder, TheLowerEdgeABandPullsDown)
{
    // Outside surfaces reach down over the layers a band stands for: for a prism the corner under the
    // segment, at both ends; infill, inner walls, bridges and travels stay flat.
    struct Case {
        SegmentKind kind;
        // An unknown kind counts as an outside surface, so it reaches down as well.
        bool reaches;
    };
    const Case cases[] = {{SegmentKind::perimeterOuter, true}, {SegmentKind::support, true},
                          {SegmentKind::unknown, true},        {SegmentKind::perimeterInner, false},
                          {SegmentKind::infill, false},        {SegmentKind::bridge, false},
                          {SegmentKind::travel, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(toString(c.kind)));
        const std::vector<Segment> flat{segment({0, 0, 0.2f}, {10, 0, 0.2f}, c.kind, 1800, 0.05f)};
        const auto built = LayerMeshBuilder{RenderQuality::prism, 0.2f, 2.4052818f}.build(flat);
        ASSERT_TRUE(built.has_value());
        for (std::size_t i = 0; i < 8; ++i) {
            // Corner 1 of each end is the one pointing down on a level move, so i % 4 == 1 picks
            // vertices 1 and 5. The other six must stay at zero even for kinds that reach.
            EXPECT_EQ(built->vertices[i].lowerEdge, c.reaches && i % 4 == 1 ? 1.0f : 0.0f) << i;
        }
    }
}

TEST(BuildPlateBuilder, GridLines)
{
    struct Case {
        const char* name;
        float width;
        float depth;
        // Lines in both directions, counting the one at 0: 250 ÷ 10 + 1 = 26 across the width and
        // 210 ÷ 10 + 1 = 22 across the depth make 48. A width of 249.9995 still gets the line at
        // 250, while 249.99 stops at 240 and has 25.
        std::size_t rectangles;
        float lastX;
    };
    const Case cases[] = {
        {"250 × 210", 250.0f, 210.0f, 48, 250.0f},
        {"255 wide still ends at 250", 255.0f, 210.0f, 48, 250.0f},
        {"slack of a thousandth reaches 250", 249.9995f, 10.0f, 26 + 2, 250.0f},
        {"short of the slack stops at 240", 249.99f, 10.0f, 25 + 2, 240.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto grid = BuildPlateBuilder::gridMesh(c.width, c.depth, 10.0f, 0.12f);
        ASSERT_TRUE(grid.has_value());
        // Each line is a rectangle of its own with four vertices and two triangles; crossing lines
        // share no vertices.
        EXPECT_EQ(grid->vertices.size(), c.rectangles * 4);
        EXPECT_EQ(grid->indices.size(), c.rectangles * 6);
        float lastX = 0.0f;
        for (const MeshVertex& vertex : grid->vertices) {
            EXPECT_FLOAT_EQ(vertex.position.z, 0.02f);
            EXPECT_EQ(vertex.normal, glm::vec3(0, 0, 1));
            // Only the lines running along y end exactly at the depth; those running along x have
            // their edges 0.12 to either side of it. Taking 0.12 off the larger x of such a line
            // gives back its centre.
            if (vertex.position.y == c.depth) {
                lastX = std::max(lastX, vertex.position.x - 0.12f);
            }
        }
        EXPECT_NEAR(lastX, c.lastX, 1e-3f);
    }
    const auto grid = BuildPlateBuilder::gridMesh(250.0f, 210.0f, 10.0f, 0.12f);
    // The second rectangle, with the first one's pattern 0 1 2 0 2 3 moved on by its four
    // vertices.
    EXPECT_EQ((std::vector<std::uint32_t>(grid->indices.begin() + 6, grid->indices.begin() + 12)),
              (std::vector<std::uint32_t>{4, 5, 6, 4, 6, 7}));
    // The first rectangle is the line at x = 0. It reaches 0.12 to both sides, so the last
    // argument of gridMesh is half the width of a line.
    EXPECT_EQ(grid->vertices[0].position, glm::vec3(-0.12f, 0.0f, 0.02f));
    EXPECT_EQ(grid->vertices[2].position, glm::vec3(0.12f, 210.0f, 0.02f));
    const MeshPart part = BuildPlateBuilder::gridPart(*grid, 250.0f, 210.0f);
    // 48 rectangles × 6 indices. The part's bounds are those of the plate itself and leave out the
    // 0.12 by which the outermost lines stick out.
    EXPECT_EQ(part.indexCount, 288);
    EXPECT_EQ(part.bounds.max, glm::vec3(250.0f, 210.0f, 0.02f));
}

TEST(BuildPlateBuilder, GridWithoutLinesOrStep)
{
    // With both sizes negative not even the line at 0 fits, and the result is empty instead of a
    // mesh without vertices.
    EXPECT_FALSE(BuildPlateBuilder::gridMesh(-5.0f, -5.0f, 10.0f, 0.12f).has_value());
    // A step that never advances would repeat the first line forever.
    EXPECT_FALSE(BuildPlateBuilder::gridMesh(250.0f, 210.0f, 0.0f, 0.12f).has_value());
    EXPECT_FALSE(BuildPlateBuilder::gridMesh(250.0f, 210.0f, -1.0f, 0.12f).has_value());
    // A single line across the width when the depth is negative.
    const auto narrow = BuildPlateBuilder::gridMesh(0.0f, -5.0f, 10.0f, 0.12f);
    // A width of 0 still has room for the line at 0, while a depth of -5 has room for none, which
    // leaves one rectangle of four vertices.
    ASSERT_TRUE(narrow.has_value());
    EXPECT_EQ(narrow->vertices.size(), 4u);
}

TEST(BuildPlateBuilder, RoundedShapesKeepTheirSize)
{
    // The plane is centred on the origin, so 250 × 210 reaches 125 and 105 to each side, unlike
    // the grid, which starts at 0.
    const SceneMesh plate = BuildPlateBuilder::roundedPlane(250.0f, 210.0f, 4.0f);
    BoundingBox box;
    for (const MeshVertex& v : plate.vertices) {
        box.expand(v.position);
        EXPECT_EQ(v.normal, glm::vec3(0, 0, 1));
    }
    expectVec(box.min, {-125.0f, -105.0f, 0.0f}, 1e-4f);
    expectVec(box.max, {125.0f, 105.0f, 0.0f}, 1e-4f);
    // The corner itself is cut off by the rounding.
    for (const MeshVertex& v : plate.vertices) {
        // A sharp corner at (125, 105) would meet all three conditions, as 125 + 105 = 230 is over
        // 229. With a radius of 4 the middle of the arc lies near (123.8, 103.8) and does not.
        EXPECT_FALSE(std::abs(v.position.x) > 124.0f && std::abs(v.position.y) > 104.0f &&
                     std::abs(v.position.x) + std::abs(v.position.y) > 229.0f);
    }
    // Triangles face +z.
    for (std::size_t i = 0; i < plate.indices.size(); i += 3) {
        const glm::vec3 a = plate.vertices[plate.indices[i]].position;
        const glm::vec3 b = plate.vertices[plate.indices[i + 1]].position;
        const glm::vec3 c = plate.vertices[plate.indices[i + 2]].position;
        // Zero is let through so that a triangle without area passes; one wound the other way
        // gives a negative z.
        EXPECT_GE(glm::cross(b - a, c - a).z, 0.0f);
    }
    const SceneMesh square = BuildPlateBuilder::roundedPlane(1500.0f, 1500.0f, 0.0f);
    // Without a radius no arc points are added: 5 vertices and 12 indices, which is four
    // triangles, are enough for the square.
    EXPECT_EQ(square.vertices.size(), 5u);
    EXPECT_EQ(square.indices.size(), 12u);

    const SceneMesh marker = BuildPlateBuilder::roundedBox(13.0f, 8.0f, 5.0f, 0.75f);
    // Must start empty again, because the box only grows and the plate's far larger extent would
    // hide the marker's.
    box = BoundingBox{};
    for (const MeshVertex& v : marker.vertices) {
        box.expand(v.position);
        EXPECT_NEAR(glm::length(v.normal), 1.0f, 1e-4f);
    }
    // The box is centred in z too, so its underside lies at -2.5 and not at 0.
    expectVec(box.min, {-6.5f, -4.0f, -2.5f}, 1e-4f);
    expectVec(box.max, {6.5f, 4.0f, 2.5f}, 1e-4f);
    // Outward-facing triangles: the normal of each points away from the centre.
    for (std::size_t i = 0; i < marker.indices.size(); i += 3) {
        const glm::vec3 a = marker.vertices[marker.indices[i]].position;
        const glm::vec3 b = marker.vertices[marker.indices[i + 1]].position;
        const glm::vec3 c = marker.vertices[marker.indices[i + 2]].position;
        const glm::vec3 n = glm::cross(b - a, c - a);
        // The length of the cross product is twice the triangle's area. Triangles with next to
        // none are passed over, since their normal has no dependable direction.
        if (glm::length(n) > 1e-6f) {
            // Works because the box is convex and surrounds the origin: the direction from there
            // to a triangle's centroid always leads outwards, so an outward normal has a positive
            // dot product with it.
            EXPECT_GT(glm::dot(n, (a + b + c) / 3.0f), 0.0f);
        }
    }
}

TEST(LayerMeshBuilder, PlanAndWrittenVerticesMakeTheBuiltMesh)
{
    // A mix that takes different paths: a dropped segment, a vertical one, a slanted travel, and a
    // short infill whose width of about 36 is cut to 2.0.
    const std::vector<Segment> segments{segment({0, 0, 0.2f}, {10, 0, 0.2f}),
                                        segment({10, 0, 0.2f}, {10, 0, 0.2f}), // degenerate, dropped
                                        segment({10, 0, 0.2f}, {10, 0, 1.2f}), // vertical
                                        segment({10, 0, 1.2f}, {3, 4, 1.2f}, SegmentKind::travel),
                                        segment({3, 4, 1.2f}, {3.2f, 4.1f, 1.2f}, SegmentKind::infill, 1800.0f, 0.5f)};
    for (const RenderQuality quality : allRenderQualities) {
        SCOPED_TRACE(toString(quality));
        const LayerMeshBuilder builder{quality, 0.15f, 2.4052818f};
        const auto built = builder.build(segments);
        const auto planned = builder.plan(segments);
        ASSERT_TRUE(built.has_value());
        ASSERT_TRUE(planned.has_value());
        // The plan already has the order, bounds and index count, so buffers can be sized and
        // culling set up before any vertex exists.
        EXPECT_TRUE(planned->vertices.empty());
        EXPECT_EQ(planned->order, built->order);
        EXPECT_EQ(planned->bounds, built->bounds);
        EXPECT_EQ(planned->indexCount(), built->indexCount());
        EXPECT_EQ(planned->quality, quality);

        std::vector<MeshVertex> written(built->vertices.size());
        // The order has to come from a plan of the same segments, since it says which of them fill
        // the buffer and in what sequence. The buffer is sized beforehand by the caller, here to
        // the built mesh's vertex count.
        builder.writeVertices(segments, planned->order, written);
        // Compared exactly, without a tolerance: both ways must give identical vertices, not just
        // close ones.
        EXPECT_EQ(written, built->vertices);
    }
    EXPECT_FALSE(LayerMeshBuilder{}.plan({}).has_value());
}
