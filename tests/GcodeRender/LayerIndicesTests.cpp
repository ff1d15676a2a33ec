/*
 * Runs LayerPartitioner over a whole sample print and compares what it writes with stored results.
 * For each table row, every layer is planned, laid out under the row's filter and cut, and written
 * into an index buffer; the visible counts are summed and the buffers hashed in layer order. The
 * layout and the writer work separately from the same segments, so the test also checks that they
 * agree on how many indices are drawn. A smaller test gives the writer a buffer too short for its
 * segments.
 */
#include "GcodeRender/LayerPartitioner.h"

#include "SceneTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace stratavue;

namespace {

// FNV-1a over the bytes of the indices, low byte first.
std::uint64_t fnv1a(std::span<const std::uint32_t> values, std::uint64_t hash)
{
    // The caller passes the running hash in, so buffers can be chained and their order matters.
    // Taking bytes by shifting, not from memory, gives the same hash on any byte order; the
    // multiplication wraps modulo 2^64.
    for (const std::uint32_t value : values) {
        for (int b = 0; b < 4; ++b) {
            hash = (hash ^ ((value >> (8 * b)) & 0xffu)) * 1099511628211ull;
        }
    }
    return hash;
}

struct IndexCase {
    RenderQuality quality;
    std::int64_t filter;
    SectionCut cut;
    // The same for both qualities, which change the indices per segment but not which segments
    // show. The rows also add up: without a cut, 240 walls and 2405 others make the 2645 of filter
    // 111.
    std::int64_t visibleSegments; // over the print's layers
    std::uint64_t hash;           // of every layer's index buffer in turn, as laid out in place before
};

constexpr std::int64_t allKinds = 95; // every kind, travels included
constexpr std::int64_t wallsOnly = SegmentFilter::perimeters;
constexpr std::int64_t withoutWalls = 78; // infill, supports, skirt and prime tower
constexpr SectionCut noCut{};
constexpr SectionCut lowerX{true, SectionCut::Axis::x, 0.5f, true};
constexpr SectionCut upperY{true, SectionCut::Axis::y, 0.3f, false};
constexpr RenderQuality ribbon = RenderQuality::ribbon;
constexpr RenderQuality prism = RenderQuality::prism;

// The buffers the in-place layout wrote into each layer's zeroed index buffer, for a multi-tool print
// with travels, supports and a prime tower.
const IndexCase indexCases[] = {
    {ribbon, 111, noCut, 2645, 0x2de00410fc4147b5ull},
    {ribbon, 111, lowerX, 743, 0x1605270fd79354c9ull},
    {ribbon, 111, upperY, 2170, 0xb952ad5bfd3689cfull},
    {ribbon, allKinds, noCut, 3316, 0x09953e408b36f527ull},
    {ribbon, allKinds, lowerX, 859, 0xba3b82c33149476dull},
    {ribbon, allKinds, upperY, 2718, 0x88e0ed0ddd873333ull},
    {ribbon, wallsOnly, noCut, 240, 0x7307e37e8ccc2ed3ull},
    {ribbon, wallsOnly, lowerX, 180, 0xbb3388510a64a363ull},
    {ribbon, wallsOnly, upperY, 180, 0x0c4f212eff8e8ddbull},
    {ribbon, withoutWalls, noCut, 2405, 0x407cfef0277c9775ull},
    {ribbon, withoutWalls, lowerX, 563, 0xc839a52b68fea7f1ull},
    {ribbon, withoutWalls, upperY, 1990, 0xa472c4d1f983bcefull},
    {prism, 111, noCut, 2645, 0x09ab997af697325bull},
    {prism, 111, lowerX, 743, 0x38ffb69922a20163ull},
    {prism, 111, upperY, 2170, 0x1460e88a86ed9533ull},
    {prism, allKinds, noCut, 3316, 0x067fceb4a592336bull},
    {prism, allKinds, lowerX, 859, 0x7311c20d07093e73ull},
    {prism, allKinds, upperY, 2718, 0x4e86a13432f8bd23ull},
    {prism, wallsOnly, noCut, 240, 0x6c686bc579e5c903ull},
    {prism, wallsOnly, lowerX, 180, 0x0f337e507bd9bf4bull},
    {prism, wallsOnly, upperY, 180, 0x7577d34b70aaff4bull},
    {prism, withoutWalls, noCut, 2405, 0xeebd1abdbcef241bull},
    {prism, withoutWalls, lowerX, 563, 0x6d7a3c2e23412e1bull},
    {prism, withoutWalls, upperY, 1990, 0xee0711bc104f57ebull},
};

} // namespace

