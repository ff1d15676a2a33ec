#include "GcodeCore/MotionKinematics.h"

#include "GcodeCore/Cancelled.h"
#include "GcodeCore/FirmwareLimits.h"
#include "GcodeCore/MarlinArc.h"
#include "GcodeCore/PlanMove.h"

#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>

namespace stratavue::MotionKinematics {

// The firmware's queue runs through the whole print, across layers: every layer is first summed up
// alone, then the speeds at the layer boundaries are solved for the whole print, then every layer
// is timed between them. Both passes of the look-ahead are min-plus linear in the squared speed,
// so a layer passes the squared speed it is handed at one end to the other as min(bound, handed +
// reach), where reach is the layer's Σ 2·a·L: three numbers per layer and per pass solve the
// boundaries exactly, in one sweep each way. The look-ahead is ideal: it sees the whole print, where
// Marlin's buffer holds 16 moves. On real prints a buffer of even 4 moves brakes no earlier than an
// ideal one: their moves are long enough to stop within it from their speeds.

namespace {

using Model = FirmwareLimits::Model;
constexpr double unboundedV2 = std::numeric_limits<double>::infinity();

double squared(float speedMmPerS) { return double(speedMmPerS) * double(speedMmPerS); }

struct LayerTimes {
    double total = 0.0;
    std::array<double, segmentKindCount> byKind{};
    std::array<bool, segmentKindCount> timedKinds{};
};

// A move between the speeds it is entered and left at.
struct TimedMove {
    double lengthMm;
    double cruiseMmPerS;
    double entryMmPerS;
    double exitMmPerS;
    double accelMmPerS2;
};

double secondsOf(const TimedMove& move)
{
    const double a = move.accelMmPerS2;
    const double entry = move.entryMmPerS;
    const double exit = move.exitMmPerS;
    const double peak = std::sqrt((2.0 * a * move.lengthMm + entry * entry + exit * exit) / 2.0);
    if (!(peak > std::max(entry, exit))) {
        const double mean = (entry + exit) / 2.0;
        return mean > 0.0 ? move.lengthMm / mean : std::sqrt(2.0 * move.lengthMm / a);
    }
    const double top = std::min(peak, move.cruiseMmPerS);
    const double cruiseMm =
        std::max(0.0, move.lengthMm - (top * top - entry * entry) / (2.0 * a) - (top * top - exit * exit) / (2.0 * a));
    return (top - entry) / a + (top - exit) / a + (top > 0.0 ? cruiseMm / top : 0.0);
}

// Where each layer's moves, events and limit changes start, and the file's limits: one set for
// each limit change that alters them, never one per layer.
struct Prepared {
    Model model = Model::marlinJerk;
    FirmwareDialect dialect = FirmwareDialect::marlin;
    double printerAcceleration = Limits::fallbackAcceleration;
    std::vector<std::int64_t> offsets;    // first ordinal of each layer, and the total
    std::vector<std::size_t> eventBegin;  // per layer, and the end
    std::vector<std::size_t> changeBegin; // per layer, and the end
    std::vector<MachineLimits> fileLimits;
    std::vector<std::uint32_t> fileLimitsAfter; // per count of changes applied: its index in fileLimits
};

Prepared prepare(const PrintJob& job, double printerAcceleration)
{
    Prepared p;
    p.printerAcceleration = printerAcceleration;
    p.dialect = job.firmwareDialect;
    p.model = FirmwareLimits::modelOf(job.firmwareDialect, job.limitChanges, job.declaredLimits.machine);
    const std::size_t n = job.layers.size();
    p.offsets.resize(n + 1);
    for (std::size_t i = 0; i < n; ++i) {
        p.offsets[i + 1] = p.offsets[i] + std::int64_t(job.layers[i].segments.size());
    }
    p.fileLimits.emplace_back();
    p.fileLimitsAfter.reserve(job.limitChanges.size() + 1);
    p.fileLimitsAfter.push_back(0);
    for (const LimitChange& change : job.limitChanges) {
        MachineLimits next = p.fileLimits.back();
        applyLimits(next, change.limits);
        if (!(next == p.fileLimits.back())) {
            p.fileLimits.push_back(next);
        }
        p.fileLimitsAfter.push_back(std::uint32_t(p.fileLimits.size() - 1));
    }
    p.eventBegin.resize(n + 1);
    p.changeBegin.resize(n + 1);
    std::size_t event = 0;
    std::size_t change = 0;
    for (std::size_t i = 0; i < n; ++i) {
        // Layer i takes what stands before its first segment; the first layer also what comes
        // before any segment, the last what comes after every one.
        if (i > 0) {
            while (event < job.motionEvents.size() && job.motionEvents[event].ordinal < p.offsets[i]) {
                ++event;
            }
            while (change < job.limitChanges.size() && job.limitChanges[change].ordinal < p.offsets[i]) {
                ++change;
            }
        }
        p.eventBegin[i] = event;
        p.changeBegin[i] = change;
    }
    p.eventBegin[n] = job.motionEvents.size();
    p.changeBegin[n] = job.limitChanges.size();
    return p;
}

FirmwareLimits limitsAfter(const PrintJob& job, const Prepared& p, std::size_t changesApplied)
{
    return FirmwareLimits::resolved(p.model, p.dialect, p.fileLimits[p.fileLimitsAfter[changesApplied]],
                                    job.declaredLimits.machine, p.printerAcceleration);
}

// The planner's moves of one layer, with the junction speeds between them.
struct LayerMoves {
    std::vector<PlanMove> moves;
    float trailingDwellSeconds = 0.0f;  // dwells after the last move
    bool stopsAfter = false;            // a dwell or a wait after the last move
    std::size_t changesAtFirstMove = 0; // limit changes applied when the first move was queued
};

// Where the run of segments that one arc command left, from `begin`, ends: they share its source
// line, each starting where the one before ends.
std::size_t arcEnd(const SegmentList& segments, std::size_t begin)
{
    const std::int32_t line = segments[begin].sourceLine;
    std::size_t end = begin + 1;
    if (line <= 0 || line == std::numeric_limits<std::int32_t>::max()) {
        return end;
    }
    while (end < segments.size() && segments[end].sourceLine == line && segments[end].from == segments[end - 1].to) {
        ++end;
    }
    return end;
}

// An arc as Klipper cuts it: into ⌊length / 1 mm⌋ equal chords, at least one, whatever the chords
// the reader drew it with. Its points are found along the drawn ones, which lie on the arc.
class KlipperArc {
public:
    static constexpr double resolutionMm = 1.0;

