#pragma once

#include "GcodeRender/RenderColor.h"

#include <cstdint>

namespace stratavue::ColorRamp {

// The viridis ramp through six stops; t is clamped to 0…1, a non-finite t gives the first stop.
RenderColor viridis(float t);
// Entry |index| mod 6 of a fixed six-colour table (tools without a configured colour).
RenderColor categorical(std::int64_t index);
// 0 none, 1 info, 2 warning, 3 and above critical.
RenderColor riskLevel(std::uint8_t level);

} // namespace stratavue::ColorRamp
