#pragma once

#include "GcodeCore/BoundingBox.h"
#include "GcodeCore/SegmentList.h"
#include "GcodeRender/LayerPartitioner.h"
#include "GcodeRender/RenderColor.h"
#include "GcodeRender/RenderQuality.h"
#include "GcodeRender/RiskOverlay.h"
#include "GcodeRender/SectionCut.h"
#include "GcodeRender/SegmentFilter.h"
#include "GcodeRender/SegmentPalette.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <vector>

namespace stratavue {

// New layouts of a scene's shown layers, made away from the scene. The job owns all it reads (the
// layers' shared segments, copies of the palette, risk overlay and tool colours), so it may run on any
// thread while the scene keeps drawing its current layouts, changes on, or goes. PrintJobScene makes
// it; its result goes back to PrintJobScene::adoptLayouts on the scene's thread.
class SceneLayoutJob {
public:
    // The new layout of one layer, with the stamps its layer had when the job was made.
    struct LayerLayout {
        std::size_t position = 0; // in the scene's layers
        std::uint64_t meshVersion = 0;
        std::uint64_t indexVersion = 0;
        LayerPartitioner::Layout layout; // over the indices the result's filter and cut keep
    };
    struct Result {
        std::uint64_t generation = 0; // the job's, which the scene checks it still waits for
        std::int64_t layerCount = 1;  // scene-wide values the layouts were made with
        FeedrateRange speedRange{0.0f, 1.0f};
        SegmentFilter filter = SegmentFilter::defaultFilter();
        std::optional<SectionCut::Resolved> cut;
        std::vector<LayerLayout> layers;
    };

    // Lays the layers out, using all cores; none once `stop` is requested or the scene has dropped
    // the job (a later change, another job loaded, the scene gone). Any thread; may run more than once.
    [[nodiscard]] std::optional<Result> run(std::stop_token stop = {}) const;

    std::uint64_t generation() const { return generation_; }
    // The number of layers laid out.
    std::size_t layerCount() const { return inputs_.size(); }

private:
    friend class PrintJobScene;

    struct Input {
        std::size_t position = 0;
        SegmentList segments;
        BoundingBox bounds;
        RenderQuality quality = RenderQuality::prism;
        std::uint64_t meshVersion = 0;
        std::uint64_t indexVersion = 0;
    };

    SceneLayoutJob() = default;

    std::uint64_t generation_ = 0;
    std::stop_token dropped_; // requested by the scene when it no longer waits for this job
    SegmentPalette palette_;
    RiskOverlay riskOverlay_;
    std::vector<RenderColor> toolColors_;
    LayerPartitioner::Context context_; // its palette, overlay and tool colours are pointed at the copies above in run
    std::vector<Input> inputs_;
};

} // namespace stratavue
