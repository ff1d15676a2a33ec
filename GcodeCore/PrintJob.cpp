/*
 * Works out whole-print and per-layer figures from a job's stored fields, walking the layers
 * afresh on each call; no result is kept. Extruder moves and filament changes carry a segment
 * ordinal instead of a layer, so they are matched to layers by running totals of segment counts.
 * The answers hold only while layer ids equal indices, start times do not decrease and both lists
 * stay in file order.
 */
#include "GcodeCore/PrintJob.h"

#include <bitset>

namespace stratavue {

PrintJob PrintJob::assembled(PrintJob fields)
{
    if (fields.usedTools.empty()) {
        fields.usedTools = {0};
    }
    for (std::size_t i = 0; i < fields.layers.size(); ++i) {
        fields.layers[i].id = int(i);
    }
    return fields;
}

double PrintJob::filamentMass() const { return filament.mass(filamentLength); }

double PrintJob::purgeMass() const { return filament.mass(purgeFilamentLength); }

std::size_t PrintJob::segmentCount() const
{
    std::size_t count = 0;
    for (const Layer& layer : layers) {
        count += layer.segments.size();
    }
    return count;
}

std::vector<SegmentKind> PrintJob::presentKinds() const
{
    // Bits are indexed by the kind's enum value, which must stay below segmentKindCount: set() and
    // test() throw beyond it.
    std::bitset<segmentKindCount> seen;
    for (const Layer& layer : layers) {
        for (const Segment& segment : layer.segments) {
            seen.set(static_cast<std::size_t>(segment.kind));
        }
        // Tested once per layer: when every kind has turned up, the remaining layers cannot change
        // the answer.
        if (seen.all()) {
            break;
        }
    }
    std::vector<SegmentKind> kinds;
    for (SegmentKind kind : allSegmentKinds) {
        if (seen.test(static_cast<std::size_t>(kind))) {
            kinds.push_back(kind);
        }
    }
    return kinds;
}

std::unordered_map<std::int64_t, int> PrintJob::layerStartLines() const
{
    std::unordered_map<std::int64_t, int> lines;
    for (const Layer& layer : layers) {
        for (const Segment& segment : layer.segments) {
            // Segments with a line below 1 are passed over, so a layer is keyed by its first
            // segment that has a real line; a layer without one gets no entry.
            if (segment.sourceLine >= 1) {
                lines[segment.sourceLine] = layer.id;
                break;
            }
        }
    }
    return lines;
}

Seconds PrintJob::duration(int layerIndex) const
{
    if (layerIndex < 0 || static_cast<std::size_t>(layerIndex) >= layers.size()) {
        return Seconds{0.0};
    }
    const auto index = static_cast<std::size_t>(layerIndex);
    const Seconds start = layers[index].startTime;
    // A layer lasts until the next one starts, the last until the estimated end: starts of 0 and
    // 40 s with an estimate of 100 s give 40 s and 60 s. An end before the start gives zero, not a
    // negative time.
    const Seconds end = index + 1 < layers.size() ? layers[index + 1].startTime : estimatedDuration;
    return start < end ? end - start : Seconds{0.0};
}

double PrintJob::depositedMass(int layerIndex) const
{
    if (layerIndex < 0 || static_cast<std::size_t>(layerIndex) >= layers.size()) {
        return 0.0;
    }
    // Summed in millimetres and turned into grams once, at the end.
    double extruded = 0.0;
    for (std::size_t i = 0; i <= static_cast<std::size_t>(layerIndex); ++i) {
        for (const Segment& segment : layers[i].segments) {
            extruded += double(segment.extrusion);
        }
    }
    // Purges and flushes leave no segment; they count with the layer they stand in.
    if (!motionEvents.empty()) {
        const std::vector<double> deposits = depositsWithoutSegments();
        for (std::size_t i = 0; i <= static_cast<std::size_t>(layerIndex); ++i) {
            extruded += deposits[i];
        }
    }
    return filament.mass(extruded);
}

std::optional<int> PrintJob::layerIndex(Seconds time) const
{
    if (layers.empty()) {
        return std::nullopt;
    }
    // Start times never decrease: halve toward the last layer starting at or before `time`.
    std::ptrdiff_t low = 0;
    std::ptrdiff_t high = static_cast<std::ptrdiff_t>(layers.size()) - 1;
    // Stays 0 when the time precedes every start. With starts 0, 10, 20 and time 15, mid 1 sets
    // the result to 1, mid 2 starts too late, and the search ends with 1.
    std::ptrdiff_t result = 0;
    while (low <= high) {
        const std::ptrdiff_t mid = (low + high) / 2;
        if (time < layers[static_cast<std::size_t>(mid)].startTime) {
            high = mid - 1;
        } else {
            result = mid;
            low = mid + 1;
        }
    }
    return static_cast<int>(result);
}

std::vector<double> PrintJob::depositsWithoutSegments() const
{
    std::vector<double> deposits(layers.size(), 0.0);
    if (layers.empty()) {
        return deposits;
    }
    // Events come in file order, so their layers never go back.
    std::size_t layer = 0;
    std::int64_t end = std::int64_t(layers[0].segments.size());
    for (const MotionEvent& event : motionEvents) {
        // `end` is the ordinal just past the current layer. With layers of 3 and 2 segments,
        // ordinal 2 stays in layer 0, 3 moves to layer 1, and 5 or more stay in that last layer. A
        // loop, not a single step, because layers without segments must be crossed too.
        while (layer + 1 < layers.size() && event.ordinal >= end) {
            ++layer;
            end += std::int64_t(layers[layer].segments.size());
        }
        // Other kinds of event deposit nothing here, but they still move the walk forward.
        if (event.kind == MotionEvent::Kind::extruderMove) {
            deposits[layer] += double(event.deposited);
        }
    }
    return deposits;
}

std::vector<double> PrintJob::toolChangeSeconds() const
{
    std::vector<double> seconds(layers.size(), 0.0);
    if (layers.empty()) {
        return seconds;
    }
    // Changes come in file order, so their layers never go back.
    std::size_t layer = 0;
    std::int64_t end = std::int64_t(layers[0].segments.size());
    for (const ToolChange& change : toolChanges) {
        // The same walk as in depositsWithoutSegments(), so a change and an event with equal
        // ordinals land in the same layer.
        while (layer + 1 < layers.size() && change.ordinal >= end) {
            ++layer;
            end += std::int64_t(layers[layer].segments.size());
        }
        seconds[layer] += change.seconds;
    }
    return seconds;
}

std::optional<int> PrintJob::layerOfOrdinal(std::int64_t ordinal) const
{
    if (layers.empty()) {
        return std::nullopt;
    }
    std::int64_t end = 0;
    // The last layer is left out of the loop, so ordinals past the end fall through to it.
    for (std::size_t i = 0; i + 1 < layers.size(); ++i) {
        end += std::int64_t(layers[i].segments.size());
        if (ordinal < end) {
            return int(i);
        }
    }
    return int(layers.size() - 1);
}

std::string_view toString(PrintJob::DurationSource source)
{
    return source == PrintJob::DurationSource::slicer ? "slicer" : "computed";
}

} // namespace stratavue
