#pragma once

#include "GcodeAnalysis/Severity.h"
#include "GcodeAnalysis/Uuid.h"

#include <QString>

namespace stratavue {

// One risk placed on a timeline.
struct TimelineMarker {
    Uuid id;
    double position = 0.0; // 0 … 1 of the print's duration
    Severity severity = Severity::warning;
    QString title;
    int layer = -1; // the risk's first layer, −1 when the timeline should locate it by position

    bool operator==(const TimelineMarker&) const = default;
};

} // namespace stratavue
