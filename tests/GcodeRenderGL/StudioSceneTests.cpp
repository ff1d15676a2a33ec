#include "GcodeRender/GL/OffscreenRenderer.h"
#include "tests/support/OpenGLTest.h"

#include "TestScenes.h"

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

namespace stratavue {
namespace {

using StudioScene = test::OpenGLTest;

using test::MeshData;

// A 20 mm cube printed in 100 layers of prisms on a 250 × 210 mm plate with its grid and the
// ground, lit by the product-studio lights, with a travel move per layer: the kind of stage a print
// job scene sets, built here from plain meshes.
struct Studio {
    static constexpr int layerCount = 100;

    std::vector<MeshData> layers;
    MeshData ground, plate, grid, marker;
    RenderScene scene;
    glm::mat4 rootFromPrint;

    enum Material : std::uint32_t { filament, travel, groundLook, plateLook, gridLook, zone };
    static constexpr std::uint64_t groundId = 1000, plateId = 1001, gridId = 1002, markerId = 1003;

    Studio()
    {
        const glm::vec3 centre(125.0f, 105.0f, 10.0f);
        rootFromPrint = glm::rotate(glm::mat4(1.0f), glm::radians(-90.0f), glm::vec3(1.0f, 0.0f, 0.0f)) *
                        glm::scale(glm::mat4(1.0f), glm::vec3(0.001f));
        scene.transforms = {rootFromPrint * glm::translate(glm::mat4(1.0f), glm::vec3(-centre.x, -centre.y, 0.0f))};
        scene.cameraTarget = glm::vec3(rootFromPrint * glm::vec4(0.0f, 0.0f, centre.z, 1.0f));
        scene.framingDistance = 20.0f * 0.001f * 2.4f * 2.0f;

        for (int l = 0; l < layerCount; ++l) {
            const float z = 0.2f * static_cast<float>(l + 1) - 0.1f;
            const glm::vec3 corners[4] = {{115, 95, z}, {135, 95, z}, {135, 115, z}, {115, 115, z}};
            MeshData layer;
            for (int s = 0; s < 4; ++s) {
                test::appendPrism(layer, corners[s], corners[(s + 1) % 4], 0.45f, 0.2f);
            }
            test::appendPrism(layer, {135, 115, z + 0.2f}, {150, 130, z + 0.2f}, 0.12f, 0.2f); // a travel
            layers.push_back(std::move(layer));
        }
        ground = test::quadMesh({125, 105, -0.6f}, {750, 0, 0}, {0, 750, 0});
        plate = test::quadMesh({125, 105, -0.05f}, {125, 0, 0}, {0, 105, 0});
        for (float x = 0; x <= 250.001f; x += 10) {
            test::append(grid, test::quadMesh({x, 105, 0.02f}, {0.12f, 0, 0}, {0, 105, 0}));
        }
        for (float y = 0; y <= 210.001f; y += 10) {
            test::append(grid, test::quadMesh({125, y, 0.02f}, {125, 0, 0}, {0, 0.12f, 0}));
        }
        // The zone marker around the cube's upper half, 3 mm larger than the focused box.
        marker = test::boxMesh({113.5f, 93.5f, 8.5f}, {136.5f, 116.5f, 21.5f});

        for (int l = 0; l < layerCount; ++l) {
            scene.meshes.push_back(test::meshInput(layers[static_cast<std::size_t>(l)], static_cast<std::uint64_t>(l)));
        }
        for (auto [mesh, id] : {std::pair{&ground, groundId}, {&plate, plateId}, {&grid, gridId}}) {
            scene.meshes.push_back(test::meshInput(*mesh, id));
            scene.meshes.back().castsShadow = false;
        }
        scene.meshes.push_back(test::meshInput(marker, markerId));

        RenderMaterial filamentLook = test::lit(232, 131, 58);
        filamentLook.twoSided = true;
        RenderMaterial travelLook = test::lit(111, 168, 199);
        travelLook.transparent = true;
        travelLook.opacity = 0.35f;
        travelLook.twoSided = true;
        scene.materials = {
            filamentLook,
            travelLook,
            test::lit(static_cast<int>(30 * 0.72), static_cast<int>(36 * 0.72), static_cast<int>(48 * 0.72), 0.95f),
            test::lit(43, 46, 51, 0.9f),
            test::unlit(62, 67, 74),
            test::unlit(232, 131, 58, 0.35f)};
        // The product-studio lights, given in print coordinates and turned with the root.
        const auto world = [&](glm::vec3 d) { return glm::vec3(rootFromPrint * glm::vec4(d, 0.0f)); };
        scene.lights = {{world({0.6f, 1.0f, 0.8f}), 2800.0f, true},
                        {world({-0.8f, 0.4f, -0.7f}), 1000.0f, false},
                        {world({0.0f, 0.2f, -1.0f}), 700.0f, false}};
    }

