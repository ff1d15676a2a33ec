#pragma once

#include "GcodeCore/MotionKinematics.h"
#include "GcodeCore/PrintCost.h"
#include "GcodeCore/PrintJob.h"

#include <QWidget>

#include <optional>

namespace stratavue {

// The facts of a print as label/value rows: slicer, print time (and the re-timed one), layers,
// filament, purge, size, segments, then the cost, the time per kind of move and the reader's
// warnings. Built anew whenever one of its inputs changes; it has no state or actions.
// GUI thread.
class SummaryTab final : public QWidget {
    Q_OBJECT

public:
    SummaryTab(const PrintJob& job, const std::optional<PrintCost>& cost,
               const std::optional<MotionKinematics::Schedule>& kinematics, QWidget* parent = nullptr);

    // The print time of the duration row: the re-timed total when the reader computed the
    // print's time and the schedule exists, else the print's own estimate.
    static Seconds shownDuration(const PrintJob& job, const std::optional<MotionKinematics::Schedule>& kinematics);
};

} // namespace stratavue
