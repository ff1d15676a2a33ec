#pragma once

#include "GcodeCore/Layer.h"

#include <optional>
#include <span>
#include <vector>

namespace stratavue::SpiralTurns {

// How much a print that rises as it goes round (a spiral vase) climbs in one turn of its path,
// from the extrusions that rise within their layer; none for a print cut in flat layers or one
// that makes less than two turns.
std::optional<double> rise(std::span<const Layer> layers);

// The layers of a spiral whose file gives neither a layer height nor line widths, each extrusion
// as wide as the filament it deposits makes a line as thick as the path climbs in a turn (the
// first turn: as thick as its height over the bed). A move too short to tell keeps its width.
std::vector<Layer> withWidthsFromExtrusion(std::vector<Layer> layers, double turnRise, double filamentDiameter);

} // namespace stratavue::SpiralTurns
