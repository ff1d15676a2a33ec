#pragma once

#include "GcodeAnalysis/BridgeDetector.h"
#include "GcodeAnalysis/DetectorGeometry.h"
#include "GcodeAnalysis/FirstLayerDetector.h"
#include "GcodeAnalysis/FlowDetector.h"
#include "GcodeAnalysis/IslandDetector.h"
#include "GcodeAnalysis/LayerFootprints.h"
#include "GcodeAnalysis/LayerTimeDetector.h"
#include "GcodeAnalysis/OverhangDetector.h"
#include "GcodeAnalysis/SeamDetector.h"
#include "GcodeAnalysis/SpeedSpikeDetector.h"
#include "GcodeAnalysis/ThinWallDetector.h"
#include "GcodeCore/PrintJob.h"

#include <memory>
#include <optional>
#include <vector>

namespace stratavue::testing {

inline Segment segment(glm::vec2 from, glm::vec2 to, SegmentKind kind, float feedrate = 1800.0f,
                       float lineWidth = 0.45f, int sourceLine = 0, float z = 0.2f, float extrusion = 0.1f)
{
    Segment s;
    s.from = glm::vec3(from, z);
    s.to = glm::vec3(to, z);
    s.kind = kind;
    s.feedrate = feedrate;
    s.extrusion = kind == SegmentKind::travel ? 0.0f : extrusion;
    s.lineWidth = lineWidth;
    s.sourceLine = sourceLine;
    return s;
}

inline Layer makeLayer(int id, double z, std::vector<Segment> segments, double startSeconds = 0.0)
{
    Layer layer;
    layer.id = id;
    layer.z = z;
    layer.segments = SegmentList(std::move(segments));
    layer.startTime = Seconds{startSeconds};
    return layer;
}

// A grid with its origin at (0, 0) and 0.1 mm cells.
inline LayerGrid testGrid(int width = 400, int height = 400) { return LayerGrid{glm::vec2(0.0f), 0.1f, width, height}; }

// One layer with the bitmaps a detector is shown, built by the test.
struct ExaminedLayer {
    LayerGrid grid = testGrid();
    int index = 2;
    Layer layer;
    std::optional<Layer> previous;
    LayerBitmap structure{grid};
    std::optional<LayerBitmap> base;
    Seconds duration{10.0};

    LayerExamination view() const
    {
        return LayerExamination{index, layer, duration, previous ? &*previous : nullptr, structure,
                                base ? &*base : nullptr, grid};
    }
};

inline AnalysisContext contextFor(const MaterialProfile& profile, double layerHeight = 0.2, bool degraded = false)
{
    return AnalysisContext{profile, 100, layerHeight, degraded};
}

inline std::vector<std::shared_ptr<const RiskDetector>> allLayerDetectors()
{
    return {std::make_shared<OverhangDetector>(),   std::make_shared<BridgeDetector>(),
            std::make_shared<IslandDetector>(),     std::make_shared<LayerTimeDetector>(),
            std::make_shared<ThinWallDetector>(),   std::make_shared<SeamDetector>(),
            std::make_shared<SpeedSpikeDetector>(), std::make_shared<FlowDetector>(),
            std::make_shared<FirstLayerDetector>()};
}

// Runs every per-layer detector over layers [first, last) of a job the way the engine
// walks a chunk: footprints once per layer, the supporting footprint carried as the next base.
inline std::vector<Risk> examineLayers(const PrintJob& job, const LayerGrid& grid, const AnalysisContext& context,
                                       int first, int last)
{
    const auto detectors = allLayerDetectors();
    std::vector<Risk> risks;
    std::optional<LayerBitmap> base;
    if (first >= 1) {
        base = LayerFootprints(job.layers[std::size_t(first - 1)], grid).supporting;
    }
    for (int i = first; i < last; ++i) {
        const Layer& layer = job.layers[std::size_t(i)];
        LayerFootprints footprints(layer, grid);
        const LayerExamination examination{i,
                                           layer,
                                           job.duration(i),
                                           i > 0 ? &job.layers[std::size_t(i - 1)] : nullptr,
                                           footprints.structure,
                                           i > 0 && base ? &*base : nullptr,
                                           grid};
        for (const auto& detector : detectors) {
            if (detector->isEnabled(context)) {
                auto found = detector->examine(examination, context);
                risks.insert(risks.end(), found.begin(), found.end());
            }
        }
        base = std::move(footprints.supporting);
    }
    return risks;
}

inline LayerGrid gridFor(const PrintJob& job)
{
    return LayerGrid::covering({job.bounds.min.x, job.bounds.min.y}, {job.bounds.max.x, job.bounds.max.y}, 0.1f, 1.0f);
}

// The risk without its random identity, for comparing runs.
inline Risk withoutId(Risk risk)
{
    risk.id = Uuid{};
    return risk;
}

} // namespace stratavue::testing
