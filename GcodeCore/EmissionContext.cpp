/*
 * Turns each move into pieces, one for a straight move and one per chord for an arc, and sorts
 * every piece into a segment or a move of the extruder alone, with a retraction or wipe noted
 * beside it. Segments go to the accumulator, while extruder-only moves, wipes and dwells become
 * motion events tied to the stream by the segment count at that moment. All of them share one
 * clock and one segment count, so calls must come in file order. Once the moves are read, the take
 * functions settle what depends on the whole file: the time of tool changes and the units and
 * meaning of limit commands.
 */
#include "GcodeCore/EmissionContext.h"

#include <glm/common.hpp>
#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace stratavue {

namespace {
// Compared as squares, which spares a square root per move.
constexpr double shortestSegmentSquared = 1e-9 * 1e-9; // mm²: shorter moves leave no segment
// Wider than the segment threshold on purpose of the test in emitPiece: a move of 5e-7 mm still
// leaves a segment, yet a retraction on it is recorded as one made standing.
constexpr double standingStillSquared = 1e-6 * 1e-6;   // mm²: shorter moves count as standing for retractions

double squaredDistance(const glm::dvec3& a, const glm::dvec3& b)
{
    const glm::dvec3 d = b - a;
    return d.z * d.z + (d.x * d.x + d.y * d.y);
}
} // namespace

// The extrusion factor scales only the filament handed on; state.e keeps the commanded value, so
// the next difference starts from the file's own number. With a factor of 0.95, going from E10 to
// E12 feeds 1.9 mm and leaves state.e at 12.
void EmissionContext::emitLinearMove(const CommandWords& words, MachineState& state, const MoveInfo& move)
{
    const glm::dvec3 start = state.position;
    const glm::dvec3 target = state.target(words);
    const double newE = state.extruderTarget(words);
    emitPiece(start, target, squaredDistance(start, target), (newE - state.e) * state.extrusionFactor, state, move);
    state.position = target;
    state.e = newE;
}

// Works in two passes over the chords: the first sums their lengths, the second gives each its
// part of the filament in proportion to its length. The state then takes the commanded end, not
// the last chord's point, so rounding in the tessellation does not carry into the next move.
void EmissionContext::emitArcMove(const CommandWords& words, bool clockwise, MachineState& state, const MoveInfo& move)
{
    using Slot = CommandWords::Slot;
    const glm::dvec3 start = state.position;
    ArcTessellator::Arc arc;
    arc.i = words.valueOr(Slot::i, 0.0);
    arc.j = words.valueOr(Slot::j, 0.0);
    arc.offsetAbsent = !words.has(Slot::i) && !words.has(Slot::j);
    arc.r = words.valueOr(Slot::r, 0.0);
    arc.hasRadius = words.has(Slot::r);
    arc.clockwise = clockwise;
    arc.start = start;
    arc.end = state.target(words);
    ArcTessellator::points(arc, arcPoints_);

    const double newE = state.extruderTarget(words);
    const double delta = (newE - state.e) * state.extrusionFactor;
    double total = 0.0;
    glm::dvec3 previous = start;
    for (const auto& point : arcPoints_) {
        total += std::sqrt(squaredDistance(previous, point));
        previous = point;
    }
    previous = start;
    for (const auto& point : arcPoints_) {
        const double squared = squaredDistance(previous, point);
        // With 0.4 mm of filament over chords of 1 and 3 mm, the shares are 0.1 and 0.3 mm. A
        // total of zero would divide by zero, so the share is then 0.
        const double share = total > 0.0 ? delta * (std::sqrt(squared) / total) : 0.0;
        emitPiece(previous, point, squared, share, state, move);
        previous = point;
    }
    state.position = arc.end;
    state.e = newE;
}

