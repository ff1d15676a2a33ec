#pragma once

#include "GcodeCore/CommandWords.h"
#include "GcodeCore/Duration.h"

#include <glm/vec3.hpp>

#include <optional>
#include <vector>

namespace stratavue {

// The modal state of a G-code program that moves depend on.
struct MachineState {
    glm::dvec3 position{0.0};        // mm
    double e = 0.0;                  // extruder position, mm of filament
    double feedrate = 0.0;           // mm/min
    bool absolutePositioning = true; // G90 (true) / G91 (false)
    bool relativeExtrusion = false;  // M83 (true) / M82 (false)
    double unitFactor = 1.0;         // 25.4 after G20
    int tool = 0;                    // 0 … Segment::maxToolNumber − 1
    double extrusionFactor = 1.0;    // M221: the share of each E move the current tool pushes
    std::vector<double> toolFlows;   // M221 per tool, 1 for those not named
    std::vector<double> headE;       // the E position each head keeps, after M108 T

    bool operator==(const MachineState&) const = default;

    // E is relative after M83, and also while G91 is in force (as firmware does).
    bool extrusionIsRelative() const { return relativeExtrusion || !absolutePositioning; }
    // Where a move with these X, Y, Z words ends.
    glm::dvec3 target(const CommandWords& words) const
    {
        using Slot = CommandWords::Slot;
        if (absolutePositioning) {
            return {words.valueOr(Slot::x, position.x), words.valueOr(Slot::y, position.y),
                    words.valueOr(Slot::z, position.z)};
        }
        return {position.x + words.valueOr(Slot::x, 0.0), position.y + words.valueOr(Slot::y, 0.0),
                position.z + words.valueOr(Slot::z, 0.0)};
    }
    // The new extruder position after a move with these words (e itself is left unchanged).
    double extruderTarget(const CommandWords& words) const
    {
        using Slot = CommandWords::Slot;
        if (!words.has(Slot::e)) {
            return e;
        }
        return extrusionIsRelative() ? e + words[Slot::e] : words[Slot::e];
    }
    // G28: named axes (all three when none is named) go to 0.
    void home(const CommandWords& words);
    // G92: present X, Y, Z, E take their values; with none present all four become 0.
    void setPosition(const CommandWords& words);
    // T: the tool of a command number (a negative one is tool 0); from Segment::maxToolNumber on,
    // a T is a printer command and the tool stays.
    void selectTool(long commandNumber);
    // M221: the flow of a tool, the current one when none is named; firmware scales every E move by it.
    void setFlow(double factor, std::optional<long> commandTool);
    // M108 T: selects a head with an extruder axis of its own (ReplicatorG, FlashForge), which
    // keeps its E position while another head prints.
    void selectHead(long commandNumber);
    // G4: S seconds, else P milliseconds; none unless positive and finite.
    static std::optional<Seconds> dwell(const CommandWords& words);
};

} // namespace stratavue
