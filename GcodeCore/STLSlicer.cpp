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

// The box of the triangles whose corners are all finite. The others take no part anywhere:
// they would poison the bounds and the integer layer arithmetic.
BoundingBox finiteBounds(std::span<const Triangle> triangles)
{
    return tbb::parallel_reduce(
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
}

// How many slabs of the layer height the bounds hold (at least one). A height within
// slabHeightTolerance of a whole number of layers counts as that number: a model written in
// 32-bit floats often tops out a hair below its drawn height (1.1999998 for a 1.2 mm plate),
// and its top layer is no less there for it.
std::int64_t slabCount(const BoundingBox& bounds, double layerHeight)
{
    constexpr double slabHeightTolerance = 1e-4; // mm
    const float height = bounds.max.z - bounds.min.z;
    if (!std::isfinite(height) || !(layerHeight > 0.0)) {
        throw ParseError::malformedSTL("degenerateBounds");
    }
    const double slabs = double(height) / layerHeight;
    if (!(slabs <= double(STLSlicer::maximumLayerCount))) {
        throw ParseError::malformedSTL("tooManyLayers");
    }
    const double nearest = std::round(slabs);
    const bool nearlyWhole = std::abs(double(height) - nearest * layerHeight) <= slabHeightTolerance;
    return std::max<std::int64_t>(1, std::int64_t(nearlyWhole ? nearest : slabs));
}

// Which slabs each triangle can reach: a triangle crossing the plane of slab k always has
// first ≤ k ≤ last; a skipped triangle gets an empty range.
struct SlabIndex {
    std::vector<std::int32_t> first;
    std::vector<std::int32_t> last;
    std::vector<std::int64_t> perSlab;      // triangles reaching each slab
    std::vector<std::uint32_t> groupStart;  // where each slab's group starts in byFirstSlab
    std::vector<std::uint32_t> byFirstSlab; // triangles ordered by first slab, ascending within one

    static SlabIndex of(std::span<const Triangle> triangles, float bottom, double layerHeight, std::int64_t layerCount)
    {
        SlabIndex index;
        index.reachOfEachTriangle(triangles, bottom, layerHeight, layerCount);
        index.sortByFirstSlab(layerCount);
        return index;
    }

private:
    void reachOfEachTriangle(std::span<const Triangle> triangles, float bottom, double layerHeight,
                             std::int64_t layerCount)
    {
        first.resize(triangles.size());
        last.resize(triangles.size());
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, triangles.size(), 16'384),
                          [&](const tbb::blocked_range<std::size_t>& range) {
                              for (std::size_t i = range.begin(); i != range.end(); ++i) {
                                  const Triangle& triangle = triangles[i];
                                  if (!isFinite(triangle)) {
                                      first[i] = std::int32_t(layerCount);
                                      last[i] = -1;
                                      continue;
                                  }
                                  const double low = double(triangle.minimumZ() - bottom) / layerHeight;
                                  const double high = double(triangle.maximumZ() - bottom) / layerHeight;
                                  const double top = double(layerCount - 1);
                                  const auto lo = std::int32_t(std::min<double>(std::max(low, 0.0), top));
                                  const auto hi = std::int32_t(std::min<double>(std::max(high, 0.0), top));
                                  first[i] = std::min(lo, hi);
                                  last[i] = hi;
                              }
                          });
    }

    // Per-slab counts from a difference array, then a counting sort by first slab.
    void sortByFirstSlab(std::int64_t layerCount)
    {
        perSlab.assign(std::size_t(layerCount) + 1, 0);
        std::vector<std::uint32_t> startingAt(std::size_t(layerCount) + 1, 0);
        for (std::size_t i = 0; i < first.size(); ++i) {
            if (last[i] >= 0) {
                ++perSlab[std::size_t(first[i])];
                --perSlab[std::size_t(last[i]) + 1];
                ++startingAt[std::size_t(first[i])];
            }
        }
        for (std::size_t k = 1; k < perSlab.size(); ++k) {
            perSlab[k] += perSlab[k - 1];
        }
        groupStart.assign(std::size_t(layerCount) + 1, 0);
        for (std::size_t k = 0; k < std::size_t(layerCount); ++k) {
            groupStart[k + 1] = groupStart[k] + startingAt[k];
        }
        byFirstSlab.resize(groupStart.back());
        std::vector<std::uint32_t> fill(groupStart.begin(), groupStart.end() - 1);
        for (std::size_t i = 0; i < first.size(); ++i) {
            if (last[i] >= 0) {
                byFirstSlab[fill[std::size_t(first[i])]++] = std::uint32_t(i);
            }
        }
    }
};

