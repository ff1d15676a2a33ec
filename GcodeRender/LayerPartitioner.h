#pragma once

#include "GcodeCore/BoundingBox.h"
#include "GcodeCore/Layer.h"
#include "GcodeCore/Segment.h"
#include "GcodeRender/ColorMode.h"
#include "GcodeRender/LayerMeshBuilder.h"
#include "GcodeRender/RenderColor.h"
#include "GcodeRender/RenderQuality.h"
#include "GcodeRender/RiskOverlay.h"
#include "GcodeRender/SceneMesh.h"
#include "GcodeRender/SectionCut.h"
#include "GcodeRender/SegmentFilter.h"
#include "GcodeRender/SegmentPalette.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace stratavue {

// Decides which segments of a built layer are drawn and in which colour: runs of one colour each, at
// most 96, over the layer's indices in drawing order. The indices themselves depend only on which
// segments the filter and the cut keep, so writeIndices writes them wherever they are needed.
struct LayerPartitioner {
    static constexpr std::size_t maxRuns = 96;

    RenderQuality quality = RenderQuality::prism; // the quality the layer's vertices were written with

    // Everything colours and visibility depend on. The referenced values must outlive the call.
    struct Context {
        ColorMode mode = ColorMode::filament;
        SegmentFilter filter = SegmentFilter::defaultFilter();
        const SegmentPalette* palette = &SegmentPalette::defaultPalette();
        std::int64_t layerIndex = 0;
        std::int64_t layerCount = 1;
        FeedrateRange speedRange{0.0f, 1.0f};
        const RiskOverlay* riskOverlay = nullptr; // none: every level is 0
        std::span<const RenderColor> toolColors;
        std::optional<SectionCut::Resolved> cut;
    };

    // Consecutive indices drawn in one colour.
    struct Run {
        RenderColor color;
        std::int64_t indexOffset = 0; // in indices
        std::int64_t segmentCount = 0;

        bool operator==(const Run&) const = default;
    };

    struct Layout {
        std::vector<Run> runs; // at most 96, in drawing order, without gaps
        std::int64_t visibleSegmentCount = 0;
        BoundingBox bounds; // the layer mesh's bounds

        bool operator==(const Layout&) const = default;
    };

    struct Parts {
        std::vector<MeshPart> parts;
        std::vector<RenderColor> colors; // part n draws in colour n
    };

    // The runs of built's layer for the context, over the indices writeIndices writes for the context's
    // filter and cut.
    Layout layout(const LayerMeshBuilder::Built& built, std::span<const Segment> segments,
                  const Context& context) const;
    // Writes the triangles of the drawable segments (LayerMeshBuilder::isDrawable) that `filter` and `cut`
    // keep, in drawing order, each counted from the vertices a mesh of `quality` gives its segment, then
    // zeros to the end of `out`. Writes at most out.size() / indicesPerSegment(quality) segments. Pure and
    // thread-safe: a renderer may write them straight into its buffer, several layers at once.
    static void writeIndices(std::span<const Segment> segments, RenderQuality quality, SegmentFilter filter,
                             const std::optional<SectionCut::Resolved>& cut, std::span<std::uint32_t> out);
    // The parts that draw the first ⌊fraction × visible⌋ visible segments; costs time in the runs only.
    Parts parts(const Layout& layout, double fraction) const;

    static std::int64_t colorKey(const Segment& segment, std::int64_t index, const Context& context);
    static RenderColor color(std::int64_t key, const Context& context);
    // Groups consecutive runs so that at most 96 remain; a group takes the colour of its longest run.
    static std::vector<Run> mergeRuns(std::vector<Run> runs);
};

} // namespace stratavue
