/*
 * Checks how many frames may be drawn side by side, given the memory that each further copy of the
 * scene takes. The count is bounded by the number wanted and by a quarter of the available memory,
 * and the size of a scene and the available memory are then checked on their own.
 */
#include "GcodeExport/ExportScene.h"
#include "GcodeExport/TimelapseDrawers.h"
#include "GcodeRender/PrintJobScene.h"
#include "tests/support/JobFactory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

namespace stratavue {
namespace {

constexpr std::uint64_t gigabyte = 1'000'000'000;

TEST(TimelapseDrawers, CopiesBeyondTheFirstTakeAtMostAQuarterOfTheAvailableMemory)
{
    struct Case {
        const char* name;
        TimelapseDrawers drawers;
        std::size_t count;
    };
    // The fields are the drawers wanted, the bytes of one scene and the memory available. A
    // quarter of 16 GB is 4 GB, room for two further copies of 2 GB, hence 3. One byte below 8 GB,
    // the quarter no longer holds a copy and only the first drawer stays. A scene of zero bytes
    // puts no limit on the count.
    const Case cases[] = {
        {"memory unknown", {4, 2 * gigabyte, std::nullopt}, 4},
        {"a small scene", {4, 1'000'000, 8 * gigabyte}, 4},
        {"room for two more copies", {4, 2 * gigabyte, 16 * gigabyte}, 3},
        {"room for one more", {4, 2 * gigabyte, 8 * gigabyte}, 2},
        {"just short of one more", {4, 2 * gigabyte, 8 * gigabyte - 1}, 1},
        {"no room beyond the first", {4, 2 * gigabyte, 1 * gigabyte}, 1},
        {"no more than wanted", {2, 1'000'000, 64 * gigabyte}, 2},
        {"at least one", {0, 2 * gigabyte, 0}, 1},
        {"an empty scene", {3, 0, 0}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.drawers.count(), c.count);
    }
}

TEST(TimelapseDrawers, ASceneUploadsItsLayersVerticesAndIndices)
{
    const auto job = test::loadFixtureJob("cube-cura-0.2mm.gcode");
    ASSERT_TRUE(job);
    const auto scene = makeExportScene(*job, StudioStyle::defaultStyle(), glm::vec2(220.0f, 220.0f), job->layers);
    std::uint64_t expected = 0;
    // Layers that were not built add nothing.
    for (const SceneLayer& layer : scene->layers())
        if (layer.built)
            expected += layer.vertexCount() * 32 +
                        layer.built->order.size() * std::size_t(indicesPerSegment(layer.built->quality)) * 4;
    // Guards against a scene with nothing built, where the comparison below would hold as 0 == 0.
    EXPECT_GT(expected, 0u);
    EXPECT_EQ(uploadedBytes(*scene), expected);
}

TEST(TimelapseDrawers, TheSystemsAvailableMemoryIsReadWhereItIsKnown)
{
    const std::optional<std::uint64_t> available = availableMemoryBytes();
#ifdef __linux__
    ASSERT_TRUE(available);
    EXPECT_GT(*available, 0u);
#else
    EXPECT_FALSE(available);
#endif
}

} // namespace
} // namespace stratavue
