/*
 * Converts segment kinds to text names and back; the two directions share one table.
 */
#include "GcodeCore/SegmentKind.h"

namespace stratavue {

namespace {
// Must keep the order of the enum and of allSegmentKinds: toString indexes by enum value,
// segmentKindFromString by position.
constexpr std::array<std::string_view, segmentKindCount> segmentKindNames{
    "travel", "perimeterOuter", "perimeterInner", "infill", "bridge", "support", "skirt", "primeTower", "unknown",
};
} // namespace

std::string_view toString(SegmentKind kind) { return segmentKindNames[static_cast<std::size_t>(kind)]; }

std::optional<SegmentKind> segmentKindFromString(std::string_view text)
{
    for (std::size_t i = 0; i < segmentKindNames.size(); ++i) {
        if (segmentKindNames[i] == text) {
            return allSegmentKinds[i];
        }
    }
    return std::nullopt;
}

} // namespace stratavue
