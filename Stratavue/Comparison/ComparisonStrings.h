#pragma once

#include "Stratavue/Model/AppStrings.h"

// The texts of this area, rows of the one text table (Stratavue/Model/AppStrings.cpp): adding one
// recompiles this area and the table only.
namespace stratavue::AppStrings {

#define STRATAVUE_COMPARISON_STRINGS(X) \
    X(compareWindowTitle) \
    X(comparePosition) \
    X(compareDelta) \
    X(compareFilamentLength) \
    X(compareFilamentMass) \
    X(compareHeight) \
    X(compareLayerHeight) \
    X(compareFootprint) \
    X(compareDifferentObjects) \
    X(compareDurationLeavesOut) \
    X(compareCost) \
    X(compareScore) \
    X(compareCritical) \
    X(compareWarnings) \
    X(compareAnalysisSection) \
    X(compareAnalysisRunning) \
    X(compareAnalysisFailed)
STRATAVUE_COMPARISON_STRINGS(STRATAVUE_APPSTRINGS_DECLARE)

inline QString metres(const QString& value) { return text(u"metres", {value}); }

inline QString compareScoreValue(std::int64_t score) { return text(u"compareScoreValue", {score}); }

// "bracket.gcode : <notice>": what marks one side's analysis as partial.
inline QString compareAnalysisNotice(const QString& fileName, const QString& notice)
{
    return text(u"compareAnalysisNotice", {fileName, notice});
}

} // namespace stratavue::AppStrings
