#pragma once

#include "GcodeCore/MotionKinematics.h"
#include "GcodeCore/SegmentKind.h"

#include <QLocale>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <vector>

namespace stratavue {

// Where the re-timed print's time goes: one line per kind of move, longest first, with its colour,
// name, duration and share. The lines cover the whole re-timed duration and are rounded together,
// so that their durations add up to the total as it is shown (whole minutes, or whole seconds under
// a minute) and their per cents to 100; a kind that prints is never shown as nothing (at least one
// unit, 1 %), another kind whose share rounds to nothing is left out. GUI thread.
class TimeBreakdown final : public QWidget {
    Q_OBJECT

public:
    struct Row {
        SegmentKind kind = SegmentKind::unknown;
        double share = 0.0;            // of the total
        std::int64_t shownSeconds = 0; // the duration as shown: the rows' sum to the total as shown
        int percent = 0;               // the shown duration's share: the rows' per cents sum to 100
        QString text;                  // "30 min · 50 %"
        bool operator==(const Row&) const = default;
    };

    // The shown lines; none when the total is not positive. Kinds of equal duration keep
    // their SegmentKind order. Pure.
    static std::vector<Row> rows(const MotionKinematics::Schedule& schedule, const QLocale& locale = QLocale());

    explicit TimeBreakdown(const MotionKinematics::Schedule& schedule, QWidget* parent = nullptr);
};

} // namespace stratavue
