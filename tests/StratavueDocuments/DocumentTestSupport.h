/*
 * Builds small inputs in memory for the document tests, so that a test can state its bytes, layers
 * and jobs without a G-code file or a parser. Text turns into shared bytes and back, and layers of
 * straight segments are gathered into a job.
 */
#pragma once

#include "GcodeCore/PrintJob.h"
#include "Stratavue/Documents/SharedBytes.h"

#include "tests/support/TestApplication.h"
#include "tests/support/TestArtifacts.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace stratavue::test {

inline SharedBytes bytesOf(std::string_view text)
{
    std::vector<std::byte> bytes(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
        bytes[i] = std::byte(static_cast<unsigned char>(text[i]));
    return SharedBytes(std::move(bytes));
}

inline std::string textOf(const SharedBytes& bytes)
{
    // The size is passed explicitly, so a zero byte inside the data does not cut the text short.
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// A layer of `count` segments along x, with source lines from firstLine.
inline Layer layerOf(int id, double z, int count, int firstLine = 0, SegmentKind kind = SegmentKind::perimeterOuter)
{
    std::vector<Segment> segments;
    for (int i = 0; i < count; ++i) {
        Segment segment;
        // Each segment starts where the one before ended: a count of 3 covers x from 0 to 3
        // without a gap.
        segment.from = {float(i), 0.0f, float(z)};
        segment.to = {float(i + 1), 0.0f, float(z)};
        segment.kind = kind;
        segment.feedrate = 1200.0f;
        segment.extrusion = 0.05f;
        segment.sourceLine = firstLine > 0 ? firstLine + i : 0;
        segments.push_back(segment);
    }
    Layer layer;
    layer.id = id;
    layer.z = z;
    layer.segments = SegmentList(std::move(segments));
    layer.startTime = Seconds(double(id));
    return layer;
}

inline PrintJob jobOf(std::vector<Layer> layers, std::filesystem::path source = "part.gcode")
{
    // Just the source and layers are filled in: durations, bounds and the rest keep their defaults
    // and are not derived from the layers.
    PrintJob job;
    job.source = std::move(source);
    job.layers = std::move(layers);
    return job;
}

inline SharedBytes fileBytes(const std::filesystem::path& path) { return SharedBytes(readWholeFile(path)); }

} // namespace stratavue::test
