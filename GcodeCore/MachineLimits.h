#pragma once

#include <optional>
#include <vector>

namespace stratavue {

// Motion limits of a printer as its firmware holds them: what a file sets with M201, M203, M204,
// M205, M566 or Klipper's SET_VELOCITY_LIMIT, or what a slicer's configuration block declares.
// An unset field is not known; whoever plans with the limits supplies its own default.
struct MachineLimits {
    std::optional<double> maxAccelerationX; // mm/s² (M201)
    std::optional<double> maxAccelerationY;
    std::optional<double> maxAccelerationZ;
    std::optional<double> maxAccelerationE;
    std::optional<double> maxFeedrateX; // mm/s (M203)
    std::optional<double> maxFeedrateY;
    std::optional<double> maxFeedrateZ;
    std::optional<double> maxFeedrateE;
    std::optional<double> printingAcceleration; // mm/s² (M204 P or S, Klipper ACCEL)
    std::optional<double> travelAcceleration;   // mm/s² (M204 T)
    std::optional<double> retractAcceleration;  // mm/s² (M204 R)
    std::optional<double> jerkX;                // mm/s (M205, M566 after conversion)
    std::optional<double> jerkY;
    std::optional<double> jerkZ;
    std::optional<double> jerkE;
    std::optional<double> junctionDeviation;          // mm (M205 J)
    std::optional<double> velocityLimit;              // mm/s (Klipper VELOCITY)
    std::optional<double> accelerationToDeceleration; // mm/s² (Klipper ACCEL_TO_DECEL)
    std::optional<double> squareCornerVelocity;       // mm/s (Klipper SQUARE_CORNER_VELOCITY)
    std::optional<double> minimumCruiseRatio;         // 0 to 1 (Klipper MINIMUM_CRUISE_RATIO)

    bool operator==(const MachineLimits&) const = default;
};

// What a slicer declares of the limits it sliced for: the measures the analysis holds a print
// to, and the machine limits its configuration block names. Unset where the file says nothing.
struct DeclaredLimits {
    std::optional<double> outerWallSpeed;     // mm/s
    std::optional<double> maxVolumetricSpeed; // mm³/s; a declared 0 (no limit) stays unset
    std::optional<double> minLayerTime;       // s, the slowdown the slicer keeps
    // mm/s: the fastest of the bridge and overhang speeds the slicer prints its overhang walls at.
    std::optional<double> overhangWallSpeed;
    // mm/s: the slowest the slicer slows a layer down to for its minimum layer time.
    std::optional<double> minPrintSpeed;
    MachineLimits machine; // machine_max_* and the like
    // mm left between a support's top and the part above it; a declared 0 (soluble support
    // printed against the part) is kept.
    std::optional<double> supportContactDistance;
    // mm/s, ascending, each once: the speeds the slicer declares for its kinds of line (walls,
    // small walls, fills, gap fill, bridges, supports, the first layer), those given in mm/s.
    std::vector<double> featureSpeeds;
    std::optional<double> nozzleDiameter; // mm, the first nozzle's

    bool operator==(const DeclaredLimits&) const = default;
};

} // namespace stratavue