// 1 without a budget; else the stride of kept slabs that cuts at most about `budget` segments:
// each triangle reaching a slab makes at most one segment there.
std::int64_t keptSlabStride(const SlabIndex& index, std::int64_t layerCount, std::int64_t budget)
{
    if (budget <= 0) {
        return 1;
    }
    std::int64_t reaching = 0;
    for (std::int64_t k = 0; k < layerCount; ++k) {
        reaching += index.perSlab[std::size_t(k)];
    }
    return std::max<std::int64_t>(1, (reaching + budget - 1) / budget);
}

// Cuts the slabs batch by batch, bottom up, into layers, until the last slab or the segment limit.
class SlabCutter {
public:
    SlabCutter(const STLSlicer::Configuration& configuration, std::span<const Triangle> triangles,
               const SlabIndex& index, float bottom, std::int64_t layerCount, std::int64_t keptSlabStride,
               const ProgressCallback& onProgress)
        : configuration_(configuration), triangles_(triangles), index_(index), bottom_(bottom), layerCount_(layerCount),
          keptSlabStride_(keptSlabStride), onProgress_(onProgress)
          // Triangle-in-slab visits allowed: a real model stops at the segment limit long before;
          // slivers that reach many slabs but never cut would otherwise cost without bound.
          ,
          workBudget_(2 * std::clamp<std::int64_t>(configuration.maximumSegments, 0, std::int64_t(1) << 40) +
                      4 * std::int64_t(triangles.size()) + entriesPerBatch)
    {
        layers_.reserve(std::size_t(layerCount));
    }

    void cutAll(const std::stop_token& stop)
    {
        for (std::int64_t k0 = 0; k0 < layerCount_ && !limitReached_;) {
            if (stop.stop_requested()) {
                throw Cancelled();
            }
            const std::int64_t k1 = batchEnd(k0);
            gatherEntries(k0, k1);
            cutBatch(k0, k1);
            appendLayers(k0, k1);
            k0 = k1;
        }
    }

    std::vector<Layer> takeLayers() { return std::move(layers_); }
    Seconds elapsed() const { return elapsed_; }
    bool limitReached() const { return limitReached_; }

private:
    // The end of the batch that starts at slab k0: at most layersPerBatch slabs and
    // entriesPerBatch entries (always one slab); counts its entries against the work budget.
    std::int64_t batchEnd(std::int64_t k0)
    {
        std::int64_t k1 = k0 + 1;
        std::int64_t batchEntries = index_.perSlab[std::size_t(k0)];
        while (k1 < layerCount_ && k1 - k0 < layersPerBatch &&
               batchEntries + index_.perSlab[std::size_t(k1)] <= entriesPerBatch) {
            batchEntries += index_.perSlab[std::size_t(k1)];
            ++k1;
        }
        batchEntries_ = batchEntries;
        work_ += batchEntries;
        if (work_ > workBudget_) {
            throw ParseError::malformedSTL("tooComplex");
        }
        return k1;
    }

