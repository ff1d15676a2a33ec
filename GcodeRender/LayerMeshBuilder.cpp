#include "GcodeRender/LayerMeshBuilder.h"

#include "GcodeRender/SceneError.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace stratavue {

namespace {

constexpr float degenerateLength = 1e-6f;

struct Frame {
    glm::vec3 side;
    glm::vec3 up;
};

Frame frameOf(const glm::vec3& from, const glm::vec3& to)
{
    const glm::vec3 dir = glm::normalize(to - from);
    const float h = std::sqrt(dir.x * dir.x + dir.y * dir.y);
    const glm::vec3 side = h > 1e-5f ? glm::vec3(-dir.y / h, dir.x / h, 0.0f) : glm::vec3(1.0f, 0.0f, 0.0f);
    return Frame{side, glm::cross(side, dir)};
}

} // namespace

float LayerMeshBuilder::extrusionWidth(const Segment& segment) const
{
    if (segment.kind == SegmentKind::travel) {
        return 0.12f;
    }
    if (segment.extrusion > 0.0f && layerHeight > 0.0f) {
        const float w = filamentArea * segment.extrusion / (layerHeight * segment.length());
        if (!std::isfinite(w)) {
            return 0.15f;
        }
        return std::clamp(w, 0.15f, 2.0f);
    }
    if (!std::isfinite(segment.lineWidth)) {
        return 0.12f;
    }
    return std::clamp(segment.lineWidth, 0.15f, 2.0f);
}

namespace {

// Whether a segment, when its layer is drawn as a band standing for the layers below it, reaches down
// over them: the print's outside surfaces (outer walls, support, skirt, tower, and everything of a file
// that does not tell its features). Infill, inner walls and bridges lie behind those walls or are flat
// surfaces; kept as flat ribbons they cost no more to draw than the layer itself.
float lowerEdgeOf(const Segment& segment)
{
    switch (segment.kind) {
    case SegmentKind::perimeterOuter:
    case SegmentKind::support:
    case SegmentKind::skirt:
    case SegmentKind::primeTower:
    case SegmentKind::unknown:
        return 1.0f;
    default:
        return 0.0f;
    }
}

// The vertices of one segment at `out` (4 or 8 of them).
void writeSegment(const Segment& segment, float halfWidth, float halfHeight, RenderQuality quality, MeshVertex* out)
{
    const Frame frame = frameOf(segment.from, segment.to);
    const float lowerEdge = lowerEdgeOf(segment);
    if (quality == RenderQuality::ribbon) {
        const glm::vec3 o = frame.side * halfWidth;
        const glm::vec3 up(0.0f, 0.0f, 1.0f);
        out[0] = MeshVertex{segment.from + o, 0.0f, up, 0.0f};
        // The edge on one side is the lower one: a band tilts the ribbon so that it covers its height.
        out[1] = MeshVertex{segment.from - o, lowerEdge, up, 0.0f};
        out[2] = MeshVertex{segment.to - o, lowerEdge, up, 0.0f};
        out[3] = MeshVertex{segment.to + o, 0.0f, up, 0.0f};
        return;
    }
    const glm::vec3 directions[4] = {frame.side, frame.up, -frame.side, -frame.up};
    const float scales[4] = {halfWidth, halfHeight, halfWidth, halfHeight};
    for (int k = 0; k < 4; ++k) {
        const float lower = directions[k].z < -0.5f ? lowerEdge : 0.0f; // the corner under the segment
        out[k] = MeshVertex{segment.from + directions[k] * scales[k], lower, directions[k], 0.0f};
        out[4 + k] = MeshVertex{segment.to + directions[k] * scales[k], lower, directions[k], 0.0f};
    }
}

} // namespace

bool LayerMeshBuilder::isDrawable(const Segment& segment) { return segment.length() > degenerateLength; }

