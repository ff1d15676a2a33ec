/*
 * Estimates an export's duration from measured parts and compares settings for reuse.
 */
#include "GcodeExport/TimelapseCost.h"

#include <algorithm>

namespace stratavue {

Seconds TimelapseCost::exportTime(std::int64_t frameCount) const
{
    // The first frame is already in setUp: 10 frames add 9 × perFrame, 0 or 1 none.
    const auto laterFrames = static_cast<double>(std::max<std::int64_t>(frameCount - 1, 0));
    return setUp + perFrame * laterFrames + finish;
}

bool costsTheSamePerFrame(const ExportSettings& a, const ExportSettings& b)
{
    return a.format == b.format && a.resolution == b.resolution && a.layerRange == b.layerRange &&
           a.hidesTravels == b.hidesTravels && a.cameraMotion == b.cameraMotion && a.burnsInOverlay == b.burnsInOverlay;
}

} // namespace stratavue
