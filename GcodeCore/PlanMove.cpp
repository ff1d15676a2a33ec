#include "GcodeCore/PlanMove.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>

namespace stratavue {

namespace {

using Model = FirmwareLimits::Model;

constexpr float minimumLengthMm = 1e-9f;

// Marlin's classic jerk. The junction starts at the lower nominal speed; only the previous block's
// exit is scaled down to it, the new block is entered at its own nominal speed. Each axis may then
// change its speed at once by its jerk (an axis that reverses by the larger of its two speeds
// rather than by their sum), and when both blocks could stop at once from above the junction so
// found, the new block's safe speed is taken instead.
float marlinJerkJunction(const PlanMove& previous, const PlanMove& next, const FirmwareLimits& limits)
{
    const float previousNominal = previous.cruiseMmPerS;
    const float nextNominal = next.cruiseMmPerS;
    float junction = std::min(previousNominal, nextNominal);
    const float exitScale = nextNominal < previousNominal ? nextNominal / previousNominal : 1.0f;
    float factor = 1.0f;
    for (int k = 0; k < 4; ++k) {
        const float exit = previous.unit[k] * previousNominal * exitScale;
        const float entry = next.unit[k] * nextNominal;
        float jerk = 0.0f;
        if (exit > entry) {
            jerk = (entry > 0.0f || exit < 0.0f) ? exit - entry : std::max(exit, -entry);
        } else {
            jerk = (entry < 0.0f || exit > 0.0f) ? entry - exit : std::max(-exit, entry);
        }
        const auto allowed = float(limits.jerkMmPerS[std::size_t(k)]);
        if (jerk > allowed) {
            factor = std::min(factor, allowed / jerk);
        }
    }
    junction *= factor;
    // Marlin's own margin: safe speeds within 1 % of the junction or above it mean the machine
    // stops and starts there anyway.
    const float threshold = junction * 0.99f;
    if (previous.restMmPerS > threshold && next.restMmPerS > threshold) {
        junction = next.restMmPerS;
    }
    return junction;
}

// RepRapFirmware's jerk: each axis may change its speed at once by its jerk, at the lower speed.
float reprapJerkJunction(const PlanMove& previous, const PlanMove& next, const FirmwareLimits& limits)
{
    const float junction = std::min(previous.cruiseMmPerS, next.cruiseMmPerS);
    float factor = 1.0f;
    for (int k = 0; k < 4; ++k) {
        const float jerk = std::abs(previous.unit[k] * junction - next.unit[k] * junction);
        const auto allowed = float(limits.jerkMmPerS[std::size_t(k)]);
        if (jerk > allowed) {
            factor = std::min(factor, allowed / jerk);
        }
    }
    return junction * factor;
}

// Marlin's junction deviation, with the acceleration along the junction held to each axis's limit
// and, for a segment under 1 mm that bends by less than 45° (a tessellated curve), the speed of the
// arc it approximates: v² = L·a/θ. Marlin's fast arc cosine never goes below 0.0328 rad, which caps
// short straight segments too.
float marlinJunctionDeviation(const PlanMove& previous, const PlanMove& next, const FirmwareLimits& limits)
{
    constexpr float smallSegmentMm = 1.0f;
    constexpr float octagonCosine = -0.7071067812f;
    constexpr float smallestTurnRadians = 0.0328443f;
    const glm::vec4 from = glm::normalize(previous.unit);
    const glm::vec4 to = glm::normalize(next.unit);
    float cosine = -glm::dot(from, to);
    if (cosine > 0.999999f) {
        return 0.0f;
    }
    cosine = std::max(cosine, -0.999999f);
    glm::vec4 junctionAxis = to - from;
    const float axisLength = glm::length(junctionAxis);
    float accel = next.accelMmPerS2;
    if (axisLength > 0.0f) {
        junctionAxis /= axisLength;
        for (int k = 0; k < 4; ++k) {
            const float share = std::abs(junctionAxis[k]);
            const auto axisLimit = float(limits.maxAccelerationMmPerS2[std::size_t(k)]);
            if (share > 0.0f && accel * share > axisLimit) {
                accel = axisLimit / share;
            }
        }
    }
    const float sine = std::sqrt(0.5f * (1.0f - cosine));
    float junctionV2 = accel * float(limits.junctionDeviationMm) * sine / (1.0f - sine);
    if (next.lengthMm < smallSegmentMm && cosine < octagonCosine) {
        const float turn = std::max(std::acos(std::clamp(-cosine, -1.0f, 1.0f)), smallestTurnRadians);
        junctionV2 = std::min(junctionV2, next.lengthMm * accel / turn);
    }
    return std::min({previous.cruiseMmPerS, next.cruiseMmPerS, std::sqrt(junctionV2)});
}

// Klipper's approximated centripetal velocity, no faster than half of either move allows, and the
// extruder's instantaneous corner velocity of 1 mm/s; an extruder-only move stops the toolhead.
float klipperJunction(const PlanMove& previous, const PlanMove& next)
{
    if (!previous.kinematic || !next.kinematic) {
        return 0.0f;
    }
    const glm::vec4& a = previous.unit;
    const glm::vec4& b = next.unit;
    float cosine = -(a.x * b.x + a.y * b.y + a.z * b.z);
    if (cosine > 0.999999f) {
        return 0.0f;
    }
    cosine = std::max(cosine, -0.999999f);
    const float sine = std::sqrt(0.5f * (1.0f - cosine));
    const float deviationRatio = sine / (1.0f - sine);
    const float tangent = sine / std::sqrt(0.5f * (1.0f + cosine));
    // Each move keeps the junction deviation of the limits it was queued under, so a corner between
    // moves queued at two accelerations holds each to its own.
    const float cruise = std::min(previous.cruiseMmPerS, next.cruiseMmPerS);
    float junctionV2 = std::min({deviationRatio * next.junctionDeviationMm * next.accelMmPerS2,
                                 deviationRatio * previous.junctionDeviationMm * previous.accelMmPerS2,
                                 0.5f * next.lengthMm * tangent * next.accelMmPerS2,
                                 0.5f * previous.lengthMm * tangent * previous.accelMmPerS2, cruise * cruise});
    // Drawing filament back counts as much as pushing it: the change of E per mm is what jumps.
    const float extruderChange = std::abs(b.w - a.w);
    if (extruderChange > 0.0f) {
        junctionV2 = std::min(junctionV2, (1.0f / extruderChange) * (1.0f / extruderChange));
    }
    return std::sqrt(junctionV2);
}

// The speed a move may start at from rest, or end at before a stop: each axis's jerk at most.
float restSpeedOf(const PlanMove& move, const FirmwareLimits& limits)
{
    if (limits.model != Model::marlinJerk && limits.model != Model::reprapJerk) {
        return 0.0f;
    }
    float speed = move.cruiseMmPerS;
    for (int k = 0; k < 4; ++k) {
        const float share = std::abs(move.unit[k]);
        if (share > 0.0f) {
            speed = std::min(speed, float(limits.jerkMmPerS[std::size_t(k)]) / share);
        }
    }
    return speed;
}

} // namespace

bool PlanMove::limit(double feedrateMmPerMin, bool extruding, const FirmwareLimits& limits)
{
    double cruise = feedrateMmPerMin / 60.0;
    if (!(lengthMm > minimumLengthMm) || !(cruise > 0.0) || !std::isfinite(cruise)) {
        return false;
    }
    double accel = 0.0;
    if (kinematic) {
        cruise = std::min(cruise, limits.velocityLimitMmPerS);
        accel = extruding ? limits.printingAccelerationMmPerS2 : limits.travelAccelerationMmPerS2;
    } else {
        accel = limits.retractAccelerationMmPerS2;
    }
    for (std::size_t k = 0; k < 4; ++k) {
        const double share = std::abs(double(unit[int(k)]));
        if (share > 0.0) {
            cruise = std::min(cruise, limits.maxFeedrateMmPerS[k] / share);
            accel = std::min(accel, limits.maxAccelerationMmPerS2[k] / share);
        }
    }
    cruiseMmPerS = float(cruise);
    accelMmPerS2 = float(std::max(accel, 1.0));
    smoothAccelMmPerS2 = limits.model == Model::klipper
                             ? float(std::max(std::min(limits.accelerationToDecelerationMmPerS2, accel), 1.0))
                             : accelMmPerS2;
    restMmPerS = restSpeedOf(*this, limits);
    junctionDeviationMm = float(limits.junctionDeviationMm);
    return true;
}

float junctionSpeed(const PlanMove& previous, const PlanMove& next, const FirmwareLimits& limits)
{
    if (next.stopsBefore) {
        return 0.0f;
    }
    switch (limits.model) {
    case Model::marlinJerk:
        return marlinJerkJunction(previous, next, limits);
    case Model::reprapJerk:
        return reprapJerkJunction(previous, next, limits);
    case Model::marlinJunctionDeviation:
        return marlinJunctionDeviation(previous, next, limits);
    case Model::klipper:
        return klipperJunction(previous, next);
    }
    return 0.0f;
}

} // namespace stratavue
