#include "GcodeRender/GL/SceneDrawList.h"
#include "tests/support/RequiredEnvironment.h"

#include "JobScenes.h"
#include "TestScenes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace stratavue {
namespace {

const MeshInput* findMesh(const RenderScene& frame, std::uint64_t id)
{
    const auto it =
        std::find_if(frame.meshes.begin(), frame.meshes.end(), [&](const MeshInput& m) { return m.id == id; });
    return it == frame.meshes.end() ? nullptr : &*it;
}

std::vector<DrawItem> itemsOf(const RenderScene& frame, std::uint64_t id)
{
    std::vector<DrawItem> result;
    std::copy_if(frame.items.begin(), frame.items.end(), std::back_inserter(result),
                 [&](const DrawItem& item) { return item.meshId == id; });
    return result;
}

class SceneDrawListTest : public ::testing::Test {
protected:
    SceneDrawListTest() : job(test::cubeJob(20)), scene(test::sceneOf(job)) {}

    PrintJob job;
    std::shared_ptr<PrintJobScene> scene;
    SceneDrawList list;
};

TEST_F(SceneDrawListTest, MapsTheSceneOntoTheFrameInput)
{
    scene->setFocus(BoundingBox{{115, 95, 2}, {135, 115, 4}}, std::uint8_t{2});
    scene->showLayer(12, 0.5);
    const RenderScene& frame = list.update(scene);

    const RenderColor& backdrop = scene->studio().backdrop;
    EXPECT_EQ(frame.backdrop, glm::vec4(backdrop.red, backdrop.green, backdrop.blue, 1.0f));
    EXPECT_EQ(frame.cameraTarget, scene->cameraTargetPosition());
    EXPECT_EQ(frame.framingDistance, scene->framingDistance());

    // Layers in content coordinates; each stage surface placed under the content.
    ASSERT_EQ(frame.transforms.size(), 5u);
    EXPECT_EQ(frame.transforms[SceneDrawList::contentTransform], scene->contentToWorld());
    struct Surface {
        const char* name;
        const std::optional<StageSurface>& surface;
        std::uint64_t id;
        SceneDrawList::Transform transform;
    };
    const Surface surfaces[] = {
        {"ground", scene->ground(), SceneDrawList::groundMeshId, SceneDrawList::groundTransform},
        {"plate", scene->plate(), SceneDrawList::plateMeshId, SceneDrawList::plateTransform},
        {"grid", scene->grid(), SceneDrawList::gridMeshId, SceneDrawList::gridTransform},
        {"zone marker", scene->zoneMarker(), SceneDrawList::zoneMarkerMeshId, SceneDrawList::zoneMarkerTransform},
    };
    for (const Surface& s : surfaces) {
        SCOPED_TRACE(s.name);
        ASSERT_TRUE(s.surface.has_value());
        EXPECT_EQ(frame.transforms[s.transform], scene->contentToWorld() * s.surface->transform.matrix());
        const MeshInput* mesh = findMesh(frame, s.id);
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(mesh->transform, s.transform);
        EXPECT_FALSE(mesh->castsShadow);
        EXPECT_EQ(mesh->vertices.data(), static_cast<const void*>(s.surface->mesh.vertices.data()));
        EXPECT_EQ(mesh->vertexCount(), s.surface->mesh.vertices.size());
        EXPECT_EQ(mesh->indices.data(), s.surface->mesh.indices.data());
        EXPECT_EQ(mesh->indices.size(), s.surface->mesh.indices.size());
        EXPECT_EQ(mesh->bounds, s.surface->bounds);
        const std::vector<DrawItem> expected{{s.id, 0, static_cast<std::uint32_t>(s.surface->mesh.indices.size()),
                                              static_cast<std::uint32_t>(s.surface->materialId)}};
        EXPECT_EQ(itemsOf(frame, s.id), expected);
    }

    // Every layer's mesh stays listed; only layers shown are drawn, part by part.
    for (std::size_t i = 0; i < scene->layerCount(); ++i) {
        SCOPED_TRACE(i);
        const SceneLayer& layer = scene->layers()[i];
        ASSERT_TRUE(layer.built.has_value());
        const MeshInput* mesh = findMesh(frame, SceneDrawList::layerMeshId(i));
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(mesh->transform, SceneDrawList::contentTransform);
        EXPECT_TRUE(mesh->castsShadow);
        // The scene keeps no vertices: the renderer has them written into its own buffer.
        EXPECT_TRUE(layer.built->vertices.empty());
        ASSERT_TRUE(mesh->writeVertices);
        EXPECT_EQ(mesh->vertexCount(), layer.vertexCount());
        std::vector<MeshVertex> written(mesh->vertexCount());
        mesh->writeVertices(std::as_writable_bytes(std::span(written)));
        const LayerMeshBuilder builder{layer.built->quality, scene->layerHeight(), scene->filamentArea()};
        EXPECT_EQ(written, builder.build(layer.layer.segments)->vertices);
        // Nor indices: they are written likewise, those of the layer's layout.
        ASSERT_TRUE(mesh->writeIndices);
        EXPECT_EQ(mesh->indexCount(), layer.indexCount());
        std::vector<std::uint32_t> indices(mesh->indexCount());
        mesh->writeIndices(indices);
        EXPECT_EQ(indices, layer.indices());
        EXPECT_EQ(mesh->bounds, layer.built->bounds);
        std::vector<DrawItem> expected;
        if (i <= 12) {
            for (std::size_t n = 0; n < layer.parts.size(); ++n) {
                expected.push_back({SceneDrawList::layerMeshId(i),
                                    static_cast<std::uint32_t>(layer.parts[n].indexOffset),
                                    static_cast<std::uint32_t>(layer.parts[n].indexCount),
                                    static_cast<std::uint32_t>(layer.materialIds[n])});
            }
            EXPECT_FALSE(expected.empty());
        }
        EXPECT_EQ(itemsOf(frame, SceneDrawList::layerMeshId(i)), expected);
    }

    ASSERT_EQ(frame.materials.size(), scene->materials().size());
    for (std::size_t m = 0; m < frame.materials.size(); ++m) {
        SCOPED_TRACE(m);
        const SceneMaterial& source = scene->materials()[m];
        const RenderMaterial& drawn = frame.materials[m];
        EXPECT_EQ(drawn.baseColor, glm::vec3(source.baseColor.red, source.baseColor.green, source.baseColor.blue));
        EXPECT_EQ(drawn.roughness, source.roughness);
        EXPECT_EQ(drawn.lit, source.lit);
        EXPECT_EQ(drawn.transparent, source.transparent);
        EXPECT_EQ(drawn.opacity, source.opacity);
        EXPECT_EQ(drawn.twoSided, source.twoSided);
    }

    // Lights turned with the root from print millimetres (z up) into the world (y up, print y towards −z).
    ASSERT_EQ(frame.lights.size(), scene->lights().size());
    for (std::size_t l = 0; l < frame.lights.size(); ++l) {
        SCOPED_TRACE(l);
        const SceneLight& light = scene->lights()[l];
        const glm::vec3 d = light.directionToLight;
        EXPECT_NEAR(glm::distance(frame.lights[l].direction, glm::vec3(d.x, d.z, -d.y)), 0.0f, 1e-5f);
        EXPECT_EQ(frame.lights[l].intensity, light.intensity);
        EXPECT_EQ(frame.lights[l].castsShadow, light.castsShadow);
        EXPECT_EQ(frame.lights[l].shadowMaximumDistance, light.shadowMaximumDistance);
        EXPECT_EQ(frame.lights[l].shadowDepthBias, light.shadowDepthBias);
    }
}

// A frame that leaves fine layers out draws each kept one as a band over those below it; the shown top
// layer is drawn as it is, so the layer under it stays in every frame: no band would otherwise cover the
// layers between the top and the highest kept layer.
TEST_F(SceneDrawListTest, TheLayerUnderTheShownTopStaysInEveryFrame)
{
    for (const std::int64_t top : {std::int64_t{12}, std::int64_t{19}}) {
        SCOPED_TRACE(top);
        scene->showLayer(top, 1.0);
        const RenderScene& frame = list.update(scene);
        const MeshInput* topMesh = findMesh(frame, SceneDrawList::layerMeshId(std::size_t(top)));
        const MeshInput* under = findMesh(frame, SceneDrawList::layerMeshId(std::size_t(top - 1)));
        ASSERT_NE(topMesh, nullptr);
        ASSERT_NE(under, nullptr);
        EXPECT_EQ(topMesh->sparseLevel, MeshInput::alwaysDrawn);
        // Kept at every level a frame may leave out below (at most 1 layer in 2^16).
        EXPECT_GE(under->sparseLevel, 16);
    }
}

// The layers well under the shown one are settled, on a grid of 32 layers, so that they stay settled
// while the shown layer steps above them; the stage is always settled.
TEST_F(SceneDrawListTest, TheLayersUnderTheShownOneAreSettledInRunsOf32)
{
    scene = test::sceneOf(test::cubeJob(100));
    struct Case {
        std::int64_t shown;
        std::size_t settledBelow;
    };
    for (const Case c : {Case{0, 0}, Case{33, 0}, Case{34, 32}, Case{65, 32}, Case{66, 64}, Case{99, 96}}) {
        SCOPED_TRACE(c.shown);
        scene->showLayer(c.shown, 1.0);
        const RenderScene& frame = list.update(scene);
        for (std::size_t layer = 0; layer < 100; ++layer) {
            const MeshInput* mesh = findMesh(frame, SceneDrawList::layerMeshId(layer));
            ASSERT_NE(mesh, nullptr);
            EXPECT_EQ(mesh->settled, layer < c.settledBelow) << "layer " << layer;
        }
        const MeshInput* plate = findMesh(frame, SceneDrawList::plateMeshId);
        ASSERT_NE(plate, nullptr);
        EXPECT_TRUE(plate->settled);
    }
}

TEST_F(SceneDrawListTest, RereadsOnlyWhatChanged)
{
    using Changes = SceneDrawList::Changes;
    struct Case {
        const char* name;
        std::function<void(PrintJobScene&)> change;
        Changes expected;
    };
    const Case cases[] = {
        {"nothing", [](PrintJobScene&) {}, {}},
        {"another fraction", [](PrintJobScene& s) { s.showLayer(19, 0.25); }, {false, false, false, false, true}},
        {"another layer", [](PrintJobScene& s) { s.showLayer(5, 1.0); }, {false, false, false, false, true}},
        {"the same layer again", [](PrintJobScene& s) { s.showLayer(5, 1.0); }, {}},
        {"a colour mode (new layouts)",
         [](PrintJobScene& s) { s.setColorMode(ColorMode::speed); },
         {false, false, true, true, true}},
        {"lighting",
         [](PrintJobScene& s) {
             StudioStyle style = s.studio();
             style.lighting = LightingPreset::dramatic;
             s.setStudio(style);
         },
         {false, true, false, false, false}},
        {"plate hidden",
         [](PrintJobScene& s) {
             s.setFilter(SegmentFilter(SegmentFilter::defaultFilter().rawValue & ~SegmentFilter::plate));
         },
         {true, false, false, true, true}},
    };
    list.update(scene);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<MeshInput> before = list.renderScene().meshes;
        const std::uint64_t revisionBefore = list.renderScene().meshesRevision;
        c.change(*scene);
        list.update(scene);
        EXPECT_EQ(list.lastChanges(), c.expected);
        // The mesh list's revision moves with the layers read again (their levels follow the layer shown),
        // and only then: the renderer goes on with its uploads of the same list where the last turn stopped.
        EXPECT_EQ(list.renderScene().meshesRevision != revisionBefore, c.expected.meshes || c.expected.items);
        if (!c.expected.meshes) {
            // Same meshes, same revisions: nothing for the renderer to upload.
            const std::vector<MeshInput>& after = list.renderScene().meshes;
            ASSERT_EQ(after.size(), before.size());
            for (std::size_t m = 0; m < after.size(); ++m) {
                EXPECT_EQ(after[m].id, before[m].id);
                EXPECT_EQ(after[m].vertexRevision, before[m].vertexRevision);
                EXPECT_EQ(after[m].indexRevision, before[m].indexRevision);
            }
        }
    }
    // A hidden plate and grid stay listed, so showing them again uploads nothing.
    EXPECT_NE(findMesh(list.renderScene(), SceneDrawList::plateMeshId), nullptr);
    EXPECT_TRUE(itemsOf(list.renderScene(), SceneDrawList::plateMeshId).empty());
    EXPECT_TRUE(itemsOf(list.renderScene(), SceneDrawList::gridMeshId).empty());
    EXPECT_FALSE(itemsOf(list.renderScene(), SceneDrawList::groundMeshId).empty());
}

