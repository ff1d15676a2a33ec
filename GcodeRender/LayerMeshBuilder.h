#pragma once

#include "GcodeCore/BoundingBox.h"
#include "GcodeCore/Segment.h"
#include "GcodeRender/RenderQuality.h"
#include "GcodeRender/SceneMesh.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace stratavue {

// Writes the vertices of one layer: a ribbon or a prism around every drawable segment.
// Pure and thread-safe: meshes can be built on any thread.
struct LayerMeshBuilder {
    RenderQuality quality = RenderQuality::prism;
    float layerHeight = 0.2f;        // mm
    float filamentArea = 2.4052818f; // mm², cross-section of the filament

    // A layer's mesh. The segment at position p of order owns vertices p·n … p·n + n − 1. Its indices
    // are kept nowhere: they follow from the segments a layout keeps and are written where they are
    // drawn from (LayerPartitioner::writeIndices), into a buffer of indexCount() of them.
    struct Built {
        std::vector<MeshVertex> vertices; // written by build(); a plan's stays empty
        std::vector<std::int32_t> order;  // segment index in the layer, per drawable segment, in drawing order
        BoundingBox bounds;               // of every written vertex position
        RenderQuality quality = RenderQuality::prism;
        float infillExtrusion = 0.0f; // mm of filament laid as infill
        bool supportOnly = false;     // every extrusion is support: a layer of supports between the object's

        bool operator==(const Built&) const = default;

        // Room for every drawable segment's triangles, whichever a layout keeps.
        std::size_t indexCount() const { return order.size() * std::size_t(indicesPerSegment(quality)); }
    };

    // True for a segment longer than 1e-6 mm: shorter ones have no direction to draw along.
    static bool isDrawable(const Segment& segment);
    // The drawable segments by index, in drawing order: a plan's order. Pure.
    static std::vector<std::int32_t> drawOrder(std::span<const Segment> segments);
    // None when no segment is longer than 1e-6 mm; throws SceneError for a layer beyond 32-bit indices.
    std::optional<Built> build(std::span<const Segment> segments) const;
    // The same mesh without its vertices (vertices stays empty): order and bounds. A scene keeps this and
    // has the vertices written where they are drawn from (writeVertices).
    std::optional<Built> plan(std::span<const Segment> segments) const;
    // Writes the vertices of `order` (a plan's, made by a builder with the same settings) into `out`,
    // which holds exactly order.size() × verticesPerSegment(quality) vertices. Pure and thread-safe.
    void writeVertices(std::span<const Segment> segments, std::span<const std::int32_t> order,
                       std::span<MeshVertex> out) const;
    // The same vertices as writeVertices with drawOrder(segments), found as it goes: for a writer that
    // keeps only the segments. Writes at most out.size() / verticesPerSegment(quality) segments.
    void writeDrawableVertices(std::span<const Segment> segments, std::span<MeshVertex> out) const;
    // The drawn width of a segment in mm.
    float extrusionWidth(const Segment& segment) const;
};

} // namespace stratavue
