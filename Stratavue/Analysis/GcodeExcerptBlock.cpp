#include "Stratavue/Analysis/GcodeExcerptBlock.h"

#include "Stratavue/Components/FontScaling.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace stratavue {

namespace {

constexpr int padding = 6;
constexpr int numberColumn = 42;
constexpr int columnSpacing = 8;

} // namespace

GcodeExcerptBlock::GcodeExcerptBlock(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void GcodeExcerptBlock::setExcerpt(GcodeExcerpt excerpt)
{
    if (excerpt == excerpt_)
        return;
    excerpt_ = std::move(excerpt);
    updateGeometry();
    update();
}

QFont GcodeExcerptBlock::codeFont() const
{
    QFont code = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    code.setPointSizeF(smallerFont(font(), 1.5).pointSizeF());
    return code;
}

QSize GcodeExcerptBlock::sizeHint() const
{
    const int lineHeight = QFontMetrics(codeFont()).height();
    return {200, 2 * padding + lineHeight * static_cast<int>(excerpt_.lines.size())};
}

QSize GcodeExcerptBlock::minimumSizeHint() const { return {numberColumn + 2 * padding, sizeHint().height()}; }

void GcodeExcerptBlock::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor backdrop = palette().color(QPalette::Mid);
    backdrop.setAlphaF(0.4f);
    QPainterPath background;
    background.addRoundedRect(QRectF(rect()), 6.0, 6.0);
    painter.fillPath(background, backdrop);

    const QFont code = codeFont();
    const QFontMetrics metrics(code);
    painter.setFont(code);
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    QColor highlight = palette().color(QPalette::Highlight);
    highlight.setAlphaF(0.14f);
    const QColor primary = palette().color(QPalette::WindowText);
    const QColor secondary = palette().color(QPalette::PlaceholderText);
    const int textLeft = padding + numberColumn + columnSpacing;
    const int textWidth = std::max(0, width() - padding - textLeft);

    int y = padding;
    for (const auto& line : excerpt_.lines) {
        const bool isTarget = line.number == excerpt_.target;
        const QRect row(padding, y, width() - 2 * padding, metrics.height());
        if (isTarget)
            painter.fillRect(row, highlight);
        painter.setPen(secondary);
        painter.drawText(QRect(padding, y, numberColumn, metrics.height()), Qt::AlignRight | Qt::AlignVCenter,
                         locale.toString(static_cast<qlonglong>(line.number)));
        painter.setPen(isTarget ? primary : secondary);
        const QString text = QString::fromUtf8(line.text.data(), static_cast<qsizetype>(line.text.size()));
        painter.drawText(QPoint(textLeft, y + metrics.ascent()), metrics.elidedText(text, Qt::ElideRight, textWidth));
        y += metrics.height();
    }
}

} // namespace stratavue