TEST_F(SceneDrawListTest, AnAdoptedLayoutHasItsOwnIndicesWritten)
{
    const std::vector<MeshInput> before = list.update(scene).meshes;
    std::optional<SceneLayoutJob> handed;
    scene->setBackgroundLayouts([&](SceneLayoutJob made) { handed = std::move(made); });
    scene->setColorMode(ColorMode::speed);
    const SegmentFilter wallsOnly{SegmentFilter::perimeters};
    scene->setFilter(wallsOnly);
    ASSERT_TRUE(handed.has_value());
    std::optional<SceneLayoutJob::Result> result = handed->run();
    ASSERT_TRUE(result.has_value());
    ASSERT_TRUE(scene->adoptLayouts(std::move(*result)));
    const RenderScene& frame = list.update(scene);
    EXPECT_TRUE(list.lastChanges().meshes);
    std::size_t changed = 0;
    for (std::size_t i = 0; i < scene->layerCount(); ++i) {
        SCOPED_TRACE(i);
        const MeshInput* mesh = findMesh(frame, SceneDrawList::layerMeshId(i));
        ASSERT_NE(mesh, nullptr);
        const SceneLayer& layer = scene->layers()[i];
        EXPECT_EQ(layer.layoutFilter, wallsOnly);
        EXPECT_NE(mesh->indexRevision, before[i].indexRevision);
        ASSERT_TRUE(mesh->writeIndices);
        std::vector<std::uint32_t> indices(mesh->indexCount());
        mesh->writeIndices(indices);
        EXPECT_EQ(indices, layer.indices());
        // The input read before the change still writes the layout it was read with.
        ASSERT_EQ(before[i].id, mesh->id);
        std::vector<std::uint32_t> previous(before[i].indexCount());
        before[i].writeIndices(previous);
        changed += previous != indices ? 1 : 0;
    }
    EXPECT_GT(changed, 0u);
}

