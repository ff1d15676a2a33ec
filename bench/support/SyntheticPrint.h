#pragma once

#include "GcodeCore/PrintJob.h"

#include <glm/vec2.hpp>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>

namespace stratavue::bench {

// Where a synthetic G-code text may stop, so that a benchmark can ask for a file of a given size
// without the job of that file in memory.
struct GcodeLimit {
    std::size_t bytes = std::numeric_limits<std::size_t>::max();
    std::size_t lines = std::numeric_limits<std::size_t>::max();
};

// A sliced-looking print made from a handful of numbers, the same on every run for the same
// numbers. Every layer starts with the lift to its height over the first part's centre, lays
// each part's wall loops and then back-and-forth infill until it holds exactly
// `segmentsPerLayer` moves, and ends with a travel back over that centre.
//
// The benchmarks choose the size and the share of the moves that make a viewer or an analysis
// work hard (fuzzy skin, travels that cut layouts into runs, overhangs, retractions); they get
// the job, or the G-code text a slicer would have written for it, whose lines are the job's
// source lines.
struct SyntheticPrint {
    enum class Footprint : std::uint8_t { square, round };

    int layerCount = 100;
    int segmentsPerLayer = 1000; // exactly, in every layer (at least 3)
    float layerHeight = 0.2f;

    // `objects` parts of `size` mm (side or diameter) on a square-ish grid around `centre`,
    // `spacing` mm between neighbours.
    Footprint footprint = Footprint::square;
    float size = 60.0f;
    glm::vec2 centre{125.0f, 105.0f};
    int objects = 1;
    float spacing = 10.0f;
    // mm: a round part's radius swings by this much over the height and its outline bulges in
    // four lobes, so that no two layers' meshes are alike.
    float wander = 0.0f;

    int wallLoops = 3;
    int wallMoves = 64; // per loop
    // Share of a layer's moves spent on the outer walls as fuzzy skin: short moves jittered in and
    // out by up to half of `fuzzyThickness`.
    float fuzzyShare = 0.0f;
    float fuzzyThickness = 0.3f; // mm

    float infillSpacing = 0.45f;   // mm between lines
    float infillMoveLength = 2.0f; // mm; each line is cut into moves of about this length
    // 0: the walls once, then infill to the end of the part's share of the layer; n: the walls
    // again after every n lines, as on a plate of many small islands.
    int linesPerPass = 0;
    bool travelBetweenLines = true; // otherwise a short extruding step joins two lines
    bool crossedInfill = false;     // lines turned by 90° every other layer
    // Infill feed rates spread over base × [1, 1 + spread), so that a speed colouring has many runs.
    float infillFeedrateSpread = 0.0f;

    // Moves that cut a layer's layout into many runs: every n-th move a travel, every n-th infill
    // move a bridge (0: none).
    int travelEvery = 0;
    int bridgeEvery = 0;

    // What an analysis looks for: over the upper half one side leans out further every layer with
    // support under it, a square part gets a bridge every 50 layers and fast walls every 40.
    bool overhangs = false;

    // Retractions at a layer's first travels, and `retractionSpike` more every n-th layer.
    int retractionsPerLayer = 0;
    int retractionSpikeEvery = 0;
    int retractionSpike = 30;

    int tools = 1; // parts printed with tools 0 … tools − 1 in turn

    // Layer i takes layerSeconds + (i mod layerSecondsCycle) seconds (all alike for a cycle of 0).
    double layerSeconds = 60.0;
    int layerSecondsCycle = 0;
    PrintJob::DurationSource durationSource = PrintJob::DurationSource::computed;

    // Above 0, source lines wrap to stay within a text of this many lines (for a job shown beside a
    // shorter text than its own).
    std::int32_t sourceLineLimit = 0;
    std::uint32_t seed = 1;
    std::filesystem::path source = "synthetic.gcode";

    // Per layer one loop of moves round a 40 mm part that wanders a little from layer to layer,
    // every 25th move a travel: the print the renderer benchmarks draw.
    [[nodiscard]] static SyntheticPrint wanderingLoop(int layerCount, int segmentsPerLayer, float layerHeight);
    // A 40 mm round part laid as many islands: two wall loops of 32 moves, 60 infill lines joined
    // by short extruding steps, the walls again; 0.2 mm layers of a minute each.
    [[nodiscard]] static SyntheticPrint islands(int layerCount, int segmentsPerLayer);

    // The big print the benchmarks share: 2,000 layers of 0.05 mm, 6,000 moves each (12 million in
    // all) in four round objects, three quarters of the walls fuzzy skin, crossed infill.
    [[nodiscard]] static SyntheticPrint bigPrint();

    // Layers are made in parallel: a 40,000,000-segment job takes a few seconds.
    [[nodiscard]] PrintJob job() const;
    [[nodiscard]] std::shared_ptr<const PrintJob> sharedJob() const;

    // The text stops early at the end of the line that reaches either bound of `limit`.
    [[nodiscard]] std::string gcode(GcodeLimit limit = {}) const;
};

} // namespace stratavue::bench