inline void EmissionContext::emitPiece(const glm::dvec3& from, const glm::dvec3& to, double squaredLength,
                                       double extruderDelta, const MachineState& state, const MoveInfo& move)
{
    // The tracker is fed every piece, in order and before any branch, because both the retraction
    // and the segment below use its split.
    const auto [deposited, retracted] = tracker.consume(extruderDelta);
    // The negated comparison also holds for a NaN length, which therefore never becomes a segment.
    const bool extruderOnly =
        !(squaredLength > shortestSegmentSquared) && extruderDelta != 0.0 && std::isfinite(extruderDelta);
    // The same move again where the extruder stands: firmware runs the run of them as one move.
    const bool repeats = extruderOnly && repeatsLastExtruderMove(extruderDelta, state.feedrate);
    // Only a repeated move may grow the last retraction; when it does not repeat, or the
    // accumulator declines, a new one is recorded and counted.
    if (retracted > 0.0 && squaredLength < standingStillSquared &&
        !(repeats && accumulator.extendLastRetraction(float(retracted)))) {
        accumulator.recordRetraction(Retraction{glm::vec3(from), float(retracted), elapsed});
        ++retractionCount;
    }
    if (squaredLength > shortestSegmentSquared) {
        // Pushed before emitSegment raises segmentCount, so the wipe's ordinal is the index of the
        // segment it belongs to.
        if (extruderDelta < 0.0 && std::isfinite(extruderDelta)) {
            MotionEvent wipe;
            wipe.kind = MotionEvent::Kind::wipe;
            wipe.ordinal = segmentCount;
            wipe.amount = extruderDelta;
            motionEvents.push_back(wipe);
        }
        emitSegment(from, to, deposited, state, move);
    } else if (extruderOnly) {
        // The extruder alone moves: no segment, but the time of a move of that length.
        ++extruderMoveCount;
        // Ten equal lines of 0.1 mm leave one event with an amount of 1 mm, while
        // extruderMoveCount rises by ten. lastExtruderMove_ keeps the 0.1, since the event's
        // amount no longer tells the length of one move.
        if (repeats) {
            motionEvents.back().amount += extruderDelta;
            motionEvents.back().deposited += float(deposited);
        } else {
            MotionEvent event;
            event.kind = MotionEvent::Kind::extruderMove;
            event.ordinal = segmentCount;
            event.amount = extruderDelta;
            event.feedrate = float(state.feedrate);
            event.deposited = float(deposited);
            motionEvents.push_back(event);
            lastExtruderMove_ = extruderDelta;
        }
        // Feed rates are in mm/min: 2 mm at 1200 takes 0.1 s. A zero or non-finite rate adds no
        // time, which keeps the clock finite.
        if (state.feedrate > 0.0 && std::isfinite(state.feedrate)) {
            elapsed += Seconds{std::abs(extruderDelta) / state.feedrate * 60.0};
        }
    }
}

// The feed rate is compared as a float because the event stores it as one; comparing the double
// would miss repeats of rates that a float cannot hold exactly.
bool EmissionContext::repeatsLastExtruderMove(double extruderDelta, double feedrate) const
{
    if (motionEvents.empty()) {
        return false;
    }
    // A limit change notes how many events came before it. If that was 4 and there are still 4, it
    // came after the last event, so the next move must open a fifth for the new limits to apply to
    // it alone.
    const MotionEvent& last = motionEvents.back();
    const bool limitsSince =
        !limitChanges.empty() && limitChanges.back().eventsBefore >= std::int64_t(motionEvents.size());
    return last.kind == MotionEvent::Kind::extruderMove && last.ordinal == segmentCount &&
           last.feedrate == float(feedrate) && lastExtruderMove_ == extruderDelta && !limitsSince;
}

// The event also ends a run of equal extruder moves, since the dwell is now the last event.
void EmissionContext::dwell(Seconds time)
{
    elapsed += time;
    MotionEvent event;
    event.kind = MotionEvent::Kind::dwell;
    event.ordinal = segmentCount;
    event.amount = time.count();
    motionEvents.push_back(event);
}

// Both counts are stored because the segment count alone cannot place a change among events that
// share one ordinal.
void EmissionContext::recordLimits(const MachineLimits& limits, LimitChange::Dialect dialect,
                                   std::optional<double> klipperAcceleration)
{
    limitChanges.push_back(
        LimitChange{segmentCount, std::int64_t(motionEvents.size()), dialect, limits, klipperAcceleration});
}

// Grows both vectors together; takeTimedToolChanges relies on equal indices. The 0.0 stands until
// the change's seconds are set.
void EmissionContext::recordToolChange(int from, int to)
{
    toolChanges.push_back(ToolChange{segmentCount, 0.0, std::uint16_t(from), std::uint16_t(to)});
    toolChangeClock.push_back(elapsed);
}