    KlipperArc(const SegmentList& segments, std::size_t begin, std::size_t end)
        : segments_(segments), begin_(begin), end_(end)
    {
        for (std::size_t k = begin; k < end; ++k) {
            lengthMm_ += pieceLength(k);
        }
        chordCount = int(std::clamp(std::floor(lengthMm_ / resolutionMm), 1.0, double(end - begin)));
    }

    // Where the chord before this one ends; chordCount gives the arc's end. Asked for in order,
    // the walk along the drawn chords goes on from where it stopped.
    glm::vec3 pointAt(int chord)
    {
        if (chord >= chordCount) {
            return segments_[end_ - 1].to;
        }
        double along = lengthMm_ * double(chord) / double(chordCount);
        while (piece_ + 1 < end_ && walkedMm_ + pieceLength(piece_) < along) {
            walkedMm_ += pieceLength(piece_);
            ++piece_;
        }
        along -= walkedMm_;
        const double length = pieceLength(piece_);
        const float share = length > 0.0 ? float(std::clamp(along / length, 0.0, 1.0)) : 0.0f;
        const Segment& piece = segments_[piece_];
        return piece.from + (piece.to - piece.from) * share;
    }

    int chordCount = 1;

private:
    double pieceLength(std::size_t k) const
    {
        const glm::dvec3 delta = glm::dvec3(segments_[k].to) - glm::dvec3(segments_[k].from);
        return std::sqrt(delta.x * delta.x + delta.y * delta.y + delta.z * delta.z);
    }

