#pragma once

#include "Stratavue/Model/AppStrings.h"

// The texts of this area, rows of the one text table (Stratavue/Model/AppStrings.cpp): adding one
// recompiles this area and the table only.
namespace stratavue::AppStrings {

#define STRATAVUE_ABOUT_STRINGS(X) X(aboutSupport)
STRATAVUE_ABOUT_STRINGS(STRATAVUE_APPSTRINGS_DECLARE)

inline QString aboutCopyright(const QString& year) { return text(u"aboutCopyright", {year}); }

inline QString aboutVersion(const QString& version, const QString& build)
{
    return text(u"aboutVersion", {version, build});
}

} // namespace stratavue::AppStrings
