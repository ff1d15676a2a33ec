#pragma once

#include "GcodeCore/MotionKinematics.h"
#include "GcodeCore/SegmentKind.h"

#include <QLocale>
#include <QString>
#include <QWidget>

#include <vector>

namespace stratavue {

// Where the re-timed print's time goes: one line per kind of move that prints, and per other kind
// taking at least 0.5 % of it, longest first, with its colour, name, duration and share. The shown
// shares are whole per cents that add up to 100, none below 1. GUI thread.
class TimeBreakdown final : public QWidget {
    Q_OBJECT

public:
    struct Row {
        SegmentKind kind = SegmentKind::unknown;
        double share = 0.0; // of the total
        int percent = 0;    // the share as shown: the rows' per cents sum to 100
        QString text;       // "30 min · 50 %"
        bool operator==(const Row&) const = default;
    };

    // The shown lines; none when the total is not positive. Kinds of equal duration keep
    // their SegmentKind order. Pure.
    static std::vector<Row> rows(const MotionKinematics::Schedule& schedule, const QLocale& locale = QLocale());

    explicit TimeBreakdown(const MotionKinematics::Schedule& schedule, QWidget* parent = nullptr);
};

} // namespace stratavue
