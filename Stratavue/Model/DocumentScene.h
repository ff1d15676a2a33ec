#pragma once

#include "GcodeCore/BoundingBox.h"
#include "GcodeCore/Layer.h"
#include "GcodeCore/PrintHeader.h"
#include "GcodeCore/PrintJob.h"
#include "GcodeRender/ColorMode.h"
#include "GcodeRender/RenderColor.h"
#include "GcodeRender/RiskOverlay.h"
#include "GcodeRender/SectionCut.h"
#include "GcodeRender/SegmentFilter.h"
#include "GcodeRender/StudioStyle.h"

#include <glm/vec2.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace stratavue {

// The 3D scene of one document as the document, its session and its player see it. Every call
// is made on the GUI thread, except a LayerPreparer, which the loading thread runs over TBB's pool,
// several layers at once.
class DocumentScene {
public:
    // Work for one layer done ahead on the loading thread (a mesh, say), handed to append, its
    // one consumer.
    class PreparedLayer {
    public:
        virtual ~PreparedLayer() = default;
    };
    // Prepares a layer of a stream loaded with the header, given the segment count of every
    // layer up to and including it. Thread-safe (called for several layers at once) and free of
    // scene state; may return null.
    using LayerPreparer = std::function<std::shared_ptr<const PreparedLayer>(
        const PrintHeader& header, const Layer& layer, std::int64_t segmentsThroughLayer)>;

    virtual ~DocumentScene() = default;

    // What the loading thread may run for each layer before append; empty for none.
    virtual LayerPreparer layerPreparer() const { return {}; }

    // Clears the layers and prepares the scene for a print with the header's layer height and
    // filament; the plate keeps its size. May throw (the load then fails).
    virtual void load(const PrintHeader& header) = 0;
    // Adds the next layer of the stream, with what the preparer made of it (or null). May throw.
    virtual void append(const Layer& layer, std::shared_ptr<const PreparedLayer> prepared) = 0;
    // Takes the finished job's bounds (plate placement, framing).
    virtual void finishLoading(const PrintJob& job) = 0;
    // The number of layers the scene holds.
    virtual std::int64_t layerCount() const = 0;

    // Shows the layers below index whole and that layer cut at the fraction of its segments.
    virtual void showLayer(std::int64_t index, double fraction) = 0;
    virtual void setColorMode(ColorMode mode) = 0;
    virtual void setFilter(SegmentFilter filter) = 0;
    virtual void setSectionCut(const SectionCut& cut) = 0;
    virtual void setStudio(const StudioStyle& style) = 0;
    virtual void setRiskOverlay(const RiskOverlay& overlay) = 0;
    // A focus box around the bounds coloured by the level; none or empty bounds remove it.
    virtual void setFocus(std::optional<BoundingBox> bounds, std::optional<std::uint8_t> level) = 0;
    // Ignored when equal to the current size or not positive.
    virtual void setPlateSize(glm::vec2 size) = 0;
    virtual void setToolColors(std::vector<RenderColor> colors) = 0;

    // Feed rates (mm/min) seen while loading, or 0 … 1 when none.
    virtual FeedrateRange speedRange() const = 0;
    virtual std::vector<RenderColor> toolColors() const = 0;

protected:
    DocumentScene() = default;
    DocumentScene(const DocumentScene&) = default;
    DocumentScene& operator=(const DocumentScene&) = default;
};

} // namespace stratavue