// Must run after the changes' seconds are set. It empties both lists, so a second call shifts
// nothing and returns no changes.
std::vector<ToolChange> EmissionContext::takeTimedToolChanges(std::vector<Layer>& layers)
{
    // The clock only grows, so the changes stand in the order of their times: a time moves by what
    // the changes before it take.
    std::vector<double> before(toolChanges.size() + 1, 0.0);
    for (std::size_t i = 0; i < toolChanges.size(); ++i) {
        before[i + 1] = before[i] + toolChanges[i].seconds;
    }
    // Changes at 10 s and 50 s that take 5 s and 7 s give sums of 0, 5 and 12: a time of 30
    // becomes 35 and 60 becomes 72. lower_bound counts only changes strictly earlier, so a time of
    // exactly 10 stays.
    const auto shifted = [&](Seconds time) {
        const auto passed = std::lower_bound(toolChangeClock.begin(), toolChangeClock.end(), time);
        return time + Seconds{before[std::size_t(passed - toolChangeClock.begin())]};
    };
    for (Layer& layer : layers) {
        // A change at a layer's very start is that layer's, so the layer starts before it.
        layer.startTime = shifted(layer.startTime);
        for (Retraction& retraction : layer.retractions) {
            retraction.time = shifted(retraction.time);
        }
    }
    double total = 0.0;
    std::vector<ToolChange> timed;
    for (const ToolChange& change : toolChanges) {
        if (change.seconds > 0.0) {
            total += change.seconds;
            timed.push_back(change);
        }
    }
    elapsed += Seconds{total};
    toolChanges.clear();
    toolChangeClock.clear();
    return timed;
}

// Rewrites the recorded changes in place and moves them out, so the conversion is applied once to
// each.
std::vector<LimitChange> EmissionContext::takeLimitChanges(FirmwareDialect dialect)
{
    for (LimitChange& change : limitChanges) {
        MachineLimits& limits = change.limits;
        if (dialect == FirmwareDialect::reprapFirmware) {
            for (auto* feedrate :
                 {&limits.maxFeedrateX, &limits.maxFeedrateY, &limits.maxFeedrateZ, &limits.maxFeedrateE}) {
                // Limits that the command did not set stay unset; 12000 mm/min becomes 200 mm/s.
                if (*feedrate) {
                    **feedrate /= 60.0;
                }
            }
        }
        if (isKlipper(dialect) && change.dialect == LimitChange::Dialect::marlin) {
            // Klipper's M204 sets its one acceleration as it read the line, and reads no R.
            limits.printingAcceleration = change.klipperAcceleration;
            limits.travelAcceleration.reset();
            limits.retractAcceleration.reset();
        }
    }
    return std::move(limitChanges);
}

// Filament deposited decides the kind: without any, the move is travel whatever the current
// feature is, and the wall and fill flags stay off.
inline void EmissionContext::emitSegment(const glm::dvec3& from, const glm::dvec3& to, double deposited,
                                         const MachineState& state, const MoveInfo& move)
{
    Segment segment;
    segment.from = glm::vec3(from);
    segment.to = glm::vec3(to);
    segment.kind = deposited > 0.0 ? move.kind : SegmentKind::travel;
    segment.isOverhangWall = deposited > 0.0 && move.overhangWall;
    segment.isSolidFill = deposited > 0.0 && move.solidFill;
    segment.feedrate = float(state.feedrate);
    segment.extrusion = float(deposited);
    segment.tool = std::uint16_t(state.tool);
    segment.lineWidth = move.lineWidth;
    segment.sourceLine = move.sourceLine;
    const float length = segment.length();
    if (deposited > 0.0 && move.undeclaredWidthLayerHeight > 0.0) {
        segment.lineWidth = undeclaredLineWidth(segment, length, move);
    }

    // The clock is passed before this move's time is added, so the accumulator sees the moment the
    // move starts.
    accumulator.append(segment, elapsed, to.z, to.z - from.z);
    if (segment.feedrate > 0.0f) {
        elapsed += Seconds{double(length) / double(segment.feedrate) * 60.0};
    }
    ++segmentCount;

    if (segment.kind != SegmentKind::travel) {
        // The tool number must not exceed Segment::maxToolNumber, as set() throws
        // std::out_of_range beyond it.
        usedTools_.set(segment.tool);
        if (segment.kind == SegmentKind::primeTower) {
            purgeLength += deposited;
        }
        addExtrusion(segment, move.declaredLineWidth);
    }
}