    // The per-slab lists of the batch [k0, k1), each in ascending triangle order.
    void gatherEntries(std::int64_t k0, std::int64_t k1)
    {
        // The active list: drop triangles below the batch, merge in those that start in it.
        std::erase_if(active_, [&](std::uint32_t i) { return index_.last[i] < k0; });
        arrivals_.assign(index_.byFirstSlab.begin() + index_.groupStart[std::size_t(k0)],
                         index_.byFirstSlab.begin() + index_.groupStart[std::size_t(k1)]);
        std::sort(arrivals_.begin(), arrivals_.end());
        merged_.resize(active_.size() + arrivals_.size());
        std::merge(active_.begin(), active_.end(), arrivals_.begin(), arrivals_.end(), merged_.begin());
        active_.swap(merged_);

        const auto batchSize = std::size_t(k1 - k0);
        entryStart_.assign(batchSize + 1, 0);
        for (std::size_t j = 0; j < batchSize; ++j) {
            entryStart_[j + 1] = entryStart_[j] + index_.perSlab[std::size_t(k0) + j];
        }
        entries_.resize(std::size_t(entryStart_.back()));
        std::vector<std::int64_t> fill(entryStart_.begin(), entryStart_.end() - 1);
        for (const std::uint32_t i : active_) {
            const std::int64_t from = std::max<std::int64_t>(index_.first[i], k0);
            const std::int64_t to = std::min<std::int64_t>(index_.last[i], k1 - 1);
            for (std::int64_t k = from; k <= to; ++k) {
                entries_[std::size_t(fill[std::size_t(k - k0)]++)] = i;
            }
        }
    }

    double planeHeight(std::int64_t slab) const
    {
        return double(bottom_) + (double(slab) + 0.5) * configuration_.layerHeight;
    }

    // Cuts every slab of the batch [k0, k1), in parallel when the batch is large enough.
    void cutBatch(std::int64_t k0, std::int64_t k1)
    {
        const auto batchSize = std::size_t(k1 - k0);
        batchSegments_.resize(batchSize);
        batchDurations_.resize(batchSize);
        batchHasCut_.assign(batchSize, 0);
        // No slab cuts more than it takes to pass the limit on its own: one slab crossed by a
        // huge number of triangles stops there instead of holding them all.
        const auto slabCap = std::size_t(
            std::clamp<std::int64_t>(configuration_.maximumSegments - segmentTotal_, 0, std::int64_t(1) << 40) + 1);
        if (batchEntries_ < parallelEntryThreshold) {
            for (std::size_t j = 0; j < batchSize; ++j) {
                cutSlab(k0, j, slabCap);
            }
        } else {
            tbb::parallel_for(tbb::blocked_range<std::size_t>(0, batchSize),
                              [&](const tbb::blocked_range<std::size_t>& range) {
                                  for (std::size_t j = range.begin(); j != range.end(); ++j) {
                                      cutSlab(k0, j, slabCap);
                                  }
                              });
        }
    }

    // Cuts slab k0 + j of the batch into at most slabCap segments, with their duration.
    void cutSlab(std::int64_t k0, std::size_t j, std::size_t slabCap)
    {
        const auto z = float(planeHeight(k0 + std::int64_t(j)));
        std::vector<Segment>& segments = batchSegments_[j];
        segments.clear();
        Segment segment;
        if ((k0 + std::int64_t(j)) % keptSlabStride_ != 0) {
            // A thinned-out slab only needs to know whether it makes a layer.
            for (auto e = entryStart_[j]; e < entryStart_[j + 1] && batchHasCut_[j] == 0; ++e) {
                batchHasCut_[j] = cutTriangle(triangles_[entries_[std::size_t(e)]], z, segment) ? 1 : 0;
            }
            batchDurations_[j] = Seconds{0.0};
            return;
        }
        segments.reserve(std::min(std::size_t(entryStart_[j + 1] - entryStart_[j]), slabCap));
        segment.kind = SegmentKind::perimeterOuter;
        segment.feedrate = configuration_.nominalFeedrate;
        segment.extrusion = 0.0f;
        segment.tool = 0;
        segment.lineWidth = Segment::defaultLineWidth;
        segment.sourceLine = 0;
        Seconds duration{0.0};
        for (auto e = entryStart_[j]; e < entryStart_[j + 1] && segments.size() < slabCap; ++e) {
            if (cutTriangle(triangles_[entries_[std::size_t(e)]], z, segment)) {
                segments.push_back(segment);
                duration += segment.duration();
            }
        }
        batchDurations_[j] = duration;
    }

