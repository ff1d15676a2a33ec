/*
 * Parses a real sliced G-code file synchronously and feeds each progress event straight into a
 * scene, so the header and layers arrive through the callback before the job is returned. The
 * finished scene is then compared with that job layer by layer. Last, the scene is cut partway
 * through a layer and the drawn ranges are checked.
 */
#include "GcodeCore/GcodeParser.h"
#include "GcodeCore/ParseProgress.h"
#include "GcodeRender/PrintJobScene.h"

#include "SceneTestSupport.h"
#include "tests/support/Fixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <type_traits>
#include <variant>

using namespace stratavue;

using stratavue::test::drawnSegments;

TEST(RealFileScene, CubeLoadedThroughTheStream)
{
    const std::filesystem::path file = test::fixturePath("cube-prusaslicer-0.2mm.gcode");
    PrintJobScene scene;
    int headers = 0;
    int layersSeen = 0;
    const PrintJob job = GcodeParser{}.parseSynchronously(file, [&](const ParseProgress& progress) {
        std::visit(
            [&](const auto& element) {
                using Element = std::decay_t<decltype(element)>;
                // Every other kind of progress event matches neither branch and is ignored.
                if constexpr (std::is_same_v<Element, ParseProgress::HeaderReady>) {
                    ++headers;
                    scene.load(element.header, glm::vec2(250.0f, 210.0f));
                } else if constexpr (std::is_same_v<Element, ParseProgress::LayerCompleted>) {
                    ++layersSeen;
                    scene.append(element.layer);
                }
            },
            progress.value);
    });
    // The final job exists once parsing has returned, so the scene is closed after the last
    // append.
    scene.finishLoading(job);

    EXPECT_EQ(headers, 1);
    ASSERT_FALSE(job.layers.empty());
    ASSERT_EQ(scene.layerCount(), job.layers.size());
    EXPECT_EQ(std::size_t(layersSeen), job.layers.size());
    for (std::size_t i = 0; i < job.layers.size(); ++i) {
        SCOPED_TRACE(i);
        const SceneLayer& node = scene.layers()[i];
        EXPECT_EQ(node.layer.id, int(i));
        EXPECT_EQ(node.layer.id, job.layers[i].id);
        EXPECT_EQ(node.layer.segments, job.layers[i].segments);
    }
    EXPECT_EQ(scene.objectBounds(), job.bounds);
    EXPECT_EQ(scene.quality(), RenderQuality::prism) << "a small print stays within the prism budget";

    // The cut falls in layer 50 and needs a layer above it to find disabled, hence at least 52
    // layers.
    ASSERT_GT(job.layers.size(), 51u);
    scene.showLayer(50, 0.5);
    for (std::size_t i = 0; i < scene.layerCount(); ++i) {
        SCOPED_TRACE(i);
        const SceneLayer& node = scene.layers()[i];
        if (i < 50) {
            EXPECT_TRUE(node.enabled);
            ASSERT_TRUE(node.layout.has_value());
            EXPECT_EQ(drawnSegments(node), node.layout->visibleSegmentCount);
        } else if (i == 50) {
            EXPECT_TRUE(node.enabled);
            ASSERT_TRUE(node.layout.has_value());
            // Integer division rounds down, so 7 visible segments would draw 3.
            EXPECT_EQ(drawnSegments(node), node.layout->visibleSegmentCount / 2);
            // The half drawn is the first half of the layer's visible segments, in file order.
            std::int64_t offset = 0;
            for (const MeshPart& part : node.parts) {
                // Each part starts where the previous one ended, from index 0, so a gap or a
                // reordered part fails here.
                EXPECT_EQ(part.indexOffset, offset);
                offset += part.indexCount;
            }
        } else {
            EXPECT_FALSE(node.enabled);
        }
    }
}
