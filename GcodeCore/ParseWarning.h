#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace stratavue {

// Something that went wrong while reading but was read anyway. Equality compares the
// code and every payload value.
class ParseWarning {
public:
    enum class Code : std::uint8_t {
        truncatedFile,
        arcsTessellated,
        invalidNumbers,
        zeroFeedrate,
        unsupportedArcPlane,
        degenerateTriangles,
        multiplePlates,
        segmentLimitReached,
        layerDetectionFellBackToZ,
        spiralVaseDetected,
        noFeedrateDeclared,
        noExtrusion,
        noExtrusionCommanded,
        relativeExtrusionAssumed,
    };

    static ParseWarning truncatedFile(std::int64_t atLine) { return {Code::truncatedFile, atLine, 0, {}}; }
    static ParseWarning arcsTessellated(std::int64_t count) { return {Code::arcsTessellated, count, 0, {}}; }
    static ParseWarning invalidNumbers(std::int64_t count, std::int64_t firstLine)
    {
        return {Code::invalidNumbers, count, firstLine, {}};
    }
    static ParseWarning zeroFeedrate(std::int64_t count) { return {Code::zeroFeedrate, count, 0, {}}; }
    static ParseWarning unsupportedArcPlane(std::string command)
    {
        return {Code::unsupportedArcPlane, 0, 0, std::move(command)};
    }
    static ParseWarning degenerateTriangles(std::int64_t count) { return {Code::degenerateTriangles, count, 0, {}}; }
    static ParseWarning multiplePlates(std::int64_t count) { return {Code::multiplePlates, count, 0, {}}; }
    static ParseWarning segmentLimitReached(std::int64_t limit) { return {Code::segmentLimitReached, limit, 0, {}}; }
    static ParseWarning layerDetectionFellBackToZ() { return {Code::layerDetectionFellBackToZ, 0, 0, {}}; }
    static ParseWarning spiralVaseDetected() { return {Code::spiralVaseDetected, 0, 0, {}}; }
    static ParseWarning noFeedrateDeclared() { return {Code::noFeedrateDeclared, 0, 0, {}}; }
    // The moves deposit almost no filament: most likely relative extrusion values read as absolute.
    static ParseWarning noExtrusion() { return {Code::noExtrusion, 0, 0, {}}; }
    // No move commands the extruder at all: a laser or milling job, not a filament print.
    static ParseWarning noExtrusionCommanded() { return {Code::noExtrusionCommanded, 0, 0, {}}; }
    // The file reads as a print only with relative E, which it never announces: it was read so.
    static ParseWarning relativeExtrusionAssumed() { return {Code::relativeExtrusionAssumed, 0, 0, {}}; }
    // Either of the two: the file deposits nothing worth a part, an analysis or a score.
    bool depositsNothing() const { return code_ == Code::noExtrusion || code_ == Code::noExtrusionCommanded; }

    Code code() const { return code_; }
    // The case name ("truncatedFile"); also the key of the warning's text.
    std::string_view codeName() const;

    // Payloads, by case: atLine (truncatedFile), count (arcsTessellated, invalidNumbers,
    // zeroFeedrate, degenerateTriangles, multiplePlates), limit (segmentLimitReached),
    // firstLine (invalidNumbers), command (unsupportedArcPlane).
    std::int64_t atLine() const { return first_; }
    std::int64_t count() const { return first_; }
    std::int64_t limit() const { return first_; }
    std::int64_t firstLine() const { return second_; }
    const std::string& command() const { return command_; }

    bool operator==(const ParseWarning&) const = default;

private:
    ParseWarning(Code code, std::int64_t first, std::int64_t second, std::string command)
        : code_(code), first_(first), second_(second), command_(std::move(command))
    {}

    Code code_;
    std::int64_t first_;
    std::int64_t second_;
    std::string command_;
};

std::string_view toString(ParseWarning::Code code);

} // namespace stratavue