    // Reports every slab of the batch (empty ones included, with their slab index) and keeps
    // the non-empty ones as layers, stopping once the segment limit is passed.
    void appendLayers(std::int64_t k0, std::int64_t k1)
    {
        for (std::size_t j = 0; j < std::size_t(k1 - k0); ++j) {
            const std::int64_t k = k0 + std::int64_t(j);
            Layer layer;
            layer.id = int(k);
            layer.z = planeHeight(k);
            layer.segments = SegmentList(std::move(batchSegments_[j]));
            batchSegments_[j] = {};
            layer.startTime = elapsed_;
            elapsed_ += batchDurations_[j];
            segmentTotal_ += std::int64_t(layer.segments.size());
            if (onProgress_) {
                onProgress_(ParseProgress{ParseProgress::LayerCompleted{layer}});
            }
            if (!layer.segments.empty() || batchHasCut_[j] != 0) {
                layer.id = int(layers_.size());
                layers_.push_back(std::move(layer));
            }
            if (segmentTotal_ > configuration_.maximumSegments) {
                limitReached_ = true;
                return;
            }
        }
    }

    const STLSlicer::Configuration& configuration_;
    std::span<const Triangle> triangles_;
    const SlabIndex& index_;
    float bottom_;
    std::int64_t layerCount_;
    std::int64_t keptSlabStride_; // slabs whose index is a multiple keep their segments
    const ProgressCallback& onProgress_;
    std::int64_t workBudget_;
    std::int64_t work_ = 0;
    std::int64_t batchEntries_ = 0;

    std::vector<std::uint32_t> active_; // triangles reaching the batch, ascending index
    std::vector<std::uint32_t> arrivals_;
    std::vector<std::uint32_t> merged_;
    std::vector<std::uint32_t> entries_;
    std::vector<std::int64_t> entryStart_;
    std::vector<std::vector<Segment>> batchSegments_;
    std::vector<Seconds> batchDurations_; // Layer::duration of each slab, summed in segment order
    std::vector<char> batchHasCut_;       // a thinned-out slab of the batch cuts the model

    std::vector<Layer> layers_;
    Seconds elapsed_{0.0};
    std::int64_t segmentTotal_ = 0;
    bool limitReached_ = false;
};

} // namespace

PrintJob STLSlicer::makePrintJob(std::span<const Triangle> triangles, const std::filesystem::path& source,
                                 std::vector<ParseWarning> warnings, const ProgressCallback& onProgress,
                                 std::stop_token stop) const
{
    if (triangles.empty()) {
        throw ParseError::malformedSTL("noTriangles");
    }
    const double layerHeight = configuration.layerHeight;
    const BoundingBox bounds = finiteBounds(triangles);
    const std::int64_t layerCount = slabCount(bounds, layerHeight);
    const SlabIndex index = SlabIndex::of(triangles, bounds.min.z, layerHeight, layerCount);
    if (onProgress) {
        onProgress(ParseProgress{ParseProgress::HeaderReady{PrintHeader{{}, {}, FilamentInfo{}, layerHeight, {}}}});
    }

    SlabCutter cutter(configuration, triangles, index, bounds.min.z, layerCount,
                      keptSlabStride(index, layerCount, configuration.keptSegmentBudget), onProgress);
    cutter.cutAll(stop);
    std::vector<Layer> layers = cutter.takeLayers();
    if (layers.empty()) {
        throw ParseError::noPrintableMoves();
    }
    if (cutter.limitReached()) {
        warnings.push_back(ParseWarning::segmentLimitReached(configuration.maximumSegments));
    }
    return PrintJob::assembled({
        .source = source,
        .slicer = std::nullopt,
        .printerModel = std::nullopt,
        .printerAliases = {},
        .declaredBed = std::nullopt,
        .filament = FilamentInfo{},
        .layers = std::move(layers),
        .bounds = bounds,
        .partBounds = bounds,
        .estimatedDuration = cutter.elapsed(),
        .durationSource = PrintJob::DurationSource::computed,
        .layerHeight = layerHeight,
        .declaredLimits = {},
        .filamentLength = 0.0,
        .purgeFilamentLength = 0.0,
        .isSpiralVase = false,
        .usedTools = {0},
        .warnings = std::move(warnings),
        .motionEvents = {},
        .limitChanges = {},
        .toolChanges = {},
    });
}

} // namespace stratavue
