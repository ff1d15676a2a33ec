#pragma once

#include "Stratavue/Model/AppStrings.h"

// The texts of this area, rows of the one text table (Stratavue/Model/AppStrings.cpp): adding one
// recompiles this area and the table only.
namespace stratavue::AppStrings {

#define STRATAVUE_SCENE_STRINGS(X) \
    X(legendTitle) \
    X(legendMaterial) \
    X(legendHealthy) \
    X(legendFirstLayer) \
    X(legendLastLayer) \
    X(cutAxis) \
    X(cutPosition) \
    X(cutInvertSide) \
    X(cutAxisX) \
    X(cutAxisY) \
    X(sceneNavigationHint) \
    X(sceneAccessibilityLabel)
STRATAVUE_SCENE_STRINGS(STRATAVUE_APPSTRINGS_DECLARE)

inline QString legendSpool(std::int64_t spool) { return text(u"legendSpool", {spool}); }

inline QString cutPositionMillimeters(const QString& value) { return text(u"cutPositionMillimeters", {value}); }

} // namespace stratavue::AppStrings
