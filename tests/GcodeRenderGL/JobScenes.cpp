/*
 * Builds synthetic print jobs, loads them into a scene and compares the rendered frames with
 * colours worked out on the CPU. The job functions stack their layers from the plate upwards, in
 * print millimetres, and widen job.bounds from a layer's segments before those are moved into the
 * layer. sceneOf() turns such a job into a loaded scene, and checkDrawnPrint() projects chosen
 * print points to pixels to see what was drawn there. Colour sums run in linear light and return
 * to 8-bit sRGB only at the end. The roughness of the walls comes from a hash instead of a random
 * generator, so a job is the same in every run.
 */
#include "JobScenes.h"

#include "GcodeRender/GL/SceneRenderer.h"
#include "GcodeRender/GL/SrgbColor.h"

#include "TestScenes.h"
#include "tests/support/JobFactory.h"

#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>
#include <glm/gtc/constants.hpp>
#include <vector>

namespace stratavue::test {

namespace {

// Travel moves get the higher feedrate and extrude nothing; other kinds extrude in proportion to
// their length, so the 100 mm purge line gets 0.033 × 100 = 3.3.
Segment move(glm::vec3 from, glm::vec3 to, SegmentKind kind)
{
    const bool travel = kind == SegmentKind::travel;
    return moveBetween(from, to, kind, travel ? 9000.0f : 2400.0f, travel ? 0.0f : 0.033f * glm::distance(from, to));
}

void square(std::vector<Segment>& segments, float inset, float z, SegmentKind kind)
{
    const float low = 115.0f + inset;
    const float high = 135.0f - inset;
    const glm::vec3 corners[4] = {
        {low, 95.0f + inset, z}, {high, 95.0f + inset, z}, {high, 115.0f - inset, z}, {low, 115.0f - inset, z}};
    for (int k = 0; k < 4; ++k) {
        segments.push_back(move(corners[k], corners[(k + 1) % 4], kind));
    }
}

// Lit sums can exceed 1, so the encoded value is clamped before it is scaled; QColor accepts only
// 0 to 255.
int byte(float linear) { return static_cast<int>(std::lround(std::clamp(linearToSrgb(linear), 0.0f, 1.0f) * 255.0f)); }

glm::vec3 linear(const RenderColor& color)
{
    return {srgbToLinear(color.red), srgbToLinear(color.green), srgbToLinear(color.blue)};
}

glm::vec3 linear(QColor color)
{
    return {srgbToLinear(static_cast<float>(color.red()) / 255.0f),
            srgbToLinear(static_cast<float>(color.green()) / 255.0f),
            srgbToLinear(static_cast<float>(color.blue()) / 255.0f)};
}

QColor encoded(glm::vec3 color) { return QColor(byte(color.r), byte(color.g), byte(color.b)); }

} // namespace

// Makes a cube around (125, 105) whose layer l lies at 0.2 × (l + 1), so 100 layers reach z = 20.
// The bounds follow the centres of the paths: x runs from 115.225 to 134.775 and z starts at 0.2,
// not at 0.
PrintJob cubeJob(int layerCount)
{
    PrintJob job;
    for (int l = 0; l < layerCount; ++l) {
        const float z = 0.2f * static_cast<float>(l + 1);
        std::vector<Segment> segments;
        if (l == 0) {
            // The purge line that slicers' start code draws along the front edge before the print.
            segments.push_back(move({0.0f, -3.0f, z}, {100.0f, -3.0f, z}, SegmentKind::unknown));
            segments.push_back(move({100.0f, -3.0f, z}, {115.225f, 95.225f, z}, SegmentKind::travel));
        }
        square(segments, 0.225f, z, SegmentKind::perimeterOuter);
        square(segments, 0.675f, z, SegmentKind::perimeterInner);
        // The first four and last five layers are solid. With 100 layers those are 0 to 3 and 95
        // to 99; with nine or fewer every layer is solid.
        const bool solid = l < 4 || l >= layerCount - 5;
        const float step = solid ? 0.45f : 3.0f;
        const float low = 116.1f;
        const float high = 133.9f;
        segments.push_back(move({115.225f, 95.225f, z}, {low, 96.1f, z}, SegmentKind::travel));
        int line = 0;
        // Lines alternate direction to form one zigzag. At a step of 3 they lie at y = 96.1, 99.1,
        // 102.1, 105.1, 108.1 and 111.1; the next, 114.1, would pass the limit.
        for (float y = 96.1f; y <= 113.9f; y += step, ++line) {
            const bool forward = line % 2 == 0;
            segments.push_back(move({forward ? low : high, y, z}, {forward ? high : low, y, z}, SegmentKind::infill));
            const float next = y + step;
            // The connector runs along the edge where the line just ended. It is left out after
            // the last line, where it would stick out of the infill area.
            if (next <= 113.9f) {
                const float x = forward ? high : low;
                segments.push_back(move({x, y, z}, {x, next, z}, SegmentKind::infill));
            }
        }
        // Rises to the next layer's height above the start of its outer loop. The end point is
        // copied into move()'s parameter before push_back() can reallocate the vector it came
        // from.
        segments.push_back(move(segments.back().to, {115.225f, 95.225f, z + 0.2f}, SegmentKind::travel));
        for (Segment& s : segments) {
            // Like a slicer's reader, the bounds hold the print's own moves, not the purge line.
            if (s.kind != SegmentKind::travel && s.kind != SegmentKind::unknown) {
                job.bounds.expand(s.from);
                job.bounds.expand(s.to);
            }
        }
        // The segments are given away here, so the loop over them for the bounds has to come
        // first.
        job.layers.push_back(layerAt(l, z, std::move(segments)));
    }
    job.layerHeight = 0.2;
    job.durationSource = PrintJob::DurationSource::slicer;
    return job;
}

namespace {

// Shared by towersJob(), deckJob() and openBoxJob(): it sets their layer spacing and also enters
// the extrusion of each towerMove().
constexpr float towerLayerHeight = 0.05f;

Segment towerMove(glm::vec3 from, glm::vec3 to, SegmentKind kind)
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
    // Unsigned arithmetic wraps by definition, so the same pair gives the same value on every run.
    // Callers rely on this when two neighbouring moves compute their shared point separately.
    unsigned h = static_cast<unsigned>(a) * 0x9E3779B9u ^ static_cast<unsigned>(b) * 0x85EBCA6Bu;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    // The remainder lies in 0 to 2000, which maps 0 to −1, 1000 to 0 and 2000 to 1.
    return static_cast<float>(h % 2001u) / 1000.0f - 1.0f;
}

// An infill line cut into moves of about 2 mm.
void infillLine(std::vector<Segment>& segments, glm::vec2 from, glm::vec2 to, float z)
{
    // The count is rounded down, so pieces come out at 2 mm or a little longer: 38.2 mm gives 19
    // pieces of about 2.01 mm. A line shorter than 4 mm stays one move, and the minimum of one
    // avoids dividing by zero.
    const int pieces = std::max(1, static_cast<int>(glm::distance(from, to) / 2.0f));
    for (int p = 0; p < pieces; ++p) {
        // A piece's end is computed with the same fraction as the next piece's start, so
        // consecutive moves meet exactly.
        const glm::vec2 a = glm::mix(from, to, static_cast<float>(p) / static_cast<float>(pieces));
        const glm::vec2 b = glm::mix(from, to, static_cast<float>(p + 1) / static_cast<float>(pieces));
        segments.push_back(towerMove({a, z}, {b, z}, SegmentKind::infill));
    }
}

} // namespace

