#include "GcodeCore/STLSlicer.h"

#include "GcodeCore/Cancelled.h"
#include "GcodeCore/ParseError.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_reduce.h>

#include <algorithm>
#include <cmath>

namespace stratavue {

namespace {

// Most layers cut together in one parallel batch; also the cancellation interval.
constexpr std::int64_t layersPerBatch = 64;
// Most triangle-in-layer entries gathered for one batch (bounds the batch's index memory).
constexpr std::int64_t entriesPerBatch = std::int64_t(1) << 22;
// Below this many entries a batch is cut on the calling thread: spreading it costs more.
constexpr std::int64_t parallelEntryThreshold = 8'192;

bool isFinite(const glm::vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

bool isFinite(const Triangle& t) { return isFinite(t.a) && isFinite(t.b) && isFinite(t.c); }

// The cut of one triangle by the plane at height z, in 32-bit floats; a vertex on the plane
// counts as above it.
bool cutTriangle(const Triangle& triangle, float z, Segment& segment)
{
    const glm::vec3* corners[4] = {&triangle.a, &triangle.b, &triangle.c, &triangle.a};
    glm::vec3 points[2];
    int crossed = 0;
    for (int edge = 0; edge < 3; ++edge) {
        const glm::vec3& p = *corners[edge];
        const glm::vec3& q = *corners[edge + 1];
        const float rise = q.z - p.z;
        if ((p.z < z) != (q.z < z) && rise != 0.0f) {
            if (crossed == 2) {
                return false;
            }
            const float t = (z - p.z) / rise;
            points[crossed++] = p + (q - p) * t;
        }
    }
    if (crossed != 2) {
        return false;
    }
    const glm::vec3 d = points[1] - points[0];
    if (!((d.x * d.x + d.y * d.y) + d.z * d.z > 1e-12f)) {
        return false;
    }
    segment.from = points[0];
    segment.to = points[1];
    return true;
}

} // namespace

PrintJob STLSlicer::makePrintJob(std::span<const Triangle> triangles, const std::filesystem::path& source,
                                 std::vector<ParseWarning> warnings, const ProgressCallback& onProgress,
                                 std::stop_token stop) const
{
    if (triangles.empty()) {
        throw ParseError::malformedSTL("noTriangles");
    }
    const double layerHeight = configuration.layerHeight;

    // Triangles with a non-finite corner take no part: they would poison the bounds and
    // the integer layer arithmetic.
    const BoundingBox bounds = tbb::parallel_reduce(
        tbb::blocked_range<std::size_t>(0, triangles.size(), 16'384), BoundingBox::empty(),
        [&](const tbb::blocked_range<std::size_t>& range, BoundingBox box) {
            for (std::size_t i = range.begin(); i != range.end(); ++i) {
                const Triangle& triangle = triangles[i];
                if (isFinite(triangle)) {
                    box.expand(triangle.a);
                    box.expand(triangle.b);
                    box.expand(triangle.c);
                }
            }
            return box;
        },
        [](BoundingBox left, const BoundingBox& right) {
            if (!right.isEmpty()) {
                left.expand(right.min);
                left.expand(right.max);
            }
            return left;
        });
    const float bottom = bounds.min.z;
    const float height = bounds.max.z - bounds.min.z;
    if (!std::isfinite(height) || !(layerHeight > 0.0)) {
        throw ParseError::malformedSTL("degenerateBounds");
    }
    const double slabs = double(height) / layerHeight;
    if (!(slabs <= double(maximumLayerCount))) {
        throw ParseError::malformedSTL("tooManyLayers");
    }
    const std::int64_t layerCount = std::max<std::int64_t>(1, std::int64_t(slabs));

    // First and last slab each triangle can reach; a triangle crossing the plane of slab k
    // always has first ≤ k ≤ last. Skipped triangles get an empty range.
    const std::size_t triangleCount = triangles.size();
    std::vector<std::int32_t> first(triangleCount);
    std::vector<std::int32_t> last(triangleCount);
    std::vector<std::int64_t> perSlab(std::size_t(layerCount) + 1, 0); // difference array, then counts
    std::vector<std::uint32_t> startingAt(std::size_t(layerCount) + 1, 0);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, triangleCount, 16'384), [&](const tbb::blocked_range<std::size_t>& range) {
        for (std::size_t i = range.begin(); i != range.end(); ++i) {
            const Triangle& triangle = triangles[i];
            if (!isFinite(triangle)) {
                first[i] = std::int32_t(layerCount);
                last[i] = -1;
                continue;
            }
            const double low = double(triangle.minimumZ() - bottom) / layerHeight;
            const double high = double(triangle.maximumZ() - bottom) / layerHeight;
            const auto lo = std::int32_t(std::min<double>(std::max(low, 0.0), double(layerCount - 1)));
            const auto hi = std::int32_t(std::min<double>(std::max(high, 0.0), double(layerCount - 1)));
            first[i] = std::min(lo, hi);
            last[i] = hi;
        }
    });
    for (std::size_t i = 0; i < triangleCount; ++i) {
        if (last[i] >= 0) {
            ++perSlab[std::size_t(first[i])];
            --perSlab[std::size_t(last[i]) + 1];
            ++startingAt[std::size_t(first[i])];
        }
    }
    for (std::size_t k = 1; k < perSlab.size(); ++k) {
        perSlab[k] += perSlab[k - 1];
    }
    // Triangles ordered by first slab (ascending index within a slab): a counting sort.
    std::vector<std::uint32_t> groupStart(std::size_t(layerCount) + 1, 0);
    for (std::size_t k = 0; k < std::size_t(layerCount); ++k) {
        groupStart[k + 1] = groupStart[k] + startingAt[k];
    }
    std::vector<std::uint32_t> byFirstSlab(groupStart.back());
    {
        std::vector<std::uint32_t> fill(groupStart.begin(), groupStart.end() - 1);
        for (std::size_t i = 0; i < triangleCount; ++i) {
            if (last[i] >= 0) {
                byFirstSlab[fill[std::size_t(first[i])]++] = std::uint32_t(i);
            }
        }
    }

