#include "GcodeCore/MotionKinematics.h"

#include "GcodeCore/Cancelled.h"

#include <glm/geometric.hpp>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace stratavue::MotionKinematics {

namespace {

constexpr float minimumLength = 1e-9f; // mm

// A move that takes time: its length, cruise speed and unit direction in single precision.
struct TimedMove {
    float length;
    float speed; // mm/s
    glm::vec3 direction;
    SegmentKind kind;
};

bool timedMove(const Segment& segment, TimedMove& move)
{
    const glm::vec3 delta = segment.to - segment.from;
    const float length = std::sqrt((delta.x * delta.x + delta.y * delta.y) + delta.z * delta.z);
    const float speed = segment.feedrate / 60.0f;
    if (!(length > minimumLength) || !(speed > 0.0f) || !std::isfinite(speed)) {
        return false;
    }
    move = {length, speed, delta / length, segment.kind};
    return true;
}

// Time of one move entered at `entry` and left at `exit` (mm/s) under acceleration a.
double moveTime(const TimedMove& move, float entry, float exit, double a)
{
    const double L = double(move.length);
    const double v = double(move.speed);
    const double e = double(entry);
    const double x = double(exit);
    const double peak = std::sqrt((2.0 * a * L + e * e + x * x) / 2.0);
    if (!(peak > std::max(e, x))) {
        const double mean = (e + x) / 2.0;
        return mean > 0.0 ? L / mean : std::sqrt(2.0 * L / a);
    }
    const double u = std::min(peak, v);
    const double cruise = std::max(0.0, L - (u * u - e * e) / (2.0 * a) - (u * u - x * x) / (2.0 * a));
    return (u - e) / a + (u - x) / a + (u > 0.0 ? cruise / u : 0.0);
}

struct LayerTimes {
    double total = 0.0;
    std::array<double, segmentKindCount> byKind{};
    std::array<bool, segmentKindCount> timedKinds{};
};

// One layer from rest to rest: each move's exit speed looks ahead to the next timed move.
LayerTimes timeLayer(const Layer& layer, double a)
{
    LayerTimes times;
    float carried = 0.0f;
    auto finish = [&](const TimedMove& move, float junction) {
        const float entry = std::max(std::min(carried, move.speed), 0.0f);
        const float exit = std::clamp(std::min(junction, move.speed), 0.0f, move.speed);
        const double t = moveTime(move, entry, exit, a);
        times.total += t;
        const auto kind = static_cast<std::size_t>(move.kind);
        times.byKind[kind] += t;
        times.timedKinds[kind] = true;
        carried = std::min(junction, move.speed);
    };

    TimedMove pending{};
    bool hasPending = false;
    for (const Segment& segment : layer.segments) {
        TimedMove next;
        if (!timedMove(segment, next)) {
            continue;
        }
        if (hasPending) {
            const float cosine = std::clamp(glm::dot(pending.direction, next.direction), -1.0f, 1.0f);
            const float junction = std::min(pending.speed, next.speed) * std::sqrt((1.0f + cosine) / 2.0f);
            finish(pending, junction);
        }
        pending = next;
        hasPending = true;
    }
    if (hasPending) {
        finish(pending, 0.0f);
    }
    return times;
}

} // namespace

Limits::Limits(double requested)
    : acceleration(std::isfinite(requested) && requested > 1.0 ? requested : fallbackAcceleration)
{}

Schedule schedule(std::span<const Layer> layers, const Limits& limits)
{
    return schedule(layers, limits, std::stop_token{});
}

Schedule schedule(std::span<const Layer> layers, const Limits& limits, std::stop_token stop)
{
    // A limit whose field was set directly is held to the same rule as the constructor's.
    const double a = Limits(limits.acceleration).acceleration;

    std::vector<LayerTimes> perLayer(layers.size());
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, layers.size()),
                      [&](const tbb::blocked_range<std::size_t>& range) {
                          if (stop.stop_requested()) {
                              return;
                          }
                          for (std::size_t i = range.begin(); i != range.end(); ++i) {
                              perLayer[i] = timeLayer(layers[i], a);
                          }
                      });
    if (stop.stop_requested()) {
        throw Cancelled();
    }

    // Summed in layer order so that the figures never depend on how the work was split.
    Schedule result;
    result.layerDurations.reserve(layers.size());
    double total = 0.0;
    std::array<double, segmentKindCount> byKind{};
    std::array<bool, segmentKindCount> timedKinds{};
    for (const LayerTimes& times : perLayer) {
        result.layerDurations.emplace_back(times.total);
        total += times.total;
        for (std::size_t k = 0; k < segmentKindCount; ++k) {
            byKind[k] += times.byKind[k];
            timedKinds[k] = timedKinds[k] || times.timedKinds[k];
        }
    }
    result.total = Seconds{total};
    for (std::size_t k = 0; k < segmentKindCount; ++k) {
        if (timedKinds[k]) {
            result.byKind.emplace(allSegmentKinds[k], Seconds{byKind[k]});
        }
    }
    return result;
}

} // namespace stratavue::MotionKinematics