TEST_F(SceneDrawListTest, AnotherSceneGetsRevisionsOfItsOwn)
{
    const std::vector<MeshInput> first = list.update(scene).meshes;
    // The same job in another scene: the same stamps, yet the renderer must not take it for the first.
    auto twin = test::sceneOf(job);
    ASSERT_EQ(twin->versions(), scene->versions());
    const std::vector<MeshInput>& second = list.update(twin).meshes;
    EXPECT_EQ(list.lastChanges(), (SceneDrawList::Changes{true, true, true, true, true}));
    ASSERT_EQ(second.size(), first.size());
    for (std::size_t m = 0; m < first.size(); ++m) {
        EXPECT_EQ(second[m].id, first[m].id);
        EXPECT_NE(second[m].vertexRevision, first[m].vertexRevision);
        EXPECT_NE(second[m].indexRevision, first[m].indexRevision);
    }
    // A scene destroyed and replaced is new too, wherever it lives.
    const std::uint64_t revision = list.renderScene().meshes.front().vertexRevision;
    twin.reset();
    twin = test::sceneOf(job);
    EXPECT_NE(list.update(twin).meshes.front().vertexRevision, revision);

    const RenderScene& none = list.update(nullptr);
    EXPECT_TRUE(none.meshes.empty());
    EXPECT_TRUE(none.items.empty());
    EXPECT_EQ(none.backdrop, RenderScene{}.backdrop);
}

