#pragma once

#include "GcodeCore/MotionKinematics.h"
#include "GcodeCore/SegmentKind.h"

#include <QLocale>
#include <QString>
#include <QWidget>

#include <vector>

namespace stratavue {

// Where the re-timed print's time goes: one line per kind of move taking at least 0.5 % of it,
// longest first, with its colour, name, duration and share. GUI thread.
class TimeBreakdown final : public QWidget {
    Q_OBJECT

public:
    struct Row {
        SegmentKind kind = SegmentKind::unknown;
        double share = 0.0; // of the total, at least 0.005
        QString text;       // "30 min · 50 %"
        bool operator==(const Row&) const = default;
    };

    // The shown lines; none when the total is not positive. Kinds of equal duration keep
    // their SegmentKind order. Pure.
    static std::vector<Row> rows(const MotionKinematics::Schedule& schedule, const QLocale& locale = QLocale());

    explicit TimeBreakdown(const MotionKinematics::Schedule& schedule, QWidget* parent = nullptr);
};

} // namespace stratavue
