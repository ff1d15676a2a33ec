/*
 * Declares the inspector's texts as functions. The list macro hands its keys to
 * STRATAVUE_APPSTRINGS_DECLARE, and callers use the results without arguments, as in
 * AppStrings::tabStudio(); the inline functions after it pass their values to text() under the key
 * of the same name.
 */
#pragma once

#include "Stratavue/Model/AppStrings.h"

// The texts of this area, rows of the one text table (Stratavue/Model/AppStrings.cpp): adding one
// recompiles this area and the table only.
namespace stratavue::AppStrings {

// The preprocessor joins the lines before it strips comments, so a `//` comment inside the list
// would swallow the entries after it; every line but the last needs its backslash.
#define STRATAVUE_INSPECTOR_STRINGS(X) \
    X(analysisTab) \
    X(inspectorAccessibilityLabel) \
    X(tabStudio) \
    X(tabSummary) \
    X(tabCurrentLayer) \
    X(tabFilters) \
    X(summarySlicer) \
    X(summaryKinematicDuration) \
    X(summaryKinematicLeavesOut) \
    X(timeBreakdownTitle) \
    X(summaryFilament) \
    X(summaryDimensions) \
    X(layerLabel) \
    X(layerHeightLabel) \
    X(layerSpeedLabel) \
    X(noLayerSelected) \
    X(noExtrusionInLayer) \
    X(studioFilament) \
    X(studioPlate) \
    X(studioBackdrop) \
    X(studioBackdropColor) \
    X(backdropNightBlue) \
    X(backdropSoftBlack) \
    X(backdropDeepGreen) \
    X(backdropRaspberry) \
    X(backdropEcru) \
    X(backdropPetrolBlue) \
    X(studioLighting) \
    X(studioShadow) \
    X(plateOverflow) \
    X(summaryCost) \
    X(filtersSectionTitle) \
    X(filterPerimeters) \
    X(filterPlate) \
    X(warningsTitle)
STRATAVUE_INSPECTOR_STRINGS(STRATAVUE_APPSTRINGS_DECLARE)

inline QString costBreakdown(const QString& filamentCost, const QString& electricityCost)
{
    // The compiler does not check the key, and two swapped arguments would compile too.
    return text(u"costBreakdown", {filamentCost, electricityCost});
}

inline QString feedrateRange(const QString& lowest, const QString& highest)
{
    return text(u"feedrateRange", {lowest, highest});
}

inline QString durationWithShare(const QString& duration, const QString& percent)
{
    return text(u"durationWithShare", {duration, percent});
}

inline QString plateUseDetected(const QString& plateName) { return text(u"plateUseDetected", {plateName}); }

} // namespace stratavue::AppStrings
