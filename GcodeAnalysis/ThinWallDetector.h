#pragma once

#include "GcodeAnalysis/RiskDetector.h"

#include <optional>

namespace stratavue {

// Long features (5 mm or more) whose mean width (area over length, the length along the
// feature's box diagonal) is below two line widths: an information, and critical where the
// feature is one line narrower than the nozzle standing on such lines too slender to hold.
class ThinWallDetector final : public RiskDetector {
public:
    // A wall fixed at its foot and free at its top buckles as one twice as tall held at both
    // ends; walls are designed to an effective height of at most 27 times their thickness
    // (masonry's slenderness limit), so a free-standing one to half that.
    static constexpr double slendernessLimit = 27.0 / 2.0;

    // How tall the stack of lines narrower than the nozzle across the box stands under this
    // layer, from the top of the last layer below that lays a wider line there, or nothing (or the
    // bed), to this layer's height; the walk down ends once the stack is taller than enough.
    static double singleLineHeight(const LayerExamination& examination, const BoundingBox& box, double nozzleDiameter,
                                   double enough);
    // Whether a wall one line wide stands taller than its slenderness allows.
    static bool standsTooSlender(double height, double lineWidth);

    RiskKind kind() const override { return RiskKind::thinWall; }
    bool isEnabled(const AnalysisContext&) const override { return true; }
    std::vector<Risk> examine(const LayerExamination& examination, const AnalysisContext& context) const override;

private:
    // The critical for a thin feature one line narrower than the nozzle standing too slender:
    // its measure the line's width, its limit the nozzle's (the file's, else the commonest).
    static std::optional<Risk> slenderSingleLine(const LayerExamination& examination, const AnalysisContext& context,
                                                 const BoundingBox& bounds);
};

} // namespace stratavue
