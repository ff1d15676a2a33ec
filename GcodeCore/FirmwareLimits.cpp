/*
 * Turns the limits a file sets and those its slicer declares into one complete set for motion
 * planning. applyLimits merges a change into accumulated limits, modelOf picks the cornering model
 * from the dialect and from which cornering limits are present, and resolved fills each value for
 * that model. The usual order of preference is the file's own value, then the declared one, then a
 * default of the firmware or the printer.
 */
#include "GcodeCore/FirmwareLimits.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace stratavue {

namespace {

// Marlin's example configuration, which most printers' firmware keeps for what the slicer does
// not set: the per-axis limits of Z and E, classic jerk and the retraction acceleration.
constexpr double marlinMaxFeedrateZ = 5.0;           // mm/s
constexpr double marlinMaxFeedrateE = 25.0;          // mm/s
constexpr double marlinMaxAccelerationZ = 100.0;     // mm/s²
constexpr double marlinMaxAccelerationE = 10000.0;   // mm/s²
constexpr double marlinRetractAcceleration = 3000.0; // mm/s²
// Both jerk tables are in the order X, Y, Z, E, which resolved relies on when it indexes them.
constexpr std::array<double, 4> marlinJerk{10.0, 10.0, 0.3, 5.0};
// RepRapFirmware's defaults of M566, converted to mm/s.
constexpr std::array<double, 4> reprapJerk{15.0, 15.0, 0.2, 2.0};
// Klipper: the square-corner velocity of its configuration reference, and an extruder that
// retracts at the printing acceleration when nothing else is said.
constexpr double klipperSquareCornerVelocity = 5.0; // mm/s
constexpr double klipperMinimumCruiseRatio = 0.5;

// Takes the first usable value: one that is absent, zero, negative, infinite or NaN is passed
// over. The fallback is returned unchecked.
double first(std::optional<double> a, std::optional<double> b, double fallback)
{
    if (a && std::isfinite(*a) && *a > 0.0) {
        return *a;
    }
    if (b && std::isfinite(*b) && *b > 0.0) {
        return *b;
    }
    return fallback;
}

// Klipper's extruder-only moves accelerate at the extruder's max_extrude_only_accel, which neither
// SET_VELOCITY_LIMIT nor M204 changes: what the slicer declares of retractions, else the printer's
// acceleration as configured, before the file sets its own.
double klipperExtruderOnlyAcceleration(const MachineLimits& file, const MachineLimits& declared,
                                       double printerAcceleration)
{
    // With no retraction value given, a declared printing acceleration of 5000 wins over a
    // printerAcceleration of 3000. The file's own printing acceleration is deliberately not
    // consulted.
    return first(file.retractAcceleration, declared.retractAcceleration,
                 first(declared.printingAcceleration, std::nullopt, printerAcceleration));
}

} // namespace

// Overwrites only the fields that `change` holds, so applying changes in file order leaves the
// latest value of each. A field added to MachineLimits needs a line here, or changes to it are
// dropped.
void applyLimits(MachineLimits& limits, const MachineLimits& change)
{
    const auto over = [](std::optional<double>& field, const std::optional<double>& value) {
        if (value) {
            field = value;
        }
    };
    over(limits.maxAccelerationX, change.maxAccelerationX);
    over(limits.maxAccelerationY, change.maxAccelerationY);
    over(limits.maxAccelerationZ, change.maxAccelerationZ);
    over(limits.maxAccelerationE, change.maxAccelerationE);
    over(limits.maxFeedrateX, change.maxFeedrateX);
    over(limits.maxFeedrateY, change.maxFeedrateY);
    over(limits.maxFeedrateZ, change.maxFeedrateZ);
    over(limits.maxFeedrateE, change.maxFeedrateE);
    over(limits.printingAcceleration, change.printingAcceleration);
    over(limits.travelAcceleration, change.travelAcceleration);
    over(limits.retractAcceleration, change.retractAcceleration);
    over(limits.jerkX, change.jerkX);
    over(limits.jerkY, change.jerkY);
    over(limits.jerkZ, change.jerkZ);
    over(limits.jerkE, change.jerkE);
    over(limits.junctionDeviation, change.junctionDeviation);
    over(limits.velocityLimit, change.velocityLimit);
    over(limits.accelerationToDeceleration, change.accelerationToDeceleration);
    over(limits.squareCornerVelocity, change.squareCornerVelocity);
    over(limits.minimumCruiseRatio, change.minimumCruiseRatio);
}

// RepRapFirmware and Klipper have one model each; only Marlin needs its limits examined. All
// changes are scanned, so their order does not matter.
FirmwareLimits::Model FirmwareLimits::modelOf(FirmwareDialect dialect, std::span<const LimitChange> changes,
                                              const MachineLimits& declared)
{
    switch (dialect) {
    case FirmwareDialect::reprapFirmware:
        return Model::reprapJerk;
    case FirmwareDialect::klipper:
    case FirmwareDialect::olderKlipper:
        return Model::klipper;
    case FirmwareDialect::marlin:
        break;
    }
    bool junctionDeviation = false;
    bool jerk = false;
    for (const LimitChange& change : changes) {
        // Presence counts here, not the value, so even a zero marks the setting as used.
        junctionDeviation = junctionDeviation || change.limits.junctionDeviation.has_value();
        jerk = jerk || change.limits.jerkX || change.limits.jerkY;
    }
    // Jerk in X or Y set anywhere in the file rules out junction deviation, even when the file
    // sets both. Jerk in Z or E has no say.
    if (junctionDeviation && !jerk) {
        return Model::marlinJunctionDeviation;
    }
    // With no X or Y jerk from the file, the declared limits may choose junction deviation, but
    // only when they declare no X or Y jerk beside it.
    if (!jerk && declared.junctionDeviation && !declared.jerkX && !declared.jerkY) {
        return Model::marlinJunctionDeviation;
    }
    return Model::marlinJerk;
}

