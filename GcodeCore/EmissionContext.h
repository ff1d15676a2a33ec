#pragma once

#include "GcodeCore/ArcTessellator.h"
#include "GcodeCore/CommandWords.h"
#include "GcodeCore/Duration.h"
#include "GcodeCore/ExtrusionBounds.h"
#include "GcodeCore/ExtrusionTracker.h"
#include "GcodeCore/LayerAccumulator.h"
#include "GcodeCore/LimitChange.h"
#include "GcodeCore/MachineState.h"
#include "GcodeCore/MotionEvent.h"
#include "GcodeCore/Segment.h"
#include "GcodeCore/ToolChange.h"

#include <bitset>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace stratavue {

// Turns the moves of one parse into segments and retractions and keeps the print's
// running totals: clock, segment count, tools, purge length and bounds.
class EmissionContext {
public:
    // What the parser knows about the line that makes a move.
    struct MoveInfo {
        SegmentKind kind = SegmentKind::unknown; // the current feature
        float lineWidth = Segment::defaultLineWidth;
        std::int32_t sourceLine = 0;
        float declaredLineWidth = 0.0f; // the width the file gives its lines, 0 when it gives none
        bool overhangWall = false;      // the current feature is the slicer's overhang wall
        bool solidFill = false;         // the current feature is a solid fill
        // Where the file gives its lines no width: the layer height to read each line's width
        // from the filament it deposits; 0 when unknown, and the width stays lineWidth.
        double undeclaredWidthLayerHeight = 0.0;
        double filamentDiameter = 1.75; // mm
    };

    // The width of a line that deposits `deposited` mm of filament of that diameter over `length`
    // mm in a layer `thickness` mm thick, with the cross-section slicers give a line (a rectangle
    // with round sides: area = (width − thickness) × thickness + π × thickness² ÷ 4); none for a
    // move too short to tell or a width beyond (0.01, 20) mm.
    static std::optional<float> widthFromExtrusion(double deposited, double length, double thickness,
                                                   double filamentDiameter);

    ExtrusionTracker tracker;
    LayerAccumulator accumulator;
    Seconds elapsed{0.0}; // the print clock
    std::int64_t segmentCount = 0;
    std::int64_t retractionCount = 0;
    std::int64_t extruderMoveCount = 0; // moves of the extruder alone, each line counted
    double purgeLength = 0.0;           // mm deposited by prime-tower segments
    // Extruder-only moves and dwells, and the limit commands, in file order (PrintJob's fields).
    std::vector<MotionEvent> motionEvents;
    std::vector<LimitChange> limitChanges;
    // Filament changes in file order, and the clock's time at each: their seconds are set once the
    // file's declarations are all read (PrusaSlicer declares them after the moves).
    std::vector<ToolChange> toolChanges;
    std::vector<Seconds> toolChangeClock;

    // G0/G1.
    void emitLinearMove(const CommandWords& words, MachineState& state, const MoveInfo& move);
    // G2 (clockwise) / G3.
    void emitArcMove(const CommandWords& words, bool clockwise, MachineState& state, const MoveInfo& move);

    // G4: the dwell counts in the clock and stops the machine where it stands.
    void dwell(Seconds time);
    // A command that sets motion limits, taking effect here; an M204 also brings Klipper's reading.
    void recordLimits(const MachineLimits& limits, LimitChange::Dialect dialect,
                      std::optional<double> klipperAcceleration = std::nullopt);
    // The limit changes as the file's dialect reads them: M203's feed rates in mm/min for
    // RepRapFirmware; for Klipper, M204's S (its P and T then ignored), else the lower of P and T,
    // and nothing of P or T alone.
    std::vector<LimitChange> takeLimitChanges(FirmwareDialect dialect);
    // A tool command that changes the filament from one tool to another, taking effect here.
    void recordToolChange(int from, int to);
    // Puts the changes' seconds on the clock (the layers' start times and retractions after a
    // change move by it) and gives the changes that take time.
    std::vector<ToolChange> takeTimedToolChanges(std::vector<Layer>& layers);

    // Whether an extruder-only move of this length and feed rate repeats the last event where it
    // stands (no segment, dwell or limit change since): a flood of them is then kept as one event.
    bool repeatsLastExtruderMove(double extruderDelta, double feedrate) const;

    // Tools of the extrusion segments, ascending.
    std::vector<int> usedTools() const;

    // The boxes of the extrusions emitted so far: those other than skirt, prime tower and unknown;
    // those from the first layer marker on; all of them.
    ExtrusionBounds typedBounds() const { return withOpenRun(typedBounds_, openRun_.typed); }
    ExtrusionBounds markedBounds() const { return withOpenRun(markedBounds_, openRun_.marked); }
    ExtrusionBounds allBounds() const { return withOpenRun(allBounds_, true); }

private:
    // emitPiece and the helpers below it run for every move read; they are defined inline in
    // EmissionContext.cpp, the only file that calls them, so that they fold into their callers.
    void emitPiece(const glm::dvec3& from, const glm::dvec3& to, double squaredLength, double extruderDelta,
                   const MachineState& state, const MoveInfo& move);
    void emitSegment(const glm::dvec3& from, const glm::dvec3& to, double deposited, const MachineState& state,
                     const MoveInfo& move);

    // The line width of an extruding move where the file declares none; `length` is the segment's.
    float undeclaredLineWidth(const Segment& segment, float length, const MoveInfo& move);

    // Consecutive extrusions that go into the same boxes with the same declared width, gathered
    // into one box that joins them when the run ends: one box grows per extrusion instead of
    // three. The boxes come out the same: a minimum or maximum may be taken in any grouping (an
    // earlier value still wins a tie), and moving values by one half width keeps their order.
    struct ExtrusionRun {
        glm::vec3 low{std::numeric_limits<float>::infinity()};
        glm::vec3 high{-std::numeric_limits<float>::infinity()};
        float lineWidth = 0.0f;
        bool marked = false; // the run goes into markedBounds_
        bool typed = false;  // and into typedBounds_
        bool open = false;
    };
    void addExtrusion(const Segment& segment, float declaredLineWidth);
    void closeRun();
    ExtrusionBounds withOpenRun(const ExtrusionBounds& closed, bool runGoesIn) const
    {
        ExtrusionBounds bounds = closed;
        if (openRun_.open && runGoesIn) {
            bounds.add(openRun_.low, openRun_.high, openRun_.lineWidth);
        }
        return bounds;
    }

    ExtrusionBounds typedBounds_;  // extrusions other than skirt, prime tower and unknown
    ExtrusionBounds markedBounds_; // every extrusion from the first layer marker on
    ExtrusionBounds allBounds_;    // every extrusion
    ExtrusionRun openRun_;         // not yet in them
    std::bitset<Segment::maxToolNumber + 1> usedTools_;
    std::optional<double> lowestExtrusionZ_; // the first layer's height, where width is read from E
    std::vector<glm::dvec3> arcPoints_;
    double lastExtruderMove_ = 0.0; // the length of one move of the last extruder-only event
};

} // namespace stratavue
