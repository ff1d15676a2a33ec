#pragma once

#include "GcodeAnalysis/Risk.h"

#include <span>
#include <vector>

namespace stratavue {

// Merges risks of one kind whose layer ranges overlap or touch into one risk per run of
// layers, carrying its worst member's values. The result is grouped by kind (kinds in
// ascending raw-value text), runs in layer order within a kind. Pure; any thread.
std::vector<Risk> consolidateRisks(std::vector<Risk> risks);

// One risk for a non-empty run of same-kind risks given in run order: the worst member's
// id, severity and values over the union of the members' layers, boxes and segments.
Risk mergeRun(std::span<const Risk> run);

} // namespace stratavue
