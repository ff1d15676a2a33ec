#pragma once

#include "GcodeAnalysis/AnalysisEngine.h"
#include "GcodeAnalysis/BridgeDetector.h"
#include "GcodeAnalysis/DetectorGeometry.h"
#include "GcodeAnalysis/FirstLayerDetector.h"
#include "GcodeAnalysis/FlowDetector.h"
#include "GcodeAnalysis/IslandDetector.h"
#include "GcodeAnalysis/LayerFootprints.h"
#include "GcodeAnalysis/LayerSupport.h"
#include "GcodeAnalysis/LayerTimeDetector.h"
#include "GcodeAnalysis/OverhangDetector.h"
#include "GcodeAnalysis/SeamDetector.h"
#include "GcodeAnalysis/SpeedSpikeDetector.h"
#include "GcodeAnalysis/ThinWallDetector.h"
#include "GcodeCore/PrintJob.h"
#include "tests/support/JobFactory.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace stratavue::testing {

inline Segment segment(glm::vec2 from, glm::vec2 to, SegmentKind kind, float feedrate = 1800.0f,
                       float lineWidth = 0.45f, int sourceLine = 0, float z = 0.2f, float extrusion = 0.1f)
{
    Segment s = test::moveBetween(glm::vec3(from, z), glm::vec3(to, z), kind, feedrate,
                                  kind == SegmentKind::travel ? 0.0f : extrusion, sourceLine);
    s.lineWidth = lineWidth;
    return s;
}

inline Layer makeLayer(int id, double z, std::vector<Segment> segments, double startSeconds = 0.0)
{
    return test::layerAt(id, z, std::move(segments), Seconds{startSeconds});
}

// A grid with its origin at (0, 0) and 0.1 mm cells.
// Fills the cells from (x0, y0) to (x1, y1), both corners included.
inline void setBlock(LayerBitmap& bitmap, int x0, int y0, int x1, int y1)
{
    for (int y = y0; y <= y1; ++y) {
        bitmap.fillRow(y, x0, x1 + 1);
    }
}

inline LayerGrid testGrid(int width = 400, int height = 400) { return LayerGrid{glm::vec2(0.0f), 0.1f, width, height}; }

// One layer with the bitmaps a detector is shown, built by the test.
struct ExaminedLayer {
    LayerGrid grid = testGrid();
    int index = 2;
    Layer layer;
    std::optional<Layer> previous;
    LayerBitmap structure{grid};
    std::optional<LayerBitmap> base;
    Seconds duration{10.0};
    bool standsOnBed = false;

    LayerExamination view() const
    {
        return LayerExamination{
            index, layer,       duration, previous ? &*previous : nullptr, structure, base ? &*base : nullptr,
            grid,  standsOnBed, {}};
    }
};

inline AnalysisContext contextFor(const MaterialProfile& profile, double layerHeight = 0.2, bool degraded = false)
{
    return AnalysisContext{profile, 100, layerHeight, degraded};
}

// Runs every per-layer detector over layers [first, last) of a job through the engine's own
// layer walk.
inline std::vector<Risk> examineLayers(const PrintJob& job, const LayerGrid& grid, const AnalysisContext& context,
                                       int first, int last)
{
    const auto detectors = AnalysisEngine::enabledDetectors(AnalysisEngine::defaultDetectors(), context);
    return AnalysisEngine::examineLayers(job, grid, context, detectors, first, last).value();
}

