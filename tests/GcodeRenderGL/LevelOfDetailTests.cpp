// Pictures of a print of many fine layers: at rest and while moving, a software renderer leaves out
// layers finer than a pixel and draws the kept ones as bands; the pictures must still be the print's.
#include "GcodeRender/GL/OffscreenRenderer.h"
#include "GcodeRender/GL/RenderTarget.h"
#include "GcodeRender/GL/SceneCamera.h"
#include "GcodeRender/GL/SceneDrawList.h"
#include "GcodeRender/GL/SceneRenderer.h"
#include "tests/support/RequiredEnvironment.h"

#include "GLContextTest.h"
#include "JobScenes.h"
#include "TestScenes.h"

#include <gtest/gtest.h>

#include <glm/gtc/constants.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace stratavue {
namespace {

constexpr float towerLayerHeight = 0.05f;

Segment move(glm::vec3 from, glm::vec3 to, SegmentKind kind)
{
    Segment s;
    s.from = from;
    s.to = to;
    s.kind = kind;
    s.feedrate = kind == SegmentKind::travel ? 9000.0f : 1800.0f;
    s.extrusion = kind == SegmentKind::travel ? 0.0f : 0.45f * towerLayerHeight * glm::distance(from, to) / 2.4052818f;
    return s;
}

// Deterministic jitter in [−1, 1].
float jitter(int a, int b)
{
    unsigned h = static_cast<unsigned>(a) * 0x9E3779B9u ^ static_cast<unsigned>(b) * 0x85EBCA6Bu;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return static_cast<float>(h % 2001u) / 1000.0f - 1.0f;
}

// An infill line cut into moves of about 2 mm.
void infillLine(std::vector<Segment>& segments, glm::vec2 from, glm::vec2 to, float z)
{
    const int pieces = std::max(1, static_cast<int>(glm::distance(from, to) / 2.0f));
    for (int p = 0; p < pieces; ++p) {
        const glm::vec2 a = glm::mix(from, to, static_cast<float>(p) / static_cast<float>(pieces));
        const glm::vec2 b = glm::mix(from, to, static_cast<float>(p + 1) / static_cast<float>(pieces));
        segments.push_back(move({a, z}, {b, z}, SegmentKind::infill));
    }
}

// Two 30 mm towers of 0.05 mm layers, beside a 24 × 12 mm block: fuzzy-skin outer walls of 0.5 mm moves,
// an inner wall and sparse infill in 2 mm moves, crossed every layer, under a solid top. 600 layers of about 800 moves:
// more than the scene draws as prisms, so its layers are ribbons, as in a big print.
PrintJob towersJob(int layerCount = 600)
{
    PrintJob job;
    const glm::vec2 centres[2] = {{105.0f, 105.0f}, {145.0f, 105.0f}};
    constexpr float radius = 15.0f;
    for (int l = 0; l < layerCount; ++l) {
        const float z = towerLayerHeight * static_cast<float>(l + 1);
        std::vector<Segment> segments;
        // Sparse infill, crossed every layer, under a solid top of ten layers.
        const float spacing = l >= layerCount - 10 ? 0.45f : 3.0f;
        const glm::vec2 along = l % 2 == 0 ? glm::vec2(1.0f, 0.0f) : glm::vec2(0.0f, 1.0f);
        const glm::vec2 across(along.y, along.x);
        for (int t = 0; t < 2; ++t) {
            const glm::vec2 c = centres[t];
            const auto at = [&](float r, float angle) {
                return glm::vec3(c.x + r * std::cos(angle), c.y + r * std::sin(angle), z);
            };
            constexpr int outer = 190;
            for (int k = 0; k < outer; ++k) {
                const float a0 = glm::two_pi<float>() * static_cast<float>(k) / outer;
                const float a1 = glm::two_pi<float>() * static_cast<float>(k + 1) / outer;
                segments.push_back(move(at(radius + 0.1f * jitter(l, k + t * 1000), a0),
                                        at(radius + 0.1f * jitter(l, (k + 1) % outer + t * 1000), a1),
                                        SegmentKind::perimeterOuter));
            }
            segments.push_back(move(at(radius, 0.0f), at(radius - 0.45f, 0.0f), SegmentKind::travel));
            constexpr int inner = 64;
            for (int k = 0; k < inner; ++k) {
                segments.push_back(move(at(radius - 0.45f, glm::two_pi<float>() * static_cast<float>(k) / inner),
                                        at(radius - 0.45f, glm::two_pi<float>() * static_cast<float>(k + 1) / inner),
                                        SegmentKind::perimeterInner));
            }
            for (float offset = -13.5f; offset <= 13.5f; offset += spacing) {
                const float half = std::sqrt((radius - 0.9f) * (radius - 0.9f) - offset * offset);
                infillLine(segments, glm::vec2(c) + across * offset - along * half,
                           glm::vec2(c) + across * offset + along * half, z);
            }
        }
        // The box: one wall loop of 1 mm moves.
        const float low = 113.0f;
        const float high = 137.0f;
        const glm::vec3 corners[4] = {{low, 70.0f, z}, {high, 70.0f, z}, {high, 82.0f, z}, {low, 82.0f, z}};
        for (int side = 0; side < 4; ++side) {
            const glm::vec3 from = corners[side];
            const glm::vec3 to = corners[(side + 1) % 4];
            const int pieces = static_cast<int>(glm::distance(from, to));
            for (int p = 0; p < pieces; ++p) {
                segments.push_back(move(glm::mix(from, to, static_cast<float>(p) / static_cast<float>(pieces)),
                                        glm::mix(from, to, static_cast<float>(p + 1) / static_cast<float>(pieces)),
                                        SegmentKind::perimeterOuter));
            }
        }
        for (float y = 70.9f; y <= 81.1f; y += spacing) {
            infillLine(segments, {113.9f, y}, {136.1f, y}, z);
        }
        for (const Segment& s : segments) {
            if (s.kind != SegmentKind::travel) {
                job.bounds.expand(s.from);
                job.bounds.expand(s.to);
            }
        }
        Layer layer;
        layer.id = l;
        layer.z = z;
        layer.segments = SegmentList(std::move(segments));
        job.layers.push_back(std::move(layer));
    }
    job.layerHeight = towerLayerHeight;
    job.durationSource = PrintJob::DurationSource::slicer;
    return job;
}

const std::shared_ptr<PrintJobScene>& towers()
{
    static const std::shared_ptr<PrintJobScene> scene = test::sceneOf(towersJob());
    return scene;
}

bool near(QRgb a, QRgb b, int tolerance)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// True when `pixel` is within the tolerance of a pixel of `other` at most one pixel away from (x, y): bands
// stand for layers finer than a pixel, so an edge may move by that much.
bool matchesNearby(QRgb pixel, const QImage& other, int x, int y, int tolerance)
{
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            const int ox = std::clamp(x + dx, 0, other.width() - 1);
            const int oy = std::clamp(y + dy, 0, other.height() - 1);
            if (near(pixel, other.pixel(ox, oy), tolerance)) {
                return true;
            }
        }
    }
    return false;
}

