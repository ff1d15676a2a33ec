#pragma once

#include <optional>
#include <string_view>

namespace stratavue {

// Reads the commands that choose a print head or scale what it pushes. `line` runs from the
// command to the line's end; its comment is not read.
namespace ToolCommand {

// ReplicatorG's and FlashForge's head selection, "M108 T1": the head it selects; none for any
// other command (Marlin's bare M108 is a break and continue, RepRap's M108 R a motor speed).
[[nodiscard]] std::optional<long> selectedHead(long number, std::string_view line);

// M221 S94 [T1]: the flow that the firmware applies to every E move of a tool.
struct FlowChange {
    double factor = 1.0;      // S / 100
    std::optional<long> tool; // the tool it names; none for the active one
    bool operator==(const FlowChange&) const = default;
};
// None for any other command, or an S that is missing, not finite or not positive.
[[nodiscard]] std::optional<FlowChange> flowChange(long number, std::string_view line);

} // namespace ToolCommand

} // namespace stratavue
