#pragma once

#include "GcodeCore/PrintJob.h"
#include "GcodeText/SharedBytes.h"
#include "tests/GcodeText/TextTestSupport.h"

#include "tests/support/TestApplication.h"
#include "tests/support/TestArtifacts.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace stratavue::test {

// A layer of `count` segments along x, with source lines from firstLine.
inline Layer layerOf(int id, double z, int count, int firstLine = 0, SegmentKind kind = SegmentKind::perimeterOuter)
{
    std::vector<Segment> segments;
    for (int i = 0; i < count; ++i) {
        Segment segment;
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
    PrintJob job;
    job.source = std::move(source);
    job.layers = std::move(layers);
    return job;
}

inline SharedBytes fileBytes(const std::filesystem::path& path) { return SharedBytes(readWholeFile(path)); }

} // namespace stratavue::test
