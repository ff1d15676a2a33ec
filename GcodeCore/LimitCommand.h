#pragma once

#include "GcodeCore/MachineLimits.h"

#include <optional>
#include <string_view>

namespace stratavue {

// Reads the motion limits that a command line sets, as the firmware whose dialect it is would.
// Values that are not finite and positive are not limits and are passed over (M205 J0 included).
namespace LimitCommand {

// M201 (mm/s²), M203 (mm/s; RepRapFirmware's mm/min is the caller's to convert), M204 P/S/T/R as
// Marlin reads them (Klipper's reading is the caller's to make),
// M205 X/Y/Z/E/J and M566 (mm/min). `line` runs from the command to the line's end; none for any
// other M number.
[[nodiscard]] std::optional<MachineLimits> fromMCommand(long number, std::string_view line);

// Klipper's one acceleration from an M204 line: S when it is given (P and T are then ignored), else
// the lower of P and T when both are; none otherwise. `line` runs from the command to the line's end.
[[nodiscard]] std::optional<double> klipperAccelerationOfM204(std::string_view line);

// Klipper's SET_VELOCITY_LIMIT VELOCITY / ACCEL / ACCEL_TO_DECEL / MINIMUM_CRUISE_RATIO /
// SQUARE_CORNER_VELOCITY, any
// case; none for any other extended command. `line` is the whole command.
[[nodiscard]] std::optional<MachineLimits> fromExtendedCommand(std::string_view line);

// Whether an extended command is one of RepRapFirmware's meta commands (if, set, echo, …) rather
// than a Klipper command or macro.
[[nodiscard]] bool isMetaCommand(std::string_view line);

} // namespace LimitCommand

} // namespace stratavue
