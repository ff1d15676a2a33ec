#include "tests/support/RequiredEnvironment.h"
#include "GcodeCore/GcodeParser.h"
#include "GcodeCore/ParseProgress.h"
#include "GcodeRender/GL/OffscreenRenderer.h"

#include "JobScenes.h"
#include "TestScenes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stop_token>
#include <type_traits>
#include <variant>

namespace stratavue {
namespace {

const QSize frame(320, 240);

TEST(PrintJobSceneDrawing, AGeneratedCubeOnItsPlate) {
    auto renderer = test::makeOffscreen(frame);
    if (renderer == nullptr) {
        STRATAVUE_SKIP_WITHOUT_ENVIRONMENT("no OpenGL 3.3 core context on this machine");
    }
    const PrintJob job = test::cubeJob();
    test::checkDrawnPrint(*renderer, test::sceneOf(job), BoundingBox{{115, 95, 0}, {135, 115, 20}}, "generated-cube");
}

TEST(PrintJobSceneDrawing, TheSlicedCubeFixture) {
    auto renderer = test::makeOffscreen(frame);
    if (renderer == nullptr) {
        STRATAVUE_SKIP_WITHOUT_ENVIRONMENT("no OpenGL 3.3 core context on this machine");
    }
    const std::filesystem::path file = std::filesystem::path(STRATAVUE_FIXTURES_DIR) / "cube-prusaslicer-0.2mm.gcode";
    auto scene = std::make_shared<PrintJobScene>();
    // The scene follows the loading stream as the application fills it.
    const PrintJob job = GcodeParser{}.parseSynchronously(
        file,
        [&](const ParseProgress& progress) {
            std::visit(
                [&](const auto& element) {
                    using Element = std::decay_t<decltype(element)>;
                    if constexpr (std::is_same_v<Element, ParseProgress::HeaderReady>) {
                        scene->load(element.header, glm::vec2(250.0f, 210.0f));
                    } else if constexpr (std::is_same_v<Element, ParseProgress::LayerCompleted>) {
                        scene->append(element.layer);
                    }
                },
                progress.value);
        },
        std::stop_token{});
    scene->finishLoading(job);
    ASSERT_EQ(scene->layerCount(), 100u);
    // The model is a 20 mm cube that the slicer placed in the middle of the 250 × 210 mm bed.
    test::checkDrawnPrint(*renderer, scene, BoundingBox{{115, 95, 0}, {135, 115, 20}}, "cube-prusaslicer");
}

}  // namespace
}  // namespace stratavue