// Makes two round towers and a low-lying box in front of them. The towers' centres are 40 mm apart
// with a radius of 15, which leaves 10 mm between them; the box ends at y = 82 and the towers
// begin near y = 90.
PrintJob towersJob(int layerCount)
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
        // Swapping the components gives a perpendicular only because `along` is one of the two
        // axis directions.
        const glm::vec2 across(along.y, along.x);
        for (int t = 0; t < 2; ++t) {
            const glm::vec2 c = centres[t];
            const auto at = [&](float r, float angle) {
                return glm::vec3(c.x + r * std::cos(angle), c.y + r * std::sin(angle), z);
            };
            // A circumference of about 94.2 mm in 190 moves makes each roughly 0.5 mm long.
            constexpr int outer = 190;
            for (int k = 0; k < outer; ++k) {
                const float a0 = glm::two_pi<float>() * static_cast<float>(k) / outer;
                const float a1 = glm::two_pi<float>() * static_cast<float>(k + 1) / outer;
                // The radius varies by up to 0.1 mm per point. The index wraps at the last move so
                // that the loop closes on the radius it began with, and t × 1000 keeps the towers'
                // indices apart as long as `outer` stays below 1000.
                segments.push_back(towerMove(at(radius + 0.1f * jitter(l, k + t * 1000), a0),
                                             at(radius + 0.1f * jitter(l, (k + 1) % outer + t * 1000), a1),
                                             SegmentKind::perimeterOuter));
            }
            segments.push_back(towerMove(at(radius, 0.0f), at(radius - 0.45f, 0.0f), SegmentKind::travel));
            constexpr int inner = 64;
            for (int k = 0; k < inner; ++k) {
                segments.push_back(
                    towerMove(at(radius - 0.45f, glm::two_pi<float>() * static_cast<float>(k) / inner),
                              at(radius - 0.45f, glm::two_pi<float>() * static_cast<float>(k + 1) / inner),
                              SegmentKind::perimeterInner));
            }
            // The offsets must stay within ±14.1, the radius of the infill area, or the root below
            // would be taken of a negative number.
            for (float offset = -13.5f; offset <= 13.5f; offset += spacing) {
                // Half the chord of that circle at this offset: 13.5 gives √(198.81 − 182.25),
                // about 4.07, so the infill ends along a round edge.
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
            // The sides are 24 and 12 mm long, so cutting off the fraction loses nothing. A side
            // under 1 mm would give no pieces at all.
            const int pieces = static_cast<int>(glm::distance(from, to));
            for (int p = 0; p < pieces; ++p) {
                segments.push_back(towerMove(glm::mix(from, to, static_cast<float>(p) / static_cast<float>(pieces)),
                                             glm::mix(from, to, static_cast<float>(p + 1) / static_cast<float>(pieces)),
                                             SegmentKind::perimeterOuter));
            }
        }
        // The box's infill runs along x in every layer, unlike the towers' crossed lines. At a
        // spacing of 3 it has four lines, at y = 70.9, 73.9, 76.9 and 79.9.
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

namespace {

// One wall loop around a box of the plate at height z, in moves of about 1 mm.
void boxWall(std::vector<Segment>& segments, glm::vec2 low, glm::vec2 high, float z)
{
    const glm::vec3 corners[4] = {{low.x, low.y, z}, {high.x, low.y, z}, {high.x, high.y, z}, {low.x, high.y, z}};
    for (int side = 0; side < 4; ++side) {
        const glm::vec3 from = corners[side];
        const glm::vec3 to = corners[(side + 1) % 4];
        // The minimum of one keeps a side shorter than 1 mm as a single move.
        const int pieces = std::max(1, static_cast<int>(glm::distance(from, to)));
        for (int p = 0; p < pieces; ++p) {
            segments.push_back(towerMove(glm::mix(from, to, static_cast<float>(p) / static_cast<float>(pieces)),
                                         glm::mix(from, to, static_cast<float>(p + 1) / static_cast<float>(pieces)),
                                         SegmentKind::perimeterOuter));
        }
    }
}

// Widens the caller's bounds by every segment, whatever its kind, so lists passed here should hold
// no travel moves that leave the print. The bounds are taken before the segments are moved away.
Layer layerOf(std::vector<Segment> segments, int id, float z, BoundingBox& bounds)
{
    for (const Segment& s : segments) {
        bounds.expand(s.from);
        bounds.expand(s.to);
    }
    Layer layer;
    layer.id = id;
    layer.z = z;
    layer.segments = SegmentList(std::move(segments));
    return layer;
}

} // namespace

// Makes a 10 mm square column 30 mm high, rising through a 40 × 30 mm deck whose top lies at z =
// 20, with separate supports to the left of it. The supports add 66 layers, after l = 5, 11 and so
// on to 395, for 666 in total.
PrintJob deckJob()
{
    PrintJob job;
    constexpr int objectLayers = 600;
    constexpr int deckTop = 399; // its row of the layer grid, 400, is even: the first to go from a thinned frame
    for (int l = 0; l < objectLayers; ++l) {
        const float z = towerLayerHeight * static_cast<float>(l + 1);
        std::vector<Segment> segments;
        boxWall(segments, {120.0f, 100.0f}, {130.0f, 110.0f}, z);
        if (l <= deckTop) {
            boxWall(segments, {110.0f, 90.0f}, {150.0f, 120.0f}, z);
            const float spacing = l == deckTop ? 0.45f : 4.0f;
            for (float y = 90.9f; y <= 119.1f; y += spacing) {
                infillLine(segments, {110.9f, y}, {149.1f, y}, z);
            }
        }
        // The id is the layer's position in the job, not l, because support layers come in
        // between: l = 5 has id 5, the support after it id 6, and l = 6 has id 7.
        job.layers.push_back(layerOf(std::move(segments), static_cast<int>(job.layers.size()), z, job.bounds));
        if (l % 6 == 5 && l < deckTop) {
            // Supports alone, a layer of their own every six object layers, lines across the view from the front.
            std::vector<Segment> support;
            for (float y = 90.5f; y <= 119.5f; y += 1.0f) {
                for (float x = 70.0f; x < 95.0f; x += 2.5f) {
                    support.push_back(towerMove({x, y, z + 0.025f}, {x + 2.5f, y, z + 0.025f}, SegmentKind::support));
                }
            }
            // Half a layer height above the object layer keeps z rising through the list: 0.30,
            // then 0.325 for the support, then 0.35.
            job.layers.push_back(
                layerOf(std::move(support), static_cast<int>(job.layers.size()), z + 0.025f, job.bounds));
        }
    }
    job.layerHeight = towerLayerHeight;
    job.durationSource = PrintJob::DurationSource::slicer;
    return job;
}

// Feeds the job in the order the scene is loaded: the header with the layer height, the layers
// from the bottom up, then the finished job. The middle of the 250 × 210 area is (125, 105), where
// cubeJob() and openBoxJob() centre their shapes.
std::shared_ptr<PrintJobScene> sceneOf(const PrintJob& job)
{
    auto scene = std::make_shared<PrintJobScene>();
    PrintHeader header;
    header.layerHeight = job.layerHeight;
    scene->load(header, glm::vec2(250.0f, 210.0f));
    for (const Layer& layer : job.layers) {
        scene->append(layer);
    }
    scene->finishLoading(job);
    return scene;
}

// Computes the shade of one surface point as ambient light plus a diffuse and a Blinn-Phong
// highlight term per light. Point, normal and eye are in world coordinates, so print points must
// go through contentToWorld() first. It models no shadows.
QColor expectedLit(const SceneMaterial& material, const PrintJobScene& scene, glm::vec3 point, glm::vec3 normal,
                   glm::vec3 eye)
{
    const glm::vec3 albedo = linear(material.baseColor);
    glm::vec3 n = glm::normalize(normal);
    const glm::vec3 v = glm::normalize(eye - point);
    // A two-sided surface seen from behind is lit as if its normal pointed at the viewer.
    if (material.twoSided && glm::dot(n, v) < 0.0f) {
        n = -n;
    }
    // The floor keeps a roughness of 0 from dividing by zero: alpha 0.02 would give a power of
    // 4998, which is then capped at 2048. A roughness of 0.5 gives alpha 0.25 and power 30.
    const float alpha = std::max(material.roughness * material.roughness, 0.02f);
    const float power = std::min(2.0f / (alpha * alpha) - 2.0f, 2048.0f);
    glm::vec3 color = SceneRenderer::ambientIntensity * albedo;
    for (const SceneLight& light : scene.lights()) {
        // Print millimetres have z up; the world has y up with the print's y running towards −z.
        const glm::vec3 d = light.directionToLight;
        const glm::vec3 l = glm::normalize(glm::vec3(d.x, d.z, -d.y));
        const float nDotL = glm::dot(n, l);
        if (nDotL <= 0.0f) {
            continue;
        }
        const glm::vec3 h = glm::normalize(l + v);
        // Schlick's approximation: 0.04 when the half vector faces the viewer, about 0.07 at a
        // cosine of 0.5, and 1 at a grazing angle.
        const float fresnel = 0.04f + 0.96f * std::pow(1.0f - std::max(glm::dot(h, v), 0.0f), 5.0f);
        // The factor (power + 8) / 8 brightens the highlight as it narrows; at power 30 it is
        // 4.75.
        const float specular = fresnel * (power + 8.0f) / 8.0f * std::pow(std::max(glm::dot(n, h), 0.0f), power);
        // What the highlight reflects is taken from the diffuse part, so the two share the
        // incoming light.
        color += light.intensity * SceneRenderer::lightIntensityScale * nDotL *
                 (albedo * (1.0f - fresnel) + glm::vec3(specular));
    }
    return encoded(color);
}

// Mixes in linear light, as the expected zone marker does: white at half opacity over black comes
// out near 188, not 128.
QColor blended(QColor behind, const RenderColor& tint, float opacity)
{
    return encoded(linear(behind) * (1.0f - opacity) + linear(tint) * opacity);
}

int pixelsWithHueOf(const QImage& image, const RenderColor& color)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            count += hasHueOf(image.pixel(x, y), color) ? 1 : 0;
        }
    }
    return count;
}