    if (onProgress) {
        onProgress(ParseProgress{ParseProgress::HeaderReady{PrintHeader{{}, {}, FilamentInfo{}, layerHeight}}});
    }

    const std::int64_t maximumSegments = configuration.maximumSegments;
    // Triangle-in-slab visits allowed: a real model stops at the segment limit long before;
    // slivers that reach many slabs but never cut would otherwise cost without bound.
    const std::int64_t workBudget =
        2 * std::clamp<std::int64_t>(maximumSegments, 0, std::int64_t(1) << 40) + 4 * std::int64_t(triangleCount) + entriesPerBatch;
    std::int64_t work = 0;

    std::vector<Layer> layers;
    layers.reserve(std::size_t(layerCount));
    std::vector<std::uint32_t> active; // triangles reaching the batch, ascending index
    std::vector<std::uint32_t> arrivals;
    std::vector<std::uint32_t> merged;
    std::vector<std::uint32_t> entries;
    std::vector<std::int64_t> entryStart;
    std::vector<std::vector<Segment>> batchSegments;
    std::vector<Seconds> batchDurations; // Layer::duration of each slab, summed in segment order
    Seconds elapsed{0.0};
    std::int64_t segmentTotal = 0;
    bool limitReached = false;

    for (std::int64_t k0 = 0; k0 < layerCount && !limitReached;) {
        if (stop.stop_requested()) {
            throw Cancelled();
        }
        std::int64_t k1 = k0 + 1;
        std::int64_t batchEntries = perSlab[std::size_t(k0)];
        while (k1 < layerCount && k1 - k0 < layersPerBatch
               && batchEntries + perSlab[std::size_t(k1)] <= entriesPerBatch) {
            batchEntries += perSlab[std::size_t(k1)];
            ++k1;
        }
        work += batchEntries;
        if (work > workBudget) {
            throw ParseError::malformedSTL("tooComplex");
        }

        // The active list: drop triangles below the batch, merge in those that start in it.
        std::erase_if(active, [&](std::uint32_t i) { return last[i] < k0; });
        arrivals.assign(byFirstSlab.begin() + groupStart[std::size_t(k0)],
                        byFirstSlab.begin() + groupStart[std::size_t(k1)]);
        std::sort(arrivals.begin(), arrivals.end());
        merged.resize(active.size() + arrivals.size());
        std::merge(active.begin(), active.end(), arrivals.begin(), arrivals.end(), merged.begin());
        active.swap(merged);

        // Per-slab lists of the batch, each in ascending triangle order.
        const auto batchSize = std::size_t(k1 - k0);
        entryStart.assign(batchSize + 1, 0);
        for (std::size_t j = 0; j < batchSize; ++j) {
            entryStart[j + 1] = entryStart[j] + perSlab[std::size_t(k0) + j];
        }
        entries.resize(std::size_t(entryStart.back()));
        std::vector<std::int64_t> fill(entryStart.begin(), entryStart.end() - 1);
        for (const std::uint32_t i : active) {
            const std::int64_t from = std::max<std::int64_t>(first[i], k0);
            const std::int64_t to = std::min<std::int64_t>(last[i], k1 - 1);
            for (std::int64_t k = from; k <= to; ++k) {
                entries[std::size_t(fill[std::size_t(k - k0)]++)] = i;
            }
        }

        batchSegments.resize(batchSize);
        batchDurations.resize(batchSize);
        // No slab cuts more than it takes to pass the limit on its own: one slab crossed by a
        // huge number of triangles stops there instead of holding them all.
        const auto slabCap =
            std::size_t(std::clamp<std::int64_t>(maximumSegments - segmentTotal, 0, std::int64_t(1) << 40) + 1);
        const auto cutSlab = [&](std::size_t j) {
            const double planeHeight = double(bottom) + (double(k0 + std::int64_t(j)) + 0.5) * layerHeight;
            const auto z = float(planeHeight);
            std::vector<Segment>& segments = batchSegments[j];
            segments.clear();
            segments.reserve(std::min(std::size_t(entryStart[j + 1] - entryStart[j]), slabCap));
            Segment segment;
            segment.kind = SegmentKind::perimeterOuter;
            segment.feedrate = configuration.nominalFeedrate;
            segment.extrusion = 0.0f;
            segment.tool = 0;
            segment.lineWidth = Segment::defaultLineWidth;
            segment.sourceLine = 0;
            Seconds duration{0.0};
            for (auto e = entryStart[j]; e < entryStart[j + 1] && segments.size() < slabCap; ++e) {
                if (cutTriangle(triangles[entries[std::size_t(e)]], z, segment)) {
                    segments.push_back(segment);
                    duration += segment.duration();
                }
            }
            batchDurations[j] = duration;
        };
        if (batchEntries < parallelEntryThreshold) {
            for (std::size_t j = 0; j < batchSize; ++j) {
                cutSlab(j);
            }
        } else {
            tbb::parallel_for(tbb::blocked_range<std::size_t>(0, batchSize), [&](const tbb::blocked_range<std::size_t>& range) {
                for (std::size_t j = range.begin(); j != range.end(); ++j) {
                    cutSlab(j);
                }
            });
        }

        for (std::size_t j = 0; j < batchSize; ++j) {
            const std::int64_t k = k0 + std::int64_t(j);
            Layer layer;
            layer.id = int(k);
            layer.z = double(bottom) + (double(k) + 0.5) * layerHeight;
            layer.segments = SegmentList(std::move(batchSegments[j]));
            batchSegments[j] = {};
            layer.startTime = elapsed;
            elapsed += batchDurations[j];
            segmentTotal += std::int64_t(layer.segments.size());
            if (onProgress) {
                onProgress(ParseProgress{ParseProgress::LayerCompleted{layer}});
            }
            if (!layer.segments.empty()) {
                layer.id = int(layers.size());
                layers.push_back(std::move(layer));
            }
            if (segmentTotal > maximumSegments) {
                limitReached = true;
                break;
            }
        }
        k0 = k1;
    }

    if (layers.empty()) {
        throw ParseError::noPrintableMoves();
    }
    if (limitReached) {
        warnings.push_back(ParseWarning::segmentLimitReached(maximumSegments));
    }
    return PrintJob(source, std::nullopt, std::nullopt, FilamentInfo{}, std::move(layers), bounds, elapsed,
                    PrintJob::DurationSource::computed, layerHeight, 0.0, 0.0, false, std::move(warnings), {0});
}

} // namespace stratavue