    const SegmentList& segments_;
    std::size_t begin_;
    std::size_t end_;
    double lengthMm_ = 0.0;
    std::size_t piece_ = begin_;
    double walkedMm_ = 0.0;
};

// Queues an arc as Marlin cuts it, each segment with its share of the filament; the drawn chords
// where they show no circle.
template <typename PushLine>
void pushMarlinArc(const SegmentList& segments, std::size_t begin, std::size_t end, float extrusionMm,
                   const PushLine& pushLine)
{
    const MarlinArc arc(segments, begin, end);
    if (!arc.foundCircle()) {
        float length = 0.0f;
        for (std::size_t k = begin; k < end; ++k) {
            length += segments[k].length();
        }
        for (std::size_t k = begin; k < end; ++k) {
            const float share = length > 0.0f ? segments[k].length() / length : 1.0f / float(end - begin);
            pushLine(segments[k].from, segments[k].to, extrusionMm * share, segments[begin]);
        }
        return;
    }
    glm::vec3 from = segments[begin].from;
    for (int piece = 1; piece <= arc.segmentCount; ++piece) {
        const glm::vec3 to = arc.pointAt(piece);
        pushLine(from, to, extrusionMm / float(arc.segmentCount), segments[begin]);
        from = to;
    }
}

void buildLayer(const PrintJob& job, const Prepared& p, std::size_t layer, LayerMoves& out)
{
    out.moves.clear();
    out.trailingDwellSeconds = 0.0f;
    out.stopsAfter = false;
    std::size_t change = p.changeBegin[layer];
    FirmwareLimits limits = limitsAfter(job, p, change);
    out.changesAtFirstMove = change;

    std::size_t event = p.eventBegin[layer];
    const std::size_t eventEnd = p.eventBegin[layer + 1];
    const std::size_t changeEnd = p.changeBegin[layer + 1];
    float pendingDwellSeconds = 0.0f;
    bool pendingStop = false;
    float wipeMm = 0.0f; // filament the coming segment draws back

    const auto push = [&](PlanMove& move) {
        move.dwellSeconds = pendingDwellSeconds;
        move.stopsBefore = pendingStop;
        pendingDwellSeconds = 0.0f;
        pendingStop = false;
        if (out.moves.empty()) {
            out.changesAtFirstMove = change;
            move.maxEntryMmPerS = move.cruiseMmPerS;
        } else {
            move.maxEntryMmPerS = junctionSpeed(out.moves.back(), move, limits);
        }
        out.moves.push_back(move);
    };
    const auto applyChange = [&] {
        ++change;
        limits = limitsAfter(job, p, change);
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
            if (e.kind == MotionEvent::Kind::wipe) {
                wipeMm = float(e.amount);
                continue;
            }
            if (e.kind == MotionEvent::Kind::dwell) {
                pendingDwellSeconds += float(e.amount);
                pendingStop = true;
                continue;
            }
            PlanMove move;
            move.lengthMm = float(std::abs(e.amount));
            move.unit = glm::vec4(0.0f, 0.0f, 0.0f, e.amount < 0.0 ? -1.0f : 1.0f);
            move.kind = SegmentKind::travel;
            move.kinematic = false;
            if (move.limit(double(e.feedrate), false, limits)) {
                push(move);
            }
        }
        while (change < changeEnd && job.limitChanges[change].ordinal <= ordinal) {
            applyChange();
        }
    };

    const auto pushLine = [&](glm::vec3 from, glm::vec3 to, float extrusionMm, const Segment& segment) {
        const glm::vec3 delta = to - from;
        const float length = std::sqrt((delta.x * delta.x + delta.y * delta.y) + delta.z * delta.z);
        if (!(length > 1e-9f)) {
            return;
        }
        PlanMove move;
        move.lengthMm = length;
        move.unit = glm::vec4(delta / length, extrusionMm / length);
        move.kind = segment.kind;
        move.kinematic = true;
        // Marlin, like the others, accelerates a move that turns the extruder at the printing rate.
        if (move.limit(double(segment.feedrate), extrusionMm != 0.0f, limits)) {
            push(move);
        }
    };

