#pragma once

// What each fuzz target does with its input, shared by the fuzzers and by the test that replays the
// inputs kept in tests/fuzz/regressions/<target>/. Parse errors are answers; anything else
// escaping (or a sanitizer report) is a finding. Smaller budgets than the application's keep each
// run quick; the logic is the same.

#include "GcodeCore/GcodeParser.h"
#include "GcodeCore/ModelMeshReader.h"
#include "GcodeCore/ParseError.h"
#include "GcodeCore/PrintJobLoader.h"
#include "GcodeCore/STLParser.h"
#include "GcodeCore/STLSlicer.h"
#include "GcodeCore/ZipArchive.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace stratavue::fuzzing {

inline std::span<const std::byte> bytesOf(const std::uint8_t* data, std::size_t size)
{
    return {reinterpret_cast<const std::byte*>(data), size};
}

inline const GcodeParser& smallParser()
{
    static const GcodeParser parser(GcodeParser::Configuration{4'096, 200'000});
    return parser;
}

inline const STLSlicer& smallSlicer()
{
    static const STLSlicer slicer(STLSlicer::Configuration{0.2, 3000.0f, 200'000});
    return slicer;
}

// Feeds the bytes to the G-code parser.
inline void readGcode(std::span<const std::byte> bytes)
{
    try {
        const PrintJob job = smallParser().parseSynchronously(bytes, "fuzz.gcode", [](const ParseProgress&) {});
        (void)job.segmentCount();
    } catch (const ParseError&) {
    }
}

// Reads the bytes as STL and slices what it reads.
inline void readSTL(std::span<const std::byte> bytes)
{
    try {
        auto model = STLParser::parse(bytes);
        const PrintJob job = smallSlicer().makePrintJob(model.triangles, "fuzz.stl", std::move(model.warnings),
                                                        [](const ParseProgress&) {});
        (void)job.segmentCount();
    } catch (const ParseError&) {
    }
}

// Opens the bytes as a ZIP archive and extracts every entry.
inline void readZip(std::span<const std::byte> bytes)
{
    try {
        ZipArchive archive(bytes, std::int64_t(64) << 20);
        (void)archive.entries(".gcode");
        for (const auto& entry : archive.entries()) {
            try {
                (void)archive.data(entry);
            } catch (const ParseError&) {
            }
        }
    } catch (const ParseError&) {
    }
}

// Reads the bytes as a 3MF model part and slices the triangles, or, when they start like a ZIP
// archive, loads them as the application loads a 3MF file (G-code plates included).
inline void readModel(std::span<const std::byte> bytes)
{
    try {
        if (bytes.size() >= 2 && bytes[0] == std::byte{'P'} && bytes[1] == std::byte{'K'}) {
            (void)PrintJobLoader::job(bytes, "fuzz.3mf", smallParser(), smallSlicer(), {});
            return;
        }
        // Every referenced part is this same part again, so references and caching are exercised.
        const ModelMeshReader::Resolver resolve = [&](std::string_view path) -> std::optional<std::vector<std::byte>> {
            if (path.find("missing") != std::string_view::npos) {
                return std::nullopt;
            }
            return std::vector<std::byte>(bytes.begin(), bytes.end());
        };
        const std::vector<Triangle> triangles = ModelMeshReader::triangles(bytes, resolve);
        if (!triangles.empty()) {
            (void)smallSlicer().makePrintJob(triangles, "fuzz.3mf", {}, [](const ParseProgress&) {});
        }
    } catch (const ParseError&) {
    }
}

// Each fuzz target by the name of its executable and of its folders of inputs.
struct Harness {
    std::string_view target;
    void (*read)(std::span<const std::byte>);
};

inline constexpr Harness harnesses[] = {
    {"GcodeParserFuzzer", readGcode},
    {"STLParserFuzzer", readSTL},
    {"ZipArchiveFuzzer", readZip},
    {"ModelMeshReaderFuzzer", readModel},
};

} // namespace stratavue::fuzzing
