/*
 * Generates indexed triangle meshes for a flat line grid, a rounded rectangle and a rounded box,
 * every call building its result from its arguments alone. The grid turns each line position into
 * a separate quad, the rectangle is a triangle fan around its centre, and the box projects a
 * sampled lattice per face onto its rounded surface. For positive sizes, triangles run
 * counter-clockwise seen from the side their normals point to. Negative sizes and radii count as
 * zero in the two rounded shapes, while the grid skips the lines along a negative extent.
 */
#include "GcodeRender/BuildPlateBuilder.h"

#include "GcodeRender/SceneError.h"

#include <glm/geometric.hpp>
#include <glm/vec2.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace stratavue {

namespace {

constexpr float gridHeight = 0.02f;
constexpr float gridSlack = 0.001f;
constexpr int cornerSteps = 8; // arc steps of a rounded plate corner
constexpr int edgeSteps = 3;   // arc steps of a rounded box edge

// Line positions 0, s, 2s, … up to extent + slack, accumulated by adding s; calls emit for each.
// Throws when the lines would not fit 32-bit indices (which also catches a step too small to advance).
template <typename Emit>
void forEachLine(float extent, float step, Emit&& emit)
{
    // Written as a negation so that a NaN extent also returns here.
    if (!(extent + gridSlack >= 0.0f)) {
        return;
    }
    // Each rectangle takes four vertices, so this many still have indices that fit 32 bits.
    constexpr std::size_t maxRectangles = std::numeric_limits<std::uint32_t>::max() / 4;
    std::size_t count = 0;
    // The slack keeps the last line despite accumulated rounding: ten additions of 0.1f give about
    // 1.0000001, which would miss an extent of 1.
    for (float x = 0.0f; x <= extent + gridSlack; x += step) {
        if (++count > maxRectangles) {
            throw SceneError(SceneError::Code::meshTooLarge);
        }
        emit(x);
        // Far out, a small step rounds away (16777216 + 1 stays 16777216 in float), and the same
        // line would repeat.
        if (x + step == x) {
            throw SceneError(SceneError::Code::meshTooLarge);
        }
    }
}

// The corners must go round the quad in order, counter-clockwise seen from the normal's side, as
// it is split along a–c.
void addQuad(SceneMesh& mesh, glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d, glm::vec3 normal)
{
    const auto base = std::uint32_t(mesh.vertices.size());
    for (const glm::vec3& p : {a, b, c, d}) {
        mesh.vertices.push_back(MeshVertex{p, 0.0f, normal, 0.0f});
    }
    for (std::uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) {
        mesh.indices.push_back(base + k);
    }
}

} // namespace

std::optional<SceneMesh> BuildPlateBuilder::gridMesh(float width, float depth, float step, float halfWidth)
{
    // A step that is not positive would repeat the first line forever.
    if (!(step > 0.0f) || !std::isfinite(step) || !std::isfinite(width) || !std::isfinite(depth)) {
        return std::nullopt;
    }
    SceneMesh mesh;
    const glm::vec3 up(0.0f, 0.0f, 1.0f);
    auto rectangle = [&](float x0, float y0, float x1, float y1) {
        addQuad(mesh, {x0, y0, gridHeight}, {x1, y0, gridHeight}, {x1, y1, gridHeight}, {x0, y1, gridHeight}, up);
        // forEachLine counts one direction only; this check covers the vertices of both together.
        if (mesh.vertices.size() > std::numeric_limits<std::uint32_t>::max() - 4) {
            throw SceneError(SceneError::Code::meshTooLarge);
        }
    };
    // A 250 × 210 plate with step 10 gets 26 + 22 lines, so 192 vertices and 288 indices. Lines on
    // the border reach halfWidth beyond it.
    forEachLine(width, step, [&](float x) { rectangle(x - halfWidth, 0.0f, x + halfWidth, depth); });
    forEachLine(depth, step, [&](float y) { rectangle(0.0f, y - halfWidth, width, y + halfWidth); });
    // Empty only when both extents are below -0.001, since an extent of 0 still gets its line at
    // 0.
    if (mesh.vertices.empty()) {
        return std::nullopt;
    }
    return mesh;
}

MeshPart BuildPlateBuilder::gridPart(const SceneMesh& grid, float width, float depth)
{
    return MeshPart{0, std::int64_t(grid.indices.size()), 0,
                    BoundingBox{glm::vec3(0.0f), glm::vec3(width, depth, gridHeight)}};
}