    const auto& segments = job.layers[layer].segments;
    std::int64_t ordinal = p.offsets[layer];
    for (std::size_t i = 0; i < segments.size();) {
        const std::size_t end =
            p.model == Model::klipper || p.dialect == FirmwareDialect::marlin ? arcEnd(segments, i) : i + 1;
        float extrusionMm = 0.0f;
        float wipe = 0.0f;
        for (std::size_t k = i; k < end; ++k) {
            eventsBefore(ordinal++);
            wipe += std::exchange(wipeMm, 0.0f);
            extrusionMm += std::isfinite(segments[k].extrusion) ? std::max(segments[k].extrusion, 0.0f) : 0.0f;
        }
        if (wipe < 0.0f) {
            extrusionMm = wipe;
        }
        if (end == i + 1) {
            pushLine(segments[i].from, segments[i].to, extrusionMm, segments[i]);
        } else if (p.dialect == FirmwareDialect::marlin) {
            pushMarlinArc(segments, i, end, extrusionMm, pushLine);
        } else {
            KlipperArc arc(segments, i, end);
            glm::vec3 from = segments[i].from;
            for (int chord = 1; chord <= arc.chordCount; ++chord) {
                const glm::vec3 to = arc.pointAt(chord);
                pushLine(from, to, extrusionMm / float(arc.chordCount), segments[i]);
                from = to;
            }
        }
        i = end;
    }
    eventsBefore(layer + 1 == job.layers.size() ? std::numeric_limits<std::int64_t>::max() : ordinal);
    out.trailingDwellSeconds = pendingDwellSeconds;
    out.stopsAfter = pendingStop;
}

// The squared speed each node of a layer allows on its own: node i is the entry of move i, the
// last node the exit of the last move. A junction is passed no faster than either side cruises.
void nodeLimits(const std::vector<PlanMove>& m, std::vector<double>& limitV2)
{
    const std::size_t n = m.size();
    limitV2.assign(n + 1, 0.0);
    if (n == 0) {
        return;
    }
    for (std::size_t i = 0; i < n; ++i) {
        const float entry = i == 0 ? m[0].cruiseMmPerS : m[i].maxEntryMmPerS;
        const float bounded = std::min({entry, m[i].cruiseMmPerS, i > 0 ? m[i - 1].cruiseMmPerS : m[i].cruiseMmPerS});
        limitV2[i] = m[i].stopsBefore ? 0.0 : squared(bounded);
    }
    limitV2[n] = squared(m[n - 1].cruiseMmPerS);
}

// One pass over a layer as a function of the squared speed handed to it at one end: what comes out
// at the other is min(bound, handed + reach).
struct PassBounds {
    double entryBoundV2 = unboundedV2; // the backward pass at the entry, the exit left free
    double exitBoundV2 = unboundedV2;  // the forward pass at the exit, the entry left free
    double reachV2 = 0.0;              // Σ 2·a·L

    bool operator==(const PassBounds&) const = default;
};

template <typename Accel>
PassBounds boundsOf(const std::vector<PlanMove>& m, const std::vector<double>& limitV2, Accel accelOf)
{
    PassBounds bounds;
    const std::size_t n = m.size();
    if (n == 0) {
        return bounds;
    }
    double backwardV2 = limitV2[n];
    for (std::size_t i = n; i-- > 0;) {
        backwardV2 = std::min(limitV2[i], backwardV2 + 2.0 * double(accelOf(m[i])) * m[i].lengthMm);
    }
    double forwardV2 = limitV2[0];
    double reachV2 = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double step = 2.0 * double(accelOf(m[i])) * m[i].lengthMm;
        forwardV2 = std::min(limitV2[i + 1], forwardV2 + step);
        reachV2 += step;
    }
    bounds.entryBoundV2 = backwardV2;
    bounds.exitBoundV2 = forwardV2;
    bounds.reachV2 = reachV2;
    return bounds;
}

float smoothAccelOf(const PlanMove& move) { return move.smoothAccelMmPerS2; }
float accelOf(const PlanMove& move) { return move.accelMmPerS2; }

// Klipper's start speeds with its full acceleration, the queue's ends left free: a move starts no
// faster than the junctions before it let it reach, nor than it can brake from for the moves after.
void klipperStartSpeeds(const std::vector<PlanMove>& m, const std::vector<double>& limitV2,
                        std::vector<double>& startV2)
{
    const std::size_t n = m.size();
    startV2.assign(n + 1, 0.0);
    double reachableV2 = limitV2[0];
    for (std::size_t i = 0; i <= n; ++i) {
        startV2[i] = std::min(limitV2[i], reachableV2);
        if (i < n) {
            reachableV2 = startV2[i] + 2.0 * m[i].accelMmPerS2 * m[i].lengthMm;
        }
    }
    for (std::size_t i = n; i-- > 0;) {
        startV2[i] = std::min(startV2[i], startV2[i + 1] + 2.0 * m[i].accelMmPerS2 * m[i].lengthMm);
    }
}

