/*
 * Checks how a byte position in a G-code text becomes a layer and the fraction of that layer
 * already passed. A mapper is a list of start offsets, indexed by layer, plus the text's byte
 * count; position() works from these, so the first test writes them by hand. build() derives the
 * offsets from a map of line numbers to layers, and the builder does the same under a stop token.
 * The last test joins parser and mapper on a real print.
 */
#include "GcodeText/LiveLayerMapper.h"

#include "tests/support/Fixtures.h"

#include "GcodeCore/GcodeParser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

using namespace stratavue;

namespace {

// Views the string's bytes without copying them, so the string must outlive the span.
std::span<const std::byte> bytesOf(const std::string& text)
{
    return std::as_bytes(std::span(text.data(), text.size()));
}

} // namespace

TEST(LiveLayerMapper, FindsTheLayerOfAByte)
{
    const LiveLayerMapper mapper{{0, 500, 1200}, 2000};
    const LiveLayerMapper headed{{120, 900}, 1500};
    const LiveLayerMapper shared{{0, 300, 300}, 600};
    const LiveLayerMapper emptyText{{0, 0}, 0};
    struct Case {
        const char* name;
        const LiveLayerMapper& mapper;
        std::int64_t byte;
        LiveLayerMapper::Position expected;
    };
    // The fraction runs from the layer's start to the next one's, or to the end of the text: byte
    // 1900 lies 700 into the 800 bytes from 1200 to 2000, hence 0.875. Where that span is empty
    // the fraction is 0, with no division by zero.
    const Case cases[] = {
        {"the first byte", mapper, 0, {0, 0.0}},
        {"half of the first layer", mapper, 250, {0, 0.5}},
        {"the start of the second layer", mapper, 500, {1, 0.0}},
        {"the last layer runs to the end of the text", mapper, 1900, {2, 0.875}},
        {"beyond the text counts as its end", mapper, 5000, {2, 1.0}},
        {"a negative position counts as 0", mapper, -7, {0, 0.0}},
        {"in the header before the first layer", headed, 50, {0, 0.0}},
        {"layers sharing an offset give the last of them", shared, 450, {2, 0.5}},
        {"an empty span gives the layer's start", emptyText, 10, {1, 0.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.mapper.position(c.byte), c.expected);
    }
    EXPECT_EQ(LiveLayerMapper{}.position(10), std::nullopt);
}

TEST(LiveLayerMapper, BuildsLayerOffsetsFromLineStarts)
{
    const std::string fiveLines = "a\nb\nc\nd\ne\n";
    const std::string crlf = "a\r\nb\r\nc\r\n";
    const std::string cr = "a\rb\rc\r";
    struct Case {
        const char* name;
        const std::string& text;
        std::unordered_map<std::int64_t, int> starts;
        std::int64_t layerCount;
        std::vector<std::int64_t> offsets;
    };
    const Case cases[] = {
        {"one layer every other line", fiveLines, {{1, 0}, {3, 1}, {5, 2}}, 3, {0, 4, 8}},
        {"a start beyond the last line takes the layer before's", fiveLines, {{1, 0}, {3, 1}, {40, 2}}, 3, {0, 4, 4}},
        {"a layer without a start takes the layer before's", fiveLines, {{2, 0}, {4, 2}}, 3, {2, 2, 6}},
        {"line 0 and below start at 0; unknown layers are ignored", fiveLines, {{0, 1}, {2, 7}, {-3, 0}}, 2, {0, 0}},
        {"a carriage return belongs to the line it ends", crlf, {{1, 0}, {2, 1}, {3, 2}}, 3, {0, 3, 6}},
        {"a lone carriage return ends a line", cr, {{1, 0}, {2, 1}, {3, 2}}, 3, {0, 2, 4}},
        {"no layers", fiveLines, {{1, 0}}, 0, {}},
        {"no layer starts", fiveLines, {}, 3, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LiveLayerMapper mapper = LiveLayerMapper::build(bytesOf(c.text), c.starts, c.layerCount);
        EXPECT_EQ(mapper.offsets, c.offsets);
        EXPECT_EQ(mapper.byteCount, std::int64_t(c.text.size()));
    }
}

TEST(LiveLayerMapper, AStoppedBuildGivesNothing)
{
    const std::string text(4096, '\n');
    std::stop_source stop;
    // Stopped before the build begins, so the outcome does not depend on timing.
    stop.request_stop();
    const ScanningLayerMapperBuilder builder;
    std::vector<std::byte> bytes(text.size(), std::byte{'\n'});
    EXPECT_EQ(builder.build(SharedBytes(bytes), {{1, 0}, {4000, 1}}, 2, stop.get_token()), std::nullopt);
    EXPECT_TRUE(builder.build(SharedBytes(bytes), {{1, 0}, {4000, 1}}, 2, {}).has_value());
}

TEST(LiveLayerMapper, EveryLayerOfARealFileStartsAtItsFirstLine)
{
    const std::filesystem::path file = test::fixturePath("cube-prusaslicer-0.2mm.gcode");
    ASSERT_TRUE(std::filesystem::exists(file)) << "missing fixture " << file;
    // Binary mode, so that no line end is translated and offsets count the file's own bytes.
    std::ifstream in(file, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const PrintJob job = GcodeParser{}.parseSynchronously(file, [](const ParseProgress&) {});
    const auto starts = job.layerStartLines();
    ASSERT_EQ(job.layers.size(), 100u);
    ASSERT_EQ(starts.size(), job.layers.size());

    const LiveLayerMapper mapper = LiveLayerMapper::build(bytesOf(text), starts, std::int64_t(job.layers.size()));
    ASSERT_EQ(mapper.offsets.size(), job.layers.size());
    EXPECT_EQ(mapper.byteCount, std::int64_t(text.size()));
    EXPECT_TRUE(std::is_sorted(mapper.offsets.begin(), mapper.offsets.end()));
    for (const auto& [line, layer] : starts) {
        SCOPED_TRACE(layer);
        const auto offset = static_cast<std::size_t>(mapper.offsets[static_cast<std::size_t>(layer)]);
        // The offset begins a line, and that line has the number the job gives.
        ASSERT_GT(offset, 0u);
        EXPECT_EQ(text[offset - 1], '\n');
        // The line feeds before the offset, plus one, give the number of the line that begins
        // there.
        EXPECT_EQ(std::count(text.begin(), text.begin() + std::ptrdiff_t(offset), '\n') + 1, line);
        EXPECT_EQ(mapper.position(std::int64_t(offset)), (LiveLayerMapper::Position{layer, 0.0}));
    }
    // The end of the text belongs to the last of the 100 layers, index 99, fully passed.
    EXPECT_EQ(mapper.position(mapper.byteCount), (LiveLayerMapper::Position{99, 1.0}));
}