// The limits a slicer's configuration block declares, read from `; key = value` lines the way
// the reader fills a job's declared limits (a first value wins; percentages and a volumetric 0,
// which means none, are not limits).
inline DeclaredLimits declaredLimitsOf(const std::filesystem::path& path)
{
    DeclaredLimits limits;
    std::vector<double> overhangSpeeds;
    std::ifstream in(path);
    std::string line;
    auto value = [&](std::string_view key) -> std::optional<double> {
        const std::string prefix = "; " + std::string(key) + " = ";
        if (line.rfind(prefix, 0) != 0 || line.find('%') != std::string::npos) {
            return std::nullopt;
        }
        double number = 0.0;
        const char* first = line.data() + prefix.size();
        const auto [end, error] = std::from_chars(first, line.data() + line.size(), number);
        return error == std::errc{} && end != first ? std::optional<double>(number) : std::nullopt;
    };
    auto take = [&](std::optional<double>& field, std::initializer_list<std::string_view> keys, bool zeroIsNone) {
        for (const auto key : keys) {
            if (const auto v = value(key); v && !field && !(zeroIsNone && *v == 0.0)) {
                field = v;
            }
        }
    };
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        take(limits.outerWallSpeed, {"outer_wall_speed", "external_perimeter_speed"}, false);
        take(limits.maxVolumetricSpeed, {"filament_max_volumetric_speed", "max_volumetric_speed"}, true);
        take(limits.minLayerTime, {"slow_down_layer_time", "slowdown_below_layer_time"}, false);
        take(limits.minPrintSpeed, {"min_print_speed", "slow_down_min_speed"}, true);
        // The fastest of the bridge and overhang speeds; an overhang speed of 0 keeps the outer wall's.
        for (const auto key :
             {"bridge_speed", "overhang_speed_0", "overhang_speed_1", "overhang_speed_2", "overhang_speed_3",
              "overhang_1_4_speed", "overhang_2_4_speed", "overhang_3_4_speed", "overhang_4_4_speed"}) {
            if (const auto v = value(key)) {
                overhangSpeeds.push_back(*v);
            }
        }
    }
    for (const double speed : overhangSpeeds) {
        const auto effective = speed == 0.0 ? limits.outerWallSpeed : std::optional<double>(speed);
        if (effective) {
            limits.overhangWallSpeed = std::max(*effective, limits.overhangWallSpeed.value_or(0.0));
        }
    }
    return limits;
}

// The risk without its random identity, for comparing runs.
inline Risk withoutId(Risk risk)
{
    risk.id = Uuid{};
    return risk;
}

// A 20 mm square tower with infill that leans outwards from layer 20 on, carries a 35 mm
// bridge on layer 40, a stray blob on layer 50 and fast outer walls on layer 60 (when that
// tall). With `firstLayerExtras`, layer 0 also holds a skirt line and a stray dot.
inline PrintJob leaningTower(int layerCount, bool firstLayerExtras = false)
{
    PrintJob job;
    job.layerHeight = 0.2;
    for (int i = 0; i < layerCount; ++i) {
        const float z = 0.2f * float(i + 1);
        const float lean = i >= 20 ? 0.25f * float(i - 20) : 0.0f;
        const float x0 = 10.0f;
        const float y0 = 10.0f;
        const float x1 = 30.0f + lean;
        const float y1 = 30.0f;
        const float wallFeed = i == 60 ? 7000.0f : 1800.0f;
        std::vector<Segment> segments;
        int line = 1000 * (i + 1);
        segments.push_back(segment({0, 0}, {x0, y0}, SegmentKind::travel, 9000, 0.45f, line++, z));
        segments.push_back(segment({x0, y0}, {x1, y0}, SegmentKind::perimeterOuter, wallFeed, 0.45f, line++, z));
        segments.push_back(segment({x1, y0}, {x1, y1}, SegmentKind::perimeterOuter, wallFeed, 0.45f, line++, z));
        segments.push_back(segment({x1, y1}, {x0, y1}, SegmentKind::perimeterOuter, wallFeed, 0.45f, line++, z));
        segments.push_back(segment({x0, y1}, {x0, y0}, SegmentKind::perimeterOuter, wallFeed, 0.45f, line++, z));
        for (float y = y0 + 2.0f; y < y1; y += 2.0f) {
            segments.push_back(segment({x0, y}, {x1, y}, SegmentKind::infill, 3600, 0.45f, line++, z));
        }
        if (i == 40) {
            segments.push_back(segment({x1, 20.0f}, {x1 + 35.0f, 20.0f}, SegmentKind::bridge, 1200, 0.45f, line++, z));
        }
        if (i == 50) {
            segments.push_back(segment({50.0f, 50.0f}, {50.5f, 50.0f}, SegmentKind::infill, 1200, 0.45f, line++, z));
        }
        if (firstLayerExtras && i == 0) {
            segments.push_back(segment({5.0f, 5.0f}, {35.0f, 5.0f}, SegmentKind::skirt, 1200, 0.45f, line++, z));
            segments.push_back(segment({60.0f, 5.0f}, {60.5f, 5.0f}, SegmentKind::infill, 1200, 0.45f, line++, z));
        }
        job.layers.push_back(makeLayer(i, double(z), std::move(segments), 12.0 * i));
    }
    job.estimatedDuration = Seconds{12.0 * layerCount};
    job.bounds.expand({0, 0, 0});
    job.bounds.expand({70, 60, 0.2f * float(layerCount)});
    return job;
}

} // namespace stratavue::testing
