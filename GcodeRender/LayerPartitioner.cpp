/*
 * Turns the drawable segments of a layer into coloured runs, triangle indices and mesh parts.
 * layout walks the mesh's order, skips what the filter or the cut hides, gives each kept segment
 * an integer key and closes a run where the key changes; color then turns the run's key into its
 * colour. writeIndices applies the same keep test to the raw segments, so run offsets fit its
 * indices only when both get the same segments, quality, filter and cut. parts trims the runs to a
 * fraction of the visible segments. Nothing is stored between calls.
 */
#include "GcodeRender/LayerPartitioner.h"

#include "GcodeRender/ColorRamp.h"

#include <algorithm>
#include <cmath>

namespace stratavue {

namespace {

// Keys run from 0 to 11, twelve colours in all; color divides by this same number, so key 11
// reaches the ramp at 1.0.
constexpr std::int64_t speedSteps = 11;

std::int64_t speedKey(float feedrate, const FeedrateRange& range)
{
    const float span = range.upperBound - range.lowerBound;
    // Written as a negation so that a NaN span is caught too; a range of a single speed returns 0
    // instead of dividing by zero.
    if (!(span > 0.0f) || !std::isfinite(feedrate)) {
        return 0;
    }
    // Clamped while still a float: converting an out-of-range float to an integer is undefined.
    const float step = (feedrate - range.lowerBound) / span * float(speedSteps) + 0.5f;
    // Also true for NaN, which an infinite range can produce.
    if (!(step >= 0.0f)) {
        return 0;
    }
    // The added 0.5 rounds to the nearest step: in a range of 20 to 130, feedrate 75 gives 55 /
    // 110 × 11 + 0.5 = 6.0, key 6.
    return std::int64_t(std::min(step, float(speedSteps)));
}

// The axis along which a cut keeps a segment by its midpoint.
int cutAxis(const std::optional<SectionCut::Resolved>& cut) { return cut && cut->axis == SectionCut::Axis::y ? 1 : 0; }

// Whether a drawable segment is drawn: the same test for the runs and for the indices they cover.
bool keeps(const Segment& segment, SegmentFilter filter, const std::optional<SectionCut::Resolved>& cut, int axis)
{
    // Only the midpoint is tested, so a segment that crosses the cut is kept or hidden whole.
    return filter.includes(segment.kind) && (!cut || cut->keeps((segment.from[axis] + segment.to[axis]) * 0.5f));
}

// The triangles of the segment whose vertices start at `b`, at `out`.
void writeSegmentIndices(std::uint32_t b, RenderQuality quality, std::uint32_t* out)
{
    // Four vertices, two triangles that share the diagonal from b to b + 2.
    if (quality == RenderQuality::ribbon) {
        out[0] = b;
        out[1] = b + 1;
        out[2] = b + 2;
        out[3] = b;
        out[4] = b + 2;
        out[5] = b + 3;
        return;
    }
    // Vertices b to b + 3 and b + 4 to b + 7 form two rings; each pass joins one side between them
    // with two triangles. The modulo closes the ring: k = 3 writes b+3, b, b+4 and b+3, b+4, b+7.
    // The ends get no triangles.
    for (std::uint32_t k = 0; k < 4; ++k) {
        const std::uint32_t k1 = (k + 1) % 4;
        out[6 * k + 0] = b + k;
        out[6 * k + 1] = b + k1;
        out[6 * k + 2] = b + 4 + k1;
        out[6 * k + 3] = b + k;
        out[6 * k + 4] = b + 4 + k1;
        out[6 * k + 5] = b + 4 + k;
    }
}

template <typename KeyOf>
LayerPartitioner::Layout layoutRuns(const LayerMeshBuilder::Built& built, std::span<const Segment> segments,
                                    const LayerPartitioner::Context& context, KeyOf keyOf)
{
    const std::int64_t indicesPer = indicesPerSegment(built.quality);
    const int axis = cutAxis(context.cut);

    LayerPartitioner::Layout layout;
    layout.bounds = built.bounds;
    std::vector<LayerPartitioner::Run> runs;
    bool hasKey = false;
    std::int64_t currentKey = 0;
    std::int64_t runCount = 0;
    std::int64_t runBegin = 0;
    // Counts indices exactly as writeIndices places them. With 24 indices per segment, kept keys
    // 2, 2, 5 give one run at offset 0 with two segments and one at offset 48 with one.
    std::int64_t write = 0;

    for (const std::int32_t i : built.order) {
        const Segment& segment = segments[std::size_t(i)];
        // A hidden segment takes no indices and does not end a run, so equal keys on both sides of
        // it stay in one run.
        if (!keeps(segment, context.filter, context.cut, axis)) {
            continue;
        }
        const std::int64_t key = keyOf(segment, i);
        // hasKey is needed because 0, the starting value of currentKey, is itself a valid key.
        if (!hasKey || key != currentKey) {
            if (hasKey && runCount > 0) {
                runs.push_back({LayerPartitioner::color(currentKey, context), runBegin, runCount});
            }
            hasKey = true;
            currentKey = key;
            runCount = 0;
            runBegin = write;
        }
        write += indicesPer;
        ++runCount;
        ++layout.visibleSegmentCount;
    }
    // The loop closes a run only when another key arrives, so the last one is closed here.
    if (hasKey && runCount > 0) {
        runs.push_back({LayerPartitioner::color(currentKey, context), runBegin, runCount});
    }
    layout.runs = LayerPartitioner::mergeRuns(std::move(runs));
    return layout;
}

} // namespace

// Gives the key of a single segment. The lambdas in layout compute their keys separately, so a
// change to a mode's keys must be made in both places and in color.
std::int64_t LayerPartitioner::colorKey(const Segment& segment, std::int64_t index, const Context& context)
{
    switch (context.mode) {
    case ColorMode::filament:
        return segment.kind == SegmentKind::travel ? 1 : 0;
    case ColorMode::movement:
        return std::int64_t(segment.kind);
    case ColorMode::speed:
        return speedKey(segment.feedrate, context.speedRange);
    case ColorMode::layer:
        return 0;
    case ColorMode::risk:
        return context.riskOverlay ? context.riskOverlay->level(std::int32_t(context.layerIndex), std::int32_t(index))
                                   : 0;
    case ColorMode::tool:
        return segment.tool;
    }
    return 0;
}

// The key has a meaning only within the mode that produced it; the context must carry that same
// mode.
RenderColor LayerPartitioner::color(std::int64_t key, const Context& context)
{
    const SegmentPalette& palette = context.palette ? *context.palette : SegmentPalette::defaultPalette();
    switch (context.mode) {
    case ColorMode::filament:
        return key == 1 ? palette.color(SegmentKind::travel) : palette.filamentColor;
    case ColorMode::movement:
        return palette.color(allSegmentKinds[std::size_t(std::clamp<std::int64_t>(key, 0, segmentKindCount - 1))]);
    case ColorMode::speed:
        return ColorRamp::viridis(float(key) / float(speedSteps));
    case ColorMode::layer:
        // The last layer gets 1.0, and layer 5 of 11 gets 5 / 10 = 0.5. The lower limit of 1
        // avoids dividing by zero for a single layer.
        return ColorRamp::viridis(float(context.layerIndex) / float(std::max<std::int64_t>(1, context.layerCount - 1)));
    case ColorMode::risk:
        return ColorRamp::riskLevel(std::uint8_t(std::clamp<std::int64_t>(key, 0, 3)));
    case ColorMode::tool:
        // Tools beyond the supplied colours, and negative ones, fall through to a categorical
        // colour.
        if (key >= 0 && key < std::int64_t(context.toolColors.size())) {
            return context.toolColors[std::size_t(key)];
        }
        return ColorRamp::categorical(key);
    }
    return palette.filamentColor;
}

void LayerPartitioner::writeIndices(std::span<const Segment> segments, RenderQuality quality, SegmentFilter filter,
                                    const std::optional<SectionCut::Resolved>& cut, std::span<std::uint32_t> out)
{
    const std::uint32_t n = std::uint32_t(verticesPerSegment(quality));
    const std::size_t indicesPer = std::size_t(indicesPerSegment(quality));
    const int axis = cutAxis(cut);
    std::size_t written = 0;
    std::uint32_t p = 0; // the segment's position among the drawable ones, which owns vertices p·n …
    for (const Segment& segment : segments) {
        // Only whole segments are written: at 24 indices each, room for 100 takes four segments
        // and leaves four zeros.
        if (written + indicesPer > out.size()) {
            break;
        }
        if (!LayerMeshBuilder::isDrawable(segment)) {
            continue;
        }
        if (keeps(segment, filter, cut, axis)) {
            writeSegmentIndices(p * n, quality, out.data() + written);
            written += indicesPer;
        }
        // Hidden segments advance p too, because they still own vertices; otherwise every later
        // triangle would use another segment's vertices.
        ++p;
    }
    // Three equal indices make a triangle without area, so the unused tail draws nothing.
    std::fill(out.begin() + std::ptrdiff_t(written), out.end(), 0u);
}

LayerPartitioner::Layout LayerPartitioner::layout(const LayerMeshBuilder::Built& built,
                                                  std::span<const Segment> segments, const Context& context) const
{
    // The mode is fixed for a layout, so each mode gets its own loop without a per-segment switch.
    switch (context.mode) {
    case ColorMode::filament:
        return layoutRuns(built, segments, context,
                          [](const Segment& s, std::int32_t) -> std::int64_t { return s.kind == SegmentKind::travel; });
    case ColorMode::movement:
        return layoutRuns(built, segments, context,
                          [](const Segment& s, std::int32_t) { return std::int64_t(s.kind); });
    case ColorMode::speed: {
        const FeedrateRange range = context.speedRange;
        return layoutRuns(built, segments, context,
                          [range](const Segment& s, std::int32_t) { return speedKey(s.feedrate, range); });
    }
    case ColorMode::layer:
        return layoutRuns(built, segments, context, [](const Segment&, std::int32_t) { return std::int64_t(0); });
    case ColorMode::risk: {
        // An empty overlay counts as none: every key is 0 and the layer needs no lookups.
        const RiskOverlay* overlay =
            context.riskOverlay && !context.riskOverlay->isEmpty() ? context.riskOverlay : nullptr;
        const auto layerIndex = std::int32_t(context.layerIndex);
        return layoutRuns(built, segments, context, [overlay, layerIndex](const Segment&, std::int32_t i) {
            return overlay ? std::int64_t(overlay->level(layerIndex, i)) : std::int64_t(0);
        });
    }
    case ColorMode::tool:
        return layoutRuns(built, segments, context,
                          [](const Segment& s, std::int32_t) { return std::int64_t(s.tool); });
    }
    return Layout{};
}

std::vector<LayerPartitioner::Run> LayerPartitioner::mergeRuns(std::vector<Run> runs)
{
    if (runs.size() <= maxRuns) {
        return runs;
    }
    // Rounded up so that the limit holds: 200 runs give groups of 3 and 67 merged runs, the last
    // made of two.
    const auto group = std::size_t(std::ceil(double(runs.size()) / double(maxRuns)));
    std::vector<Run> merged;
    merged.reserve((runs.size() + group - 1) / group);
    for (std::size_t first = 0; first < runs.size(); first += group) {
        const std::size_t last = std::min(first + group, runs.size());
        // Runs follow each other without gaps, so the first offset and the summed count cover the
        // whole group.
        Run run{runs[first].color, runs[first].indexOffset, 0};
        std::int64_t longest = -1;
        for (std::size_t k = first; k < last; ++k) {
            run.segmentCount += runs[k].segmentCount;
            // The strict comparison lets the earliest of equally long runs set the colour.
            if (runs[k].segmentCount > longest) {
                longest = runs[k].segmentCount;
                run.color = runs[k].color;
            }
        }
        merged.push_back(run);
    }
    return merged;
}

LayerPartitioner::Parts LayerPartitioner::parts(const Layout& layout, double fraction) const
{
    std::int64_t limit = layout.visibleSegmentCount;
    // Rounds down: 0.55 of 10 visible segments draws 5. A NaN fails this test and draws them all.
    if (fraction < 1.0) {
        limit = std::int64_t(std::max(fraction, 0.0) * double(layout.visibleSegmentCount));
    }
    Parts result;
    if (limit <= 0) {
        return result;
    }
    // This builder's quality must match the layout's, or the index counts will not fit the run
    // offsets.
    const std::int64_t indicesPer = indicesPerSegment(quality);
    result.parts.reserve(layout.runs.size());
    result.colors.reserve(layout.runs.size());
    std::int64_t remaining = limit;
    for (const Run& run : layout.runs) {
        if (remaining <= 0) {
            break;
        }
        // The run that reaches the limit is cut short: runs of 4 and 6 with a limit of 5 give 4
        // and 1.
        const std::int64_t take = std::min(run.segmentCount, remaining);
        // The third value is the part's own position, which pairs it with the colour pushed next.
        result.parts.push_back(MeshPart{run.indexOffset, take * indicesPer, int(result.parts.size()), layout.bounds});
        result.colors.push_back(run.color);
        remaining -= take;
    }
    return result;
}

} // namespace stratavue