// Pixels of the print (the filament's hue) in either picture, and how many of them differ beyond the
// tolerance from every pixel of the other picture around them.
struct Difference {
    int printPixels = 0;
    int differing = 0;
    double share() const { return printPixels > 0 ? static_cast<double>(differing) / printPixels : 1.0; }
};

Difference compare(const QImage& a, const QImage& b, const RenderColor& filament)
{
    constexpr int tolerance = 24; // of 255, per channel
    Difference result;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb pa = a.pixel(x, y);
            const QRgb pb = b.pixel(x, y);
            if (!test::hasHueOf(pa, filament) && !test::hasHueOf(pb, filament)) {
                continue;
            }
            ++result.printPixels;
            const bool same = matchesNearby(pa, b, x, y, tolerance) && matchesNearby(pb, a, x, y, tolerance);
            result.differing += same ? 0 : 1;
        }
    }
    return result;
}

SceneCamera defaultView(const PrintJobScene& scene)
{
    return SceneCamera::threeQuarter(scene.cameraTargetPosition(), scene.framingDistance());
}

TEST(LevelOfDetail, ThePictureAtRestIsTheEveryLayerPicture)
{
    auto renderer = test::makeOffscreen(QSize(640, 480));
    if (renderer == nullptr) {
        STRATAVUE_SKIP_WITHOUT_ENVIRONMENT("no OpenGL 3.3 core context on this machine");
    }
    const auto& scene = towers();
    scene->showAllLayers();
    const RenderColor filament = scene->studio().filamentColor;
    SceneCamera close = defaultView(*scene);
    close.distance *= 0.3f;
    struct Case {
        const char* name;
        SceneCamera camera;
        bool thinned; // whether layers are left out at this distance
    };
    const Case cases[] = {{"default framing", defaultView(*scene), true}, {"zoomed in close", close, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        renderer->setLevelOfDetail(false);
        const QImage every = renderer->render(scene, c.camera).copy();
        EXPECT_EQ(renderer->lastStats().sparseItems, 0u);
        renderer->setLevelOfDetail(true);
        const QImage atRest = renderer->render(scene, c.camera).copy();
        EXPECT_EQ(renderer->lastStats().sparseItems > 0, c.thinned) << renderer->lastStats().sparseItems;
        const Difference difference = compare(every, atRest, filament);
        EXPECT_GT(difference.printPixels, 640 * 480 / 50);
        EXPECT_LE(difference.share(), 0.02) << difference.differing << " of " << difference.printPixels;
        std::printf("%s: %d of %d print pixels differ\n", c.name, difference.differing, difference.printPixels);
        std::string name = c.name;
        std::replace(name.begin(), name.end(), ' ', '-');
        test::saveArtifact(atRest, "towers-at-rest-" + name);
        test::saveArtifact(every, "towers-every-layer-" + name);
    }
}

TEST(LevelOfDetail, TheMovingFrameCoversWhatTheFullFrameCovers)
{
    auto renderer = test::makeOffscreen(QSize(640, 480));
    if (renderer == nullptr) {
        STRATAVUE_SKIP_WITHOUT_ENVIRONMENT("no OpenGL 3.3 core context on this machine");
    }
    const auto& scene = towers();
    scene->showAllLayers();
    const RenderColor filament = scene->studio().filamentColor;
    const glm::vec3 target = scene->cameraTargetPosition();
    const float distance = scene->framingDistance();
    struct Case {
        const char* name;
        SceneCamera camera;
    };
    const Case cases[] = {
        {"front", SceneCamera::looking(target, {0.0f, 0.05f, 1.0f}, distance * 0.6f)},
        {"side", SceneCamera::looking(target, {1.0f, 0.05f, 0.0f}, distance * 0.6f)},
        {"above", SceneCamera::looking(target, {0.0f, 1.0f, 0.02f}, distance * 0.6f)},
        {"three-quarter", defaultView(*scene)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        renderer->setInteractive(false);
        renderer->setLevelOfDetail(false);
        const QImage full = renderer->render(scene, c.camera).copy();
        renderer->setLevelOfDetail(true);
        const QImage atRest = renderer->render(scene, c.camera).copy();
        renderer->setInteractive(true);
        const QImage moving = renderer->render(scene, c.camera).copy();
        EXPECT_GT(renderer->lastStats().sparseItems, 0u); // layers were left out
        renderer->setInteractive(false);
        const int fullCover = test::pixelsWithHueOf(full, filament);
        const int movingCover = test::pixelsWithHueOf(moving, filament);
        ASSERT_GT(fullCover, 640 * 480 / 100);
        EXPECT_NEAR(static_cast<double>(movingCover) / fullCover, 1.0, 0.10) << movingCover << " against " << fullCover;
        const std::string name = c.name;
        test::saveArtifact(moving, "towers-moving-" + name);
        test::saveArtifact(atRest, "towers-at-rest-" + name);
        test::saveArtifact(full, "towers-every-layer-" + name);
    }
}

// The resolved picture of `target`, top row first.
QImage readBack(QOpenGLFunctions_3_3_Core& gl, const RenderTarget& target)
{
    QImage image(target.size(), QImage::Format_RGBA8888);
    gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, target.resolvedFramebuffer());
    gl.glReadBuffer(GL_COLOR_ATTACHMENT0);
    gl.glPixelStorei(GL_PACK_ALIGNMENT, 4);
    gl.glReadPixels(0, 0, image.width(), image.height(), GL_RGBA, GL_UNSIGNED_BYTE, image.bits());
    gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    return image.mirrored();
}

class SlicedFrame : public test::GLContextTest {};

TEST_F(SlicedFrame, BuiltInSlicesItIsThePictureDrawnAtOnce)
{
    const auto& scene = towers();
    scene->showAllLayers();
    SceneRenderer renderer;
    RenderTarget target(*gl, QSize(320, 240));
    SceneDrawList list;
    const SceneCamera camera = defaultView(*scene);
    renderer.render(list.update(scene), camera, target.size(), target.drawFramebuffer());
    RenderStats stats = renderer.lastStats();
    target.resolve(stats);
    const QImage atOnce = readBack(*gl, target);
    ASSERT_TRUE(stats.shadowMapUsed);

    // After a layer step and back, the shadow map is drawn again within the slices.
    scene->showLayer(static_cast<std::int64_t>(scene->layerCount()) - 2, 1.0);
    renderer.render(list.update(scene), camera, target.size(), target.drawFramebuffer());
    scene->showAllLayers();
    renderer.beginFrame(list.update(scene), camera, target.size(), target.drawFramebuffer());
    EXPECT_TRUE(renderer.frameInProgress());
    int slices = 1;
    while (!renderer.continueFrame(std::chrono::milliseconds(1))) {
        // Between slices the context draws elsewhere, as a view presenting its last picture does.
        gl->glBindFramebuffer(GL_FRAMEBUFFER, 0);
        gl->glUseProgram(0);
        gl->glDisable(GL_DEPTH_TEST);
        gl->glEnable(GL_BLEND);
        ASSERT_LT(++slices, 100000);
    }
    EXPECT_FALSE(renderer.frameInProgress());
    EXPECT_GT(slices, 2);
    stats = renderer.lastStats();
    EXPECT_TRUE(stats.shadowMapRedrawn);
    target.resolve(stats);
    const QImage sliced = readBack(*gl, target);
    int differing = 0;
    for (int y = 0; y < atOnce.height(); ++y) {
        for (int x = 0; x < atOnce.width(); ++x) {
            differing += near(atOnce.pixel(x, y), sliced.pixel(x, y), 2) ? 0 : 1;
        }
    }
    EXPECT_EQ(differing, 0);

    // A frame dropped half way leaves nothing behind: the next one drawn at once is the same picture.
    scene->showLayer(10, 0.5);
    renderer.beginFrame(list.update(scene), camera, target.size(), target.drawFramebuffer());
    renderer.continueFrame(std::chrono::milliseconds(1));
    scene->showAllLayers();
    renderer.render(list.update(scene), camera, target.size(), target.drawFramebuffer());
    EXPECT_FALSE(renderer.frameInProgress());
    stats = renderer.lastStats();
    target.resolve(stats);
    EXPECT_EQ(readBack(*gl, target), atOnce);
}

} // namespace
} // namespace stratavue
