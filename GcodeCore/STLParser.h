#pragma once

#include "GcodeCore/ParseWarning.h"
#include "GcodeCore/Triangle.h"

#include <cstddef>
#include <filesystem>
#include <span>
#include <stop_token>
#include <vector>

namespace stratavue {

// Reads binary and ASCII STL models into triangles. Stateless; any thread.
class STLParser {
public:
    struct Result {
        std::vector<Triangle> triangles; // degenerate facets left out
        std::vector<ParseWarning> warnings;

        bool operator==(const Result&) const = default;
    };

    // True when the data is at least 84 bytes and exactly 84 + 50 × (count at offset 80) long.
    static bool isBinary(std::span<const std::byte> contents);

    // Binary or ASCII by isBinary; throws ParseError (emptyFile, malformedSTL) or Cancelled.
    [[nodiscard]] static Result parse(std::span<const std::byte> contents, std::stop_token stop = {});
    // Maps the file and parses it; throws ParseError::unreadable with the file name when it cannot be read.
    [[nodiscard]] static Result parse(const std::filesystem::path& file, std::stop_token stop = {});

    // The binary reader alone (the data must satisfy isBinary); checks the stop token every 65,536 records.
    [[nodiscard]] static Result parseBinary(std::span<const std::byte> contents, std::stop_token stop = {});
    // The ASCII reader alone: every three valid "vertex" lines make a triangle.
    [[nodiscard]] static Result parseASCII(std::span<const std::byte> contents, std::stop_token stop = {});
};

} // namespace stratavue
