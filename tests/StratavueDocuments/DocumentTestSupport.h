#pragma once

#include "GcodeCore/PrintJob.h"
#include "Stratavue/Documents/SharedBytes.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace stratavue::test {

// Runs the event loop until the condition holds; fails the test after the timeout.
inline bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout = std::chrono::seconds(30))
{
    const bool met = QTest::qWaitFor(condition, int(timeout.count()));
    EXPECT_TRUE(met) << "condition not met in time";
    return met;
}

// Runs the queued calls already posted, and those they post, for a short while.
inline void settle(int milliseconds = 50)
{
    QTest::qWait(milliseconds);
}

inline SharedBytes bytesOf(std::string_view text)
{
    std::vector<std::byte> bytes(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
        bytes[i] = std::byte(static_cast<unsigned char>(text[i]));
    return SharedBytes(std::move(bytes));
}

inline std::string textOf(const SharedBytes& bytes)
{
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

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

inline std::filesystem::path fixture(const std::string& name)
{
    const std::filesystem::path path = std::filesystem::path(STRATAVUE_FIXTURES_DIR) / name;
    EXPECT_TRUE(std::filesystem::exists(path)) << "missing fixture: " << path;
    return path;
}

inline SharedBytes fileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return bytesOf(text);
}

} // namespace stratavue::test
