/*
 * Applies the commands that change a program's modal state outside ordinary moves: homing,
 * position resets, tool and head changes and flow; it also reads the length of a dwell.
 * extrusionFactor mirrors the toolFlows entry of the current tool, and selectTool and setFlow keep
 * the two in step.
 */
#include "GcodeCore/MachineState.h"

#include "GcodeCore/Segment.h"

#include <algorithm>
#include <cmath>

namespace stratavue {

using Slot = CommandWords::Slot;

void MachineState::home(const CommandWords& words)
{
    const bool any = words.has(Slot::x) || words.has(Slot::y) || words.has(Slot::z);
    if (!any || words.has(Slot::x)) {
        position.x = 0.0;
    }
    if (!any || words.has(Slot::y)) {
        position.y = 0.0;
    }
    if (!any || words.has(Slot::z)) {
        position.z = 0.0;
    }
}

void MachineState::setPosition(const CommandWords& words)
{
    if (!words.has(Slot::x) && !words.has(Slot::y) && !words.has(Slot::z) && !words.has(Slot::e)) {
        position = glm::dvec3(0.0);
        e = 0.0;
        return;
    }
    position.x = words.valueOr(Slot::x, position.x);
    position.y = words.valueOr(Slot::y, position.y);
    position.z = words.valueOr(Slot::z, position.z);
    e = words.valueOr(Slot::e, e);
}

void MachineState::selectTool(long commandNumber)
{
    // Bambu printers take T255 (unload), T1000 and T1100 as printer commands, not as tools.
    if (commandNumber >= Segment::maxToolNumber) {
        return;
    }
    tool = int(std::max<long>(commandNumber, 0));
    // A tool past the end of the list has had no flow set: with toolFlows {1, 0.95}, tool 1 gets
    // 0.95 and tool 3 gets 1.
    extrusionFactor = std::size_t(tool) < toolFlows.size() ? toolFlows[std::size_t(tool)] : 1.0;
}

void MachineState::setFlow(double factor, std::optional<long> commandTool)
{
    const long named = commandTool.value_or(tool);
    if (named < 0 || named >= Segment::maxToolNumber) {
        return;
    }
    if (toolFlows.size() <= std::size_t(named)) {
        toolFlows.resize(std::size_t(named) + 1, 1.0);
    }
    toolFlows[std::size_t(named)] = factor;
    // Another tool's flow waits in the list until selectTool picks it up.
    if (named == tool) {
        extrusionFactor = factor;
    }
}

void MachineState::selectHead(long commandNumber)
{
    if (commandNumber < 0 || commandNumber >= Segment::maxToolNumber) {
        return;
    }
    // Both heads are indexed below, so the list must reach the higher one: going from tool 2 to
    // head 0 needs three entries.
    if (headE.size() <= std::size_t(std::max<long>(commandNumber, tool))) {
        headE.resize(std::size_t(std::max<long>(commandNumber, tool)) + 1, 0.0);
    }
    // The outgoing head's E is stored before selectTool changes the index.
    headE[std::size_t(tool)] = e;
    selectTool(commandNumber);
    e = headE[std::size_t(tool)];
}

std::optional<Seconds> MachineState::dwell(const CommandWords& words)
{
    double seconds = 0.0;
    // S decides even at 0, so S0 P500 gives no dwell.
    if (words.has(Slot::s)) {
        seconds = words[Slot::s];
    } else if (words.has(Slot::p)) {
        seconds = words[Slot::p] / 1000.0;
    } else {
        return std::nullopt;
    }
    if (!std::isfinite(seconds) || !(seconds > 0.0)) {
        return std::nullopt;
    }
    return Seconds{seconds};
}

} // namespace stratavue