std::vector<std::int32_t> LayerMeshBuilder::drawOrder(std::span<const Segment> segments)
{
    // Counted first, so that the order a scene keeps for the layer's life has no spare capacity.
    std::size_t drawable = 0;
    for (const Segment& segment : segments) {
        drawable += isDrawable(segment) ? 1 : 0;
    }
    std::vector<std::int32_t> order;
    order.reserve(drawable);
    for (std::size_t i = 0; i < segments.size(); ++i) {
        if (isDrawable(segments[i])) {
            order.push_back(std::int32_t(i));
        }
    }
    return order;
}

std::optional<LayerMeshBuilder::Built> LayerMeshBuilder::plan(std::span<const Segment> segments) const
{
    if (segments.size() > std::size_t(std::numeric_limits<std::int32_t>::max())) {
        throw SceneError(SceneError::Code::meshTooLarge);
    }
    Built built;
    built.order = drawOrder(segments);
    const std::size_t drawable = built.order.size();
    if (drawable == 0) {
        return std::nullopt;
    }
    const std::size_t n = std::size_t(verticesPerSegment(quality));
    if (drawable * n > std::size_t(std::numeric_limits<std::uint32_t>::max())) {
        throw SceneError(SceneError::Code::meshTooLarge);
    }

    built.quality = quality;

    // The bounds are those of the vertices writeVertices will write, computed here one segment at a
    // time in a small scratch block rather than from a stored copy.
    constexpr float big = std::numeric_limits<float>::max();
    glm::vec3 lo(big);
    glm::vec3 hi(-big);
    const float halfHeight = std::max(layerHeight, 0.05f) * 0.5f;
    MeshVertex scratch[8];
    bool supportSeen = false;
    bool otherSeen = false;
    for (const std::int32_t i : built.order) {
        const Segment& segment = segments[std::size_t(i)];
        if (segment.kind == SegmentKind::infill) {
            built.infillExtrusion += std::max(segment.extrusion, 0.0f);
        }
        supportSeen = supportSeen || segment.kind == SegmentKind::support;
        otherSeen = otherSeen || (isExtrusion(segment.kind) && segment.kind != SegmentKind::support);
        writeSegment(segment, extrusionWidth(segment) * 0.5f, halfHeight, quality, scratch);
        for (std::size_t v = 0; v < n; ++v) {
            lo = glm::min(lo, scratch[v].position);
            hi = glm::max(hi, scratch[v].position);
        }
    }
    built.bounds = BoundingBox{lo, hi};
    built.supportOnly = supportSeen && !otherSeen;
    return built;
}

void LayerMeshBuilder::writeVertices(std::span<const Segment> segments, std::span<const std::int32_t> order,
                                     std::span<MeshVertex> out) const
{
    const std::size_t n = std::size_t(verticesPerSegment(quality));
    const std::size_t count = std::min(order.size(), out.size() / n);
    const float halfHeight = std::max(layerHeight, 0.05f) * 0.5f;
    for (std::size_t p = 0; p < count; ++p) {
        const Segment& segment = segments[std::size_t(order[p])];
        writeSegment(segment, extrusionWidth(segment) * 0.5f, halfHeight, quality, out.data() + p * n);
    }
}

void LayerMeshBuilder::writeDrawableVertices(std::span<const Segment> segments, std::span<MeshVertex> out) const
{
    const std::size_t n = std::size_t(verticesPerSegment(quality));
    const float halfHeight = std::max(layerHeight, 0.05f) * 0.5f;
    std::size_t p = 0;
    for (const Segment& segment : segments) {
        if ((p + 1) * n > out.size()) {
            break;
        }
        if (isDrawable(segment)) {
            writeSegment(segment, extrusionWidth(segment) * 0.5f, halfHeight, quality, out.data() + p * n);
            ++p;
        }
    }
}

std::optional<LayerMeshBuilder::Built> LayerMeshBuilder::build(std::span<const Segment> segments) const
{
    std::optional<Built> built = plan(segments);
    if (built) {
        built->vertices.resize(built->order.size() * std::size_t(verticesPerSegment(quality)));
        writeVertices(segments, built->order, built->vertices);
    }
    return built;
}

} // namespace stratavue
