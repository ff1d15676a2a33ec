#pragma once

#include "GcodeCore/FirmwareDialect.h"
#include "GcodeCore/MachineLimits.h"

#include <cstdint>
#include <optional>

namespace stratavue {

// A command of the file that sets motion limits (M201, M203, M204, M205, M566, Klipper's
// SET_VELOCITY_LIMIT), holding only the limits it sets. It takes effect where it stands: after
// `ordinal` segments and `eventsBefore` motion events.
struct LimitChange {
    // Whose command it is (an M command is Marlin's, M566 RepRapFirmware's, SET_VELOCITY_LIMIT
    // Klipper's); the file's own dialect is decided once, from the whole file.
    using Dialect = FirmwareDialect;

    std::int64_t ordinal = 0;      // segments emitted before it
    std::int64_t eventsBefore = 0; // motion events recorded before it
    Dialect dialect = Dialect::marlin;
    MachineLimits limits;
    // An M204's acceleration as Klipper reads it, kept for a file that turns out to be Klipper's.
    std::optional<double> klipperAcceleration;

    bool operator==(const LimitChange&) const = default;
};

} // namespace stratavue