// Klipper caps the cruise of a run of moves that speeds up and slows down again by one peak: where
// the run's smoothed speed-up (accel-to-decel) meets its smoothed slow-down, found at the run's
// crest and kept for every move that only speeds up before it. A move that only slows down in the
// smoothed profile cruises no faster than the move before it nor than it starts. `forwardV2` holds
// the smoothed speed-up at each node, entering the layer at `entryV2`; the smoothed slow-down leaves
// it at `exitV2`. A run whose crest lies in a later layer takes the peak its last move here sees.
void capCruises(std::vector<PlanMove>& m, double entryV2, double exitV2, std::vector<double>& limitV2,
                std::vector<double>& forwardV2, std::vector<double>& startV2, std::vector<double>& peakV2)
{
    const std::size_t n = m.size();
    if (n == 0) {
        return;
    }
    nodeLimits(m, limitV2);
    forwardV2.assign(n + 1, 0.0);
    forwardV2[0] = std::min(limitV2[0], entryV2);
    for (std::size_t i = 0; i < n; ++i) {
        forwardV2[i + 1] = std::min(limitV2[i + 1], forwardV2[i] + 2.0 * m[i].smoothAccelMmPerS2 * m[i].lengthMm);
    }
    klipperStartSpeeds(m, limitV2, startV2);
    constexpr double slowsDownOnly = -1.0;
    peakV2.assign(n, slowsDownOnly);
    double nextV2 = std::min(forwardV2[n], exitV2);
    double crestV2 = slowsDownOnly;
    bool crestPending = true;
    double firstExitV2 = nextV2;
    for (std::size_t i = n; i-- > 0;) {
        firstExitV2 = nextV2;
        const double smoothStepV2 = 2.0 * m[i].smoothAccelMmPerS2 * m[i].lengthMm;
        const double reachV2 = nextV2 + smoothStepV2;
        const double smoothStartV2 = std::min(forwardV2[i], reachV2);
        if (smoothStartV2 < reachV2) {
            // It speeds up: a new crest unless it only speeds up into the crest after it.
            if (smoothStartV2 + smoothStepV2 > nextV2 || crestPending || crestV2 < 0.0) {
                crestV2 = (smoothStartV2 + reachV2) / 2.0;
            }
            peakV2[i] = crestV2;
            crestPending = false;
        } else {
            crestPending = true;
        }
        nextV2 = smoothStartV2;
    }
    double previousCruiseV2 = slowsDownOnly;
    for (std::size_t i = 0; i < n; ++i) {
        double cruiseV2 = squared(m[i].cruiseMmPerS);
        if (peakV2[i] >= 0.0) {
            cruiseV2 = std::min(cruiseV2, peakV2[i]);
        } else if (previousCruiseV2 >= 0.0) {
            cruiseV2 = std::min({cruiseV2, previousCruiseV2, startV2[i]});
        } else {
            // The run began in an earlier layer: the peak its own smoothed passes allow.
            const double ownPeakV2 = (forwardV2[0] + firstExitV2 + 2.0 * m[0].smoothAccelMmPerS2 * m[0].lengthMm) / 2.0;
            cruiseV2 = std::min(cruiseV2, ownPeakV2);
        }
        m[i].cruiseMmPerS = float(std::sqrt(cruiseV2));
        previousCruiseV2 = cruiseV2;
    }
}

struct Scratch {
    LayerMoves layer;
    std::vector<double> limitV2, forwardV2, backwardV2, peakV2;
};

