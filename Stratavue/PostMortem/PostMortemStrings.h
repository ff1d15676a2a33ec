#pragma once

#include "Stratavue/Model/AppStrings.h"

// The texts of this area, rows of the one text table (Stratavue/Model/AppStrings.cpp): adding one
// recompiles this area and the table only.
namespace stratavue::AppStrings {

#define STRATAVUE_POST_MORTEM_STRINGS(X) \
    X(postMortemDepositsFailed) \
    X(postMortemTitle) \
    X(postMortemPrompt) \
    X(postMortemHeightLabel) \
    X(postMortemSeeLayer) \
    X(postMortemAdhesion) \
    X(postMortemUnknown) \
    X(postMortemCandidates) \
    X(postMortemNoOtherCandidate) \
    X(postMortemNote) \
    X(postMortemLog)
STRATAVUE_POST_MORTEM_STRINGS(STRATAVUE_APPSTRINGS_DECLARE)

inline QString postMortemLayer(std::int64_t layer, const QString& z) { return text(u"postMortemLayer", {layer, z}); }

inline QString postMortemCause(const QString& cause) { return text(u"postMortemCause", {cause}); }

} // namespace stratavue::AppStrings