inline void EmissionContext::addExtrusion(const Segment& segment, float declaredLineWidth)
{
    const bool marked = accumulator.trustsComments();
    const bool typed = segment.kind != SegmentKind::skirt && segment.kind != SegmentKind::primeTower &&
                       segment.kind != SegmentKind::unknown;
    // A run may hold only extrusions bound for the same boxes with the same width, so going from a
    // wall to a skirt closes it. closeRun resets every field, hence the new values are set after
    // it.
    if (!openRun_.open || openRun_.marked != marked || openRun_.typed != typed ||
        openRun_.lineWidth != declaredLineWidth) {
        closeRun();
        openRun_.open = true;
        openRun_.marked = marked;
        openRun_.typed = typed;
        openRun_.lineWidth = declaredLineWidth;
    }
    openRun_.low = glm::min(openRun_.low, glm::min(segment.from, segment.to));
    openRun_.high = glm::max(openRun_.high, glm::max(segment.from, segment.to));
}

void EmissionContext::closeRun()
{
    if (openRun_.open) {
        allBounds_.add(openRun_.low, openRun_.high, openRun_.lineWidth);
        if (openRun_.marked) {
            markedBounds_.add(openRun_.low, openRun_.high, openRun_.lineWidth);
        }
        if (openRun_.typed) {
            typedBounds_.add(openRun_.low, openRun_.high, openRun_.lineWidth);
        }
    }
    // Puts the corners back at infinity, so that the next extrusion's first minimum and maximum
    // replace them.
    openRun_ = ExtrusionRun{};
}

std::optional<float> EmissionContext::widthFromExtrusion(double deposited, double length, double thickness,
                                                         double filamentDiameter)
{
    // Shorter moves carry too little filament to read a width from: the file's rounding of E
    // would dominate.
    constexpr double shortestMeasuredMove = 0.05; // mm
    // Written as negated comparisons so that NaN is refused too.
    if (!(length >= shortestMeasuredMove) || !(thickness > 0.0) || !(deposited > 0.0) || !(filamentDiameter > 0.0)) {
        return std::nullopt;
    }
    const double filamentArea = std::numbers::pi * filamentDiameter * filamentDiameter / 4.0;
    const double lineArea = deposited * filamentArea / length;
    // For 0.34 mm of 1.75 mm filament over 10 mm at a thickness of 0.2 mm, the area is 0.0818 mm²
    // and the width 0.409 + 0.043 = 0.452 mm.
    const double width = lineArea / thickness + thickness * (1.0 - std::numbers::pi / 4.0);
    if (!std::isfinite(width) || !(width > 0.01 && width < 20.0)) {
        return std::nullopt;
    }
    return float(width);
}

// Depends on file order, as the lowest height is the lowest seen so far and is updated before it
// is compared. With lines at 0.3 and then 0.5 mm and a layer height of 0.2, the first are taken as
// 0.3 thick, the later ones as 0.2. Where no width can be read, the move's own lineWidth stays.
inline float EmissionContext::undeclaredLineWidth(const Segment& segment, float length, const MoveInfo& move)
{
    // The first layer lies on the bed: its thickness is its height. Every other layer is as thick
    // as the file's layer height (a spiral rises that much a turn).
    const double z = segment.to.z;
    if (!lowestExtrusionZ_ || z < *lowestExtrusionZ_) {
        lowestExtrusionZ_ = z;
    }
    constexpr double sameHeight = 1e-3; // mm
    const bool onFirstLayer = z > 0.0 && std::abs(z - *lowestExtrusionZ_) < sameHeight;
    const double thickness = onFirstLayer ? z : move.undeclaredWidthLayerHeight;
    return widthFromExtrusion(double(segment.extrusion), double(length), thickness, move.filamentDiameter)
        .value_or(move.lineWidth);
}

// A tool that was selected but made only travel moves is not listed.
std::vector<int> EmissionContext::usedTools() const
{
    std::vector<int> tools;
    for (std::size_t tool = 0; tool < usedTools_.size(); ++tool) {
        if (usedTools_.test(tool)) {
            tools.push_back(int(tool));
        }
    }
    return tools;
}

} // namespace stratavue