// Times one layer entered at `entryV2` and left at `exitV2`: the backward pass makes every
// deceleration one the machine can make, the forward pass every acceleration.
LayerTimes timeLayer(Scratch& s, double entryV2, double exitV2)
{
    LayerTimes times;
    const auto& m = s.layer.moves;
    const std::size_t n = m.size();
    auto& limitV2 = s.limitV2;
    nodeLimits(m, limitV2);
    if (n > 0) {
        limitV2[0] = std::min(limitV2[0], entryV2);
        limitV2[n] = std::min(limitV2[n], exitV2);
    }
    for (std::size_t i = n; i-- > 0;) {
        limitV2[i] = std::min(limitV2[i], limitV2[i + 1] + 2.0 * m[i].accelMmPerS2 * m[i].lengthMm);
    }
    double moveEntryV2 = n > 0 ? limitV2[0] : 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const PlanMove& move = m[i];
        const double moveExitV2 = std::min(limitV2[i + 1], moveEntryV2 + 2.0 * move.accelMmPerS2 * move.lengthMm);
        const double t = secondsOf({double(move.lengthMm), double(move.cruiseMmPerS), std::sqrt(moveEntryV2),
                                    std::sqrt(moveExitV2), double(move.accelMmPerS2)}) +
                         double(move.dwellSeconds);
        times.total += t;
        const auto kind = static_cast<std::size_t>(move.kind);
        times.byKind[kind] += t;
        times.timedKinds[kind] = true;
        moveEntryV2 = moveExitV2;
    }
    if (s.layer.trailingDwellSeconds > 0.0f) {
        const auto travel = static_cast<std::size_t>(SegmentKind::travel);
        times.total += double(s.layer.trailingDwellSeconds);
        times.byKind[travel] += double(s.layer.trailingDwellSeconds);
        times.timedKinds[travel] = true;
    }
    return times;
}

// What the boundary solution needs of a layer: its end moves for the junctions with its
// neighbours and its passes summed up.
struct LayerSummary {
    PlanMove first;
    PlanMove last;
    std::size_t changesAtFirstMove = 0;
    PassBounds pass;
    bool hasMoves = false;
    bool stopsAfter = false;
};

// The squared speed each layer boundary allows by itself: the junction of the moves on either
// side, from rest at the print's start, to rest at its end, at rest where the machine waits.
// Boundary i is the entry of layer i; a boundary with no move on one side passes anything.
std::vector<double> boundaryLimits(const PrintJob& job, const Prepared& p, const std::vector<LayerSummary>& layers)
{
    const std::size_t n = layers.size();
    std::vector<double> limitV2(n + 1, unboundedV2);
    const LayerSummary* previous = nullptr;
    std::size_t previousIndex = 0;
    bool stopped = false;
    std::size_t resolvedFor = std::numeric_limits<std::size_t>::max();
    FirmwareLimits limits;
    for (std::size_t i = 0; i < n; ++i) {
        const LayerSummary& here = layers[i];
        if (!here.hasMoves) {
            stopped = stopped || here.stopsAfter;
            continue;
        }
        if (previous == nullptr) {
            limitV2[i] = here.first.stopsBefore ? 0.0 : squared(here.first.restMmPerS);
        } else if (stopped || here.first.stopsBefore) {
            limitV2[i] = 0.0;
        } else {
            if (resolvedFor != here.changesAtFirstMove) {
                limits = limitsAfter(job, p, here.changesAtFirstMove);
                resolvedFor = here.changesAtFirstMove;
            }
            const float junction = std::min({junctionSpeed(previous->last, here.first, limits),
                                             previous->last.cruiseMmPerS, here.first.cruiseMmPerS});
            limitV2[i] = squared(junction);
        }
        stopped = here.stopsAfter;
        previous = &here;
        previousIndex = i;
    }
    if (previous != nullptr) {
        limitV2[previousIndex + 1] = stopped ? 0.0 : squared(previous->last.restMmPerS);
    }
    return limitV2;
}

// The squared speed at every layer boundary: the backward sweep from the print's end, then the
// forward sweep from its start, each layer passing its bound and reach.
template <typename PassOf>
std::vector<double> solveBoundaries(const std::vector<double>& limitV2, const std::vector<LayerSummary>& layers,
                                    PassOf passOf)
{
    const std::size_t n = layers.size();
    std::vector<double> backwardV2(n + 1);
    backwardV2[n] = limitV2[n];
    for (std::size_t i = n; i-- > 0;) {
        const PassBounds& pass = passOf(i);
        backwardV2[i] = std::min({limitV2[i], pass.entryBoundV2, backwardV2[i + 1] + pass.reachV2});
    }
    std::vector<double> speedV2(n + 1);
    speedV2[0] = backwardV2[0];
    for (std::size_t i = 0; i < n; ++i) {
        const PassBounds& pass = passOf(i);
        speedV2[i + 1] = std::min({backwardV2[i + 1], pass.exitBoundV2, speedV2[i] + pass.reachV2});
    }
    return speedV2;
}