TEST_F(SceneDrawListTest, TheLayerPitchIsTheLayersOwnWhateverTheHeaderSaid)
{
    // A slicer may write its layer height at the end of the file: the scene then begins from a header
    // without one (a default of 0.2 mm), or with a wrong one, while the layers are finer.
    struct Case {
        const char* name;
        PrintJob job;
        std::optional<double> headerLayerHeight;
    };
    const std::vector<Case> cases = {
        {"fine layers, no height in the header", test::towersJob(40), std::nullopt},
        {"fine layers, a wrong height in the header", test::towersJob(40), 0.3},
        {"0.2 mm layers, no height in the header", test::cubeJob(20), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto told = test::sceneOf(c.job); // the header with the job's own height
        PrintHeader header;
        header.layerHeight = c.headerLayerHeight;
        auto streamed = std::make_shared<PrintJobScene>();
        streamed->load(header, glm::vec2(250.0f, 210.0f));
        for (const Layer& layer : c.job.layers) {
            streamed->append(layer);
        }
        streamed->finishLoading(c.job);

        SceneDrawList toldList;
        const RenderScene& expected = toldList.update(told);
        const RenderScene& frame = list.update(streamed);
        EXPECT_NEAR(frame.layerPitch, expected.layerPitch, expected.layerPitch * 1e-3);
        ASSERT_EQ(frame.meshes.size(), expected.meshes.size());
        for (std::size_t i = 0; i < frame.meshes.size(); ++i) {
            EXPECT_EQ(frame.meshes[i].sparseLevel, expected.meshes[i].sparseLevel) << "mesh " << i;
        }
    }
}

TEST_F(SceneDrawListTest, LayersWithNothingToDrawHaveNoMesh)
{
    PrintJob sparse = test::cubeJob(3);
    // An empty layer has no mesh; its neighbours keep their identities.
    sparse.layers[1].segments = SegmentList();
    auto withGap = test::sceneOf(sparse);
    ASSERT_FALSE(withGap->layers()[1].built.has_value());
    const RenderScene& frame = list.update(withGap);
    EXPECT_NE(findMesh(frame, SceneDrawList::layerMeshId(0)), nullptr);
    EXPECT_NE(findMesh(frame, SceneDrawList::layerMeshId(2)), nullptr);
    EXPECT_EQ(findMesh(frame, SceneDrawList::layerMeshId(1)), nullptr);
    // Layouts after the gap still find their meshes by position.
    withGap->setColorMode(ColorMode::layer);
    list.update(withGap);
    EXPECT_EQ(findMesh(list.renderScene(), SceneDrawList::layerMeshId(2))->indexRevision & 0xffffffffffffull,
              withGap->layers()[2].indexVersion);
    EXPECT_TRUE(itemsOf(frame, SceneDrawList::layerMeshId(1)).empty());
}

TEST_F(SceneDrawListTest, ScrubbingDrawsWithoutUploads)
{
    auto renderer = test::makeOffscreen({160, 120});
    if (renderer == nullptr) {
        STRATAVUE_SKIP_WITHOUT_ENVIRONMENT("no OpenGL 3.3 core context on this machine");
    }
    const SceneCamera camera = SceneCamera::threeQuarter(scene->cameraTargetPosition(), scene->framingDistance());
    renderer->render(scene, camera);
    const RenderStats first = renderer->lastStats();
    EXPECT_GT(first.uploadedVertexBytes, 0u);
    EXPECT_GT(first.uploadedIndexBytes, 0u);
    EXPECT_EQ(first.residentMeshes, renderer->drawList().renderScene().meshes.size());

    struct Case {
        const char* name;
        std::int64_t layer;
        double fraction;
    };
    const Case cases[] = {
        {"unchanged", 19, 1.0}, {"a fraction", 19, 0.3}, {"an earlier layer", 4, 0.5}, {"all again", 19, 1.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scene->showLayer(c.layer, c.fraction);
        renderer->render(scene, camera);
        EXPECT_EQ(renderer->lastStats().uploadedVertexBytes, 0u);
        EXPECT_EQ(renderer->lastStats().uploadedIndexBytes, 0u);
        EXPECT_EQ(renderer->lastStats().glErrors, 0u);
        EXPECT_EQ(renderer->lastStats().residentMeshes, first.residentMeshes);
    }
    // A new layout rewrites index buffers only.
    scene->setColorMode(ColorMode::layer);
    renderer->render(scene, camera);
    EXPECT_EQ(renderer->lastStats().uploadedVertexBytes, 0u);
    EXPECT_GT(renderer->lastStats().uploadedIndexBytes, 0u);
}

} // namespace
} // namespace stratavue
