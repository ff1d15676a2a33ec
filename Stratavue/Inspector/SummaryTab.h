#pragma once

#include "GcodeCore/MotionKinematics.h"
#include "GcodeCore/PrintCost.h"
#include "GcodeCore/PrintDuration.h"
#include "GcodeCore/PrintJob.h"

#include <QWidget>

#include <optional>

namespace stratavue {

// The facts of a print as label/value rows: slicer, print time and its source (and the re-timed
// one beside a slicer's), layers,
// filament, purge, size, segments, then the cost, the time per kind of move and the reader's
// warnings. Built anew whenever one of its inputs changes; it has no state or actions.
// GUI thread.
class SummaryTab final : public QWidget {
    Q_OBJECT

public:
    // `duration` is the print time to show (the player's): the slicer's, else the re-timed one,
    // said to be computed until it is known.
    SummaryTab(const PrintJob& job, const PrintDuration& duration, const std::optional<PrintCost>& cost,
               const std::optional<MotionKinematics::Schedule>& kinematics, QWidget* parent = nullptr);

    // The duration row's value: the time, then on a line of its own where it comes from.
    static QString durationValue(const PrintDuration& duration);
};

} // namespace stratavue
