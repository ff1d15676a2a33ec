/*
 * Runs G-code held in strings through the parser and picks results out of the finished job. The
 * text is viewed as bytes and parsed under a fixed file name, giving either a PrintJob or an error
 * code. The remaining helpers read that job's layers and warnings.
 */
#pragma once

#include "GcodeCore/GcodeParser.h"
#include "GcodeCore/ParseError.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace stratavue::testing {

// The span borrows the characters, so the text must outlive its use.
inline std::span<const std::byte> bytesOf(std::string_view text)
{
    return {reinterpret_cast<const std::byte*>(text.data()), text.size()};
}

// Parses G-code text, collecting the progress elements when asked.
inline PrintJob parseText(std::string_view text, GcodeParser::Configuration configuration = {},
                          std::vector<ParseProgress>* events = nullptr)
{
    const GcodeParser parser(configuration);
    ProgressCallback callback;
    if (events) {
        // Appends without clearing, so a reused vector keeps its earlier events.
        callback = [events](const ParseProgress& progress) { events->push_back(progress); };
    }
    return parser.parseSynchronously(bytesOf(text), "test.gcode", callback);
}

// The code of the ParseError that parsing the text throws, if any.
inline std::optional<ParseError::Code> parseErrorOf(std::string_view text)
{
    try {
        parseText(text);
    } catch (const ParseError& error) {
        // Exceptions of other types pass through to the calling test.
        return error.code();
    }
    return std::nullopt;
}

inline std::vector<Segment> allSegments(const PrintJob& job)
{
    std::vector<Segment> segments;
    for (const auto& layer : job.layers) {
        segments.insert(segments.end(), layer.segments.begin(), layer.segments.end());
    }
    return segments;
}

inline std::vector<Retraction> allRetractions(const PrintJob& job)
{
    std::vector<Retraction> retractions;
    for (const auto& layer : job.layers) {
        retractions.insert(retractions.end(), layer.retractions.begin(), layer.retractions.end());
    }
    return retractions;
}

// Returns the first match as a pointer into job.warnings, so the job must outlive it. With a
// temporary job the pointer dangles once the full expression ends.
inline const ParseWarning* findWarning(const PrintJob& job, ParseWarning::Code code)
{
    for (const auto& warning : job.warnings) {
        if (warning.code() == code) {
            return &warning;
        }
    }
    return nullptr;
}

} // namespace stratavue::testing
