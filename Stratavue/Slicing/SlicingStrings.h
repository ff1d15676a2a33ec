#pragma once

#include "Stratavue/Model/AppStrings.h"

// The texts of this area, rows of the one text table (Stratavue/Model/AppStrings.cpp): adding one
// recompiles this area and the table only.
namespace stratavue::AppStrings {

#define STRATAVUE_SLICING_STRINGS(X) \
    X(meshModeExplanation) \
    X(meshModeOpenGcode) \
    X(meshModeSliceIn) \
    X(sliceChooseFolderMessage) \
    X(sliceChooseFolderPrompt) \
    X(sliceOpen) \
    X(sliceDismiss)
STRATAVUE_SLICING_STRINGS(STRATAVUE_APPSTRINGS_DECLARE)

inline QString sliceWaiting(const QString& slicerName) { return text(u"sliceWaiting", {slicerName}); }

inline QString sliceReady(const QString& fileName) { return text(u"sliceReady", {fileName}); }

inline QString sliceWatchFailed(const QString& folder) { return text(u"sliceWatchFailed", {folder}); }

} // namespace stratavue::AppStrings