// Needs a scene this renderer has not drawn yet, since the first frame must upload vertices, and a
// print with a layer 99. `cube` is the print's box in print millimetres. A failed ASSERT ends only
// this function, so the caller carries on. The scene is left showing layer 99 with the focus set.
void checkDrawnPrint(OffscreenRenderer& renderer, const std::shared_ptr<PrintJobScene>& scene, const BoundingBox& cube,
                     const std::string& name)
{
    ASSERT_EQ(renderer.size(), QSize(320, 240));
    ASSERT_TRUE(scene->plate().has_value());
    const QSize size = renderer.size();
    scene->setColorMode(ColorMode::filament);
    scene->showAllLayers();
    const SceneCamera camera = SceneCamera::threeQuarter(scene->cameraTargetPosition(), scene->framingDistance());
    const glm::mat4 toWorld = scene->contentToWorld();
    const auto world = [&](glm::vec3 print) { return glm::vec3(toWorld * glm::vec4(print, 1.0f)); };
    // Projects through `camera`, so the resulting pixels do not apply to the frame taken with
    // `wide`.
    const auto at = [&](glm::vec3 print) { return test::project(camera, size, world(print)); };
    const RenderColor filament = scene->studio().filamentColor;

    // The copy keeps these pixels for the plate and filament checks, which come after the renderer
    // has drawn the wide view.
    const QImage all = renderer.render(scene, camera).copy();
    saveArtifact(all, name + "-all-layers");
    EXPECT_EQ(renderer.lastStats().glErrors, 0u);
    EXPECT_GT(renderer.lastStats().uploadedVertexBytes, 0u);

    // The backdrop in the upper corners, seen from the farthest the view zooms out (6 × the framing
    // distance): from nearer, the three-quarter view looks down onto the far ground there.
    const SceneCamera wide = SceneCamera::threeQuarter(scene->cameraTargetPosition(), 6.0f * scene->framingDistance());
    const QImage& widest = renderer.render(scene, wide);
    saveArtifact(widest, name + "-widest");
    // Moving the camera must not send the geometry again.
    EXPECT_EQ(renderer.lastStats().uploadedVertexBytes + renderer.lastStats().uploadedIndexBytes, 0u);
    const RenderColor& backdrop = scene->studio().backdrop;
    const QColor backdropColor = QColor::fromRgbF(backdrop.red, backdrop.green, backdrop.blue);
    for (const QPoint corner : {QPoint(0, 0), QPoint(size.width() - 1, 0)}) {
        SCOPED_TRACE(corner.x());
        EXPECT_LE(channelDistance(widest.pixel(corner), backdropColor), 2);
    }
    EXPECT_GT(pixelsWithHueOf(widest, filament), 100);

    // The plate beside the print, on the side the key light comes from, in the plate's lit shade.
    const glm::vec3 plateSpot(cube.max.x + 6.0f, cube.center().y, 0.0f);
    const SceneMaterial& plate = scene->materials()[static_cast<std::size_t>(scene->plate()->materialId)];
    const QColor plateShade = expectedLit(plate, *scene, world(plateSpot), {0.0f, 1.0f, 0.0f}, camera.eyePosition());
    EXPECT_LE(channelDistance(all.pixel(at(plateSpot)), plateShade), 6)
        << "plate " << QColor(all.pixel(at(plateSpot))).name().toStdString() << ", expected "
        << plateShade.name().toStdString();

    // The filament where the cube stands: its top, its two walls facing the camera.
    const glm::vec3 centre = cube.center();
    for (const glm::vec3 spot : {glm::vec3(centre.x, centre.y, cube.max.z), glm::vec3(cube.max.x, centre.y, centre.z),
                                 glm::vec3(centre.x, cube.min.y, centre.z)}) {
        SCOPED_TRACE(testing::Message() << spot.x << ", " << spot.y << ", " << spot.z);
        EXPECT_TRUE(hasHueOf(all.pixel(at(spot)), filament)) << QColor(all.pixel(at(spot))).name().toStdString();
    }

    // Fewer layers, less filament; scrubbing changes only what is drawn, never the buffers.
    scene->showLayer(10, 1.0);
    const QImage low = renderer.render(scene, camera).copy();
    saveArtifact(low, name + "-layer-10");
    EXPECT_EQ(renderer.lastStats().uploadedVertexBytes + renderer.lastStats().uploadedIndexBytes, 0u);
    scene->showLayer(99, 1.0);
    const QImage high = renderer.render(scene, camera).copy();
    EXPECT_EQ(renderer.lastStats().uploadedVertexBytes + renderer.lastStats().uploadedIndexBytes, 0u);
    const int lowCount = pixelsWithHueOf(low, filament);
    const int highCount = pixelsWithHueOf(high, filament);
    EXPECT_GT(lowCount, 100);
    // A plain increase would pass with only a few more layers drawn; the factor of two asks for a
    // clear gain in height.
    EXPECT_GT(highCount, lowCount * 2);

    // The zone marker tints a focused box (the cube's upper half) towards its colour.
    BoundingBox focus{{cube.min.x, cube.min.y, centre.z}, cube.max};
    scene->setFocus(focus, std::uint8_t{3});
    ASSERT_TRUE(scene->zoneMarker().has_value());
    const SceneMaterial& marker = scene->materials()[static_cast<std::size_t>(scene->zoneMarker()->materialId)];
    const QImage& marked = renderer.render(scene, camera);
    saveArtifact(marked, name + "-zone-marker");
    EXPECT_EQ(renderer.lastStats().glErrors, 0u);
    for (const glm::vec3 spot :
         {glm::vec3(centre.x, cube.min.y, focus.center().z), glm::vec3(cube.max.x, centre.y, focus.center().z)}) {
        SCOPED_TRACE(testing::Message() << spot.x << ", " << spot.y << ", " << spot.z);
        const QPoint p = at(spot);
        // `high` serves as the background because it has the same camera and layer range as
        // `marked`, leaving the marker as the only difference. The marker's colour enters unlit.
        const QColor expected = blended(QColor(high.pixel(p)), marker.baseColor, marker.opacity);
        EXPECT_LE(channelDistance(marked.pixel(p), expected), 3)
            << QColor(marked.pixel(p)).name().toStdString() << " expected " << expected.name().toStdString();
    }
    // Outside the marker nothing changed.
    EXPECT_LE(channelDistance(marked.pixel(at(plateSpot)), QColor(high.pixel(at(plateSpot)))), 1);
}

} // namespace stratavue::test

