#pragma once

#include "GcodeCore/Duration.h"
#include "GcodeExport/ExportSettings.h"

#include <cstdint>

namespace stratavue {

// What a timelapse export costs on this machine, measured on a short export of the same settings.
struct TimelapseCost {
    Seconds setUp{0.0};    // from the start until the first frame is written: scene, renderer, first uploads
    Seconds perFrame{0.0}; // each later frame, drawn and encoded
    Seconds finish{0.0};   // from the last frame written until the file is complete and the renderer freed

    // The whole export of frameCount frames.
    Seconds exportTime(std::int64_t frameCount) const;

    bool operator==(const TimelapseCost&) const = default;
};

// Whether two settings cost the same per frame: the same format, frame size, layers, travels, camera motion and
// caption. The length (and with it the frame count) and the preset's name may differ.
bool costsTheSamePerFrame(const ExportSettings& a, const ExportSettings& b);

} // namespace stratavue