TEST(LayerIndices, WriterGivesTheIndicesTheLayoutCovers)
{
    const std::shared_ptr<const PrintJob> job = test::loadFixtureJob("mmu-box-prusaslicer-0.2mm.gcode");
    for (const IndexCase& c : indexCases) {
        SCOPED_TRACE(testing::Message() << toString(c.quality) << " filter " << c.filter << " cut " << c.cut.isEnabled
                                        << toString(c.cut.axis));
        LayerPartitioner::Context context;
        context.filter = SegmentFilter(c.filter);
        // Resolved against the bounds of the whole print, not of one layer, so the cut stays in
        // the same place through all layers.
        context.cut = c.cut.resolve(job->bounds);
        // Starts afresh for each row, then runs on through its layers; the stored hashes depend on
        // this start value.
        std::uint64_t hash = 1469598103934665603ull;
        std::int64_t visible = 0;
        for (const Layer& layer : job->layers) {
            const auto built = LayerMeshBuilder{c.quality, 0.2f, 2.4052818f}.plan(layer.segments);
            // A layer with nothing to draw has no plan and adds nothing to the count or the hash.
            if (!built) {
                continue;
            }
            const auto layout = LayerPartitioner{c.quality}.layout(*built, layer.segments, context);
            // Filled with a value that is neither zero nor a plausible index, so an entry the
            // writer skips shows up in the hash and in the check for trailing zeros.
            std::vector<std::uint32_t> indices(built->indexCount(), 0xdeadbeefu);
            LayerPartitioner::writeIndices(layer.segments, c.quality, context.filter, context.cut, indices);
            visible += layout.visibleSegmentCount;
            hash = fnv1a(indices, hash);
            // The runs cover exactly the written triangles; zeros follow them.
            const auto drawn = std::size_t(layout.visibleSegmentCount * indicesPerSegment(c.quality));
            // The end of the last run, in indices. The offset already counts indices while the
            // length counts segments: a ribbon run at offset 12 with one segment ends at 12 + 1 ×
            // 6 = 18.
            const std::int64_t covered =
                layout.runs.empty()
                    ? 0
                    : layout.runs.back().indexOffset + layout.runs.back().segmentCount * indicesPerSegment(c.quality);
            EXPECT_EQ(std::size_t(covered), drawn);
            // The buffer has room for every drawable segment, so hidden ones leave a tail. Zeros
            // there form triangles with three equal corners, which cover no area.
            EXPECT_TRUE(std::all_of(indices.begin() + std::ptrdiff_t(drawn), indices.end(),
                                    [](std::uint32_t index) { return index == 0; }));
        }
        EXPECT_EQ(visible, c.visibleSegments);
        EXPECT_EQ(hash, c.hash);
    }
}

TEST(LayerIndices, WriterStopsAtTheRoomGiven)
{
    const std::vector<Segment> segments{test::segment({0, 0, 0}, {1, 0, 0}), test::segment({1, 0, 0}, {2, 0, 0}),
                                        test::segment({2, 0, 0}, {3, 0, 0})};
    // Room for two ribbon segments of 6 indices and half of a third, 15 in all.
    std::vector<std::uint32_t> room(6 * 2 + 3, 7u);
    LayerPartitioner::writeIndices(segments, RenderQuality::ribbon, SegmentFilter::defaultFilter(), std::nullopt, room);
    // The second segment's indices start at 4 because each ribbon segment owns four vertices. The
    // third does not fit whole, so none of it is written and the last three entries become zero.
    EXPECT_EQ(room, (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7, 0, 0, 0}));
}