// The smoothed passes, unlike the plain ones, leave each end at what that end's own sweep reached.
struct SmoothBoundaries {
    std::vector<double> forwardV2;
    std::vector<double> backwardV2;
};

SmoothBoundaries solveSmoothBoundaries(const std::vector<double>& limitV2, const std::vector<LayerSummary>& layers)
{
    const std::size_t n = layers.size();
    SmoothBoundaries s;
    s.backwardV2.resize(n + 1);
    s.forwardV2.resize(n + 1);
    s.backwardV2[n] = limitV2[n];
    for (std::size_t i = n; i-- > 0;) {
        const PassBounds& pass = layers[i].pass;
        s.backwardV2[i] = std::min({limitV2[i], pass.entryBoundV2, s.backwardV2[i + 1] + pass.reachV2});
    }
    s.forwardV2[0] = limitV2[0];
    for (std::size_t i = 0; i < n; ++i) {
        const PassBounds& pass = layers[i].pass;
        s.forwardV2[i + 1] = std::min({limitV2[i + 1], pass.exitBoundV2, s.forwardV2[i] + pass.reachV2});
    }
    return s;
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

void summarise(const Scratch& s, LayerSummary& summary, bool smoothed)
{
    const auto& m = s.layer.moves;
    summary.hasMoves = !m.empty();
    summary.stopsAfter = s.layer.stopsAfter;
    summary.changesAtFirstMove = s.layer.changesAtFirstMove;
    if (m.empty()) {
        summary.pass = PassBounds{};
        return;
    }
    summary.first = m.front();
    summary.last = m.back();
    summary.pass = smoothed ? boundsOf(m, s.limitV2, smoothAccelOf) : boundsOf(m, s.limitV2, accelOf);
}

Schedule sumInLayerOrder(const std::vector<LayerTimes>& perLayer)
{
    // Summed in layer order so that the figures never depend on how the work was split.
    Schedule result;
    result.layerDurations.reserve(perLayer.size());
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
    const bool smoothed = prepared.model == Model::klipper;
    tbb::enumerable_thread_specific<Scratch> scratch;

    // Each layer alone: its end moves, and its passes summed up (Klipper's smoothed ones first).
    std::vector<LayerSummary> layers(n);
    eachLayerInParallel(n, scratch, stop, [&](Scratch& s, std::size_t i) {
        buildLayer(job, prepared, i, s.layer);
        nodeLimits(s.layer.moves, s.limitV2);
        summarise(s, layers[i], smoothed);
    });
    const std::vector<double> limitV2 = boundaryLimits(job, prepared, layers);

    SmoothBoundaries smooth;
    const auto rebuild = [&](Scratch& s, std::size_t i) {
        buildLayer(job, prepared, i, s.layer);
        if (smoothed) {
            // The backward pass's buffer is free until the layer is timed: it holds the start speeds.
            capCruises(s.layer.moves, smooth.forwardV2[i], smooth.backwardV2[i + 1], s.limitV2, s.forwardV2,
                       s.backwardV2, s.peakV2);
        }
        nodeLimits(s.layer.moves, s.limitV2);
    };
    if (smoothed) {
        smooth = solveSmoothBoundaries(limitV2, layers);
        eachLayerInParallel(n, scratch, stop, [&](Scratch& s, std::size_t i) {
            rebuild(s, i);
            layers[i].pass = s.layer.moves.empty() ? PassBounds{} : boundsOf(s.layer.moves, s.limitV2, accelOf);
        });
    }
    const std::vector<double> speedV2 =
        solveBoundaries(limitV2, layers, [&](std::size_t i) -> const PassBounds& { return layers[i].pass; });
    layers = {};

    std::vector<LayerTimes> perLayer(n);
    eachLayerInParallel(n, scratch, stop, [&](Scratch& s, std::size_t i) {
        rebuild(s, i);
        perLayer[i] = timeLayer(s, speedV2[i], speedV2[i + 1]);
    });
    addToolChanges(job, perLayer);
    return sumInLayerOrder(perLayer);
}

} // namespace stratavue::MotionKinematics