SceneMesh BuildPlateBuilder::roundedPlane(float width, float depth, float cornerRadius)
{
    const float hx = std::max(width, 0.0f) * 0.5f;
    const float hy = std::max(depth, 0.0f) * 0.5f;
    // At most half the shorter side, so that the arcs can't overlap: 100 × 40 with radius 30 gets
    // 20.
    const float r = std::clamp(cornerRadius, 0.0f, std::min(hx, hy));
    const int steps = r > 0.0f ? cornerSteps : 0;
    const glm::vec3 up(0.0f, 0.0f, 1.0f);

    SceneMesh mesh;
    mesh.vertices.push_back(MeshVertex{glm::vec3(0.0f), 0.0f, up, 0.0f});
    // Corners counter-clockwise from (+x, +y), each an arc of a quarter turn.
    const glm::vec2 centres[4] = {{hx - r, hy - r}, {-(hx - r), hy - r}, {-(hx - r), -(hy - r)}, {hx - r, -(hy - r)}};
    for (int corner = 0; corner < 4; ++corner) {
        for (int j = 0; j <= steps; ++j) {
            // Each arc ends at the angle where the next begins; the straight edge is the gap
            // between their centres.
            const double angle = std::numbers::pi / 2.0 * (double(corner) + (steps > 0 ? double(j) / steps : 0.0));
            const glm::vec2 p = centres[corner] + r * glm::vec2(float(std::cos(angle)), float(std::sin(angle)));
            mesh.vertices.push_back(MeshVertex{glm::vec3(p, 0.0f), 0.0f, up, 0.0f});
        }
    }
    if (steps == 0) {
        // Without rounding the corners are the rectangle's own.
        const glm::vec2 corners[4] = {{hx, hy}, {-hx, hy}, {-hx, -hy}, {hx, -hy}};
        for (int corner = 0; corner < 4; ++corner) {
            mesh.vertices[std::size_t(corner) + 1].position = glm::vec3(corners[corner], 0.0f);
        }
    }
    const auto rim = std::uint32_t(mesh.vertices.size() - 1);
    // The modulo closes the fan: with 36 rim vertices, k = 35 joins vertex 36 to vertex 1.
    for (std::uint32_t k = 0; k < rim; ++k) {
        mesh.indices.insert(mesh.indices.end(), {0u, 1u + k, 1u + (k + 1) % rim});
    }
    return mesh;
}

SceneMesh BuildPlateBuilder::roundedBox(float width, float depth, float height, float cornerRadius)
{
    const glm::vec3 half = glm::max(glm::vec3(width, depth, height), glm::vec3(0.0f)) * 0.5f;
    const float r = std::clamp(cornerRadius, 0.0f, std::min({half.x, half.y, half.z}));
    const glm::vec3 inner = half - glm::vec3(r);

    // Sample positions along one axis: a quarter arc at each end.
    auto samples = [&](int axis) {
        std::vector<float> values;
        for (int j = 0; j <= edgeSteps; ++j) {
            values.push_back(-inner[axis] - r * float(std::cos(std::numbers::pi / 2.0 * j / edgeSteps)));
        }
        // Runs backwards to keep the values ascending, which the winding relies on: half size 10
        // and radius 2 give -10, -9.73, -9, -8, 8, 9, 9.73, 10.
        for (int j = edgeSteps; j >= 0; --j) {
            values.push_back(inner[axis] + r * float(std::cos(std::numbers::pi / 2.0 * j / edgeSteps)));
        }
        return values;
    };
    const std::vector<float> axisSamples[3] = {samples(0), samples(1), samples(2)};

    struct Face {
        int normalAxis;
        float sign;
        int u;
        int v;
    };
    // u and v are ordered so that u × v points along the signed normal (z × y = -x for the second
    // face), letting one index pattern serve all six.
    const Face faces[6] = {{0, 1.0f, 1, 2},  {0, -1.0f, 2, 1}, {1, 1.0f, 2, 0},
                           {1, -1.0f, 0, 2}, {2, 1.0f, 0, 1},  {2, -1.0f, 1, 0}};
    SceneMesh mesh;
    for (const Face& face : faces) {
        const auto& us = axisSamples[face.u];
        const auto& vs = axisSamples[face.v];
        const auto base = std::uint32_t(mesh.vertices.size());
        for (float sv : vs) {
            for (float su : us) {
                glm::vec3 p(0.0f);
                p[face.normalAxis] = face.sign * half[face.normalAxis];
                p[face.u] = su;
                p[face.v] = sv;
                // The nearest point of the inner box: over the flat middle the offset is purely
                // along the face's axis, near an edge or corner it leans outwards.
                const glm::vec3 core = glm::clamp(p, -inner, inner);
                const glm::vec3 offset = p - core;
                const float length = glm::length(offset);
                glm::vec3 normal(0.0f);
                normal[face.normalAxis] = face.sign;
                // With radius 0 the offset is zero, and dividing by its length would give NaN; the
                // face's own normal stays.
                if (length > 0.0f && r > 0.0f) {
                    normal = offset / length;
                }
                // Pulls the sample onto the rounding: with radius 2, an edge offset of (2, 2)
                // becomes (1.41, 1.41). The neighbouring face reaches the same point and normal
                // there, so shading runs on across the seam.
                const glm::vec3 position = r > 0.0f ? core + normal * r : p;
                mesh.vertices.push_back(MeshVertex{position, 0.0f, normal, 0.0f});
            }
        }
        const auto columns = std::uint32_t(us.size());
        for (std::uint32_t j = 0; j + 1 < vs.size(); ++j) {
            // Eight samples a side make 49 cells per face; with radius 0 the outer ones collapse
            // to zero area.
            for (std::uint32_t i = 0; i + 1 < columns; ++i) {
                const std::uint32_t a = base + j * columns + i;
                const std::uint32_t b = a + 1;
                const std::uint32_t c = a + columns + 1;
                const std::uint32_t d = a + columns;
                mesh.indices.insert(mesh.indices.end(), {a, b, c, a, c, d});
            }
        }
    }
    return mesh;
}

} // namespace stratavue
