/*
 * Draws two lines of right-aligned text in a box whose size comes from sample texts and fonts, not
 * from the texts on show. applyFonts derives both fonts from the widget's own font, then has
 * reserveWidth measure the stored samples again, so a font change also resizes the box. setLines
 * only stores values and schedules a repaint. paintEvent splits the box with the same line heights
 * that reserveWidth used to size it.
 */
#include "Stratavue/Timeline/TransportReadout.h"

#include "Stratavue/Components/TextRole.h"
#include "Stratavue/Components/ToneRole.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace stratavue {

namespace {

constexpr int lineSpacing = 2;

class ReadoutAccessible final : public QAccessibleWidget {
public:
    explicit ReadoutAccessible(TransportReadout* readout) : QAccessibleWidget(readout, QAccessible::StaticText) {}

    QString text(QAccessible::Text type) const override
    {
        if (type != QAccessible::Name)
            return QAccessibleWidget::text(type);
        // The cast holds because readoutFactory creates this interface only after its qobject_cast
        // has succeeded.
        const auto* readout = static_cast<const TransportReadout*>(widget());
        return readout->firstLine() + QStringLiteral(", ") + readout->secondLine();
    }
};

QAccessibleInterface* readoutFactory(const QString&, QObject* object)
{
    if (auto* readout = qobject_cast<TransportReadout*>(object))
        return new ReadoutAccessible(readout);
    // Null tells Qt that this factory does not handle the object, so the search for an interface
    // goes on.
    return nullptr;
}

} // namespace

TransportReadout::TransportReadout(int minimumWidth, QWidget* parent) : QWidget(parent), minimumWidth_(minimumWidth)
{
    // The initialiser of a function-local static runs once, so the first readout registers the
    // factory and later ones skip it.
    static const bool installed = [] {
        QAccessible::installFactory(&readoutFactory);
        return true;
    }();
    (void)installed;
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // No samples are stored yet, so the box starts at the minimum width and two lines high.
    applyFonts();
}

void TransportReadout::setLines(const QString& first, const QString& second, bool dimFirstLine)
{
    if (first == first_ && second == second_ && dimFirstLine == dimmed_)
        return;
    first_ = first;
    second_ = second;
    dimmed_ = dimFirstLine;
    update();
}

void TransportReadout::reserveWidth(const QStringList& firstSamples, const QStringList& secondSamples)
{
    firstSamples_ = firstSamples;
    secondSamples_ = secondSamples;
    double widest = minimumWidth_;
    const QFontMetricsF firstMetrics(firstFont_);
    for (const QString& sample : firstSamples_)
        widest = std::max(widest, firstMetrics.horizontalAdvance(sample));
    const QFontMetricsF secondMetrics(secondFont_);
    for (const QString& sample : secondSamples_)
        widest = std::max(widest, secondMetrics.horizontalAdvance(sample));
    // Rounding up keeps a fractional advance from being cut: with a minimum of 80 and a widest
    // sample of 91.3, the box is 92 wide.
    const QSize size(static_cast<int>(std::ceil(widest)),
                     lineHeight(firstFont_) + lineSpacing + lineHeight(secondFont_));
    // The widget can have the right size without being fixed to it, so the minimum is compared
    // too.
    if (size != this->size() || minimumSize() != size)
        setFixedSize(size);
}

QSize TransportReadout::sizeHint() const { return size(); }

int TransportReadout::lineHeight(const QFont& font) const
{
    return static_cast<int>(std::ceil(QFontMetricsF(font).height()));
}

void TransportReadout::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const int firstHeight = lineHeight(firstFont_);
    painter.setPen(dimmed_ ? tone(ToneRole::tertiary, palette()) : palette().color(QPalette::WindowText));
    painter.setFont(firstFont_);
    const int flags = Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine;
    painter.drawText(QRect(0, 0, width(), firstHeight), flags, first_);

    painter.setPen(tone(ToneRole::secondary, palette()));
    painter.setFont(secondFont_);
    painter.drawText(QRect(0, firstHeight + lineSpacing, width(), lineHeight(secondFont_)), flags, second_);
}

void TransportReadout::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange)
        applyFonts();
    QWidget::changeEvent(event);
}

void TransportReadout::applyFonts()
{
    firstFont_ = withTabularDigits(textFont(TextRole::callout, font(), QFont::Medium));
    secondFont_ = withTabularDigits(textFont(TextRole::caption, font()));
    reserveWidth(firstSamples_, secondSamples_);
}

} // namespace stratavue
