#pragma once

#include "GcodeCore/SegmentKind.h"

#include <string_view>

namespace stratavue {

// Maps the feature name of a slicer's "TYPE:" or "FEATURE:" comment to a segment kind.
struct FeatureClassifier {
    // The kind named by a feature text (any case); unknown when nothing matches.
    static SegmentKind classify(std::string_view featureText);
    // Whether the feature text (any case) names a wall printed over air: PrusaSlicer's
    // "Overhang perimeter", Bambu Studio's and Orca Slicer's "Overhang wall". Its kind is the
    // outer wall's.
    static bool isOverhangWall(std::string_view featureText);
    // Whether the feature text (any case) names a fill laid solid: top and bottom layers and the
    // solid layers under them ("Solid infill", "Top solid infill", "Internal solid infill", "Top
    // surface", "Bottom surface", Cura's "SKIN", Simplify3D's "Solid layer", ironing). Its kind
    // is infill.
    static bool isSolidFill(std::string_view featureText);
    // Whether an upper-cased, trimmed comment is exactly one of the bare feature names that
    // Simplify3D writes before 4.1 ("OUTER PERIMETER", "INFILL", "PRIME PILLAR", …).
    static bool isBareSimplify3DFeature(std::string_view upperText);
};

} // namespace stratavue
