#pragma once

#include "GcodeCore/ParseProgress.h"
#include "GcodeCore/ParseWarning.h"
#include "GcodeCore/PrintJob.h"
#include "GcodeCore/Triangle.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <stop_token>
#include <vector>

namespace stratavue {

// Cuts a triangle model with horizontal planes into layers of outer-perimeter segments,
// so a model can be replayed like a print. Stateless apart from its configuration.
class STLSlicer {
public:
    // The application's values: 0.2 mm layers, 3000 mm/min, 8,000,000 segments.
    struct Configuration {
        double layerHeight = 0.2;        // mm
        float nominalFeedrate = 3000.0f; // mm/min given to every segment
        std::int64_t maximumSegments = 8'000'000;
        // Above 0, only every n-th layer keeps its segments, n chosen so that about this many are
        // cut; the other layers are still found and counted (without segments), so that the job
        // has the whole model's layers and bounds.
        std::int64_t keptSegmentBudget = 0;

        bool operator==(const Configuration&) const = default;
    };

    // A model needing more layers than this fails with malformedSTL("tooManyLayers").
    static constexpr std::int64_t maximumLayerCount = 100'000;

    STLSlicer() = default;
    explicit STLSlicer(Configuration settings) : configuration(settings) {}

    // Slices the triangles on the caller's thread (cutting layers in parallel) and returns the
    // job; reports one HeaderReady, then one LayerCompleted per slab (empty ones included,
    // with their slab index). Throws ParseError (malformedSTL, noPrintableMoves) or Cancelled.
    [[nodiscard]] PrintJob makePrintJob(std::span<const Triangle> triangles, const std::filesystem::path& source,
                                        std::vector<ParseWarning> warnings, const ProgressCallback& onProgress,
                                        std::stop_token stop = {}) const;

    Configuration configuration;
};

} // namespace stratavue
