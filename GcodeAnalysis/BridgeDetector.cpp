/*
 * Looks for extrusion that crosses open space for longer than the profile's maximumBridgeLength.
 * Segments typed as bridge are measured first, straight against the base. On layers that do not
 * stand on the bed, a second pass takes the spans OverhangDetector reports, leaves out the typed
 * ones, and measures the rest against the base with its holes filled and its edge grown. Both
 * passes append to one list, so typed bridges come first.
 */
#include "GcodeAnalysis/BridgeDetector.h"

#include "GcodeAnalysis/DetectorGeometry.h"
#include "GcodeAnalysis/OverhangDetector.h"

#include <algorithm>
#include <limits>

namespace stratavue {

namespace {

// With a limit of 10 mm, a run of 15 mm is still a warning and one of 15.1 mm is critical. The box
// is flat, both corners at the layer's height.
Risk bridgeRisk(const LayerExamination& examination, std::size_t index, double unsupported, double limit)
{
    const Segment& segment = examination.layer.segments.span()[index];
    const float z = toFloat(examination.layer.z);
    BoundingBox bounds;
    bounds.min = glm::vec3(std::min(segment.from.x, segment.to.x), std::min(segment.from.y, segment.to.y), z);
    bounds.max = glm::vec3(std::max(segment.from.x, segment.to.x), std::max(segment.from.y, segment.to.y), z);
    return layerRisk(RiskKind::bridge, unsupported > 1.5 * limit ? Severity::critical : Severity::warning,
                     examination.index, bounds, {SegmentRef(examination.index, static_cast<std::int64_t>(index))},
                     segment.sourceLine, unsupported, limit);
}

} // namespace

std::vector<Risk> BridgeDetector::examine(const LayerExamination& examination, const AnalysisContext& context) const
{
    const auto segments = examination.layer.segments.span();
    if (examination.base == nullptr || segments.empty()) {
        return {};
    }
    const double limit = context.profile.maximumBridgeLength;
    const float resolution = examination.grid.resolution;
    std::vector<Risk> risks;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        if (segments[i].kind != SegmentKind::bridge) {
            continue;
        }
        const double unsupported = unsupportedRunLength(segments[i], *examination.base, resolution);
        if (unsupported > limit) {
            risks.push_back(bridgeRisk(examination, i, unsupported, limit));
        }
    }
    // Not every slicer types its bridges (Cura types none): any other extrusion anchored at both
    // ends across a gap is a bridge too, measured over what holds its ends (the filled base).
    if (examination.isFirstLayer()) {
        return risks;
    }
    const LayerBitmap filledBase = examination.base->filledHoles(std::numeric_limits<double>::infinity());
    // Nothing reaches more than one cell past the filled base, so there is no gap to search for
    // spans.
    if (examination.structure.isCoveredBy(filledBase.dilated(1))) {
        return risks;
    }
    const int margin = OverhangDetector::supportMargin(representativeLineWidth(segments), resolution);
    const auto bridged =
        OverhangDetector::bridgedBase(segments, filledBase, margin, std::numeric_limits<double>::infinity());
    // Grown by the same margin bridgedBase was given, so cells near each anchor count as held and
    // only the stretch between them is measured.
    const LayerBitmap held = filledBase.dilated(margin);
    for (const auto index : bridged.spans) {
        // The first pass has measured this one already; going on could report it twice.
        if (segments[std::size_t(index)].kind == SegmentKind::bridge) {
            continue;
        }
        const double unsupported = unsupportedRunLength(segments[std::size_t(index)], held, resolution);
        if (unsupported > limit) {
            risks.push_back(bridgeRisk(examination, std::size_t(index), unsupported, limit));
        }
    }
    return risks;
}

} // namespace stratavue
