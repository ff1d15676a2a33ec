#include "Stratavue/Comparison/ComparisonRow.h"

#include "Stratavue/Comparison/ComparisonStrings.h"
#include "Stratavue/Components/DialogLayout.h"
#include "Stratavue/Components/TextRole.h"
#include "Stratavue/Components/ToneRole.h"
#include "Stratavue/Model/AppStrings.h"
#include "Stratavue/Model/PrintSummaryTexts.h"

#include <QHBoxLayout>
#include <QLabel>

#include <cmath>

namespace stratavue {

namespace {

// The tones of a change: the same green and orange the analysis uses for good and bad news.
const QColor improvementColour(52, 168, 83);
const QColor worseColour(235, 130, 30);

QLabel* valueLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

} // namespace

ComparisonRow::ComparisonRow(Metric metric, Format format, QWidget* parent) : QWidget(parent), metric_(metric)
{
    setObjectName(QString::fromLatin1(metric_.id()));
    // Digits of one width, so that the columns of numbers line up.
    setFont(withTabularDigits(textFont(TextRole::callout, this->font())));

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 5, 0, 5);
    layout->setSpacing(8);
    QLabel* label = secondaryLabel(title(metric_.key), this);
    label->setFixedWidth(labelWidth);
    layout->addWidget(label, 0, Qt::AlignBaseline);
    QLabel* left = valueLabel(format(metric_.left), this);
    QLabel* right = valueLabel(format(metric_.right), this);
    layout->addWidget(left, 1, Qt::AlignBaseline);
    layout->addWidget(right, 1, Qt::AlignBaseline);
    QLabel* delta = valueLabel(deltaText(metric_, format), this);
    delta->setFixedWidth(deltaWidth);
    switch (tone(metric_)) {
    case Tone::improvement:
    case Tone::worse: {
        QPalette palette = delta->palette();
        palette.setColor(QPalette::WindowText, tone(metric_) == Tone::improvement ? improvementColour : worseColour);
        delta->setPalette(palette);
        break;
    }
    case Tone::neutral:
        setTone(delta, ToneRole::secondary);
        break;
    }
    layout->addWidget(delta, 0, Qt::AlignBaseline);
    // Read as one line by assistive technologies.
    setAccessibleName(QStringList{label->text(), left->text(), right->text(), delta->text()}.join(QLatin1String(", ")));
}

QString ComparisonRow::title(Metric::Key key)
{
    using Key = Metric::Key;
    switch (key) {
    case Key::duration:
        return AppStrings::summaryDuration();
    case Key::filamentLength:
        return AppStrings::compareFilamentLength();
    case Key::filamentMass:
        return AppStrings::compareFilamentMass();
    case Key::purgeMass:
        return AppStrings::summaryPurge();
    case Key::cost:
        return AppStrings::compareCost();
    case Key::layerCount:
        return AppStrings::summaryLayers();
    case Key::layerHeight:
        // Beside the object's height: the plain "Hauteur" of the layer tab would read as the same row.
        return AppStrings::compareLayerHeight();
    case Key::segmentCount:
        return AppStrings::summarySegments();
    case Key::retractionCount:
        return AppStrings::layerRetractionsLabel();
    case Key::height:
        return AppStrings::compareHeight();
    case Key::footprint:
        return AppStrings::compareFootprint();
    case Key::score:
        return AppStrings::compareScore();
    case Key::criticalRisks:
        return AppStrings::compareCritical();
    case Key::warningRisks:
        return AppStrings::compareWarnings();
    }
    return {};
}

QString ComparisonRow::deltaText(const Metric& metric, const Format& format, const QLocale& locale)
{
    const double a = metric.left;
    const double b = metric.right;
    const QString none = QStringLiteral("—");
    if (a != 0.0) {
        const double r = (b - a) / a;
        if (!(std::abs(r) >= 0.01))
            return none;
        // One fraction digit on every row, whole changes too: a column of "-72 %" beside
        // "+12,5 %" reads as two precisions.
        QString number = locale.toString(r * 100.0, 'f', 1);
        if (r >= 0.0)
            number.prepend(locale.positiveSign());
        // French sets the percent sign apart with a narrow no-break space.
        const QString gap = locale.language() == QLocale::French ? QStringLiteral("\u202F") : QString();
        return number + gap + locale.percent();
    }
    if (b != 0.0)
        return format(b - a);
    return none;
}

ComparisonRow::Tone ComparisonRow::tone(const Metric& metric)
{
    const std::optional<bool> improvement = metric.isImprovement();
    if (!improvement)
        return Tone::neutral;
    return *improvement ? Tone::improvement : Tone::worse;
}

} // namespace stratavue
