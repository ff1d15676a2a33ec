#pragma once

#include "Stratavue/Model/AppStrings.h"

// The texts of this area, rows of the one text table (Stratavue/Model/AppStrings.cpp): adding one
// recompiles this area and the table only.
namespace stratavue::AppStrings {

#define STRATAVUE_DESKTOP_STRINGS(X) \
    X(linkOpenFailedTitle) \
    X(linkOpenFailedText) \
    X(fileTypeFolder) \
    X(fileTypeOther)
STRATAVUE_DESKTOP_STRINGS(STRATAVUE_APPSTRINGS_DECLARE)

// A file dialog's filter: the kind's name and its patterns ("Animation GIF (*.gif)").
inline QString fileDialogFilter(const QString& kind, const QString& patterns)
{
    return text(u"fileDialogFilter", {kind, patterns});
}

} // namespace stratavue::AppStrings