// printerAcceleration is the last fallback and goes through unchecked. It must be positive and
// finite, since the Klipper branch may divide by it.
FirmwareLimits FirmwareLimits::resolved(Model model, FirmwareDialect dialect, const MachineLimits& file,
                                        const MachineLimits& declared, double printerAcceleration)
{
    FirmwareLimits r;
    r.model = model;
    const bool marlin = model == Model::marlinJerk || model == Model::marlinJunctionDeviation;
    // The array order is X, Y, Z, E. X and Y have no default cap in any model; Z and E get one
    // only for Marlin.
    r.maxAccelerationMmPerS2 = {
        first(file.maxAccelerationX, declared.maxAccelerationX, unlimited),
        first(file.maxAccelerationY, declared.maxAccelerationY, unlimited),
        first(file.maxAccelerationZ, declared.maxAccelerationZ, marlin ? marlinMaxAccelerationZ : unlimited),
        first(file.maxAccelerationE, declared.maxAccelerationE, marlin ? marlinMaxAccelerationE : unlimited)};
    r.maxFeedrateMmPerS = {first(file.maxFeedrateX, declared.maxFeedrateX, unlimited),
                           first(file.maxFeedrateY, declared.maxFeedrateY, unlimited),
                           first(file.maxFeedrateZ, declared.maxFeedrateZ, marlin ? marlinMaxFeedrateZ : unlimited),
                           first(file.maxFeedrateE, declared.maxFeedrateE, marlin ? marlinMaxFeedrateE : unlimited)};
    // Every model but RepRapFirmware's takes the Marlin table, Klipper included, so the jerk
    // fields are always filled.
    const auto& jerks = model == Model::reprapJerk ? reprapJerk : marlinJerk;
    r.jerkMmPerS = {first(file.jerkX, declared.jerkX, jerks[0]), first(file.jerkY, declared.jerkY, jerks[1]),
                    first(file.jerkZ, declared.jerkZ, jerks[2]), first(file.jerkE, declared.jerkE, jerks[3])};
    r.printingAccelerationMmPerS2 =
        first(file.printingAcceleration, declared.printingAcceleration, printerAcceleration);
    r.velocityLimitMmPerS = first(file.velocityLimit, declared.velocityLimit, unlimited);
    if (model == Model::klipper) {
        // One acceleration for every move; an extruder-only move keeps the extruder's own, which
        // is the printer's configuration and none of the file's commands changes.
        r.travelAccelerationMmPerS2 = r.printingAccelerationMmPerS2;
        r.retractAccelerationMmPerS2 = klipperExtruderOnlyAcceleration(file, declared, printerAcceleration);
        if (dialect == FirmwareDialect::olderKlipper) {
            // Without a request the value is half the printing acceleration, 2500 for 5000. A
            // request above the acceleration is cut to it: 7000 becomes 5000.
            const double requested = first(file.accelerationToDeceleration, declared.accelerationToDeceleration,
                                           r.printingAccelerationMmPerS2 / 2.0);
            r.accelerationToDecelerationMmPerS2 = std::min(requested, r.printingAccelerationMmPerS2);
        } else {
            // Today's Klipper reads no ACCEL_TO_DECEL: the cap follows the acceleration.
            const auto ratio = file.minimumCruiseRatio ? file.minimumCruiseRatio : declared.minimumCruiseRatio;
            // Zero is a valid ratio, so first() cannot be used here. At 5000 mm/s² the default 0.5
            // gives 2500, and a ratio of 0 gives the full 5000. The clamp keeps a ratio above 1
            // from making the result negative.
            const double cruiseRatio =
                ratio && std::isfinite(*ratio) ? std::clamp(*ratio, 0.0, 1.0) : klipperMinimumCruiseRatio;
            r.accelerationToDecelerationMmPerS2 = r.printingAccelerationMmPerS2 * (1.0 - cruiseRatio);
        }
        // Chosen by presence alone, so a velocity of 0 is kept instead of being replaced by the
        // default.
        r.squareCornerVelocityMmPerS = file.squareCornerVelocity       ? *file.squareCornerVelocity
                                       : declared.squareCornerVelocity ? *declared.squareCornerVelocity
                                                                       : klipperSquareCornerVelocity;
        // Expresses the square-corner velocity as a junction deviation. At 5 mm/s and 5000 mm/s²
        // it is 25 × 0.4142 / 5000, about 0.0021 mm. It depends on the resolved printing
        // acceleration, which must therefore be set earlier.
        r.junctionDeviationMm = r.squareCornerVelocityMmPerS * r.squareCornerVelocityMmPerS * (std::sqrt(2.0) - 1.0) /
                                r.printingAccelerationMmPerS2;
    } else {
        // A missing travel acceleration falls back to the printer's, not to the printing one: if
        // the file sets only printing to 1000 and printerAcceleration is 1500, travel gets 1500.
        r.travelAccelerationMmPerS2 = first(file.travelAcceleration, declared.travelAcceleration, printerAcceleration);
        // Marlin has a retraction default of its own; RepRapFirmware falls back to the printing
        // acceleration resolved above.
        r.retractAccelerationMmPerS2 = first(file.retractAcceleration, declared.retractAcceleration,
                                             marlin ? marlinRetractAcceleration : r.printingAccelerationMmPerS2);
        r.accelerationToDecelerationMmPerS2 = unlimited;
        r.junctionDeviationMm = first(file.junctionDeviation, declared.junctionDeviation, 0.013);
    }
    return r;
}

} // namespace stratavue