namespace stratavue::test {

namespace {

// A closed loop through `points` as moves of `kind`, from the last point back to the first.
void loop(std::vector<Segment>& segments, const std::vector<glm::vec2>& points, float z, SegmentKind kind)
{
    // The modulus leads the last point back to the first; an empty list adds nothing.
    for (std::size_t k = 0; k < points.size(); ++k) {
        segments.push_back(towerMove({points[k], z}, {points[(k + 1) % points.size()], z}, kind));
    }
}

// A square loop of side 2 × half around `centre`, anticlockwise (or clockwise), in moves of about `step`
// mm, each point moved across the wall by up to ±`fuzz` mm.
std::vector<glm::vec2> squareLoop(glm::vec2 centre, float half, float step, float fuzz, bool clockwise, int seed)
{
    const glm::vec2 corners[4] = {centre + glm::vec2(-half, -half), centre + glm::vec2(half, -half),
                                  centre + glm::vec2(half, half), centre + glm::vec2(-half, half)};
    std::vector<glm::vec2> points;
    // Counted per side: half = 19.775 at a step of 0.5 gives 79 pieces, so 316 points in the loop.
    const int pieces = std::max(1, static_cast<int>(2.0f * half / step));
    for (int side = 0; side < 4; ++side) {
        const glm::vec2 from = corners[side];
        const glm::vec2 to = corners[(side + 1) % 4];
        // Turns the side's direction a quarter clockwise, which points outwards because the
        // corners run anticlockwise: the lower side's (1, 0) becomes (0, −1). `half` must not be
        // 0, or there is no direction to normalize.
        const glm::vec2 outward = glm::normalize(glm::vec2(to.y - from.y, from.x - to.x));
        // Stops before the side's end, since the next side starts with that corner.
        for (int p = 0; p < pieces; ++p) {
            const float t = static_cast<float>(p) / static_cast<float>(pieces);
            points.push_back(glm::mix(from, to, t) + outward * (fuzz * jitter(seed, side * pieces + p)));
        }
    }
    // Reversing after the points are made changes the direction and the starting point, but not
    // the outline that the seed gives.
    if (clockwise) {
        std::reverse(points.begin(), points.end());
    }
    return points;
}

// The circular counterpart of squareLoop(), with the fuzz applied along the radius. At least eight
// points are used, however small the circle; a radius of 10.6 at a step of 0.5 gives 133.
std::vector<glm::vec2> circleLoop(glm::vec2 centre, float radius, float step, float fuzz, bool clockwise, int seed)
{
    const int pieces = std::max(8, static_cast<int>(glm::two_pi<float>() * radius / step));
    std::vector<glm::vec2> points;
    for (int p = 0; p < pieces; ++p) {
        const float angle = glm::two_pi<float>() * static_cast<float>(p) / static_cast<float>(pieces);
        const float r = radius + fuzz * jitter(seed, p);
        points.push_back(centre + r * glm::vec2(std::cos(angle), std::sin(angle)));
    }
    if (clockwise) {
        std::reverse(points.begin(), points.end());
    }
    return points;
}

} // namespace

// Makes a 40 mm square box, open at the top and 30 mm high, with a round tube standing on its
// floor. The floor is ten layers, 0.5 mm, and the hollow part starts above it. Outlines facing a
// hollow run clockwise, the outer ones anticlockwise.
PrintJob openBoxJob()
{
    PrintJob job;
    constexpr int layerCount = 600;
    constexpr int floorLayers = 10;
    const glm::vec2 centre(125.0f, 105.0f);
    constexpr float half = 20.0f;
    constexpr float wall = 1.6f;
    constexpr float tube = 10.0f;
    constexpr float fuzz = 0.15f;
    for (int l = 0; l < layerCount; ++l) {
        const float z = towerLayerHeight * static_cast<float>(l + 1);
        std::vector<Segment> segments;
        loop(segments, squareLoop(centre, half - 0.225f, 0.5f, fuzz, false, l), z, SegmentKind::perimeterOuter);
        loop(segments, squareLoop(centre, half - 0.675f, 2.0f, 0.0f, false, l), z, SegmentKind::perimeterInner);
        if (l < floorLayers) {
            const float low = centre.y - half + 0.9f;
            const float high = centre.y + half - 0.9f;
            // Solid floor lines from y = 85.9 to 124.1, 85 of them at a spacing of 0.45.
            for (float y = low; y <= high; y += 0.45f) {
                infillLine(segments, {centre.x - half + 0.9f, y}, {centre.x + half - 0.9f, y}, z);
            }
        } else {
            // The wall's inner face is at 20 − 1.6 = 18.4 from the centre, so its two lines lie at
            // 19.075 and 18.625, mirroring the outer face's 19.325 and 19.775.
            loop(segments, squareLoop(centre, half - wall + 0.675f, 2.0f, 0.0f, true, l), z,
                 SegmentKind::perimeterInner);
            // The fuzzed loops use seeds 7000 apart, more than the 600 layers, so no two of them
            // share a seed and their roughness differs. Loops with a fuzz of 0 ignore the seed.
            loop(segments, squareLoop(centre, half - wall + 0.225f, 0.5f, fuzz, true, l + 7000), z,
                 SegmentKind::perimeterOuter);
            // The solid infill between the faces' inner walls, along each side.
            const float mid = half - wall * 0.5f;
            for (int side = 0; side < 4; ++side) {
                const glm::vec2 a = centre + mid * glm::vec2(side % 2 == 0 ? -1.0f : 1.0f, side < 2 ? -1.0f : 1.0f);
                const glm::vec2 b = side % 2 == 0 ? glm::vec2(centre.x + mid, a.y) : glm::vec2(a.x, centre.y - mid);
                infillLine(segments, a, b, z);
            }
            loop(segments, circleLoop(centre, tube + 0.6f, 0.5f, fuzz, false, l + 14000), z,
                 SegmentKind::perimeterOuter);
            loop(segments, circleLoop(centre, tube, 2.0f, 0.0f, false, l), z, SegmentKind::perimeterInner);
            loop(segments, circleLoop(centre, tube - 0.6f, 0.5f, fuzz, true, l + 21000), z,
                 SegmentKind::perimeterOuter);
        }
        job.layers.push_back(layerOf(std::move(segments), l, z, job.bounds));
    }
    job.layerHeight = towerLayerHeight;
    job.durationSource = PrintJob::DurationSource::slicer;
    return job;
}

} // namespace stratavue::test
