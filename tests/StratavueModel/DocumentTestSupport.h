/*
 * Builds small layers, jobs and byte buffers for the document tests on top of the shared job
 * factory and text helpers. Layers made here go into a job, and both can be scripted into a load.
 */
#pragma once

#include "GcodeCore/PrintJob.h"
#include "GcodeText/SharedBytes.h"
#include "tests/GcodeText/TextTestSupport.h"
#include "tests/support/JobFactory.h"

#include "tests/support/TestApplication.h"
#include "tests/support/TestArtifacts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace stratavue::test {

// A layer of `count` segments along x, with source lines from firstLine.
inline Layer layerOf(int id, double z, int count, int firstLine = 0, SegmentKind kind = SegmentKind::perimeterOuter)
{
    // A negative firstLine is raised to 0, so -1 gives 0 while 10 stays 10.
    const Segment pattern = moveBetween({}, {}, kind, 1200.0f, 0.05f, std::max(firstLine, 0));
    return layerAt(id, z, movesAlongX(count, float(z), pattern), Seconds(double(id)));
}

inline PrintJob jobOf(std::vector<Layer> layers, std::filesystem::path source = "part.gcode")
{
    PrintJob job = jobOfLayers(std::move(layers));
    // Replaces whatever source the factory left, so each job built here carries the path passed
    // in.
    job.source = std::move(source);
    return job;
}

inline SharedBytes fileBytes(const std::filesystem::path& path) { return SharedBytes(readWholeFile(path)); }

} // namespace stratavue::test
