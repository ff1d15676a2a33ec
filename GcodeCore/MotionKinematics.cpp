#include "GcodeCore/MotionKinematics.h"

#include "GcodeCore/Cancelled.h"
#include "GcodeCore/FirmwareLimits.h"

#include <glm/geometric.hpp>
#include <glm/vec4.hpp>
#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace stratavue::MotionKinematics {

namespace {

constexpr float minimumLength = 1e-9f; // mm
using Model = FirmwareLimits::Model;

// One move of the planner's queue: a segment, or a move of the extruder alone.
struct PlanMove {
    float length;      // mm; of filament for an extruder-only move
    float cruise;      // mm/s, the feed rate within the axes' limits
    float accel;       // mm/s²
    float smoothAccel; // mm/s², Klipper's accel-to-decel; the acceleration elsewhere
    float maxEntry;    // mm/s, the junction speed with the move before
    float restSpeed;   // mm/s, the speed it may start at from rest
    float dwell;       // s spent standing still before it
    glm::vec4 unit;    // X, Y, Z per mm of the move, E per mm of the move
    SegmentKind kind;  // extruder-only moves and dwells count as travel
    bool kinematic;    // false for an extruder-only move
};

struct LayerTimes {
    double total = 0.0;
    std::array<double, segmentKindCount> byKind{};
    std::array<bool, segmentKindCount> timedKinds{};
};

// How fast the machine may pass from one move to the next, by its firmware's model.
float junctionSpeed(const PlanMove& p, const PlanMove& c, const FirmwareLimits& limits)
{
    if (c.dwell > 0.0f) {
        return 0.0f;
    }
    const float vmax = std::min(p.cruise, c.cruise);
    switch (limits.model) {
    case Model::marlinJerk:
    case Model::reprapJerk: {
        // Each axis may change its speed at once by its jerk; Marlin lets an axis that reverses
        // change by the larger of its two speeds rather than by their sum.
        float factor = 1.0f;
        for (int k = 0; k < 4; ++k) {
            const float exit = p.unit[k] * vmax;
            const float entry = c.unit[k] * vmax;
            float jerk = std::abs(exit - entry);
            if (limits.model == Model::marlinJerk) {
                if (exit > entry) {
                    jerk = (entry > 0.0f || exit < 0.0f) ? exit - entry : std::max(exit, -entry);
                } else {
                    jerk = (entry < 0.0f || exit > 0.0f) ? entry - exit : std::max(-exit, entry);
                }
            }
            const auto allowed = float(limits.jerk[std::size_t(k)]);
            if (jerk > allowed) {
                factor = std::min(factor, allowed / jerk);
            }
        }
        return vmax * factor;
    }
    case Model::marlinJunctionDeviation: {
        const glm::vec4 a = glm::normalize(p.unit);
        const glm::vec4 b = glm::normalize(c.unit);
        const float cosine = -glm::dot(a, b);
        if (cosine > 0.999999f) {
            return 0.0f;
        }
        if (cosine < -0.999999f) {
            return vmax;
        }
        const float sine = std::sqrt(0.5f * (1.0f - cosine));
        const float v2 = c.accel * float(limits.junctionDeviation) * sine / (1.0f - sine);
        return std::min(vmax, std::sqrt(v2));
    }
    case Model::klipper: {
        if (!p.kinematic || !c.kinematic) {
            return 0.0f;
        }
        float cosine = -(p.unit.x * c.unit.x + p.unit.y * c.unit.y + p.unit.z * c.unit.z);
        if (cosine > 0.999999f) {
            return 0.0f;
        }
        cosine = std::max(cosine, -0.999999f);
        const float sine = std::sqrt(0.5f * (1.0f - cosine));
        const float rJd = sine / (1.0f - sine);
        const float tangent = sine / std::sqrt(0.5f * (1.0f + cosine));
        const auto deviation = float(limits.junctionDeviation);
        float v2 = std::min({rJd * deviation * c.accel, rJd * deviation * p.accel, 0.5f * c.length * tangent * c.accel,
                             0.5f * p.length * tangent * p.accel, vmax * vmax});
        // The extruder's instantaneous corner velocity of 1 mm/s.
        const float extruderChange = std::abs(c.unit.w - p.unit.w);
        if (extruderChange > 0.0f) {
            v2 = std::min(v2, (1.0f / extruderChange) * (1.0f / extruderChange));
        }
        return std::sqrt(v2);
    }
    }
    return 0.0f;
}

// The speed a move may start at from rest, or end at before a stop.
float restSpeedOf(const PlanMove& move, const FirmwareLimits& limits)
{
    if (limits.model != Model::marlinJerk && limits.model != Model::reprapJerk) {
        return 0.0f;
    }
    float speed = move.cruise;
    for (int k = 0; k < 4; ++k) {
        const float share = std::abs(move.unit[k]);
        if (share > 0.0f) {
            speed = std::min(speed, float(limits.jerk[std::size_t(k)]) / share);
        }
    }
    return speed;
}

// Fills the move's speed and accelerations within the limits; false when it takes no time.
bool limitMove(PlanMove& move, double feedrate, bool extruding, const FirmwareLimits& limits)
{
    double cruise = feedrate / 60.0;
    if (!(move.length > minimumLength) || !(cruise > 0.0) || !std::isfinite(cruise)) {
        return false;
    }
    double accel = 0.0;
    if (move.kinematic) {
        cruise = std::min(cruise, limits.velocityLimit);
        accel = extruding ? limits.printingAcceleration : limits.travelAcceleration;
    } else {
        accel = limits.retractAcceleration;
    }
    for (std::size_t k = 0; k < 4; ++k) {
        const double share = std::abs(double(move.unit[int(k)]));
        if (share > 0.0) {
            cruise = std::min(cruise, limits.maxFeedrate[k] / share);
            accel = std::min(accel, limits.maxAcceleration[k] / share);
        }
    }
    move.cruise = float(cruise);
    move.accel = float(std::max(accel, 1.0));
    move.smoothAccel = limits.model == Model::klipper
                           ? float(std::max(std::min(limits.accelerationToDeceleration, accel), 1.0))
                           : move.accel;
    move.restSpeed = restSpeedOf(move, limits);
    return true;
}

// Time of one move entered at `entry` and left at `exit` (mm/s) under acceleration a.
double moveTime(double L, double v, double e, double x, double a)
{
    const double peak = std::sqrt((2.0 * a * L + e * e + x * x) / 2.0);
    if (!(peak > std::max(e, x))) {
        const double mean = (e + x) / 2.0;
        return mean > 0.0 ? L / mean : std::sqrt(2.0 * L / a);
    }
    const double u = std::min(peak, v);
    const double cruise = std::max(0.0, L - (u * u - e * e) / (2.0 * a) - (u * u - x * x) / (2.0 * a));
    return (u - e) / a + (u - x) / a + (u > 0.0 ? cruise / u : 0.0);
}

// Where each layer's moves, events and limit changes start, and the file's limits at its start.
struct Prepared {
    Model model = Model::marlinJerk;
    double printerAcceleration = Limits::fallbackAcceleration;
    std::vector<std::int64_t> offsets;      // first ordinal of each layer, and the total
    std::vector<std::size_t> eventBegin;    // per layer, and the end
    std::vector<std::size_t> changeBegin;   // per layer, and the end
    std::vector<MachineLimits> fileAtStart; // per layer
};

Prepared prepare(const PrintJob& job, double printerAcceleration)
{
    Prepared p;
    p.printerAcceleration = printerAcceleration;
    p.model = FirmwareLimits::modelOf(job.limitChanges, job.declaredLimits.machine);
    const std::size_t n = job.layers.size();
    p.offsets.resize(n + 1);
    for (std::size_t i = 0; i < n; ++i) {
        p.offsets[i + 1] = p.offsets[i] + std::int64_t(job.layers[i].segments.size());
    }
    p.eventBegin.resize(n + 1);
    p.changeBegin.resize(n + 1);
    p.fileAtStart.resize(n);
    std::size_t event = 0;
    std::size_t change = 0;
    MachineLimits file;
    for (std::size_t i = 0; i < n; ++i) {
        // Layer i takes what stands before its first segment; the first layer also what comes
        // before any segment, the last what comes after every one.
        if (i > 0) {
            while (event < job.motionEvents.size() && job.motionEvents[event].ordinal < p.offsets[i]) {
                ++event;
            }
            while (change < job.limitChanges.size() && job.limitChanges[change].ordinal < p.offsets[i]) {
                applyLimits(file, job.limitChanges[change].limits);
                ++change;
            }
        }
        p.eventBegin[i] = event;
        p.changeBegin[i] = change;
        p.fileAtStart[i] = file;
    }
    p.eventBegin[n] = job.motionEvents.size();
    p.changeBegin[n] = job.limitChanges.size();
    return p;
}

// The planner's moves of one layer, with the junction speeds between them.
struct LayerMoves {
    std::vector<PlanMove> moves;
    float trailingDwell = 0.0f; // dwells after the last move
    FirmwareLimits startLimits;
};

void buildLayer(const PrintJob& job, const Prepared& p, std::size_t layer, LayerMoves& out)
{
    out.moves.clear();
    out.trailingDwell = 0.0f;
    MachineLimits file = p.fileAtStart[layer];
    const MachineLimits& declared = job.declaredLimits.machine;
    FirmwareLimits limits = FirmwareLimits::resolved(p.model, file, declared, p.printerAcceleration);
    out.startLimits = limits;

    std::size_t event = p.eventBegin[layer];
    std::size_t change = p.changeBegin[layer];
    const std::size_t eventEnd = p.eventBegin[layer + 1];
    const std::size_t changeEnd = p.changeBegin[layer + 1];
    float pendingDwell = 0.0f;
    bool hasPrevious = false;

    const auto push = [&](PlanMove& move) {
        move.dwell = pendingDwell;
        pendingDwell = 0.0f;
        move.maxEntry = hasPrevious ? junctionSpeed(out.moves.back(), move, limits) : move.cruise;
        out.moves.push_back(move);
        hasPrevious = true;
    };
    const auto applyChange = [&] {
        applyLimits(file, job.limitChanges[change].limits);
        limits = FirmwareLimits::resolved(p.model, file, declared, p.printerAcceleration);
        ++change;
    };
    // Runs the events and limit changes that stand before the segment of this ordinal, in file order.
    const auto eventsBefore = [&](std::int64_t ordinal) {
        for (;;) {
            while (change < changeEnd && job.limitChanges[change].ordinal <= ordinal &&
                   job.limitChanges[change].eventsBefore <= std::int64_t(event)) {
                applyChange();
            }
            if (event >= eventEnd || job.motionEvents[event].ordinal > ordinal) {
                break;
            }
            const MotionEvent& e = job.motionEvents[event++];
            if (e.kind == MotionEvent::Kind::dwell) {
                pendingDwell += float(e.amount);
                continue;
            }
            PlanMove move{};
            move.length = float(std::abs(e.amount));
            move.unit = glm::vec4(0.0f, 0.0f, 0.0f, e.amount < 0.0 ? -1.0f : 1.0f);
            move.kind = SegmentKind::travel;
            move.kinematic = false;
            if (limitMove(move, double(e.feedrate), false, limits)) {
                push(move);
            }
        }
        while (change < changeEnd && job.limitChanges[change].ordinal <= ordinal) {
            applyChange();
        }
    };

    std::int64_t ordinal = p.offsets[layer];
    for (const Segment& segment : job.layers[layer].segments) {
        eventsBefore(ordinal++);
        const glm::vec3 delta = segment.to - segment.from;
        const float length = std::sqrt((delta.x * delta.x + delta.y * delta.y) + delta.z * delta.z);
        if (!(length > minimumLength)) {
            continue;
        }
        PlanMove move{};
        move.length = length;
        const float extrusion = std::isfinite(segment.extrusion) ? std::max(segment.extrusion, 0.0f) : 0.0f;
        move.unit = glm::vec4(delta / length, extrusion / length);
        move.kind = segment.kind;
        move.kinematic = true;
        if (limitMove(move, double(segment.feedrate), segment.extrusion > 0.0f, limits)) {
            push(move);
        }
    }
    eventsBefore(layer + 1 == job.layers.size() ? std::numeric_limits<std::int64_t>::max() : ordinal);
    out.trailingDwell = pendingDwell;
}

// What a layer can do at its ends, before its neighbours are known: the highest speed it can
// leave at, and the highest it can be entered at.
struct LayerEnds {
    bool hasMoves = false;
    PlanMove first{};
    PlanMove last{};
    FirmwareLimits startLimits;
    float reachAtEnd = 0.0f;
    float enterableAtStart = 0.0f;
    float trailingDwell = 0.0f;
};

LayerEnds endsOf(const LayerMoves& layer)
{
    LayerEnds ends;
    ends.trailingDwell = layer.trailingDwell;
    ends.startLimits = layer.startLimits;
    const auto& m = layer.moves;
    if (m.empty()) {
        return ends;
    }
    ends.hasMoves = true;
    ends.first = m.front();
    ends.last = m.back();
    double forward = double(m.front().cruise) * m.front().cruise;
    for (std::size_t i = 0; i < m.size(); ++i) {
        const double exitLimit =
            i + 1 < m.size() ? double(m[i + 1].maxEntry) * m[i + 1].maxEntry : double(m[i].cruise) * m[i].cruise;
        forward = std::min(exitLimit, forward + 2.0 * m[i].accel * m[i].length);
    }
    double backward = double(m.back().cruise) * m.back().cruise;
    for (std::size_t i = m.size(); i-- > 0;) {
        const double entryLimit = i > 0 ? double(m[i].maxEntry) * m[i].maxEntry : double(m[i].cruise) * m[i].cruise;
        backward = std::min(entryLimit, backward + 2.0 * m[i].accel * m[i].length);
    }
    ends.reachAtEnd = float(std::sqrt(forward));
    ends.enterableAtStart = float(std::sqrt(backward));
    return ends;
}

struct Scratch {
    LayerMoves layer;
    std::vector<double> limit, forward, backward;
};

// Times one layer entered at `entrySpeed` and left at `exitSpeed`: the backward pass makes every
// deceleration one the machine can make, the forward pass every acceleration.
LayerTimes timeLayer(Scratch& s, float entrySpeed, float exitSpeed, bool smoothed)
{
    LayerTimes times;
    auto& m = s.layer.moves;
    const std::size_t n = m.size();
    auto& limit = s.limit;
    limit.assign(n + 1, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        const float entry = i == 0 ? (m[0].dwell > 0.0f ? 0.0f : entrySpeed) : m[i].maxEntry;
        const float bounded = std::min({entry, m[i].cruise, i > 0 ? m[i - 1].cruise : m[i].cruise});
        limit[i] = double(bounded) * bounded;
    }
    if (n > 0) {
        const float exit = std::min(exitSpeed, m[n - 1].cruise);
        limit[n] = double(exit) * exit;
    }

    if (smoothed && n > 0) {
        // Klipper caps each move's cruise at the peak its accel-to-decel allows over the run of
        // moves around it, and no junction is passed faster than the cruise on either side.
        auto& forward = s.forward;
        auto& backward = s.backward;
        forward.assign(n + 1, 0.0);
        backward.assign(n + 1, 0.0);
        forward[0] = limit[0];
        for (std::size_t i = 0; i < n; ++i) {
            forward[i + 1] = std::min(limit[i + 1], forward[i] + 2.0 * m[i].smoothAccel * m[i].length);
        }
        backward[n] = limit[n];
        for (std::size_t i = n; i-- > 0;) {
            backward[i] = std::min(limit[i], backward[i + 1] + 2.0 * m[i].smoothAccel * m[i].length);
        }
        for (std::size_t i = 0; i < n; ++i) {
            const double peak2 = (forward[i] + backward[i + 1] + 2.0 * m[i].smoothAccel * m[i].length) / 2.0;
            m[i].cruise = float(std::min(double(m[i].cruise), std::sqrt(peak2)));
        }
        for (std::size_t i = 0; i <= n; ++i) {
            double bound = i < n ? double(m[i].cruise) * m[i].cruise : limit[n];
            if (i > 0) {
                bound = std::min(bound, double(m[i - 1].cruise) * m[i - 1].cruise);
            }
            limit[i] = std::min(limit[i], bound);
        }
    }

    for (std::size_t i = n; i-- > 0;) {
        limit[i] = std::min(limit[i], limit[i + 1] + 2.0 * m[i].accel * m[i].length);
    }
    double entry2 = n > 0 ? limit[0] : 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const PlanMove& move = m[i];
        const double exit2 = std::min(limit[i + 1], entry2 + 2.0 * move.accel * move.length);
        const double t = moveTime(double(move.length), double(move.cruise), std::sqrt(entry2), std::sqrt(exit2),
                                  double(move.accel)) +
                         double(move.dwell);
        times.total += t;
        const auto kind = static_cast<std::size_t>(move.kind);
        times.byKind[kind] += t;
        times.timedKinds[kind] = true;
        entry2 = exit2;
    }
    if (s.layer.trailingDwell > 0.0f) {
        const auto travel = static_cast<std::size_t>(SegmentKind::travel);
        times.total += double(s.layer.trailingDwell);
        times.byKind[travel] += double(s.layer.trailingDwell);
        times.timedKinds[travel] = true;
    }
    return times;
}

