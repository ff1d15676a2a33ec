#pragma once

#include "GcodeCore/PrintJobComparison.h"

#include <QLocale>
#include <QString>
#include <QWidget>

#include <functional>

namespace stratavue {

// One line of the comparison table: the metric's label, its left and right values and the change
// from left to right, coloured by whether it is an improvement. GUI thread only.
class ComparisonRow final : public QWidget {
    Q_OBJECT
public:
    using Metric = PrintJobComparison::Metric;
    using Format = std::function<QString(double)>;

    // How the change column is coloured.
    enum class Tone { improvement, worse, neutral };

    // Width of the label column and of the change column.
    static constexpr int labelWidth = 130;
    static constexpr int deltaWidth = 96;

    ComparisonRow(Metric metric, Format format, QWidget* parent = nullptr);

    // The label of a metric.
    static QString title(Metric::Key key);
    // The change column: the relative change as a signed percentage from 1 % on, the difference in
    // the row's own format when the left value is 0, else "—".
    static QString deltaText(const Metric& metric, const Format& format, const QLocale& locale = QLocale());
    static Tone tone(const Metric& metric);

    const Metric& metric() const { return metric_; }
    Tone shownTone() const { return tone(metric_); }

private:
    Metric metric_;
};

} // namespace stratavue