    // Layers 0 … last whole, and the stage; the focus marker when asked.
    void show(int last, bool withMarker)
    {
        scene.items.clear();
        scene.items.push_back(test::wholeMesh(ground, groundId, groundLook));
        scene.items.push_back(test::wholeMesh(plate, plateId, plateLook));
        scene.items.push_back(test::wholeMesh(grid, gridId, gridLook));
        for (int l = 0; l <= last; ++l) {
            const auto id = static_cast<std::uint64_t>(l);
            scene.items.push_back({id, 0, 4 * 24, filament});
            scene.items.push_back({id, 4 * 24, 24, travel});
        }
        if (withMarker) {
            scene.items.push_back(test::wholeMesh(marker, markerId, zone));
        }
    }

    glm::vec3 worldOf(glm::vec3 print) const { return glm::vec3(scene.transforms[0] * glm::vec4(print, 1.0f)); }
};

bool isFilament(QRgb pixel)
{
    return qRed(pixel) > qGreen(pixel) * 1.3 && qGreen(pixel) > qBlue(pixel) * 1.3 && qRed(pixel) > 40;
}

int filamentPixels(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            count += isFilament(image.pixel(x, y)) ? 1 : 0;
        }
    }
    return count;
}

TEST_F(StudioScene, APrintOnItsPlateUnderTheStudioLights)
{
    const QSize size(320, 240);
    auto renderer = test::makeOffscreen(size);
    ASSERT_NE(renderer, nullptr);
    Studio studio;
    const SceneCamera camera =
        SceneCamera::threeQuarter(studio.scene.cameraTarget, studio.scene.framingDistance * 3.0f);

    studio.show(Studio::layerCount - 1, false);
    const QImage all = renderer->render(studio.scene, camera).copy();
    test::saveArtifact(all, "studio-all-layers");
    EXPECT_EQ(renderer->lastStats().glErrors, 0u);
    EXPECT_TRUE(renderer->lastStats().shadowMapUsed);

    // The filament where the cube stands, its side turned from every light included.
    EXPECT_TRUE(isFilament(all.pixel(test::project(camera, size, studio.worldOf({125, 105, 10})))));
    EXPECT_TRUE(isFilament(all.pixel(test::project(camera, size, studio.worldOf({125, 95.5f, 10})))));
    EXPECT_TRUE(isFilament(all.pixel(test::project(camera, size, studio.worldOf({134.5f, 105, 10})))));
    // The plate beside the print: dark grey, not the backdrop, not the ground.
    const QRgb plate = all.pixel(test::project(camera, size, studio.worldOf({145, 90, 0})));
    EXPECT_GT(test::channelDistance(plate, QColor(30, 36, 48)), 3);
    EXPECT_FALSE(isFilament(plate));
    EXPECT_NEAR(qRed(plate), qGreen(plate), 12);

    studio.show(10, false);
    const int low = filamentPixels(renderer->render(studio.scene, camera));
    test::saveArtifact(renderer->render(studio.scene, camera), "studio-layer-10");
    EXPECT_EQ(renderer->lastStats().uploadedVertexBytes + renderer->lastStats().uploadedIndexBytes, 0u);
    EXPECT_GT(filamentPixels(all), low * 2);

    // The zone marker tints the focused box towards its colour.
    studio.show(Studio::layerCount - 1, true);
    const QImage& marked = renderer->render(studio.scene, camera);
    test::saveArtifact(marked, "studio-zone-marker");
    const QPoint inside = test::project(camera, size, studio.worldOf({125, 93.5f, 15}));
    const QRgb before = all.pixel(inside);
    const QRgb after = marked.pixel(inside);
    EXPECT_GT(test::channelDistance(after, QColor(before)), 5);
    EXPECT_LT(test::channelDistance(after, QColor(232, 131, 58)), test::channelDistance(before, QColor(232, 131, 58)));
}

TEST_F(StudioScene, TheCameraCanComeWithinMillimetresOfThePrint)
{
    const QSize size(320, 240);
    auto renderer = test::makeOffscreen(size);
    ASSERT_NE(renderer, nullptr);
    Studio studio;
    studio.show(Studio::layerCount - 1, false);
    // The closest zoom of a 20 mm print: 0.15 × its framing distance of 0.048 m, that is 7.2 mm from
    // the cube's centre, 2.8 mm beyond its −y wall, looking straight at that wall.
    const glm::vec3 centre = studio.worldOf({125, 105, 10});
    const SceneCamera camera = SceneCamera::looking(centre, {0.0f, 0.0f, 1.0f}, 0.15f * 0.048f);
    const QImage& image = renderer->render(studio.scene, camera);
    test::saveArtifact(image, "studio-close-up");
    EXPECT_GT(filamentPixels(image), size.width() * size.height() * 9 / 10);
}

} // namespace
} // namespace stratavue
