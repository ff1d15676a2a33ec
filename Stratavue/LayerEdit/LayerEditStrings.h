#pragma once

#include "Stratavue/Model/AppStrings.h"

// The texts of this area, rows of the one text table (Stratavue/Model/AppStrings.cpp): adding one
// recompiles this area and the table only.
namespace stratavue::AppStrings {

#define STRATAVUE_LAYER_EDIT_STRINGS(X) \
    X(layerEditUnexpected) \
    X(layerEditTitle) \
    X(layerEditExplanation) \
    X(layerEditLayer) \
    X(layerEditKind) \
    X(layerEditKindFilamentChange) \
    X(layerEditKindPause) \
    X(layerEditPauseCommand) \
    X(layerEditPauseCommandHint) \
    X(layerEditAdd) \
    X(layerEditTaken) \
    X(layerEditEmpty) \
    X(layerEditRemove) \
    X(layerEditSave) \
    X(layerEditFailed) \
    X(layerEditSameFile) \
    X(layerEditFileSuffix) \
    X(layerEditSaving) \
    X(layerEditOutOfMemory)
STRATAVUE_LAYER_EDIT_STRINGS(STRATAVUE_APPSTRINGS_DECLARE)

inline QString layerEditRow(std::int64_t layer, const QString& action)
{
    return text(u"layerEditRow", {layer, action});
}

// Layer edits: the save panel's filter, and a copy that could not be written (its name, the
// system's reason).
// Layer edits.
inline QString layerEditFileFilter(const QString& patterns) { return text(u"layerEditFileFilter", {patterns}); }

inline QString layerEditWriteFailed(const QString& fileName, const QString& reason)
{
    return text(u"layerEditWriteFailed", {fileName, reason});
}

} // namespace stratavue::AppStrings
