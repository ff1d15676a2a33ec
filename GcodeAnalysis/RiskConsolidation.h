#pragma once

#include "GcodeAnalysis/Risk.h"

#include <span>
#include <vector>

namespace stratavue {

// Most layers between two findings of one feature that still make them one: a feature printed on
// every other layer, or interrupted for a layer or two, is one finding.
inline constexpr int maximumFeatureGap = 2;

// Whether two risks of one kind lie on one feature: both located, their boxes meeting in x and y
// within a millimetre.
bool sameFeature(const Risk& a, const Risk& b);
// Whether next (later in run order) joins the run that previous ended: the same feature whose
// layer ranges overlap or touch, or resume after at most maximumFeatureGap layers. Findings in
// other places of the plate stay apart however close their layers; a finding located nowhere
// joins on touching layers only.
bool continuesRun(const Risk& previous, const Risk& next);

// Merges risks of one kind into one risk per run (continuesRun with the member the run took
// last), carrying its worst member's values; a plate holds as many runs at once as places. The
// result is grouped by kind (kinds in ascending raw-value text), runs in the layer order of their
// first members within a kind. Pure; any thread.
std::vector<Risk> consolidateRisks(std::vector<Risk> risks);

// One risk for a non-empty run of same-kind risks given in run order: the worst member's
// id, severity, values and circumstance over the union of the members' layers, boxes and segments,
// with the sum of their areas when every member knows its own (none otherwise).
Risk mergeRun(std::span<const Risk> run);

} // namespace stratavue