// Runs `visit` on every layer index over the cores, each thread with its own scratch; throws
// Cancelled once stop is requested (checked before every layer).
template <typename Visit>
void eachLayerInParallel(std::size_t n, tbb::enumerable_thread_specific<Scratch>& scratch, const std::stop_token& stop,
                         const Visit& visit)
{
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n), [&](const tbb::blocked_range<std::size_t>& range) {
        Scratch& s = scratch.local();
        for (std::size_t i = range.begin(); i != range.end(); ++i) {
            if (stop.stop_requested()) {
                return;
            }
            visit(s, i);
        }
    });
    if (stop.stop_requested()) {
        throw Cancelled();
    }
}

// The filament changes' declared time, added to their layers as fixed time beside the moves;
// counted as travel, as the machine stands at its purge place meanwhile.
void addToolChanges(const PrintJob& job, std::vector<LayerTimes>& perLayer)
{
    if (job.toolChanges.empty()) {
        return;
    }
    const std::vector<double> seconds = job.toolChangeSeconds();
    const auto travel = static_cast<std::size_t>(SegmentKind::travel);
    for (std::size_t i = 0; i < perLayer.size() && i < seconds.size(); ++i) {
        if (seconds[i] > 0.0) {
            perLayer[i].total += seconds[i];
            perLayer[i].byKind[travel] += seconds[i];
            perLayer[i].timedKinds[travel] = true;
        }
    }
}

} // namespace

