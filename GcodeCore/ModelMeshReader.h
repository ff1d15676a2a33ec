#pragma once

#include "GcodeCore/Triangle.h"
#include "GcodeCore/ZipArchive.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stop_token>
#include <string_view>
#include <variant>
#include <vector>

namespace stratavue {

// Decides what a 3MF archive offers (G-code plates or a model) and flattens its model parts
// into triangles in millimetres. Stateless; any thread.
class ModelMeshReader {
public:
    // A 3MF matrix in row-vector convention: m00 m01 m02 m10 m11 m12 m20 m21 m22 m30 m31 m32.
    struct Transform {
        std::array<double, 12> values{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};

        bool operator==(const Transform&) const = default;

        static Transform identity() { return {}; }
        // The 12 finite numbers of a "transform" attribute (split at single spaces), or none.
        static std::optional<Transform> parse(std::string_view text);
        std::array<double, 3> apply(const std::array<double, 3>& point) const;
        // This placement followed by `outer` (a point is placed by this, then by outer).
        Transform then(const Transform& outer) const;
    };

    // The first G-code plate in name order, with the number of G-code plates.
    struct GcodePlate {
        std::vector<std::byte> bytes;
        std::int64_t plateCount = 0;
    };
    using Payload = std::variant<GcodePlate, std::vector<Triangle>>;

    // Maps a component's part path to that part's bytes, or none when the archive lacks it.
    using Resolver = std::function<std::optional<std::vector<std::byte>>(std::string_view path)>;

    // Triangle elements read in all parts of one model, and triangles in its output ("tooManyTriangles").
    static constexpr std::int64_t maximumTriangles = 20'000'000;
    // Vertex elements of all parts of one model, readable or not ("tooManyVertices"): entity
    // expansion lets a few kilobytes stand for millions of them.
    static constexpr std::int64_t maximumVertices = 20'000'000;
    // Longest single XML token (a tag with its attributes, a comment) a part may hold
    // ("tokenTooLarge"): the XML parser re-reads an unfinished token with every block it gets.
    static constexpr std::int64_t maximumTokenBytes = std::int64_t(32) << 20;
    static constexpr int maximumComponentDepth = 8;
    // Flattening work one model may cost before it fails with archiveLimit("tooComplex"):
    // objects placed (components fan out exponentially) and index triples visited.
    static constexpr std::int64_t maximumPlacements = 1'000'000;
    static constexpr std::int64_t maximumFlatteningWork = 2 * maximumTriangles;

    // The budgets of one model; the defaults are the application's.
    struct Limits {
        std::int64_t triangles = maximumTriangles; // read in all parts together, and in the output
        std::int64_t vertices = maximumVertices;
        std::int64_t tokenBytes = maximumTokenBytes;
        // What all the archive's extractions may produce together (plate or model parts).
        std::int64_t extractedBytes = ZipArchive::maximumExtractedBytes;
        bool operator==(const Limits&) const = default;
    };

    // What the archive offers. Throws ParseError (corruptArchive for damage, archiveLimit for a
    // sound archive beyond the limits above, malformed3MF for a model without triangles) or Cancelled.
    [[nodiscard]] static Payload payload(std::span<const std::byte> archive, std::stop_token stop = {});
    [[nodiscard]] static Payload payload(std::span<const std::byte> archive, std::stop_token stop,
                                         const Limits& limits);
    // The flat triangles of a main model part and the parts it references, each part read once
    // whatever the spelling of its path (leading "/" dropped, letter case ignored).
    [[nodiscard]] static std::vector<Triangle> triangles(std::span<const std::byte> mainPart, const Resolver& resolve,
                                                         std::stop_token stop = {});
    [[nodiscard]] static std::vector<Triangle> triangles(std::span<const std::byte> mainPart, const Resolver& resolve,
                                                         std::stop_token stop, const Limits& limits);
};

} // namespace stratavue
