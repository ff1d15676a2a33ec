#pragma once

#include "GcodeCore/LimitChange.h"
#include "GcodeCore/MachineLimits.h"

#include <array>
#include <span>

namespace stratavue {

// The limits a firmware plans with, every one known: what the file set so far, else what the
// slicer's configuration block declares, else the printer's acceleration in the application, else
// the firmware's usual default.
struct FirmwareLimits {
    // How the firmware takes corners: Marlin's per-axis jerk or its junction deviation,
    // RepRapFirmware's per-axis jerk, Klipper's square-corner velocity.
    enum class Model : std::uint8_t { marlinJerk, marlinJunctionDeviation, reprapJerk, klipper };

    static constexpr double unlimited = 1e30;

    Model model = Model::marlinJerk;
    std::array<double, 4> maxAccelerationMmPerS2{unlimited, unlimited, unlimited, unlimited}; // X Y Z E, mm/s²
    std::array<double, 4> maxFeedrateMmPerS{unlimited, unlimited, unlimited, unlimited};      // mm/s
    std::array<double, 4> jerkMmPerS{};                                                       // mm/s
    double printingAccelerationMmPerS2 = 0.0;                                                 // mm/s²
    double travelAccelerationMmPerS2 = 0.0;
    double retractAccelerationMmPerS2 = 0.0;
    double junctionDeviationMm = 0.0;               // mm; Klipper's follows from its square-corner velocity
    double velocityLimitMmPerS = unlimited;         // mm/s
    double accelerationToDecelerationMmPerS2 = 0.0; // mm/s², Klipper's cap on a move's cruise
    double squareCornerVelocityMmPerS = 0.0;        // mm/s

    bool operator==(const FirmwareLimits&) const = default;

    // The planning model of a file from its dialect and, for Marlin, whether its limit commands or
    // its declared limits set a junction deviation rather than a jerk.
    [[nodiscard]] static Model modelOf(FirmwareDialect dialect, std::span<const LimitChange> changes,
                                       const MachineLimits& declared);
    // Every limit known, by the order above. Today's Klipper caps a move's cruise by its minimum
    // cruise ratio; the older Klipper of Creality's printers by its ACCEL_TO_DECEL.
    [[nodiscard]] static FirmwareLimits resolved(Model model, FirmwareDialect dialect, const MachineLimits& file,
                                                 const MachineLimits& declared, double printerAcceleration);
};

// The fields `change` sets, set over `limits`.
void applyLimits(MachineLimits& limits, const MachineLimits& change);

} // namespace stratavue