Limits::Limits(double requested)
    : acceleration(std::isfinite(requested) && requested > 1.0 ? requested : fallbackAcceleration)
{}

Schedule schedule(const PrintJob& job, const Limits& printer, std::stop_token stop)
{
    // A limit whose field was set directly is held to the same rule as the constructor's.
    const Prepared prepared = prepare(job, Limits(printer.acceleration).acceleration);
    const std::size_t n = job.layers.size();
    tbb::enumerable_thread_specific<Scratch> scratch;

    // First each layer alone, for what its ends allow; then the speeds at the layer boundaries,
    // in order; then each layer again between those speeds.
    std::vector<LayerEnds> ends(n);
    eachLayerInParallel(n, scratch, stop, [&](Scratch& s, std::size_t i) {
        buildLayer(job, prepared, i, s.layer);
        ends[i] = endsOf(s.layer);
    });

    std::vector<float> boundary(n + 1, 0.0f); // boundary[i]: the speed entering layer i
    const LayerEnds* previous = nullptr;
    std::size_t previousIndex = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const LayerEnds& here = ends[i];
        if (!here.hasMoves) {
            continue;
        }
        float speed = 0.0f;
        if (previous == nullptr) {
            speed = here.first.dwell > 0.0f ? 0.0f : here.first.restSpeed;
        } else if (previous->trailingDwell <= 0.0f) {
            speed = std::min({junctionSpeed(previous->last, here.first, here.startLimits), previous->reachAtEnd,
                              here.enterableAtStart});
        }
        boundary[i] = speed;
        for (std::size_t j = previousIndex + 1; previous != nullptr && j < i; ++j) {
            boundary[j] = speed;
        }
        previous = &here;
        previousIndex = i;
    }
    if (previous != nullptr) {
        for (std::size_t j = previousIndex + 1; j <= n; ++j) {
            boundary[j] = previous->trailingDwell > 0.0f ? 0.0f : previous->last.restSpeed;
        }
    }

    const bool smoothed = prepared.model == Model::klipper;
    std::vector<LayerTimes> perLayer(n);
    eachLayerInParallel(n, scratch, stop, [&](Scratch& s, std::size_t i) {
        buildLayer(job, prepared, i, s.layer);
        perLayer[i] = timeLayer(s, boundary[i], boundary[i + 1], smoothed);
    });

    addToolChanges(job, perLayer);

    // Summed in layer order so that the figures never depend on how the work was split.
    Schedule result;
    result.layerDurations.reserve(n);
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
