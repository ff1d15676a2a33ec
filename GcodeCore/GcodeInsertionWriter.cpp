/*
 * Splices a plan's lines into the bytes of a G-code file just before the layers they belong to.
 * The plan is validated first, so that each layer is known to have a source line; the insertions
 * are then sorted into file order, one forward pass turns their line numbers into byte offsets,
 * and a last pass copies the source piece by piece with the new text between the pieces. The line
 * numbers come from the job, the bytes from the source, and the result makes sense only when both
 * describe the same text.
 */
#include "GcodeCore/GcodeInsertionWriter.h"

#include "GcodeCore/Cancelled.h"
#include "GcodeCore/LineEnds.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

namespace stratavue::GcodeInsertionWriter {

namespace {

// Counting lines is the part of a splice that grows with the file: stop is checked this often.
constexpr std::int64_t linesBetweenStopChecks = 65'536;

// One insertion resolved to its place. The line counts from 1, the offset from 0, and the pointer
// refers to the caller's plan, which must outlive the target.
struct Target {
    std::int64_t line;
    int layer;
    const LayerInsertion* insertion;
    std::size_t offset = 0; // where the line starts in the source
};

void append(std::vector<std::byte>& output, std::span<const std::byte> bytes)
{
    output.insert(output.end(), bytes.begin(), bytes.end());
}

void append(std::vector<std::byte>& output, std::string_view text)
{
    const auto* bytes = reinterpret_cast<const std::byte*>(text.data());
    output.insert(output.end(), bytes, bytes + text.size());
}

const char* charactersOf(std::span<const std::byte> bytes) { return reinterpret_cast<const char*>(bytes.data()); }

// Inserted lines end like the source's first line: CR LF or a lone CR when it does, else LF.
std::string_view terminatorOf(std::span<const std::byte> source)
{
    const char* const begin = charactersOf(source);
    const LineEnds::Line first = LineEnds(begin, begin + source.size()).lineFrom(begin);
    // A source without any line end gets LF too, as there is nothing to imitate.
    if (!first.terminated || *first.end == '\n') {
        return "\n";
    }
    // The gap between a line's end and the next line's start is its terminator: two bytes mean CR
    // LF, one byte a lone CR.
    return first.next - first.end == 2 ? "\r\n" : "\r";
}

} // namespace

std::optional<std::int64_t> insertionLine(int layer, const PrintJob& job)
{
    if (layer < 0 || static_cast<std::size_t>(layer) >= job.layers.size()) {
        return std::nullopt;
    }
    for (const Segment& segment : job.layers[static_cast<std::size_t>(layer)].segments) {
        // Line numbers start at 1, so a lower value means the segment has no line to insert
        // before.
        if (segment.sourceLine >= 1) {
            return std::int64_t{segment.sourceLine};
        }
    }
    return std::nullopt;
}

void validate(std::span<const LayerInsertion> insertions, const PrintJob& job)
{
    std::unordered_set<int> seen;
    for (const LayerInsertion& insertion : insertions) {
        const int layer = insertion.layer;
        if (layer < 0 || static_cast<std::size_t>(layer) >= job.layers.size()) {
            throw InsertionError::layerOutOfRange(layer);
        }
        // Tested after the range, so layer 0 of a job without layers is reported as out of range
        // instead.
        if (layer == 0) {
            throw InsertionError::beforeFirstLayer();
        }
        if (!seen.insert(layer).second) {
            throw InsertionError::duplicateLayer(layer);
        }
        // apply dereferences insertionLine without a check and relies on this test.
        if (!insertionLine(layer, job)) {
            throw InsertionError::noSourceLine(layer);
        }
    }
}

std::vector<std::byte> apply(std::span<const LayerInsertion> insertions, std::span<const std::byte> source,
                             const PrintJob& job, std::stop_token stop)
{
    validate(insertions, job);
    if (insertions.empty()) {
        return {source.begin(), source.end()};
    }

    std::vector<Target> targets;
    targets.reserve(insertions.size());
    for (const LayerInsertion& insertion : insertions) {
        // Sorting moves the targets, not the insertions, so these pointers stay good.
        targets.push_back({*insertionLine(insertion.layer, job), insertion.layer, &insertion});
    }
    // File order, whatever the order of the plan; layers sharing a line go by index.
    std::sort(targets.begin(), targets.end(),
              [](const Target& a, const Target& b) { return a.line != b.line ? a.line < b.line : a.layer < b.layer; });

    // One forward pass: line n + 1 starts right after the n-th line end (LF, CR or CR LF, as the
    // reader counts lines).
    const char* const begin = charactersOf(source);
    LineEnds lineEnds(begin, begin + source.size());
    std::int64_t line = 1;
    std::size_t offset = 0;
    for (Target& target : targets) {
        while (line < target.line) {
            const LineEnds::Line found = lineEnds.lineFrom(begin + offset);
            // An unterminated line is the last one, so no later line can start.
            if (!found.terminated) {
                throw InsertionError::lineBeyondFile(target.line);
            }
            offset = std::size_t(found.next - begin);
            ++line;
            if (line % linesBetweenStopChecks == 0 && stop.stop_requested()) {
                throw Cancelled();
            }
        }
        if (offset == source.size()) {
            throw InsertionError::lineBeyondFile(target.line);
        }
        target.offset = offset;
    }

    const std::string_view terminator = terminatorOf(source);
    std::size_t added = 0;
    std::vector<std::array<std::string, 2>> lines;
    lines.reserve(targets.size());
    for (const Target& target : targets) {
        // Filled in the order of the sorted targets, so lines[i] belongs to targets[i] below.
        lines.push_back(target.insertion->lines());
        for (const std::string& text : lines.back()) {
            // Two bytes allow for the longest terminator, CR LF; with LF or CR the reserve is
            // slightly too large, never too small.
            added += text.size() + 2;
        }
    }

    std::vector<std::byte> output;
    output.reserve(source.size() + added);
    std::size_t cut = 0;
    for (std::size_t i = 0; i < targets.size(); ++i) {
        if (stop.stop_requested()) {
            throw Cancelled();
        }
        // Copies from the last cut up to this target. When two layers share a line the piece is
        // empty, and the lines of the lower layer come first.
        append(output, source.subspan(cut, targets[i].offset - cut));
        for (const std::string& text : lines[i]) {
            append(output, text);
            append(output, terminator);
        }
        cut = targets[i].offset;
    }
    // The tail after the last insertion; with it each source byte has been copied exactly once.
    append(output, source.subspan(cut));
    return output;
}

} // namespace stratavue::GcodeInsertionWriter
