/*
 * Stands in for a real scene in tests, keeping a log of calls next to the state they leave behind.
 * Loading goes through load, append and finishLoading, which store their arguments in the log; the
 * setters log just their name and keep the value in a public field. Tests read both, and may set
 * the fields beforehand. The const queries answer from those fields and leave no log entry.
 */
#pragma once

#include "Stratavue/Model/DocumentScene.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace stratavue::test {

// A document scene that records every call in order and can be told to fail. GUI thread only.
class RecordingScene final : public DocumentScene {
public:
    // Fields that a call does not use keep their empty values. The entries are built by position,
    // so a field inserted in the middle means changing each braced list below.
    struct Call {
        std::string name;                    // "load", "append", "finishLoading", "showLayer", "setColorMode", …
        std::optional<PrintHeader> header;   // load
        std::optional<Layer> layer;          // append
        bool prepared = false;               // append: the preparer's result came along
        std::shared_ptr<const PrintJob> job; // finishLoading (a copy of the job)
        std::int64_t layerIndex = 0;         // showLayer
        double fraction = 0;                 // showLayer
    };

    // Not cleared by load, unlike the layers, so the log spans several loads.
    std::vector<Call> calls;
    std::vector<Layer> layers; // the layers held since the last load

    // Called before each load and append; throw from it to make the call fail.
    std::function<void(const std::string& name)> beforeCall;
    // When set, the loading thread prepares each layer (counting on it).
    bool preparesLayers = false;

    // From here on, the last value each setter received, or the value shown here if it was not
    // called.
    ColorMode colorMode = ColorMode::filament;
    SegmentFilter filter = SegmentFilter::defaultFilter();
    SectionCut sectionCut;
    StudioStyle studio;
    RiskOverlay riskOverlay;
    std::optional<BoundingBox> focusBounds;
    std::optional<std::uint8_t> focusLevel;
    glm::vec2 plateSize{250.0f, 210.0f};
    std::vector<RenderColor> colors;
    // No method here writes this; a test sets it to choose what speedRange() reports.
    FeedrateRange speeds{0.0f, 1.0f};

    // The names of the calls, in order.
    std::vector<std::string> names() const
    {
        std::vector<std::string> result;
        for (const Call& call : calls)
            result.push_back(call.name);
        return result;
    }

    // Carries no data: append only looks at whether a prepared layer arrived.
    class Marker final : public PreparedLayer {};

    // The flag is read when the preparer is requested, so changing it later does not affect one
    // already handed out. The returned lambda captures nothing, so running it on the loading
    // thread touches no member of the scene.
    LayerPreparer layerPreparer() const override
    {
        if (!preparesLayers)
            return {};
        return [](const PrintHeader&, const Layer&, std::int64_t) -> std::shared_ptr<const PreparedLayer> {
            return std::make_shared<const Marker>();
        };
    }

    void load(const PrintHeader& header) override
    {
        // Runs before anything is changed: if the hook throws, the call is not logged and the
        // layers of the previous load stay.
        if (beforeCall)
            beforeCall("load");
        calls.push_back({"load", header, std::nullopt, false, nullptr, 0, 0});
        layers.clear();
    }

    void append(const Layer& layer, std::shared_ptr<const PreparedLayer> prepared) override
    {
        // As in load, a throw here leaves the log and the layer count as they were.
        if (beforeCall)
            beforeCall("append");
        calls.push_back({"append", std::nullopt, layer, prepared != nullptr, nullptr, 0, 0});
        layers.push_back(layer);
    }

    // Does not run beforeCall, so the hook cannot make this step fail. The job is copied so that
    // the entry stays valid after the caller's job changes or goes away.
    void finishLoading(const PrintJob& job) override
    {
        calls.push_back(
            {"finishLoading", std::nullopt, std::nullopt, false, std::make_shared<const PrintJob>(job), 0, 0});
    }

    std::int64_t layerCount() const override { return std::int64_t(layers.size()); }

    // The index and fraction are logged as received, without clamping to the layers held, so a
    // test sees exactly what the caller asked for.
    void showLayer(std::int64_t index, double fraction) override
    {
        calls.push_back({"showLayer", std::nullopt, std::nullopt, false, nullptr, index, fraction});
    }
    void setColorMode(ColorMode mode) override
    {
        calls.push_back(named("setColorMode"));
        colorMode = mode;
    }
    void setFilter(SegmentFilter value) override
    {
        calls.push_back(named("setFilter"));
        filter = value;
    }
    void setSectionCut(const SectionCut& cut) override
    {
        calls.push_back(named("setSectionCut"));
        sectionCut = cut;
    }
    void setStudio(const StudioStyle& style) override
    {
        calls.push_back(named("setStudio"));
        studio = style;
    }
    void setRiskOverlay(const RiskOverlay& overlay) override
    {
        calls.push_back(named("setRiskOverlay"));
        riskOverlay = overlay;
    }
    void setFocus(std::optional<BoundingBox> bounds, std::optional<std::uint8_t> level) override
    {
        calls.push_back(named("setFocus"));
        focusBounds = bounds;
        focusLevel = level;
    }
    void setPlateSize(glm::vec2 size) override
    {
        // Logged before the check, so a rejected size still shows up as a call: {0, 0} adds an
        // entry while plateSize stays 250 x 210.
        calls.push_back(named("setPlateSize"));
        if (size != plateSize && size.x > 0 && size.y > 0)
            plateSize = size;
    }
    void setToolColors(std::vector<RenderColor> value) override
    {
        calls.push_back(named("setToolColors"));
        colors = std::move(value);
    }

    FeedrateRange speedRange() const override { return speeds; }
    std::vector<RenderColor> toolColors() const override { return colors; }

private:
    // Entry for the setters, whose value is found in the matching field instead. Two calls to one
    // setter therefore give two entries but only the last value.
    static Call named(std::string name) { return {std::move(name), std::nullopt, std::nullopt, false, nullptr, 0, 0}; }
};

} // namespace stratavue::test
