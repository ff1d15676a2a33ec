/*
 * Gives player tests made-up jobs and scenes that draw nothing but remember what they were told.
 * RecordingScene turns each player call into a value in one ordered list, which a test reads whole
 * or filters by kind. RecordingDocumentScene is the same recorder behind the document's scene
 * interface: it passes the player's calls on to an inner RecordingScene and only counts the layers
 * appended to it.
 */
#pragma once

#include "GcodeCore/PrintJob.h"
#include "Stratavue/Model/DocumentScene.h"
#include "Stratavue/Player/PlayerScene.h"

#include "tests/support/TemporarySettings.h"
#include "tests/support/TestApplication.h"

#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace stratavue::test {

// One layer of a made-up print: its start time, height and segments.
struct LayerPlan {
    // Taken as seconds; makeJob() keeps the plans in the order given and sorts neither by time nor
    // by height.
    double startTime = 0.0;
    double z = 0.2;
    std::vector<Segment> segments;
};

// A print job from layer plans; bounds from the segments.
std::shared_ptr<const PrintJob> makeJob(const std::vector<LayerPlan>& layers, double estimatedDuration);
// `count` layers of `segmentsPerLayer` extruding segments each, evenly spread over the duration.
std::shared_ptr<const PrintJob> evenJob(int count, int segmentsPerLayer, double estimatedDuration);
// An extruding segment along x at height z.
Segment segment(float fromX, float toX, float z, float feedrate = 3000.0f, float extrusion = 1.0f,
                std::int32_t sourceLine = 0);

// A scene that records every call the player makes.
class RecordingScene final : public PlayerScene {
public:
    // Gives the two arguments of showLayer() a type of their own, and the comparison lets a test
    // match a whole call at once.
    struct ShowLayer {
        std::int64_t index = 0;
        double fraction = 0.0;
        bool operator==(const ShowLayer&) const = default;
    };
    // Has no comparison operator, so tests compare bounds and level separately.
    struct Focus {
        std::optional<BoundingBox> bounds;
        std::optional<std::uint8_t> level;
    };
    using Call = std::variant<ShowLayer, ColorMode, StudioStyle, SegmentFilter, SectionCut, std::vector<RenderColor>,
                              RiskOverlay, glm::vec2, Focus>;

    // Each override stores its argument as the alternative of `Call` with that type. A new setter
    // needs an argument type of its own, or a wrapper like Focus, because callsOf() tells calls
    // apart by type alone.
    void showLayer(std::int64_t index, double fraction) override { calls.push_back(ShowLayer{index, fraction}); }
    void setColorMode(ColorMode mode) override { calls.push_back(mode); }
    void setStudio(const StudioStyle& style) override { calls.push_back(style); }
    void setFilter(SegmentFilter filter) override { calls.push_back(filter); }
    void setSectionCut(const SectionCut& cut) override { calls.push_back(cut); }
    void setToolColors(std::vector<RenderColor> colors) override { calls.push_back(std::move(colors)); }
    void setRiskOverlay(RiskOverlay overlay) override { calls.push_back(std::move(overlay)); }
    void setPlateSize(glm::vec2 size) override { calls.push_back(size); }
    void setFocus(std::optional<BoundingBox> bounds, std::optional<std::uint8_t> level) override
    {
        calls.push_back(Focus{bounds, level});
    }

    // The calls of one kind, in order.
    template <typename T>
    std::vector<T> callsOf() const
    {
        // `T` must be exactly one of the alternatives of `Call`, otherwise std::get_if does not
        // compile. The result holds copies and is empty when no such call was made.
        std::vector<T> found;
        for (const Call& call : calls) {
            if (const T* value = std::get_if<T>(&call)) {
                found.push_back(*value);
            }
        }
        return found;
    }

    // Grows in call order across all kinds; nothing here clears it, so a test that cares only
    // about later calls has to clear it or remember the size.
    std::vector<Call> calls;
};

// A document scene that keeps no layers and records the player's calls.
class RecordingDocumentScene final : public DocumentScene {
public:
    void load(const PrintHeader&) override {}
    void append(const Layer&, std::shared_ptr<const PreparedLayer>) override { ++layers; }
    void finishLoading(const PrintJob&) override {}
    std::int64_t layerCount() const override { return layers; }
    void showLayer(std::int64_t index, double fraction) override { player.showLayer(index, fraction); }
    void setColorMode(ColorMode mode) override { player.setColorMode(mode); }
    void setFilter(SegmentFilter filter) override { player.setFilter(filter); }
    void setSectionCut(const SectionCut& cut) override { player.setSectionCut(cut); }
    void setStudio(const StudioStyle& style) override { player.setStudio(style); }
    void setRiskOverlay(const RiskOverlay& overlay) override { player.setRiskOverlay(overlay); }
    void setFocus(std::optional<BoundingBox> bounds, std::optional<std::uint8_t> level) override
    {
        player.setFocus(bounds, level);
    }
    void setPlateSize(glm::vec2 size) override { player.setPlateSize(size); }
    void setToolColors(std::vector<RenderColor> colors) override { player.setToolColors(std::move(colors)); }
    // This range and the empty tool colors below are fixed answers; neither appended layers nor
    // setToolColors() change them.
    FeedrateRange speedRange() const override { return {0.0f, 1.0f}; }
    std::vector<RenderColor> toolColors() const override { return {}; }

    RecordingScene player;
    // Raised by append(); load() does not reset it.
    std::int64_t layers = 0;
};

} // namespace stratavue::test
